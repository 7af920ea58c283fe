/*
 * Gives callers an object for operations on another process. Unless one has been set, they get a
 * built-in object that records each call in a list and logs it. One mutex guards both the list and
 * the chosen object.
 */
#include "brantle/otherprocess.h"

#include <mutex>

#include "brantle/log.h"

namespace brantle {
namespace {

std::mutex gMutex;
std::vector<TOtherProcessCall> gCalls;

class TRecordingOtherProcess : public IOtherProcessObject {
 public:
  void Operation(int operation, std::string_view text) override {
    {
      // The inner scope releases the lock before logging.
      std::lock_guard<std::mutex> lock(gMutex);
      gCalls.push_back({operation, std::string(text)});
    }
    WriteLog("stand-in: other-process operation " + std::to_string(operation) + " [" + std::string(text) + "]");
  }
};

TRecordingOtherProcess gStandIn;
IOtherProcessObject* gObject = nullptr;

}  // namespace

IOtherProcessObject* GetOtherProcessObject() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gObject ? gObject : &gStandIn;
}

void SetOtherProcessObject(IOtherProcessObject* object) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Stored without ownership, so the object must outlive its use; null brings back the recording
  // one.
  gObject = object;
}

std::vector<TOtherProcessCall> OtherProcessCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void ClearOtherProcessCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
}

}  // namespace brantle
