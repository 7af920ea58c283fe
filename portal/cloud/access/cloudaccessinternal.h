#pragma once
// Pieces the workflow's sources (clouddataaccess.cpp, cloudruns.cpp) share; not for use
// outside corvell_cloud_access.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "startup/splashstatus.h"
#include "sync/filevermgnt.h"

namespace corvell::cloud {

// Marks a run of the workflow as going on while it lives.
struct TRunMark {
  explicit TRunMark(TCloudDataAccess& a) : access(a) { ++access.runDepth_; }
  ~TRunMark() { --access.runDepth_; }
  TRunMark(const TRunMark&) = delete;
  TRunMark& operator=(const TRunMark&) = delete;
  TCloudDataAccess& access;
};

// The settings page's answer while a run is going on.
inline constexpr const char* kCloudRunBusyText = "云备份正在进行中，请稍后再试。";

}  // namespace corvell::cloud

namespace corvell::cloud::accessinternal {

inline bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

inline void ShowStatus(const char* text) { GetAppUniqInitStatus().ShowStatus(text); }
inline void CloseStatus() { GetAppUniqInitStatus().CloseSplash(); }

// The current company as the dialogs show it.
inline TCloudDialogCompany DialogCompany() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  return {info.nsrsbh, info.qymc, CloudAreaCode()};
}

// The usage event of a failure ("ep_ColudException").
inline void SendException(const std::string& optType, const std::string& message) {
  SendGatherData("ep_ColudException", "云备份异常", {"OptType", "ErrMsg"}, {optType, message});
}

// The pack timings of the entries' managers, one after the other.
inline std::string JoinedTimings(const std::vector<TCloudInfEntry*>& entries) {
  std::string joined;
  for (TCloudInfEntry* e : entries)
    if (e && e->Mgnt) joined += e->Mgnt->GetPackTimingText();
  return joined;
}

// Runs the body of a backup or restore run. An error it raises ends the run: a conflict
// question the user cancelled (the manager's "用户取消") is logged as "<run>：<text>"; any
// other error reports the file errors, is logged and shown as the cloud error of where.
template <class F>
void GuardedRun(TCloudDataAccess& access, const std::string& run, const std::string& where, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    if (Contains(message, "用户取消")) {
      WriteCloudLog(run + "：" + message);
    } else {
      access.ReportFileErrors();
      WriteCloudLog("CheckCloudRegister异常：" + message);
      access.ShowCloudError(where, message);
    }
  } catch (...) {
    WriteCloudLog("CheckCloudRegister异常：");
  }
}

}  // namespace corvell::cloud::accessinternal
