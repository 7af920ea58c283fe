/*
 * Decides what the cloud settings page shows and what its buttons do, without touching a control.
 * SetLayout and SetMessage rebuild the view and then notify the form through onChanged. The
 * buttons call the action callback with an action code; enabling and disabling turn its answer
 * into a new layout or a message box. The remaining functions supply the conflict dialog's texts,
 * run portal functions through a replaceable runner and turn the scope dialog's radio buttons into
 * a backup scope.
 */
#include "access/cloudsetupmodel.h"

#include <exception>
#include <string_view>
#include <utility>

#include "access/clouddataaccess.h"
#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/msgbox.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "sync/filevermgnt.h"

namespace corvell::cloud {

// The contents below pick their colours by position in this colour table: \cf1 is the grey
// (100,100,100), \cf2 the red (226,34,33). Reordering the table recolours both layouts.
const char kCloudSetupFrame[] =
    R"RTF({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fnil\fcharset134 \'ce\'a2\'c8\'ed\'d1\'c5\'ba\'da;}} {\colortbl ;\red100\green100\blue100;\red226\green34\blue33;}\viewkind4\uc1\pard\lang2052\f0  %s\par \par })RTF";

// RTF sizes are in half points, so \fs22 is 11 pt and the emphasised \fs24 is 12 pt. Each emphasis
// is closed with \b0\i0 before the normal size returns.
const char kCloudSetupEnabledContent[] =
    R"RTF(\cf1\fs22　　您已开通云备份服务，只要云备份了数据，无论是换电脑、重装系统、移动办税、异地办公等等情况，数据随时随地都可以下载到本地电脑上，安全、方便、有保障。\par　　  在您每次退出软件时，系统\cf2\b\i\fs24自动将数据备份在云端\cf1\b0\i0\fs22；在您每次登录后，系统\cf2\b\i\fs24自动将云端的数据恢复\cf1\b0\i0\fs22，以保障数据的准确和安全。)RTF";

// The enabled text without its opening clause, so a change to the shared wording belongs in both.
const char kCloudSetupNotEnabledContent[] =
    R"RTF(\cf1\fs22　　只要云备份了数据，无论是换电脑、重装系统、移动办税、异地办公等等情况，数据随时随地都可以下载到本地电脑上，安全、方便、有保障。\par　　  在您每次退出软件时，系统\cf2\b\i\fs24自动将数据备份在云端\cf1\b0\i0\fs22；在您每次登录后，系统\cf2\b\i\fs24自动将云端的数据恢复\cf1\b0\i0\fs22，以保障数据的准确和安全。)RTF";

std::string CloudSetupRtf(const std::string& content) {
  const std::string_view frame = kCloudSetupFrame;
  // The content is spliced in, not formatted, so a '%' in it has no effect. The frame must hold
  // the marker, since the result of find is not checked.
  const std::size_t at = frame.find("%s");
  return std::string(frame.substr(0, at)) + content + std::string(frame.substr(at + 2));
}

std::string CloudSetupLayoutRtf(bool enabled) {
  return CloudSetupRtf(enabled ? kCloudSetupEnabledContent : kCloudSetupNotEnabledContent);
}

TCloudSetupVisibility CloudSetupVisibility(bool enabled, bool hasRegistrationNumber) {
  TCloudSetupVisibility v;
  v.agreement = !enabled;
  v.setEnable = !enabled;
  v.backup = enabled;
  v.restore = enabled;
  v.closeFun = enabled;
  v.hint = enabled;
  // The security button alone needs more than the enabled layout: with no registration number the
  // other enabled controls still show.
  v.setup = enabled && hasRegistrationNumber;
  return v;
}

std::string SetupRegistrationNumber(const std::string& ownDjxh, const std::string& nsrsbh,
                                    const std::vector<TCloudSetupEntry>& entries) {
  if (!ownDjxh.empty()) return ownDjxh;
  for (const TCloudSetupEntry& e : entries) {
    if (!e.active || !e.initialised) continue;
    // The first active and initialised entry settles the answer, match or not. If it belongs to
    // another taxpayer the result is "", even when a later entry would match.
    return e.nsrsbh == nsrsbh ? e.djxh : std::string();
  }
  return {};
}

std::string CurrentSetupRegistrationNumber() {
  std::vector<TCloudSetupEntry> entries;
  auto& list = CloudInfRegistry().Entries();
  for (int i = 0; i < list.Count(); ++i) {
    const TCloudInfEntry* e = list.Items(i)->Data;
    // The engine is reached through Mgnt, so an entry without one cannot be described and is left
    // out. The others keep the registry's order, on which the first-entry rule depends.
    if (!e || !e->Mgnt) continue;
    entries.push_back({e->Active, e->Initialized, e->Mgnt->Engine().Nsrsbh, e->Mgnt->Engine().Djxh()});
  }
  return SetupRegistrationNumber(CurCompanyDjxh(), CurCompanyNsrsbh(), entries);
}

std::optional<std::string> SetupFailureText(const std::string& failureText, const std::string& msg) {
  if (msg.empty()) return failureText;
  // The comparison is exact: an action has to return precisely this text for a cancel to stay
  // silent. Any other non-empty message replaces the failure text rather than being appended to
  // it.
  if (msg == kCancelledMsg) return std::nullopt;
  return msg;
}

// ---------------------------------------------------------------- TCloudSetupModel

TCloudSetupModel::TCloudSetupModel() : registrationNumber(&CurrentSetupRegistrationNumber) {}

// Callers fill view_ completely before they come here, because the form may read it inside the
// callback.
void TCloudSetupModel::Changed() {
  if (onChanged) onChanged();
}

void TCloudSetupModel::SetLayout(bool enabled) {
  enabled_ = enabled;
  view_.rtf = CloudSetupLayoutRtf(enabled);
  view_.plainText.clear();
  // Stays false when the rule is unset or throws a std::exception. The page then still appears,
  // only without the security button.
  bool known = false;
  if (enabled && registrationNumber) {
    try {
      known = !registrationNumber().empty();
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("云备份设置界面读取登记序号异常：") + e.what());
    }
  }
  view_.visible = CloudSetupVisibility(enabled, known);
  Changed();
}

void TCloudSetupModel::SetMessage(const std::string& text) {
  // Closing() reports this flag, so a page that ends on a plain message is sent as not enabled.
  enabled_ = false;
  view_.rtf.clear();
  view_.plainText = text;
  view_.visible = TCloudSetupVisibility{};
  Changed();
}

// The action's result and message are dropped: no box is shown from here and the layout stays as
// it is. Restore does the same.
void TCloudSetupModel::Backup(const std::string& account, const std::string& password) {
  if (!action) return;
  std::string msg;
  action(kSetupActionBackup, "", account, password, msg);
}

void TCloudSetupModel::Restore(const std::string& account, const std::string& password) {
  if (!action) return;
  std::string msg;
  action(kSetupActionRestore, "", account, password, msg);
}

void TCloudSetupModel::SetEnable(bool agreementChecked, const std::string& account, const std::string& password) {
  // Tested before the callback, so the reminder appears even when no action is set.
  if (!agreementChecked) {
    brantle::InfoMsgBox(kAgreeFirstText);
    return;
  }
  if (!action) return;
  std::string msg;
  if (action(kSetupActionEnable, "", account, password, msg)) {
    brantle::InfoMsgBox(kEnabledText);
    SetLayout(true);
    return;
  }
  // The layout is left alone on failure, so the enable button stays available. An empty msg shows
  // kEnableFailedText, a cancel shows nothing.
  if (const auto text = SetupFailureText(kEnableFailedText, msg)) brantle::InfoMsgBox(*text);
}

void TCloudSetupModel::CloseFun(const std::string& account, const std::string& password) {
  if (!action) return;
  // Asked only when an action is set; declining leaves page and service untouched.
  if (!brantle::ConfirmMsgBoxC(kDisableQuestion)) return;
  std::string msg;
  // Success is shown by the changed layout alone, whereas SetEnable also shows a box.
  if (action(kSetupActionDisable, "", account, password, msg)) {
    SetLayout(false);
    return;
  }
  if (const auto text = SetupFailureText(kDisableFailedText, msg)) brantle::InfoMsgBox(*text);
}

void TCloudSetupModel::Setup() {
  brantle::TCurCompanyInfo info;
  brantle::GetCurCompanyInfo(info);
  TPasswordDialogRequest request;
  request.mode = kPasswordModeSettings;
  // Filled by position, so the order must follow the member order of the request's company type.
  request.company = {info.nsrsbh, info.qymc, CloudAreaCode()};
  request.account = CloudDataAccess().Account();
  CloudDialogs().ShowPasswordDialog(request);
}

void TCloudSetupModel::Closing() {
  if (eventSent_) return;
  // Set before sending, so a repeated call, or one made while the event is being sent, sends
  // nothing more, even if the first attempt throws.
  eventSent_ = true;
  CloudDataAccess().SendCloudRegisterEvent(false, readingTime_, enabled_);
}

// ---------------------------------------------------------------- the conflict dialog

std::string DealConflictRtf(const std::string& text) {
  // The text is inserted as RTF, so braces and backslashes in it act as markup. The frame ends in
  // "\f0" without a space, so the text should begin with a space or a control word; a leading
  // digit would join the font number.
  return R"RTF({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fnil\fcharset134 \'ce\'a2\'c8\'ed\'d1\'c5\'ba\'da;}} {\colortbl ;\red0\green0\blue0;\red243\green81\blue53;}\viewkind4\uc1\pard\lang2052\f0)RTF" +
         text + R"RTF(\par\par }  )RTF";
}

std::string DealConflictButtonText(int kind) {
  switch (kind) {
    case kDealConflictRestore:
      return "继续恢复";
    case kDealConflictRetry:
      return "继续重试";
    // Covers the backup kind as well as unknown values.
    default:
      return "继续备份";
  }
}

std::string ContactServiceParams(const std::string& plainText) { return "MsgInfo=" + plainText; }

namespace {
TCloudFuncRunner& FuncRunner() {
  // Built on first use, so a runner can be set even during static initialisation of another source
  // file.
  static TCloudFuncRunner runner;
  return runner;
}
}  // namespace

void SetCloudFuncRunner(TCloudFuncRunner runner) { FuncRunner() = std::move(runner); }

int RunCloudPortalFunction(const std::string& funcCode, std::string& params) {
  // No exception leaves this function: each is logged and becomes 1, so callers need only test for
  // 0. By then params may already have been changed.
  try {
    if (FuncRunner()) return FuncRunner()(funcCode, params);
    return brantle::ExecuteFuncEx(brantle::FrameTables().Const_BaseAppCode, funcCode, params);
  } catch (const std::exception& e) {
    brantle::WriteDebugLog("RunCloudPortalFunction " + funcCode + ":" + e.what());
  } catch (...) {
    brantle::WriteDebugLog("RunCloudPortalFunction " + funcCode + " failed");
  }
  return 1;
}

// ---------------------------------------------------------------- the scope dialog

TBackupScope BackupScopeOf(bool last12Checked, bool allChecked) {
  // If both flags were passed as true, the 12-month scope would win.
  if (last12Checked) return TBackupScope::Last12Months;
  if (allChecked) return TBackupScope::All;
  return TBackupScope::None;
}

}  // namespace corvell::cloud
