#pragma once
// The environment updater's client (outside this system). Until it is supplied, the
// client keeps every report in a list and logs it.
#include <string>
#include <string_view>
#include <vector>

namespace brantle {

struct TWendlowReport {
  std::string taxpayer;
  std::string productCode;
  std::string params;  // the envelope: a parameter text
  std::string eventKey;
};

class IWendlowObject {
 public:
  virtual ~IWendlowObject() = default;
  virtual void Report(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                      std::string_view eventKey) = 0;
};

// The client: the recording stand-in unless SetWendlowObject installed another one.
IWendlowObject* GetWendlowObject();
// Replaces the client (nullptr restores the stand-in); the caller keeps ownership.
void SetWendlowObject(IWendlowObject* object);
// The reports the stand-in received, oldest first; ClearWendlowReports empties the list.
std::vector<TWendlowReport> WendlowReports();
void ClearWendlowReports();

}  // namespace brantle
