// The clock check: the portal ends when the local date has been moved while it runs.
#include <cmath>
#include <cstdlib>
#include <string>

#include <QTimer>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframecompany.h"
#include "mainwindow/mainframehooks.h"
#include "startup/nettime.h"

void Tfrm_MainFrame::tmrcheckSvrTimeTimer() {
  using namespace corvell;
  TMainFrameHooks& mf = MainFrameHooks();
  // 1.
  tmrcheckSvrTime->stop();
  // 2. The real-time clock counts from the login time.
  if (fields.firstClockCheck) {
    brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
    win::TDateTime start = bag.getDateTimeParameter("LoginDateTime", 0);
    if (start == 0) {
      start = CompanyHooks().localNow();
      bag.setDateTimeParameter("LoginDateTime", start);
    }
    realTime->SetTime(start);
    fields.firstClockCheck = 0;
  }
  // 3. Calendar days of the clock and of the local date.
  const double clockDay = std::floor(realTime->GetNow());
  const double localDay = std::floor(CompanyHooks().localNow());
  if (std::fabs(clockDay - localDay) > static_cast<double>(fields.checkSpanDays)) {
    brantle::WriteLog("tmrcheckSvrTimeTimer: the local date is " + std::to_string(static_cast<long long>(localDay - clockDay)) +
                      " days from the clock's; the portal ends");
    mf.infoMsgBox("经检测您的本地时间已被修改，为了不影响您的正常使用，请重新登录软件。");
    mf.splashText("正在关闭数据库，请勿强制终止软件 ...");
    mf.closeAllDBConn();
    mf.closeSplash();
    mf.terminate(-1);
    return;
  }
  // 4.
  tmrcheckSvrTime->start();
}
