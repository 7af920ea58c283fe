// The main window's company operations: the operator's company switch around the start-up
// sequencer's re-initialisation, the asynchronous company check, the current-taxpayer query,
// the banner's re-login and frame switch, and the host window while modal forms show.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "brantle/config.h"
#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgcenter.h"
#include "brantle/otherprocess.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "hosting/usagereports.h"
#include "mainwindow/mainframe.h"
#include "mainwindow/mainframecompany.h"
#include "mainwindow/mainframehooks.h"
#include "mainwindow/mainframemsgs.h"
#include "mainwindow/popups/browsecontrol.h"
#include "startup/cmdline.h"
#include "startup/commonfuncs2.h"
#include "startup/compentmgr.h"
#include "startup/loginvalues.h"
#include "startup/nettime.h"
#include "startup/sharemem.h"

namespace corvell {
namespace {

// The message centre's operation 5 after a company switch.
constexpr char16_t kMessageCentreReset[] = u"[{ID:-1,BizCode:0,State:0,StateType:0}]";

bool CancelFirstModalForm() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w || !w->isVisible() || !w->isModal()) continue;
    brantle::WriteLog(std::string("LocateOperatorAction: the modal form ") + w->metaObject()->className() +
                      " is cancelled");
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
    return true;
  }
  return false;
}

TCompanyHooks DefaultHooks() {
  TCompanyHooks h;
  h.tryEnterBusy = [] { return TryEnterBusyState(); };
  h.leaveBusy = [] { LeaveBusyState(); };
  h.reInitCompany = [](std::string& params, bool force) {
    return GetAppInitFrame().ReInitCompany(params, 0, force ? 1 : 0, 0);
  };
  // The URL opener hides its page strip and frees the pages of the previous company.
  h.refreshBrowseControl = [] {
    TBrowseControl* opener = GetBrowseControl();
    opener->HidePopup();
    opener->ClosePages();
  };
  h.gatherSwitchCompany = [](std::int64_t ms) { GatherZevoPortalSwtichCompany(ms); };
  h.cancelFirstModalForm = CancelFirstModalForm;
  h.loadCmdParams = [](const std::string& commandLine) { LoadCmdParamsToDataVO(commandLine); };
  h.setShareMapParam = [](std::string_view name, std::string_view value) {
    GetZevoShareMemory().SetZevoShareMapParam(name, value);
  };
  h.parseLoginToken = [](const std::string& token) {
    std::string user, nsrsbh, password;
    ParseLoginToken(token, user, nsrsbh, password);
  };
  h.parserEtaxLoginParams = [] { ParserEtaxLoginParams(); };
  h.companyQyid = [](const std::string& nsrsbh) {
    std::string qyid;
    GetCompanyQyid(nsrsbh, false, qyid);
    return qyid;
  };
  h.loadInitProc = [](std::string_view input, std::string& msg) { return GetAppCompentMgr().LoadInitProc(input, msg); };
  h.sendMsgStr = [](int number, std::string_view text) { return brantle::DLLSendMsgStr(number, text); };
  h.recheckOnAsyncResponse = [](std::string_view qyid, std::string_view qysbh, std::string& params,
                                std::string_view qymc) {
    GetAppCompentMgr().RecheckOnAsyncResponse(qyid, qysbh, params, qymc);
  };
  h.localNow = [] { return win::Now(); };
  h.ticks = [] { return win::GetTickCount(); };
  return h;
}

std::string ExceptionMessage(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

// The application's modal forms as the main window sees them: a modal top-level widget
// shown begins a modal run, one hidden ends it.
class TModalWatcher : public QObject {
 public:
  explicit TModalWatcher(Tfrm_MainFrame* frame) : QObject(frame), frame_(frame) {}
  static bool adjusting;  // the stay-on-top flag is being set (the form hides and shows)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && !adjusting && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->isModal() && w != frame_) {
        QPointer<Tfrm_MainFrame> frame(frame_);
        if (type == QEvent::Show)
          // After the form has been shown: its flags are not changed in the middle of its show.
          QTimer::singleShot(0, frame_, [frame] {
            if (frame) Tfrm_MainFrame::RunHandler("ApplicationModalBegin", [&] { frame->ApplicationModalBegin(); });
          });
        else
          Tfrm_MainFrame::RunHandler("ApplicationModalEnd", [&] { frame_->ApplicationModalEnd(); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Tfrm_MainFrame* frame_;
};
bool TModalWatcher::adjusting = false;

}  // namespace

TCompanyHooks& CompanyHooks() {
  static TCompanyHooks hooks = DefaultHooks();
  return hooks;
}

void ResetCompanyHooks() { CompanyHooks() = DefaultHooks(); }

}  // namespace corvell

bool Tfrm_MainFrame::DoChangeCompAction(const std::string& params) {
  using namespace corvell;
  TCompanyHooks& h = CompanyHooks();
  // 1.
  brantle::WriteLog("DoChangeCompAction begin..");
  brantle::WriteLog("DoChangeCompAction inParams:" + params);
  // 2.
  if (!h.tryEnterBusy()) return false;
  // 3.
  brantle::WriteLog("DoChangeCompAction step2");
  std::string working = params;
  bool result = false;
  bool reInitDone = false;
  try {
    const bool force = brantle::ReadParamValue(working, "NeedForceReInit") == "1";
    const std::string current = brantle::GetCompanyInfoVO().getStringParameter("QYSBH");
    const std::string wanted = brantle::ReadParamValue(working, "pamQysbh");
    const bool notify = brantle::GetSysConfigParam("SysCofig", "NotifyOtherProcess", "1") == "1";
    // 4. The company is the current one: the other processes are told, nothing else.
    if (!force && !current.empty() && !wanted.empty() && wanted == current) {
      if (notify) brantle::GetOtherProcessObject()->Operation(brantle::kOtherProcessCompanyChanged, "");
      h.leaveBusy();
      return true;
    }
    // 5.
    reInitDone = h.reInitCompany(working, force);
    // 6.
    if (reInitDone) {
      if (notify) brantle::GetOtherProcessObject()->Operation(brantle::kOtherProcessCompanyChanged, "");
      h.refreshBrowseControl();
      if (brantle::IMessageCenter* centre = brantle::GetMessageCenter()) {
        centre->Op9SetParams("mainWnd=" + std::to_string(static_cast<long long>(Handle())));
        centre->Op5(kMessageCentreReset);
      }
      MainFrameMsgHooks().syncCurCompanyToTvCommon();
    }
    // 7.
    result = true;
    brantle::WriteLog("DoChangeCompAction step3");
  } catch (...) {
    // 8.
    brantle::Error("[Tfrm_MainFrame.AppChangeCompany]" + ExceptionMessage(std::current_exception()));
    result = false;
  }
  brantle::WriteLog("DoChangeCompAction end");
  // 9.
  h.leaveBusy();
  if (reInitDone) h.gatherSwitchCompany(IntValueOf(brantle::ReadParamValue(working, "LogOutSystemTime"), 0));
  return result;
}

void Tfrm_MainFrame::tmrAsyncTimer() {
  using namespace corvell;
  tmrAsync->stop();
  if (fields.asyncCheckFlag == 1) {
    std::string params = brantle::SetParamValue(
        "", "AsyncResponseCode",
        std::to_string(brantle::GetMainFrameDataVO().getIntegerParameter("AnsyCall5000ResponseCode", 0)));
    const brantle::TDataVO& company = brantle::GetCompanyInfoVO();
    std::string qyid = company.getStringParameter("QYID");
    std::string qysbh = company.getStringParameter("QYSBH");
    const std::string qymc = company.getStringParameter("QYMC");
    if (qyid.empty() || qysbh.empty()) {
      qysbh = fields.asyncCheckNsrsbh;
      qyid = CompanyHooks().companyQyid(qysbh);
    } else if (qysbh != fields.asyncCheckNsrsbh) {
      brantle::WriteLog("当前税号[" + qysbh + "],与异步校验的税号[" + fields.asyncCheckNsrsbh +
                        "]不一致，通行密码校验操作取消。");
      return;
    }
    CompanyHooks().recheckOnAsyncResponse(qyid, qysbh, params, qymc);
  } else if (fields.asyncCheckFlag == -1) {
    tmrAsync->start();
  }
}

int Tfrm_MainFrame::GetCurNsrsbh(std::string& request) {
  const std::string original = request;
  try {
    request = brantle::SetParamValue(request, "RDCJNSRSBH", brantle::GetCompanyInfoVO().getStringParameter("QYSBH"));
    const std::string uuid = brantle::ReadParamValue(request, "innnerMsgParamUUID");
    if (!uuid.empty()) brantle::GetUserInfoVO().setStringParameter(uuid, request);
    return 0;
  } catch (...) {
    brantle::WriteLog("GetCurNsrsbh Param:" + original + ", Err :" + corvell::ExceptionMessage(std::current_exception()) +
                      " :");
    return -1;
  }
}

void Tfrm_MainFrame::ReLoginWithGDAccount() {
  const brantle::TDataVO& user = brantle::GetUserInfoVO();
  std::string text = brantle::SetParamValue("", "CZY_DM", user.getStringParameter("GD_YHM"));
  text = brantle::SetParamValue(text, "CZY_MC", user.getStringParameter("GD_YHM_XM"));
  corvell::CompanyHooks().sendMsgStr(corvell::CONST_WM_USER_RELOGIN, text);
}

void Tfrm_MainFrame::GotoA01Frame() {
  brantle::GetOtherProcessObject()->Operation(brantle::kOtherProcessGotoA01, "");
}

// The host window belongs to another program, which this platform's windows cannot reach:
// disabling and enabling it are only logged.
void Tfrm_MainFrame::ApplicationModalBegin() {
  if (!brantle::IsSilenceMode() || fields.hostWindow == 0) return;
  brantle::WriteLog("ApplicationModalBegin: disabling the host window " + std::to_string(fields.hostWindow) +
                    " left out (another program's window)");
  std::vector<QPointer<QWidget>> modal;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w && w->isVisible() && w->isModal() && !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      modal.emplace_back(w);
  corvell::TModalWatcher::adjusting = true;
  for (const QPointer<QWidget>& w : modal) {
    if (!w) continue;
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    w->show();  // a change of the window flags hides the form
  }
  corvell::TModalWatcher::adjusting = false;
}

void Tfrm_MainFrame::ApplicationModalEnd() {
  if (!brantle::IsSilenceMode() || fields.hostWindow == 0) return;
  brantle::WriteLog("ApplicationModalEnd: enabling the host window " + std::to_string(fields.hostWindow) +
                    " left out (another program's window)");
}

void Tfrm_MainFrame::CreateCompanyTimers() {
  using namespace corvell;
  tmrAsync = new QTimer(this);
  tmrAsync->setObjectName("tmrAsync");
  tmrAsync->setInterval(1000);
  connect(tmrAsync, &QTimer::timeout, this, [this] { RunHandler("tmrAsyncTimer", [this] { tmrAsyncTimer(); }); });
  connect(tmrcheckSvrTime, &QTimer::timeout, this,
          [this] { RunHandler("tmrcheckSvrTimeTimer", [this] { tmrcheckSvrTimeTimer(); }); });
  realTime = std::make_shared<TRealTime>([] { return CompanyHooks().ticks(); }, [] { return CompanyHooks().localNow(); });
  fields.realTime = realTime.get();
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new TModalWatcher(this));
}
