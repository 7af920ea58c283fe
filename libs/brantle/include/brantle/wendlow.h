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

// One call of the updater's notice slots, as the stand-in records it: the slot number and
// the arguments as texts (Booleans "1"/"0", numbers in decimal).
struct TWendlowCall {
  int slot = 0;
  std::vector<std::string> args;
};

class IWendlowObject {
 public:
  virtual ~IWendlowObject() = default;
  virtual void Report(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                      std::string_view eventKey) = 0;
  // Slot 3: the link starts (a parameter text with "AreaCode"; the second text is empty).
  virtual void Initialize(std::string_view params, std::string_view reserved) = 0;
  // Slots 5 and 6: an application opened or closed.
  virtual void AppOpened(std::string_view taxpayer, std::string_view productCode, std::string_view params) = 0;
  virtual void AppClosed(std::string_view taxpayer, std::string_view productCode, std::string_view params) = 0;
  // Slots 7 and 8: a page opened or closed.
  virtual void PageOpened(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                          std::string_view pageCode) = 0;
  virtual void PageClosed(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                          std::string_view pageCode) = 0;
  // Slot 19: the proxy settings.
  virtual void SetProxy(std::string_view server, std::string_view user, bool authentication, bool enabled, int port,
                        int mode, std::string_view password) = 0;
};

// The client: the recording stand-in unless SetWendlowObject installed another one.
IWendlowObject* GetWendlowObject();
// Replaces the client (nullptr restores the stand-in); the caller keeps ownership.
void SetWendlowObject(IWendlowObject* object);
// The reports the stand-in received, oldest first; ClearWendlowReports empties the list.
std::vector<TWendlowReport> WendlowReports();
void ClearWendlowReports();
// The slot calls the stand-in received, oldest first (the proxy password kept as given, so
// tests can check what was handed over; the log shows "***"); ClearWendlowCalls empties it.
std::vector<TWendlowCall> WendlowCalls();
void ClearWendlowCalls();

}  // namespace brantle
