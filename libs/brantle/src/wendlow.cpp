#include "brantle/wendlow.h"

#include <mutex>

#include "brantle/log.h"

namespace brantle {
namespace {

std::mutex gMutex;
std::vector<TWendlowReport> gReports;

class TRecordingWendlow : public IWendlowObject {
 public:
  void Report(std::string_view taxpayer, std::string_view productCode, std::string_view params,
              std::string_view eventKey) override {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      gReports.push_back({std::string(taxpayer), std::string(productCode), std::string(params),
                          std::string(eventKey)});
    }
    WriteLog("stand-in: Wendlow report [" + std::string(eventKey) + "] " + std::string(params));
  }
};

TRecordingWendlow gStandIn;
IWendlowObject* gObject = nullptr;

}  // namespace

IWendlowObject* GetWendlowObject() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gObject ? gObject : &gStandIn;
}

void SetWendlowObject(IWendlowObject* object) {
  std::lock_guard<std::mutex> lock(gMutex);
  gObject = object;
}

std::vector<TWendlowReport> WendlowReports() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gReports;
}

void ClearWendlowReports() {
  std::lock_guard<std::mutex> lock(gMutex);
  gReports.clear();
}

}  // namespace brantle
