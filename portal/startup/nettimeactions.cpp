// The start-up's network time action and the server-date check.
#include <cmath>
#include <cstdio>
#include <exception>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/proxyinfor.h"
#include "brantle/records.h"
#include "brantle/splash.h"
#include "startup/corbelle.h"
#include "startup/mainblock.h"
#include "startup/nettime.h"
#include "win/process.h"

namespace corvell {

// Fetches the service without a run, because proxy, background mode and handler must be in place
// before the last line queues one.
void InitNetTime() {
  TTimerSverice& service = GetTimerService(false);
  const brantle::TProxyInfor p = brantle::GetProxyInfor("PortalNetWork");
  TproxyInfo info = service.ProxyInfo();  // the fifth field stays as it was
  info.useProxy = p.useProxy ? "1" : "0";
  info.proxyType = std::to_string(p.proxyType);
  info.host = p.host;
  info.port = std::to_string(p.port);
  info.user = p.user;
  info.password = p.password;
  service.SetProxyInfo(&info);
  service.SetBackground(true);
  service.SetOnTime([](const std::string& url, win::TDateTime time) { SaveServerTime(url, time); });
  service.initNetServTime(true);
}

// A standard exception is logged and goes no further, so SaveServerTime can still close the
// databases and end the process.
void DoCallUpgradeControl() {
  try {
    brantle::WriteLog("begin DoCallUpgradeControl ");
    brantle::SplashStatus("正在检测升级，请稍候。");
    std::string text = "NeedDownLoadErrHint=0";
    GetCorbelle().UpgradeApp(text);
    brantle::CloseSplash();
    brantle::WriteLog("end DoCallUpgradeControl");
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("DoCallUpgradeControl err :") + e.what());
  }
}

void SaveServerTime(const std::string& url, win::TDateTime time) {
  brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  bag.setDateTimeParameter("Now", time);
  bag.setIntegerParameter("BeginTick", static_cast<std::int64_t>(win::GetTickCount()));
  // snprintf cuts a long URL to fit the buffer; only the log line is shortened.
  char line[512];
  std::snprintf(line, sizeof line, "Recive SaveServerTime Event: Now:%s;Server URL:%s",
                win::FormatDateTime("yyyy-mm-dd hh:nn:ss zzz", time).c_str(), url.c_str());
  brantle::WriteLog(line);

  if (brantle::GetIndividuationValue("checkServerTime", "1") != "1") return;
  for (const char* code : {"93", "M7", "M9", "M8"})
    if (brantle::GetpSubAppInfo(code)) return;
  const win::TDateTime local = win::Now();
  // Compares whole days, not the distance in time: 23:59 against 00:01 of the next day differs,
  // while 00:01 and 23:59 of one day match. The "Native Time" report carries the local time, so it
  // normally ends here.
  if (std::floor(time) == std::floor(local)) return;

  const std::string text = "当前服务器时间为" + win::FormatDateTime("yyyy年mm月dd日", time) + "，\n" + "本机时间为" +
                           win::FormatDateTime("yyyy年mm月dd日", local) + "，请修改本机时间。";
  brantle::InfoMsgBox(text);
  DoCallUpgradeControl();
  // TerminateProcess skips the normal shutdown, so the connections are closed first.
  CloseAllDBConn();
  win::TerminateProcess(win::GetCurrentProcessId(), 0xFFFFFFFFu);
}

}  // namespace corvell
