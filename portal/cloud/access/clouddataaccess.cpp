/*
 * Runs the cloud backup workflow of the current company: login check, enabling and disabling,
 * upload, restore, the settings page and the account dialogs. CloudIsActive is the shared login
 * step; the larger flows call it first and again after they change the registration or the login
 * values. Those values live in account_ and password_, and the chosen registry entry in
 * currentEntry_. A request that cannot be carried out is stored as a pending state and marked in
 * fbNeedReChkRegister_, which CheckAndAutoEnableCloud later reads to try again. Most failures end
 * in the log, a usage event or a message text instead of an exception to the caller.
 */
#include "access/clouddataaccess.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/cloudaccessinternal.h"
#include "access/clouddialogs.h"
#include "access/cloudsettings.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "client/cloudbackup.h"
#include "data/cloudlog.h"
#include "forms/progressring.h"
#include "hosting/appcontainer.h"
#include "startup/splashstatus.h"
#include "sync/filevermgnt.h"

namespace corvell::cloud {
namespace {

constexpr const char* kWaitText = "正在请求业务数据，请稍候...";
constexpr const char* kNoCloudSubSys = "当前版本的业务系统暂不支持云功能！";
constexpr const char* kConnectionText =
    "无法连接云备份服务器，可能原因如下：\r\n（1）电脑网络不通（请联网后重试）；\r\n（2）云备份服务器繁忙（可稍后再试）。";
constexpr const char* kBusyText = "当前企业正通过其它环境备份数据，请稍后重试。";
// The two retry texts carry RTF control words because they go to the conflict dialog; the texts
// above are plain and use line breaks for the message box.
constexpr const char* kRetryBusyText = "\\cf1\\fs22  \\par当前企业正通过其它环境备份数据，请稍后重试。";
constexpr const char* kRetryFailedText =
    "\\cf1\\fs22 数据备份失败，可能原因如下：\\par（1）电脑网络不通（请联网后重试）；  \\par（2）云备份服务器繁忙（可稍后"
    "再试）。";
// The enable request of the settings page failed while a pending state stays stored: it is
// retried on exit or at the next company switch.
constexpr const char* kEnablePendingText = "开通请求未能完成，将在退出或切换企业时自动重试。";

using accessinternal::CloseStatus;
using accessinternal::Contains;
using accessinternal::DialogCompany;
using accessinternal::JoinedTimings;
using accessinternal::SendException;
using accessinternal::ShowStatus;

// rfind with start position 0 can match only at the very front, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::string Nsrsbh() { return CurCompanyNsrsbh(); }
// The registration number counts as present when it is not empty after trimming and differs
// from the taxpayer number (CurCompanyDjxh answers "" otherwise).
bool HasDjxh() { return !CurCompanyDjxh().empty(); }

// The manager's enable or disable request; a raised failure is a failed request.
bool UpdateStatus(TCloudInfEntry& entry, bool enable, const std::string& mobile, const std::string& account,
                  const std::string& password, std::string& message) {
  try {
    return entry.Mgnt->UpdateUserStatus(enable, mobile, account, password, message);
  } catch (const std::exception& e) {
    // The exception text takes the place of the message, so callers can classify a raised error
    // and a refused request in the same way.
    message = e.what();
  }
  return false;
}

}  // namespace

// Installs the clock hook at once, so the progress display has its tick source before the first
// run.
TCloudDataAccess::TCloudDataAccess() { ResetProgressHooks(); }

TCloudDataAccess::~TCloudDataAccess() = default;

void TCloudDataAccess::SetClock(TCloudAccessClock clock) {
  clock_ = std::move(clock);
  ResetProgressHooks();
}

void TCloudDataAccess::ResetProgressHooks() {
  // The progress display runs on the workflow's clock; the ring, the status text and the
  // message pump are the defaults.
  TCloudProgressHooks hooks;
  // The hook captures this and calls Ticks(), which looks at clock_ on each call. The object must
  // therefore stay at its address as long as progress_ holds the hook.
  hooks.ticks = [this] { return Ticks(); };
  progress_.SetHooks(std::move(hooks));
}

// Puts the members below back to empty without rebuilding the object, since CloudDataAccess()
// hands out one instance for the whole process. The clock is cleared too, so Ticks() and
// CurrentMonth() read the system time again.
void TCloudDataAccess::ResetForTests() {
  optLog_.Clear();
  monthsList_.clear();
  monthsArray_.clear();
  progress_.Reset();
  activeEntries_.clear();
  conflictAccepted_ = false;
  fCurrentCldInf_ = nullptr;
  periodsArray_.clear();
  fbNeedReChkRegister_ = false;
  lastDjxh_.clear();
  currentCaption_.clear();
  processedSubSystems_.clear();
  processedPeriods_.clear();
  fileInfoTime_ = 0;
  account_.clear();
  password_.clear();
  currentEntry_ = nullptr;
  clock_ = {};
  ResetProgressHooks();
  entryMonths_.clear();
  acceptedUpload_.Clear();
  acceptedDownload_.Clear();
}

// Milliseconds from a steady clock unless SetClock supplied another source. Only differences
// between two calls mean anything; changes of the system time do not disturb them.
std::uint64_t TCloudDataAccess::Ticks() const {
  if (clock_.ticks) return clock_.ticks();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The local month as six digits, compared as text elsewhere. January 2018 has tm_year 118 and
// tm_mon 0, which gives "201801".
std::string TCloudDataAccess::CurrentMonth() const {
  if (clock_.month) return clock_.month();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d", local.tm_year + 1900, local.tm_mon + 1);
  return text;
}

// Frame code "A03" takes no part in the workflow. CheckCloudRegister, CheckAndAutoEnableCloud and
// UploadModifiyData ask this before they do cloud work.
bool TCloudDataAccess::Skipped() const { return brantle::GetRealFrameCode() == "A03"; }

std::string TCloudDataAccess::Tag() const { return "[" + Nsrsbh() + "]"; }

void TCloudDataAccess::SetAccount(const std::string& account, const std::string& password) {
  account_ = account;
  password_ = password;
}

// Clears the records of the previous run. The period list and fileInfoTime_ feed the performance
// event, so values left over would be counted again. Registry entries without data or without a
// manager are skipped.
void TCloudDataAccess::ResetRunState() {
  processedSubSystems_.clear();
  processedPeriods_.clear();
  fileInfoTime_ = 0;
  auto& entries = CloudInfRegistry().Entries();
  for (int i = 0; i < entries.Count(); ++i)
    if (TCloudInfEntry* e = entries.Items(i)->Data; e && e->Mgnt) e->Mgnt->ResetRunReports();
}

// ---- login check

bool TCloudDataAccess::CloudIsActive(bool& notRegistered, std::string& msg, bool acceptWrongPassword, int mode) {
  // The login values ("Account=" account ";Password=" password) go to the registry as they
  // are and are never logged.
  notRegistered = false;
  // A true result has two meanings: a subsystem is active, or the service answered that the
  // company is not registered, in which case notRegistered is also true. With acceptWrongPassword
  // a rejected password gives true as well. Callers that need a working login must therefore look
  // at notRegistered too.
  bool result = false;
  try {
    ClearActiveFlags();
    const std::vector<std::string> codes = brantle::GetEnabledSubAppCodeList();
    const std::string nsrsbh = Nsrsbh();
    if (!IsCloudEnabledFor(nsrsbh)) {
      WriteCloudLog("当前云未生效!");
    } else {
      try {
        ShowStatus(kWaitText);
        if (brantle::GetFrameAppCode() == "A01") {
          IProgressRing& ring = ProgressRing();
          ring.SetFirstColor(CakeRGB(80, 154, 211));
          ring.SetSecondColor(CakeRGB(62, 119, 186));
          ring.SetKnobColor(CakeRGB(118, 194, 252));
        }
        msg.clear();
        bool lastGaveNone = true;  // also when no code is enabled
        brantle::TCurCompanyInfo company;
        brantle::GetCurCompanyInfo(company);
        for (const std::string& code : codes) {
          std::string error;
          sorrel::Ref<ITavrinCloudInf> intf;
          try {
            // A raised error is turned into the same error text a refused request gives, with the
            // interface dropped, so one failing subsystem goes through the classification below
            // and does not end the whole check.
            GetCompanyCloudInf({CurCompanyDjxh(), nsrsbh, company.qymc, account_, password_}, code, error, intf);
          } catch (const std::exception& e) {
            intf.Reset();
            error = e.what();
          }
          // Overwritten on each pass, so after the loop it describes the last code tried. An
          // earlier active code keeps result true even when this flag ends up true and msg is
          // filled.
          lastGaveNone = !intf;
          // An active subsystem does not end the loop; the remaining codes are asked as well.
          if (intf && intf->GetActive()) {
            result = true;
            continue;
          }
          // Kind 3 means the company is not registered, which ends the loop because it is an
          // answer about the company. Kind 4 is a wrong account or password. Other texts are kept
          // in msg and the next code is tried, so the last error wins.
          const int kind = ClassifyCloudError(error);
          if (kind == 3) {
            notRegistered = true;
            result = true;
            break;
          }
          if (kind == 4) {
            // Below mode 1 this check opens no password dialog. The error goes back in msg, and
            // with acceptWrongPassword the result is true so that the caller can go on and prompt
            // in its own way.
            if (mode < 1) {
              msg = error;
              if (acceptWrongPassword) result = true;
              break;
            }
            std::string lookup;
            // Asks the service whether the cloud is switched on for the user before bothering them
            // for a password. If the query raises an error, enabled stays true and the dialog
            // still appears.
            if (TCloudInfEntry* e = GetFirstActiveCloud(true, lookup)) {
              ShowStatus(kWaitText);
              bool enabled = true;
              try {
                enabled = e->Mgnt->QueryUserStatus();
              } catch (const std::exception& ex) {
                WriteCloudLog(std::string("QueryUserStatus：") + ex.what());
              }
              if (!enabled) {
                WriteCloudLog("查询到服务端云状态为关闭！");
                break;
              }
            }
            TPasswordDialogRequest request;
            // Mode 100 is passed only by the repeated check below, after a typed password, so the
            // dialog then opens in its wrong-password form.
            request.mode = mode == 100 ? kPasswordModeWrongPassword : kPasswordModeInput;
            request.company = DialogCompany();
            request.useRemembered = true;
            const TPasswordDialogResult answer = CloudDialogs().ShowPasswordDialog(request);
            CloseStatus();
            WriteCloudLog(Tag() + "当前未记住密码，提示用户输入密码");
            if (answer.ok) {
              account_ = answer.account;
              password_ = answer.password;
              WriteCloudLog(Tag() + "验证已输入的云备份密码!!");
              // The check calls itself with the typed values. Each further rejection opens the
              // dialog one level deeper, until a password is accepted, the user cancels or another
              // answer ends the check.
              result = CloudIsActive(notRegistered, msg, false, 100);
              // The remember box counts only for a password the cloud accepted (a later
              // prompt of the inner check saves its own answer).
              if (result && !notRegistered && account_ == answer.account && password_ == answer.password)
                cloud::SaveRememberedPassword(nsrsbh, answer.account, answer.password, answer.remember);
              lastGaveNone = false;
              // Leaves the loop and both try blocks. The inner check has already done its own
              // reporting, so the message block below must not run again and overwrite msg.
              goto finish;
            }
            msg = "用户未输入云密码，暂无法使用云!";
            WriteCloudLog(Tag() + "登录取消!!");
            break;
          }
          if (!error.empty()) {
            msg = error;
            WriteCloudLog(error);
          }
        }
        // The last code gave no interface. An earlier error text is logged as it stands; without
        // one, the general text about missing cloud support is used.
        if (lastGaveNone) {
          if (!msg.empty()) {
            WriteCloudLog(msg);
          } else {
            msg = kNoCloudSubSys;
            WriteCloudLog("当前云未生效，未找到支持云功能的子系统！");
          }
        }
        // Remembers the registration number this check ran with. RecheckDjxh compares against it
        // to notice a number that changed later.
        lastDjxh_ = CurCompanyDjxh();
      } catch (const std::exception& e) {
        WriteCloudLog(std::string("CloudIsActive异常：") + e.what());
      }
    }
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("CloudIsActive异常：") + e.what());
  } catch (...) {
    WriteCloudLog("CloudIsActive异常：");
  }
// The normal, failed and jumped paths meet here. The status display is closed, and currentEntry_
// changes only when an entry is found, so an earlier one stays usable for the account operations.
finish:
  try {
    CloseStatus();
    std::string lookup;
    if (TCloudInfEntry* e = GetFirstActiveCloud(true, lookup)) currentEntry_ = e;
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("CloudIsActive异常：") + e.what());
  }
  return result;
}

// ---- the check after a company switch

bool TCloudDataAccess::CheckCloudRegister(bool retry) {
  // With retry, as called from CheckAndAutoEnableCloud, the login values in memory are kept and
  // only an open enable or disable request is worked on: the first backup and the restores below
  // are left out.
  try {
    if (Skipped()) {
      WriteCloudLog("当前为A03不走云备份流程");
      return false;
    }
    const std::string nsrsbh = Nsrsbh();
    WriteCloudLog(Tag() + "云备份流程开始！");
    ResetRunState();
    fbNeedReChkRegister_ = false;
    const bool hasDjxh = HasDjxh();
    if (!retry) {
      // A fresh check follows a company switch, so the login values and entry of the previous
      // company must go before the remembered ones are loaded.
      account_.clear();
      password_.clear();
      currentEntry_ = nullptr;
      std::string account, password;
      if (cloud::LoadRememberedPassword(nsrsbh, account, password)) {
        account_ = account;
        password_ = password;
        WriteCloudLog(Tag() + "用户为记住密码，从本地获取用户名密码成功！");
      }
    }
    bool notRegistered = false;
    std::string msg;
    // Passes acceptWrongPassword and mode 0: a rejected password does not stop the flow or open a
    // dialog here. It shows up again below as InitState() 4, where ValidatePassword asks for it.
    if (!CloudIsActive(notRegistered, msg, true, 0)) {
      if (AnyActive() && notRegistered) fbNeedReChkRegister_ = true;
      return false;
    }

    bool result = false;
    ITavrinCloudInf* intf = nullptr;
    // Sends the collected operation log to the service and then clears it. intf is captured by
    // reference, so the value assigned later counts; while it is null the log is kept. Errors are
    // caught here so that they do not replace the result.
    auto finish = [&] {
      try {
        WriteCloudLog("CheckCloudRegister End");
        if (intf) {
          const std::string text = optLog_.GetText();
          if (!text.empty()) intf->SendCloudLog(0, text);
          optLog_.Clear();
        }
      } catch (const std::exception& e) {
        WriteCloudLog(std::string("CheckCloudRegister异常：") + e.what());
      }
    };
    try {
      const TCloudRegState stored = ReadCloudRegState(nsrsbh);
      int state = stored.state;
      std::string mobile = stored.mobile, account = stored.account, password = stored.password;
      // A stored enable request can be repeated only with its password. Without one the state
      // falls back to none, so the user can be asked again; with one, the stored login values
      // replace the remembered ones.
      if (state == kRegisterStateEnablePending) {
        if (stored.password.empty()) {
          state = kRegisterStateNone;
        } else {
          account_ = stored.account;
          password_ = stored.password;
        }
      }
      // Taken before the month rule and the dialog can change the state. Later branches use it to
      // tell a request stored earlier from an answer given just now, and a routine restore from a
      // first one.
      const int storedState = state;
      std::string lookup;
      TCloudInfEntry* entry = GetFirstActiveCloud(true, lookup);
      if (entry) intf = entry->Obj;

      // For area codes starting with "13", an unregistered company is asked again in 201801
      // whatever was stored. An answer writes the month through WriteLastAnswerMonth, so the
      // condition is false at the next check; closing the dialog without an answer leaves it true.
      if (StartsWith(CloudAreaCode(), "13") && notRegistered && CurrentMonth() == "201801" &&
          ReadLastAnswerMonth(nsrsbh) != "201801")
        state = kRegisterStateNone;

      int wanted = state;
      bool answeredNow = false;
      if (state == kRegisterStateDisablePending) {
        // A stored disable request is dropped once the login check or the interface shows the
        // company as registered. storedState keeps its old value, so the restore branch below then
        // treats this as a first restore.
        if (!notRegistered || (intf && intf->isRegister())) {
          StoreCloudRegState(nsrsbh, kRegisterStateSettled);
          WriteCloudLog("自动纠正为1003！");
          wanted = kRegisterStateSettled;
        }
      } else if (state != kRegisterStateEnablePending) {
        WriteCloudLog("用户没有设置过开通状态的，那弹出是否开通的界面");
        // Reached with no pending request, which includes the settled state. The dialog opens only
        // for a company that is not registered; a registered one passes on with its state
        // unchanged.
        if (notRegistered || (intf && !intf->isRegister())) {
          WriteCloudLog("当前税号没有登记序号时或没有注册过，走这个分支");
          TRegisterDialogRequest request;
          request.mode = hasDjxh ? kRegisterModeExistingCompany : kRegisterModeNewCompany;
          request.company = DialogCompany();
          const TRegisterDialogResult answer = CloudDialogs().ShowRegisterDialog(request);
          CloseStatus();
          if (answer.answer == TRegisterAnswer::Enable) {
            WriteCloudLog("用户点击开通云");
            mobile = answer.mobile;
            account = answer.account;
            password = answer.password;
            account_ = account;
            password_ = password;
            cloud::SaveRememberedPassword(nsrsbh, account, password, answer.remember);
            // Stored together with the login values before the request is sent. If the request
            // fails or the program ends first, the next check finds the pending state and can
            // repeat it.
            StoreCloudRegState(nsrsbh, kRegisterStateEnablePending, mobile, account, password);
            wanted = kRegisterStateEnablePending;
          } else if (answer.answer == TRegisterAnswer::NotNow) {
            WriteCloudLog("用户点击暂不开通时");
            mobile.clear();
            account.clear();
            password.clear();
            // "Not now" is kept as a pending disable, a state that does not lead to the dialog, so
            // the user is not asked again at each company switch.
            StoreCloudRegState(nsrsbh, kRegisterStateDisablePending);
            wanted = kRegisterStateDisablePending;
          } else {
            // Closing the dialog without an answer stores neither a state nor a month, so the
            // question can come again at the next check.
            finish();
            return false;
          }
          WriteLastAnswerMonth(nsrsbh, CurrentMonth());
          answeredNow = true;
        }
      }

      if (intf) {
        if (wanted == kRegisterStateEnablePending) {
          // The first login check ran before the stored account and password were put in place, so
          // it is repeated with them before the enable request.
          if (storedState == kRegisterStateEnablePending) CloudIsActive(notRegistered, msg, false, 0);
          std::string message;
          if (UpdateStatus(*entry, true, mobile, account, password, message)) {
            WriteCloudLog("开通云备份成功！");
            StoreCloudRegState(nsrsbh, kRegisterStateSettled);
            // The first full backup starts only when the user agreed in this very call and the
            // company has a registration number. A request repeated from an earlier session
            // settles the state without it.
            if (CloudIsActive(notRegistered, msg, false, 0) && !retry && answeredNow && hasDjxh)
              CloudBackupDatas(true);
          } else {
            SendException("首次开通失败", message);
            // The stored state stays pending and the flag asks CheckAndAutoEnableCloud to try
            // again.
            fbNeedReChkRegister_ = true;
            WriteCloudLog((storedState == kRegisterStateEnablePending ? "开通云备份失败！"
                                                                      : "开通云备份失败！请稍候再试！谢谢！") +
                          message);
          }
        } else if (wanted == kRegisterStateDisablePending) {
          // An unregistered company has nothing to switch off at the service, so the pending state
          // just stays stored.
          if (!notRegistered) {
            std::string message;
            if (UpdateStatus(*entry, false, mobile, account, password, message)) {
              WriteCloudLog("关闭云备份功能成功！");
              StoreCloudRegState(nsrsbh, kRegisterStateSettled);
            } else {
              SendException("首次关闭失败", message);
              fbNeedReChkRegister_ = true;
              WriteCloudLog((storedState == kRegisterStateDisablePending ? "关闭云备份功能失败！"
                                                                         : "关闭云备份功能失败！请稍候再试！谢谢！") +
                            message);
            }
          }
        } else if (!retry && intf->isRegister()) {
          if (!intf->isCloudEnabled()) {
            // A state that was settled at the start means a routine check for newer data. Any
            // other state that gets here takes the first-restore branch.
            WriteCloudLog(Tag() + "当前用户未开通云备份");
          } else if (storedState == kRegisterStateSettled) {
            if (StartsWith(CloudAreaCode(), "13")) {
              WriteCloudLog("河北环境启动时不检测云备份数据是否需要更新！");
            } else {
              std::string message;
              // The login check let a rejected password through, so it is asked for here. If the
              // user cancels, the old login values are put back and the flow ends after the log is
              // sent.
              if (entry->Mgnt->InitState() == 4 && !ValidatePassword(message, true, false, true)) {
                finish();
                return false;
              }
              if (NeedCheckNewData(entry)) {
                // Started before the lock, so CostTime covers the waiting for the lock, the new
                // login check and the restore.
                const std::uint64_t started = Ticks();
                std::string lockMsg;
                // The lock result does not stop the restore; value 2 is only reported as a
                // conflict in the event below.
                const int lock = LockFirstActive(false, lockMsg);
                if (CloudIsActive(notRegistered, msg, false, 0)) {
                  WriteCloudLog(Tag() + "进入非首次数据恢复");
                  RestoreNewerData(false);
                }
                SendGatherData("ep_CloudPerformance", "云备份处理性能",
                               {"CostTime", "GetFileInfoTime", "MonthCount", "LockConflict", "LockErrMsg",
                                "OptTimeCost"},
                               {std::to_string(Ticks() - started), std::to_string(fileInfoTime_),
                                std::to_string(processedPeriods_.size()), lock == 2 ? "1" : "0", msg,
                                JoinedTimings(activeEntries_)});
              } else {
                WriteCloudLog("当前ModifyID=" + std::to_string(entry->Mgnt->MaxModifyFlag()) + "无变化，无需检测数据！");
              }
            }
          } else {
            std::string message;
            if (entry->Mgnt->InitState() == 4 && !ValidatePassword(message, true, true, true)) {
              finish();
              return false;
            }
            // Written before the restore starts, so the next check takes the routine path even if
            // this restore ends with an error.
            StoreCloudRegState(nsrsbh, kRegisterStateSettled);
            if (CloudIsActive(notRegistered, msg, false, 0)) {
              WriteCloudLog(Tag() + "进入首次数据恢复");
              RestoreNewerData(true);
            }
          }
        }
        // Read from the interface only now, so an enable or disable request made above is already
        // reflected in the result.
        result = intf->isCloudEnabled();
      } else if (notRegistered && (wanted == kRegisterStateEnablePending || wanted == kRegisterStateDisablePending)) {
        // No interface is available to carry out the request. The pending state is stored already,
        // so setting the flag is enough to have it tried again at exit or at the next switch.
        WriteCloudLog("当前云状态" + std::to_string(wanted) + "无法立即设置，在退出或切换企业时重试！");
        fbNeedReChkRegister_ = true;
      }
    } catch (const std::exception& e) {
      const std::string message = e.what();
      // Pack and transfer errors are reported one event per kind. The general login event is sent
      // only when there were none, so one failure is not reported twice.
      if (!ReportFileErrors()) SendException("登录时", message);
      WriteCloudLog("CheckCloudRegister异常：" + message);
      result = false;
    }
    finish();
    return result;
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("CheckCloudRegister异常：") + e.what());
  } catch (...) {
    WriteCloudLog("CheckCloudRegister异常：");
  }
  return false;
}

// ---- exit and before a switch

void TCloudDataAccess::CheckAndAutoEnableCloud() {
  try {
    if (Skipped()) return;
    // Must come before the flag is tested: the company may have received its registration number
    // during the session, and the login check then has to run with it. The retry itself needs that
    // number too.
    RecheckDjxh("CheckAndAutoEnableCloud");
    if (fbNeedReChkRegister_) {
      WriteCloudLog("由于进入时无法开通，所以在退出时再尝试开通云");
      if (HasDjxh()) {
        CheckCloudRegister(true);
      } else {
        WriteCloudLog("由于进入时无法开通，在退出时仍然没有djxh,当前云开通失败");
      }
    } else {
      WriteCloudLog("FbNeedReChkRegister=False");
    }
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("CheckAndAutoEnableCloud错误：") + e.what());
  } catch (...) {
    WriteCloudLog("CheckAndAutoEnableCloud错误：");
  }
}

int TCloudDataAccess::UploadModifiyData() {
  if (RefuseNestedRun("UploadModifiyData")) return 0;
  // The mark is set only after the nested-run test, and its destructor lowers the run depth on
  // each way out, including errors.
  TRunMark mark(*this);
  int count = 0;
  try {
    if (Skipped()) return 0;
    ResetRunState();
    WriteCloudLog(Tag() + "开始数据备份");
    count = UploadStep();
    WriteCloudLog("云数据备份返回:" + std::to_string(count));
    // The usage event is sent only when something was uploaded; a run that found nothing to do
    // stays silent.
    if (count > 0)
      SendGatherData("ep_CloudAutoBRInfo", "自动备份恢复情况", {"OptType", "OptTimeCost"},
                     {"自动备份", JoinedTimings(activeEntries_)});
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("UploadModifiyData错误：") + e.what());
  } catch (...) {
    WriteCloudLog("UploadModifiyData错误：");
  }
  return count;
}

int TCloudDataAccess::UploadStep() {
  ClearRunDecisions();
  bool notRegistered = false;
  std::string msg;
  // Mode 1 allows a password dialog here, unlike the checks at a company switch.
  if (!CloudIsActive(notRegistered, msg, false, 1)) return 0;
  if (!InitAllActive(activeEntries_, msg, true) || activeEntries_.empty()) return 0;
  int count = 0;
  ITavrinCloudInf* progressOwner = nullptr;
  for (;;) {
    try {
      // A retry goes through the entries from the first one again, so the count of the failed
      // attempt must not be added to.
      count = 0;
      CloseStatus();
      ITavrinCloudInf* intf = activeEntries_.front()->Obj;
      progress_.ShowRingCaption(true);
      if (!intf || !intf->isCloudEnabled()) {
        WriteCloudLog("云备份初始化未成功！");
      } else {
        WriteCloudLog("进入UploadModifiyData");
        // Each entry gets an equal whole share of the bar: three entries give a step of 33 and
        // start at 0, 33 and 66. The list cannot be empty here because of the check before the
        // loop, so there is no division by zero.
        const int step = 100 / static_cast<int>(activeEntries_.size());
        for (TCloudInfEntry* e : activeEntries_)
          if (!e->Initialized) WriteCloudLog("子系统" + e->Mgnt->Engine().SubSysCode + "未初始化成功！");
        std::string firstNsrsbh;
        for (std::size_t i = 0; i < activeEntries_.size(); ++i) {
          TCloudInfEntry* e = activeEntries_[i];
          if (i == 0) firstNsrsbh = e->Mgnt->Engine().Nsrsbh;
          fCurrentCldInf_ = e->Obj;
          currentCaption_ = e->Mgnt->Qymc();
          e->Obj->SetConverData({}, {});
          SetProgressRange("正在进行数据备份 ", static_cast<int>(i) * step, 1, step);
          // Remembers which interface holds the callback that captures this, so the catch block
          // can remove it when the upload raises an error halfway.
          progressOwner = e->Obj;
          e->Obj->SetOperationProgress(
              [this](const std::string& text, int maximum, int position) { OnOperationProgress(text, maximum, position); });
          e->Active = false;
          count += e->Obj->uploadData([this](const std::string& subSys, const std::vector<std::string>& months,
                                             bool& cancel) { OnDealUploadDict(subSys, months, cancel); });
          std::string unlockMsg;
          // A failed unlock is only logged. The data is uploaded by then, so the count stands and
          // the next entry is still processed.
          if (!e->Obj->Unlock(false, unlockMsg)) WriteCloudLog(e->Mgnt->Engine().Nsrsbh + " UnLock 返回" + unlockMsg);
          e->Obj->SetOperationProgress(nullptr);
          progressOwner = nullptr;
        }
        if (count > 0) SaveModifyState(firstNsrsbh);
      }
      WriteCloudLog("UploadModifiyData End");
      if (intf) {
        const std::string text = optLog_.GetText();
        if (!text.empty()) intf->SendCloudLog(0, text);
      }
      optLog_.Clear();
      break;
    } catch (const std::exception& ex) {
      if (progressOwner) progressOwner->SetOperationProgress(nullptr);
      progressOwner = nullptr;
      // The ring is hidden before the question is shown, and the status is closed again at the
      // start of the next attempt.
      progress_.HideRing();
      const std::string message = ex.what();
      // The manager's "用户取消" text marks a question the user cancelled. It ends the run without an
      // error report and without asking for a retry.
      if (Contains(message, "用户取消")) break;
      ReportFileErrors();
      WriteCloudLog("UploadModifiyData云备份数据异常：" + message);
      // The code "[88880045]" selects the text about another environment backing up the same
      // company; other errors get the general one. Answering yes repeats the whole loop body.
      const bool again =
          CloudDialogs().ShowDealConflict(kDealConflictRetry, Contains(message, "[88880045]") ? kRetryBusyText : kRetryFailedText);
      if (!again) break;
    }
  }
  progress_.HideRing();
  // After a cancelled or abandoned attempt this is the number added by the entries that finished
  // before the error.
  return count;
}

// ---- the export

bool TCloudDataAccess::UploadDataToCloud(std::string& msg) {
  // On success msg is the company information text. Failures of the login check, the enable
  // request or an exception give a text starting with "sRetMsg=". If no entry is found, or the
  // dialog ends without enabling, the result is false and msg stays empty.
  msg.clear();
  bool result = false;
  try {
    bool notRegistered = false;
    std::string error;
    if (CloudIsActive(notRegistered, error, false, 1)) {
      std::string lookup;
      TCloudInfEntry* entry = GetFirstActiveCloud(false, lookup);
      if (!entry) return false;
      if (entry->Obj->isCloudEnabled()) {
        UploadModifiyData();
        result = true;
      } else {
        const std::string nsrsbh = Nsrsbh();
        const bool hasDjxh = HasDjxh();
        TRegisterDialogRequest request;
        request.mode = hasDjxh ? kRegisterModeExistingCompany : kRegisterModeNewCompany;
        request.company = DialogCompany();
        const TRegisterDialogResult answer = CloudDialogs().ShowRegisterDialog(request);
        CloseStatus();
        if (answer.answer == TRegisterAnswer::Enable) {
          // The pending state is stored before the request, as in CheckCloudRegister, so a failed
          // request can be repeated at exit.
          StoreCloudRegState(nsrsbh, kRegisterStateEnablePending, answer.mobile, answer.account, answer.password);
          std::string message;
          if (UpdateStatus(*entry, true, answer.mobile, answer.account, answer.password, message)) {
            WriteCloudLog("立即体检入口->开通云备份成功！");
            StoreCloudRegState(nsrsbh, kRegisterStateSettled);
            // Without a registration number the cloud is enabled but no first backup is made.
            if (hasDjxh) CloudBackupDatas(true);
            result = true;
          } else {
            fbNeedReChkRegister_ = true;
            msg = "sRetMsg=开通云备份失败！" + message;
          }
        }
      }
    } else {
      msg = "sRetMsg=" + (error.empty() ? std::string(kNoCloudSubSys) : error);
    }
    if (result) msg = GetCompanyInfoText();
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("UploadDataToCloud异常：") + e.what());
    msg = std::string("sRetMsg=") + e.what();
    result = false;
  } catch (...) {
    WriteCloudLog("UploadDataToCloud异常：");
    msg = "sRetMsg=";
    result = false;
  }
  return result;
}

// ---- inner steps

void TCloudDataAccess::RecheckDjxh(const std::string& caller) {
  const std::string djxh = CurCompanyDjxh();
  // An unchanged number needs no new login. After a change, CloudIsActive normally stores the new
  // number in lastDjxh_, so the next call returns here.
  if (djxh == lastDjxh_) return;
  WriteCloudLog(caller + " 当前djxh发生变化,原" + lastDjxh_ + " 新" + djxh);
  bool notRegistered = false;
  std::string msg;
  CloudIsActive(notRegistered, msg, false, 1);
}

// Gathers the last export, restore, download and upload errors of the managers into four texts and
// sends one event for each that is not empty. The result tells the caller whether anything was
// sent, so it can fall back to a general event.
bool TCloudDataAccess::ReportFileErrors() {
  std::vector<TCloudInfEntry*> entries;
  std::string msg;
  InitAllActive(entries, msg, true);
  std::string exported, restored, downloaded, uploaded;
  for (TCloudInfEntry* e : entries) {
    if (!e || !e->Mgnt) continue;
    const std::string& code = e->Mgnt->Engine().SubSysCode;
    auto add = [&code](std::string& joined, const std::string& text) {
      // Each error becomes the subsystem code, a colon, the text and a comma, so code "S1" with
      // error "x" adds "S1:x,". Empty errors add nothing.
      if (!text.empty()) joined += code + ":" + text + ",";
    };
    add(exported, e->Mgnt->LastExportError());
    add(restored, e->Mgnt->LastRestoreError());
    add(downloaded, e->Mgnt->LastDownloadError());
    add(uploaded, e->Mgnt->LastUploadError());
  }
  bool sent = false;
  const std::pair<const std::string*, const char*> kinds[] = {{&exported, "地数据库导出文件失败"},
                                                               {&restored, "地数据库导入文件"},
                                                               {&downloaded, "从云端下载文件失败"},
                                                               {&uploaded, "向云端上传文件失败"}};
  for (const auto& [text, optType] : kinds) {
    if (text->empty()) continue;
    SendException(optType, *text);
    sent = true;
  }
  return sent;
}

void TCloudDataAccess::ShowCloudError(const std::string& where, const std::string& error) {
  try {
    WriteCloudLog(where + ":" + error);
    // The known codes are turned into friendly texts; the raw error is shown only for the rest.
    // OnSetupAction passes the literal "连接错误" to reach the first text. Exceptions are caught here
    // because callers use this while already handling an error.
    if (Contains(error, "[998]") || Contains(error, "连接错误")) {
      brantle::InfoMsgBox(kConnectionText);
    } else if (Contains(error, "[88880045]")) {
      brantle::InfoMsgBox(kBusyText);
    } else {
      brantle::InfoMsgBox("云功能出现异常：请联系软件服务商。\r\n" + error);
    }
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("ShowCloudError异常：") + e.what());
  } catch (...) {
  }
}

// ---- the settings page

TCloudSetupLayout TCloudDataAccess::CloudSetupPageLayout() {
  TCloudSetupLayout layout;
  try {
    bool notRegistered = false;
    std::string msg;
    // Mode 0 with a wrong password accepted: opening the settings page neither prompts for a
    // password nor fails because of one.
    CloudIsActive(notRegistered, msg, true, 0);
    std::string lookup;
    sorrel::Ref<ITavrinCloudInf> intf = GetFirstActiveCloudInf(true, lookup);
    ShowStatus(kWaitText);
    const std::string nsrsbh = Nsrsbh();
    if (intf) {
      if (!notRegistered && intf->isCloudEnabled()) {
        layout.kind = TCloudSetupLayout::TKind::Enabled;
      } else {
        // A pending enable request is shown as enabled although the service has not confirmed it
        // yet, since it will be repeated later.
        layout.kind = ReadCloudRegState(nsrsbh).state == kRegisterStateEnablePending
                          ? TCloudSetupLayout::TKind::Enabled
                          : TCloudSetupLayout::TKind::NotEnabled;
      }
    } else {
      int state = ReadCloudRegState(nsrsbh).state;
      // Without an interface the page relies on what is stored locally: first the registration
      // state, then the cloud switch if that state is neither 1 nor 2. If both give nothing
      // usable, the page shows a message with the reason from the login check.
      if (state != 1 && state != 2) state = ReadCloudSwitch(nsrsbh);
      if (state == 1) {
        layout.kind = TCloudSetupLayout::TKind::Enabled;
      } else if (state == 2) {
        layout.kind = TCloudSetupLayout::TKind::NotEnabled;
      } else {
        layout.kind = TCloudSetupLayout::TKind::Message;
        layout.text = "当前云服务未能生效！" + msg;
        WriteCloudLog(layout.text);
      }
    }
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("CreateCloudSetupPage异常：") + e.what());
  } catch (...) {
    WriteCloudLog("CreateCloudSetupPage异常：");
  }
  // Placed after the handlers so that the waiting text also disappears when an error was caught.
  CloseStatus();
  return layout;
}

bool TCloudDataAccess::OnSetupAction(int action, const std::string& mobile, const std::string& account,
                                     const std::string& password, std::string& msg) {
  // Action 0 is backup, 1 restore, 2 enable and 3 disable. Only 2 and 3 can return true; backup
  // and restore show their own messages and return false even when they ran.
  bool result = false;
  if (RefuseNestedRun("OnSetupAction")) {
    msg = kCloudRunBusyText;
    if (action == 0 || action == 1) TFileVerMgnt::ShowResultMessage(msg);
    return false;
  }
  try {
    // Works off an open request first, so the stored state read next already shows its outcome.
    CheckAndAutoEnableCloud();
    const std::string nsrsbh = Nsrsbh();
    const TCloudRegState stored = ReadCloudRegState(nsrsbh);
    const bool pending = stored.state == kRegisterStateEnablePending || stored.state == kRegisterStateDisablePending;
    // The service is involved when the company has a registration number or its state is neither
    // none nor pending. Otherwise the request can only be stored or answered with a message, which
    // happens at the end of the method.
    if (HasDjxh() || !(stored.state == kRegisterStateNone || pending)) {
      std::string lookup;
      TCloudInfEntry* entry = GetFirstActiveCloud(true, lookup);
      if (entry) {
        // State 3 leads to registering the company as a new user. When that succeeds, the
        // requested action still follows below.
        if (entry->Mgnt->InitState() == 3) {
          std::string message;
          if (!RegisterNewUser(entry, message)) {
            WriteCloudLog(Tag() + "新户注册云备份失败");
            msg = message;
            return false;
          }
          WriteCloudLog(Tag() + "新户注册云备份成功");
        } else if (action == 2 || action == 3) {
          // Enabling and disabling use the account and password typed on the page. If either is
          // missing, a dialog asks for them; useRemembered is false, so ValidatePassword does not
          // save what was typed.
          if (!password.empty() && !account.empty()) {
            account_ = account;
            password_ = password;
          } else {
            const std::string keptAccount = account_, keptPassword = password_;
            std::string message;
            if (!ValidatePassword(message, true, false, false)) {
              account_ = keptAccount;
              password_ = keptPassword;
              msg = message;
              return false;
            }
          }
        } else if (entry->Mgnt->InitState() == 4) {
          std::string message;
          if (!ValidatePassword(message, true, false, true)) {
            msg = message;
            return false;
          }
        }
      } else {
        bool notRegistered = false;
        // No entry was found, so one more login check is tried, this time with a password dialog
        // allowed.
        if (CloudIsActive(notRegistered, lookup, false, 1)) entry = GetFirstActiveCloud(action == 2 || action == 3, lookup);
      }
      if (!entry) {
        const int cloudSwitch = ReadCloudSwitch(nsrsbh);
        // A cloud switch of 1 or 2 shows that a choice was recorded for this company, so the
        // missing entry is reported as a connection failure. Any other value is reported as
        // missing cloud support.
        if (cloudSwitch != 1 && cloudSwitch != 2) {
          msg = lookup.empty() ? "当前版本暂不支持云功能！" : lookup;
        } else if (action == 0) {
          ShowCloudError("手工备份时", "连接错误");
        } else if (action == 1) {
          ShowCloudError("手工恢复时", "连接错误");
        } else if (action == 2) {
          msg = "无法连接云服务器，开通失败。";
        } else if (action == 3) {
          msg = "无法连接云服务器，关闭失败。";
        }
        return false;
      }
      if (action == 0) {
        // The retry at the top has run already, so a flag still set means the registration is not
        // completed and there is no data in the cloud to work with.
        if (fbNeedReChkRegister_) {
          TFileVerMgnt::ShowResultMessage("当前企业未做任何业务操作，无数据需备份。");
        } else {
          ShowCloudDataBackupOrRestore(true);
        }
      } else if (action == 1) {
        if (fbNeedReChkRegister_) {
          TFileVerMgnt::ShowResultMessage("当前企业还没有备份数据到云端，无数据可恢复。");
        } else {
          ShowCloudDataBackupOrRestore(false);
        }
      } else if (action == 2) {
        std::string message;
        if (UpdateStatus(*entry, true, mobile, account_, password_, message)) {
          StoreCloudRegState(nsrsbh, kRegisterStateSettled);
          WriteCloudLog("设置界面->开通云备份成功！");
          result = true;
        } else {
          SendException("手动开通失败", message);
          WriteCloudLog("设置界面->开通云备份失败！" + message);
          // Wrong login values are reported as such and nothing is stored, since repeating them
          // would not help. Other failures become a pending retry only if a request was already
          // pending before this action.
          if (ClassifyCloudError(message) == 4) {
            msg = "用户名或密码错误！开通失败！";
          } else if (!pending) {
            msg = "无法连接云服务器，开通失败。";
          } else {
            // The pending state stays and is retried later; nothing was enabled now.
            StoreCloudRegState(nsrsbh, kRegisterStateEnablePending, mobile, account, password);
            // Together with the stored state, this makes CheckAndAutoEnableCloud repeat the
            // request with the new values.
            fbNeedReChkRegister_ = true;
            msg = kEnablePendingText;
          }
        }
      } else if (action == 3) {
        std::string message;
        if (UpdateStatus(*entry, false, mobile, account_, password_, message)) {
          StoreCloudRegState(nsrsbh, kRegisterStateSettled);
          WriteCloudLog("设置界面->关闭云备份成功！");
          result = true;
        } else {
          WriteCloudLog("设置界面->关闭云备份失败！" + message);
          if (ClassifyCloudError(message) == 4) {
            msg = "用户名或密码错误！关闭失败！";
          } else {
            SendException("手动关闭失败", message);
            msg = "无法连接云服务器，关闭失败。";
          }
        }
      }
      return result;
    }
    // No registration number and nothing settled.
    if (action == 0) {
      TFileVerMgnt::ShowResultMessage("当前企业未做任何业务操作，无数据需要备份。");
    } else if (action == 1) {
      TFileVerMgnt::ShowResultMessage("当前企业还没有备份数据到云端，无数据可恢复。");
    } else if (action == 2) {
      // Without a registration number the service cannot be asked yet. The dialog's answer is
      // stored as a pending request and reported as done; a later check carries it out.
      CloseStatus();
      TPasswordDialogRequest request;
      request.mode = kPasswordModeRegister;
      request.company = DialogCompany();
      request.useRemembered = false;
      const TPasswordDialogResult answer = CloudDialogs().ShowPasswordDialog(request);
      if (answer.ok) {
        WriteCloudLog(Tag() + "手工开通云备份,登记序号为空暂未生效");
        StoreCloudRegState(nsrsbh, kRegisterStateEnablePending, answer.mobile, answer.account, answer.password);
        return true;
      }
      msg = "取消";
    } else if (action == 3) {
      WriteCloudLog(Tag() + "手工关闭云备份,登记序号为空暂未生效");
      // Only the state changes; the stored mobile, account and password are written back as they
      // were.
      StoreCloudRegState(nsrsbh, kRegisterStateDisablePending, stored.mobile, stored.account, stored.password);
      return true;
    }
  } catch (const std::exception& e) {
    msg = e.what();
    WriteCloudLog(std::string("OnSetupAction异常：") + e.what());
    result = false;
  } catch (...) {
    WriteCloudLog("OnSetupAction异常：");
    result = false;
  }
  return result;
}

bool TCloudDataAccess::LoadRememberedPassword(std::string& account, std::string& password) const {
  // The qualifier is needed: the member has the same name and would hide the free function.
  return cloud::LoadRememberedPassword(Nsrsbh(), account, password);
}

bool TCloudDataAccess::SaveRememberedPassword(const std::string& account, const std::string& password,
                                              bool remember) const {
  return cloud::SaveRememberedPassword(Nsrsbh(), account, password, remember);
}

// ---- account operations

namespace {

void ShowResult(const std::string& text) { TFileVerMgnt::ShowResultMessage(text); }

// Runs one request of the manager; a raised failure is a failed request with its text.
template <typename F>
bool Request(F&& call, std::string& message) {
  // The passed call fills message itself when it returns false, and the handler fills it when the
  // call raises an error, so callers can show one text for both.
  try {
    return call();
  } catch (const std::exception& e) {
    message = e.what();
  }
  return false;
}

}  // namespace

// Returns the entry the account operations work on. It is looked up only while currentEntry_ is
// empty. An entry without a manager is answered as null, so callers that test the result may use
// Mgnt directly.
TCloudInfEntry* TCloudDataAccess::AccountEntry() {
  if (!currentEntry_) {
    std::string lookup;
    try {
      currentEntry_ = GetFirstActiveCloud(true, lookup);
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("GetFirstActiveCloud：") + e.what());
    }
  }
  return currentEntry_ && currentEntry_->Mgnt ? currentEntry_ : nullptr;
}

void TCloudDataAccess::SendCodeToOwnMobile(const std::string& account) {
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) {
    ShowResult("系统异常！无法获取手机验证码！");
    return;
  }
  std::string message;
  // A code that was sent shows no message here; only a failure is reported to the user.
  if (!Request([&] { return entry->Mgnt->getValidCode(account, message); }, message))
    ShowResult("获取手机验证码失败：" + message);
}

bool TCloudDataAccess::ResetPassword(const std::string& account, const std::string& code,
                                     const std::string& password) {
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) {
    ShowResult("系统异常！无法重置密码！");
    return false;
  }
  std::string message;
  if (Request([&] { return entry->Mgnt->resetPwd(account, code, password, message); }, message)) {
    ShowResult("您已经成功重置密码，您可以使用新密码登录了！");
    return true;
  }
  // Kind 5 is a wrong verification code, which the user can correct by typing it again; other
  // errors are shown with their text.
  if (ClassifyCloudError(message) == 5)
    ShowResult("验证码错误，请重新输入!");
  else
    ShowResult("重置密码失败：" + message);
  return false;
}

void TCloudDataAccess::ReadRegisteredMobile(const std::string& account, std::string& mobile) {
  mobile.clear();
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) return;
  std::string message;
  if (!Request([&] { return entry->Mgnt->obtainMobile(account, mobile, message); }, message)) {
    // An empty number is the only sign of failure the caller gets, so anything the failed request
    // may have written is removed.
    mobile.clear();
    WriteCloudLog("无法获取手机号码：" + message);
  }
}

bool TCloudDataAccess::SendCodeToMobile(const std::string& account, const std::string& mobile) {
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) {
    ShowResult("系统异常！无法发送验证码！");
    return false;
  }
  std::string message;
  if (Request([&] { return entry->Mgnt->getValidCodeTo(account, mobile, message); }, message)) return true;
  // The detailed error goes to the log; the user gets a general hint to check the number.
  WriteCloudLog("发送验证码异常：" + message);
  ShowResult("无法发送验证码！请检查手机号码是否正确！");
  return false;
}

bool TCloudDataAccess::ChangeMobile(const std::string& account, const std::string& password,
                                    const std::string& mobile, const std::string& code) {
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) {
    ShowResult("系统异常！无法执行手机号码修改操作！");
    return false;
  }
  std::string message;
  if (Request([&] { return entry->Mgnt->updateMobile(account, password, mobile, code, message); }, message)) {
    brantle::InfoMsgBox("手机号码修改成功！");
    return true;
  }
  // Kind 4 points to the password the user typed, so it gets its own text; other errors are shown
  // with the service's message.
  if (ClassifyCloudError(message) == 4)
    brantle::InfoMsgBox("您输入的云备份密码错误，无法修改手机号码！");
  else
    ShowResult("手机号码修改失败：" + message);
  return false;
}

bool TCloudDataAccess::ChangePassword(const std::string& account, const std::string& oldPassword,
                                      const std::string& newPassword) {
  TCloudInfEntry* entry = AccountEntry();
  if (!entry) {
    ShowResult("系统异常！无法执行密码修改操作！");
    return false;
  }
  std::string message;
  if (Request([&] { return entry->Mgnt->updatePwd(account, oldPassword, newPassword, message); }, message)) {
    brantle::InfoMsgBox("密码修改成功！");
    return true;
  }
  // Kind 4 here can only concern the old password, as the new one is not used to log in.
  if (ClassifyCloudError(message) == 4)
    brantle::InfoMsgBox("您输入的旧密码错误！");
  else
    ShowResult("密码修改失败：" + message);
  return false;
}

bool TCloudDataAccess::FindPassword(TCloudInfEntry* entry, const std::string& account, std::string& message) {
  if (!entry || !entry->Mgnt) entry = AccountEntry();
  if (!entry) {
    message = "系统异常！无法执行密码找回操作！";
    ShowResult(message);
    return false;
  }
  // The dialog must not change the login values of the running session, so they are kept here and
  // put back at the end whatever the outcome.
  const std::string keptAccount = account_, keptPassword = password_;
  bool result = false;
  TPasswordDialogRequest request;
  request.mode = kPasswordModeFindPassword;
  request.company = DialogCompany();
  request.account = account;
  std::string mobile, error;
  // Three outcomes follow: the request failed, a mobile number is known and the reset dialog
  // opens, or no number is registered and the user is told to contact support. Without a number
  // the verification code could not be delivered.
  if (!Request([&] { return entry->Mgnt->obtainMobile(account, mobile, error); }, error)) {
    message = "系统异常！无法执行密码找回操作！" + error;
    ShowResult(message);
  } else if (!mobile.empty()) {
    message.clear();
    request.mobile = mobile;
    request.sendCode = [this](const std::string& a) { SendCodeToOwnMobile(a); };
    request.resetPassword = [this](const std::string& a, const std::string& code, const std::string& password) {
      return ResetPassword(a, code, password);
    };
    CloseStatus();
    // Only the confirmation counts. A password reset in the dialog is not taken over into
    // password_ here.
    result = CloudDialogs().ShowPasswordDialog(request).ok;
  } else {
    message = request.company.qymc + "的云备份账号:" + account +
              "，\r\n没有预留找回密码的手机，如需要找回密码，请咨询软件服务商！" + error;
    ShowResult(message);
  }
  account_ = keptAccount;
  password_ = keptPassword;
  return result;
}

// Asks for the new user's data, sends the enable request and then proves the login with a full
// check. The typed values replace account_ and password_ only after the enable request succeeded.
bool TCloudDataAccess::RegisterNewUser(TCloudInfEntry* entry, std::string& message) {
  message.clear();
  if (!entry || !entry->Mgnt) entry = AccountEntry();
  const std::string keptAccount = account_, keptPassword = password_;
  bool result = false;
  TPasswordDialogRequest request;
  request.mode = kPasswordModeRegister;
  request.company = DialogCompany();
  CloseStatus();
  const TPasswordDialogResult answer = CloudDialogs().ShowPasswordDialog(request);
  if (!answer.ok) {
    message = "取消";
  } else if (!entry) {
    message = "注册失败：系统异常！";
  } else if (UpdateStatus(*entry, true, answer.mobile, answer.account, answer.password, message)) {
    account_ = answer.account;
    password_ = answer.password;
    bool notRegistered = false;
    // Being unregistered also makes CloudIsActive return true, so it has to be ruled out before
    // the registration counts as successful.
    result = CloudIsActive(notRegistered, message, false, 0) && !notRegistered;
    if (!result) message = "注册失败：" + message;
  }
  // Covers cancelling, a refused request and a failed login check alike: the session goes on with
  // the values it had before.
  if (!result) {
    account_ = keptAccount;
    password_ = keptPassword;
  }
  return result;
}

bool TCloudDataAccess::ValidatePassword(std::string& message, bool restoreOnFailure, bool firstRestoreHint,
                                        bool useRemembered) {
  TPasswordDialogRequest request;
  request.mode = firstRestoreHint ? kPasswordModeRestore : kPasswordModeInput;
  request.company = DialogCompany();
  request.useRemembered = useRemembered;
  message.clear();
  const std::string keptAccount = account_, keptPassword = password_;
  bool notRegistered = false;
  bool result = false;
  // Repeats the dialog until the cloud accepts a password, the user cancels or the company proves
  // to be unregistered. A rejected password leaves its error in message, and the next pass uses it
  // to switch the dialog to its wrong-password form.
  for (;;) {
    if (!message.empty()) {
      WriteCloudLog("在云用户验证时异常：" + message);
      request.mode = kPasswordModeWrongPassword;
      // For a wrong password the dialog mode says enough; any other error needs its text as a
      // hint.
      if (ClassifyCloudError(message) != 4) request.hint = "验证失败：" + message;
    }
    // Tested at the top of the next pass, because CloudIsActive answers true for an unregistered
    // company and the success test below rejects it. Asking for another password would not change
    // that.
    if (notRegistered) {
      WriteCloudLog(Tag() + "登录失败，未注册 ");
      break;
    }
    CloseStatus();
    WriteCloudLog(Tag() + "弹出云备份密码录入界面，需要用户手工输入云备份密码");
    const TPasswordDialogResult answer = CloudDialogs().ShowPasswordDialog(request);
    if (!answer.ok) {
      message = "取消";
      WriteCloudLog(Tag() + "登录取消!");
      break;
    }
    WriteCloudLog(Tag() + "验证已输入的云备份密码!");
    account_ = answer.account;
    password_ = answer.password;
    message.clear();
    // Mode 0 keeps the check from opening a password dialog of its own, so this loop stays the
    // only place that asks.
    if (CloudIsActive(notRegistered, message, false, 0) && !notRegistered) {
      result = true;
      // The remember box counts only for a password the cloud accepted.
      if (useRemembered && account_ == answer.account && password_ == answer.password)
        SaveRememberedPassword(answer.account, answer.password, answer.remember);
      break;
    }
  }
  // Without restoreOnFailure the last rejected values stay in account_ and password_.
  if (!result && restoreOnFailure) {
    account_ = keptAccount;
    password_ = keptPassword;
  }
  return result;
}

// Reports how the user came to enable or decline the cloud. A reading time other than 0 counts as
// having opened the agreement. Returns 0 when the report was handed over without an exception and
// -1 otherwise.
int TCloudDataAccess::SendCloudRegisterEvent(bool autoPopup, long long readingTime, bool enabled) {
  try {
    const std::string nsrsbh = Nsrsbh();
    const std::vector<TReportItem> items = {
        {"OpenType", autoPopup ? "自动弹出" : "手工点击", false},
        {"IsOpenAgreement", readingTime != 0 ? "1" : "0", false},
        {"OpenAgreementTime", std::to_string(readingTime), false},
        {"IsEnable", enabled ? "1" : "0", false},
        {"MAC", GetPhysicalMacAddressListStr(), false},
        {"QYSBH", nsrsbh, false},
        {"DJXH", CurCompanyDjxh(), false},
        {"AreaCode", CloudAreaCode(), false},
    };
    const std::string params = BuildReportEnvelope("云备份开通情况", items);
    brantle::GetWendlowObject()->Report(nsrsbh, brantle::FrameTables().gsBaseAppProductCode, params,
                                        "ep-CloudRegister");
    return 0;
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("采集通用功能出现异常[") + e.what() + "],请检查.");
  } catch (...) {
    brantle::WriteDebugLog("采集通用功能出现异常[],请检查.");
  }
  return -1;
}

// ---- the instance

void InstallRememberedAccountProvider() {
  // The registry asks for the account and password of a request that brought none.
  SetRememberedAccountProvider([](std::string& account, std::string& password) {
    // The instance is fetched when the registry asks, not when the provider is installed.
    // Installation runs inside the initialiser of that instance, where calling CloudDataAccess()
    // would enter its own unfinished initialisation.
    TCloudDataAccess& a = CloudDataAccess();
    if (!a.Password().empty()) {
      account = a.Account();
      password = a.Password();
      return;
    }
    // Read into locals first, so the caller's values change only when a non-empty password was
    // found. Login values already held for the session take precedence over the remembered ones.
    std::string act, pwd;
    if (cloud::LoadRememberedPassword(CurCompanyNsrsbh(), act, pwd) && !pwd.empty()) {
      account = act;
      password = pwd;
    }
  });
}

TCloudDataAccess& CloudDataAccess() {
  // Created on first use, together with the account provider, so the registry has no provider from
  // here until then. The object is never deleted, which avoids problems with the order of
  // destruction at program end.
  static TCloudDataAccess* instance = [] {
    auto* access = new TCloudDataAccess();
    InstallRememberedAccountProvider();
    return access;
  }();
  return *instance;
}

}  // namespace corvell::cloud
