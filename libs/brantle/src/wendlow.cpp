/*
 * Provides the process-wide Wendlow object. Until SetWendlowObject supplies another, callers get a
 * default one that stores what it receives and writes it to the log. Reports go to one list and
 * the remaining calls, tagged with a slot number, to another; both can be copied out or cleared.
 * One mutex guards the lists and the object pointer.
 */
#include "brantle/wendlow.h"

#include <mutex>

#include "brantle/log.h"

namespace brantle {
namespace {

std::mutex gMutex;
std::vector<TWendlowReport> gReports;
std::vector<TWendlowCall> gCalls;

// Puts a comma before each argument but the first, so "a" and "b" become "a,b".
std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
  return out;
}

// Keeps args in the call list but logs shown, so that a caller can hide an argument from the log
// without losing it from the record.
void Record(int slot, std::vector<std::string> args, std::vector<std::string> shown) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gCalls.push_back({slot, std::move(args)});
  }
  // Logged after the lock is released, so slow log output does not hold up other threads that use
  // the lists.
  WriteLog("stand-in: Wendlow slot " + std::to_string(slot) + " [" + Joined(shown) + "]");
}

void Record(int slot, std::vector<std::string> args) {
  // The copy must be made before args is moved away in the next statement.
  std::vector<std::string> shown = args;
  Record(slot, std::move(args), std::move(shown));
}

std::string S(std::string_view v) { return std::string(v); }

// The methods only record: each turns its arguments into text and passes them on with the number
// of its slot. The views are copied into strings because the entries outlive the call.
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
  void Initialize(std::string_view params, std::string_view reserved) override { Record(3, {S(params), S(reserved)}); }
  void AppOpened(std::string_view taxpayer, std::string_view productCode, std::string_view params) override {
    Record(5, {S(taxpayer), S(productCode), S(params)});
  }
  void AppClosed(std::string_view taxpayer, std::string_view productCode, std::string_view params) override {
    Record(6, {S(taxpayer), S(productCode), S(params)});
  }
  void PageOpened(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                  std::string_view pageCode) override {
    Record(7, {S(taxpayer), S(productCode), S(params), S(pageCode)});
  }
  void PageClosed(std::string_view taxpayer, std::string_view productCode, std::string_view params,
                  std::string_view pageCode) override {
    Record(8, {S(taxpayer), S(productCode), S(params), S(pageCode)});
  }
  void SetProxy(std::string_view server, std::string_view user, bool authentication, bool enabled, int port, int mode,
                std::string_view password) override {
    // Flags are stored as "1" or "0". The password has to stay last, because the masking below
    // replaces the last element.
    std::vector<std::string> args = {S(server), S(user), authentication ? "1" : "0", enabled ? "1" : "0",
                                     std::to_string(port), std::to_string(mode), S(password)};
    std::vector<std::string> shown = args;
    // The log shows asterisks, while the call list keeps the real password for WendlowCalls.
    shown.back() = "***";
    Record(19, std::move(args), std::move(shown));
  }
};

TRecordingWendlow gStandIn;
IWendlowObject* gObject = nullptr;

}  // namespace

IWendlowObject* GetWendlowObject() {
  std::lock_guard<std::mutex> lock(gMutex);
  // The lock covers only the choice of the pointer; the caller uses the object after it is
  // released.
  return gObject ? gObject : &gStandIn;
}

// The object is not owned and must stay alive as long as anyone may still use it. Null brings the
// recording object back.
void SetWendlowObject(IWendlowObject* object) {
  std::lock_guard<std::mutex> lock(gMutex);
  gObject = object;
}

// Returns a copy, so the caller can walk through it while other threads go on adding reports.
std::vector<TWendlowReport> WendlowReports() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gReports;
}

void ClearWendlowReports() {
  std::lock_guard<std::mutex> lock(gMutex);
  gReports.clear();
}

std::vector<TWendlowCall> WendlowCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void ClearWendlowCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
}

}  // namespace brantle
