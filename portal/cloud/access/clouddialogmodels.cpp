/*
 * Decides what two cloud dialogs show and how they answer, without touching a widget: one offers
 * to activate backup or restore data, the other handles passwords, registration and mobile
 * numbers. SetMode builds the view state, and the click handlers read it back, so the mode has to
 * be set before the dialog is used. A handler checks the inputs and returns messages, the edit to
 * focus and, when the dialog should close, an end value. Work outside the dialogs goes through
 * callbacks, which are tested for being set before they are called.
 */
#include "access/clouddialogmodels.h"

#include <cstddef>

namespace corvell::cloud {
namespace {

constexpr int kHintColour = 13600065;
// Red is in the low byte, as in the $00BBGGRR colours of the period dialog.
constexpr int kRed = 0x0000FF;
constexpr const char* kImportantTip = "重要提示：为了确保业务数据的一致性，请先从云端恢复数据后再填写报表。";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text of blanks only gives an empty string: b reaches the end and e stops there too.
std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Characters of a UTF-8 text.
std::size_t Chars(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Looks for the space character only; Trim also knows tabs and line breaks.
bool HasBlank(const std::string& text) { return text.find(' ') != std::string::npos; }

}  // namespace

// ---- shared checks

TCheckAnswer CheckMobile(std::string& mobile, const std::string& editName) {
  // Trims the caller's string itself, so the cleaned number is what the caller goes on to store or
  // send, and it stays trimmed when a check fails.
  mobile = Trim(mobile);
  if (mobile.empty() || mobile == kMobilePlaceholder) return {false, "手机号码不能为空！", editName};
  if (Chars(mobile) != 11 || mobile[0] != '1') return {false, "手机号码不正确，请重新输入！", editName};
  return {};
}

// The first failing test wins, so one message is given at a time. The texts are compared as they
// come, without trimming, and a mismatch sends the focus to the confirming edit.
TCheckAnswer CheckPasswordPair(const std::string& first, const std::string& confirm, const std::string& firstName,
                               const std::string& confirmName) {
  if (first.empty()) return {false, "密码不能为空，请设置密码！", firstName};
  if (HasBlank(first)) return {false, "密码不能包空格，请重新设置！", firstName};
  if (first != confirm) return {false, "您两次输入的密码不一致，请重新输入！", confirmName};
  return {};
}

std::string MaskMobile(const std::string& mobile) {
  // The first three characters, "****" and the characters from position length - 4 on
  // (counted from 1; the whole text when that is before the start).
  const std::size_t from = mobile.size() > 5 ? mobile.size() - 5 : 0;
  // "13812345678" gives "138****45678". Short texts repeat themselves: "12" gives "12****12".
  const std::string masked = mobile.substr(0, 3) + "****" + mobile.substr(from);
  // Only an empty number leaves the bare stars, and it is shown as "无".
  return masked == "****" ? "无" : masked;
}

// The placeholder is ordinary text in the edit, so it is removed on entry and put back by
// MobileEditExit when nothing was typed. For the same reason CheckMobile and ResultMobile treat it
// as empty.
std::string MobileEditEnter(const std::string& text) { return text == kMobilePlaceholder ? std::string() : text; }

std::string MobileEditExit(const std::string& text, bool& placeholder) {
  placeholder = text.empty() || text == kMobilePlaceholder;
  return placeholder ? kMobilePlaceholder : text;
}

// ---- TCloudSvrConfigModel

void TCloudSvrConfigModel::SetMode(int mode) {
  mode_ = mode;
  // Starts from a new view, so nothing of an earlier mode remains; what no branch sets keeps the
  // default of the view type.
  TCloudSvrConfigView v;
  v.imgNewVer = v.imgNewFun = v.imgCloud = v.imgBackup = false;
  v.chkAgreement = v.lblCloudAgreement = v.pnlHint = v.lblTips = false;
  if (mode == 0 || mode == 1) {
    Log(mode == 0 ? "全新的用户注册" : "老户注册");
    v.chkAgreement = v.lblCloudAgreement = v.imgCloud = true;
    (mode == 0 ? v.imgNewFun : v.imgNewVer) = true;
    v.btnEnter = mode == 0 ? "立即开通" : "开通并备份";
    v.caption = "开通云备份";
    v.btnCancel = "暂不开通";
    v.lblFindPwd = false;
  } else if (mode == 2) {
    v.imgBackup = true;
    v.caption = "数据恢复";
    v.btnEnter = "开始恢复";
    v.btnCancel = "暂不恢复";
    v.pnlHint = true;
    v.lbl2 = v.edtPassword = v.lblMobile = v.edtMobile = v.chkRemember = false;
    v.lblTips = true;
  }
  // Besides showing the edit, edtMobile makes EnterClick check the password and the number.
  if (mode != 2) v.lblMobile = v.edtMobile = true;
  view_ = v;
}

void TCloudSvrConfigModel::SetCompany(const std::string& name, const std::string& areaCode) {
  companyName_ = name;
  areaCode_ = areaCode;
}

// "202403" becomes "2024年03月" and "2024" becomes "2024年". Characters after the sixth are ignored.
std::string TCloudSvrConfigModel::PeriodText(const std::string& period) {
  std::string text = period.substr(0, 4) + "年";
  if (period.size() >= 6) text += period.substr(4, 2) + "月";
  return text;
}

std::string TCloudSvrConfigModel::RestoreRangeContent(const std::string& from, const std::string& to) {
  const std::string f = PeriodText(from), t = PeriodText(to);
  const std::string ending = "\\cf1\\fs22 的办税数据已经在云服务中备份，您是否需要恢复？";
  // Compares the formatted texts, so "202401" and "20240115" count as one period and give the
  // short sentence.
  if (f != t) return "\\cf2\\fs26 " + f + "\\cf1\\fs22 至 \\cf2\\fs26 " + t + ending;
  return "\\cf2\\fs26 " + t + ending;
}

// The content is inserted as RTF, with its control words working. The colour table opens with an
// empty entry, so \cf1 is the black and \cf2 the red defined here.
std::string TCloudSvrConfigModel::FrameRtf(const std::string& content) {
  return "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 "
         "\\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;\\red0\\green0\\blue0;\\red243\\green81\\blue53;}"
         "\\viewkind4\\uc1\\pard\\lang2052\\f0" +
         content + "\\par\\par }  ";
}

void TCloudSvrConfigModel::SetRestoreRange(const std::string& from, const std::string& to) {
  rtf_ = FrameRtf(RestoreRangeContent(from, to));
}

TCloudSvrConfigModel::TRestoreLayout TCloudSvrConfigModel::RestoreLayout(TRestoreLayout c) {
  // The order matters: the label takes the panel's old top before the panel moves, and the tips
  // need the panel's final top and height. A panel at top 100 with height 50 puts the label at 95,
  // the edit at 92, the panel at 135 with height 75, and the tips at 220.
  c.lbl1.top = c.panel.top - 5;
  c.edtAccount.top = c.lbl1.top - 3;
  c.panel.top = c.lbl1.top + 40;
  c.panel.height += 25;
  c.lblTips.left = c.panel.left;
  c.lblTips.top = c.panel.top + c.panel.height + 10;
  return c;
}

// Moves only the left edge: a caption at 10 with width 60 puts the name at 78. Its width is
// unchanged.
TRect TCloudSvrConfigModel::CompanyNameRect(const TRect& caption, TRect companyName) {
  companyName.left = caption.left + caption.width + 8;
  return companyName;
}

void TCloudSvrConfigModel::FormShow() {
  // Clears the result of an earlier showing, so FormClose reports activation only if EnterClick
  // accepted it this time.
  enabled_ = false;
  readingTime_ = 0;
}

TDialogAnswer TCloudSvrConfigModel::EnterClick(bool agreementChecked, std::string& password, std::string& mobile) {
  TDialogAnswer a;
  if (mode_ == 2) {
    Log("首次数据恢复时，用户选择立即恢复！");
    a.end = TDialogEnd::Ok;
    return a;
  }
  // Does not return yet: the inputs are still checked, so one click can report the missing
  // agreement together with an input error. With an empty password there are two messages and the
  // focus goes to edtPassword.
  if (!agreementChecked) a.messages.push_back("请同意《数据服务协议》");
  if (view_.edtMobile) {
    // Tested before the trim, so a space at either end is refused and not silently removed.
    if (HasBlank(password)) {
      a.messages.push_back("密码不能包空格，请重新设置！");
      a.focus = "edtPassword";
      return a;
    }
    password = Trim(password);
    if (password.empty()) {
      a.messages.push_back("请设置云备份密码！");
      a.focus = "edtPassword";
      return a;
    }
    const TCheckAnswer m = CheckMobile(mobile, "edtMobile");
    if (!m.ok) {
      a.messages.push_back(m.message);
      a.focus = m.focus;
      return a;
    }
  }
  // Without the agreement no end is set, even when all inputs passed.
  if (agreementChecked) {
    enabled_ = true;
    a.end = TDialogEnd::Ok;
  }
  return a;
}

TDialogAnswer TCloudSvrConfigModel::CancelClick() {
  if (mode_ == 2) {
    Log("首次数据恢复时，用户选择暂不恢复！");
  } else if (areaCode_.rfind("44", 0) == 0 && !(runsOnSecureKey && runsOnSecureKey())) {
    // When showHint returns true, the cancel is dropped: no end is set and enabled_ keeps its
    // value.
    if (showHint && showHint()) return {};
  }
  enabled_ = false;
  return {TDialogEnd::No, {}, {}};
}

void TCloudSvrConfigModel::FormClose(const std::function<void(bool, long long, bool)>& sendRegisterEvent) const {
  // Only mode 0 reports its outcome, whichever way the dialog was closed.
  if (mode_ == 0 && sendRegisterEvent) sendRegisterEvent(true, readingTime_, enabled_);
}

std::string TCloudSvrConfigModel::ResultMobile(const std::string& mobileEdit) {
  const std::string m = Trim(mobileEdit);
  return m == kMobilePlaceholder ? std::string() : m;
}

// ---- TValidateCloudModel

void TValidateCloudModel::SetMode(int mode) {
  mode_ = mode;
  TValidateCloudView v;
  v.hintColour = kHintColour;
  switch (mode) {
    case 0:
      v.hint = "为确保云数据安全，请输入云备份密码，验证身份。";
      break;
    case 1:
      v.title = "数据恢复";
      v.caption = "从云端恢复数据";
      v.hint = "您已开通云备份，请完成身份验证后，从云端检测是否有最新的数据需要恢复。";
      v.importantTip = true;
      v.importantTipText = kImportantTip;
      break;
    case 2:
      v.hint = "您的云备份密码错误，请重新输入！";
      v.hintColour = kRed;
      v.imgError = true;
      break;
    case 3:
    case 4:
      v.page = TValidatePage::RegNewUser;
      v.title = "注册";
      v.caption = "云备份注册";
      v.hint = "提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!";
      v.hintColour = 6496405;
      break;
    case 5:
      v.page = TValidatePage::FindPwd;
      v.title = "找回密码";
      v.caption = "云备份密码找回";
      v.hint = "找回密码功能需要向您注册的手机号码发送验证码，请注意查收！";
      break;
    case 6:
      v.page = TValidatePage::InputPhone;
      v.title = "注意";
      v.caption = "密保手机设置";
      v.hint = "请及时设置您的密保手机，在您忘记备份密码时可通过此手机重置！";
      break;
    case 7:
    case 8:
      v.page = TValidatePage::ChangePwd;
      v.style2 = true;
      v.title = "设置";
      v.caption = "云备份安全设置";
      // view_ is replaced only at the end of the method, so this still reads the previous mode's
      // hint and carries it over. The default branch does the same.
      v.hint = view_.hint;
      v.btnEnter = "保存";
      v.btnCancel = "关闭";
      break;
    default:
      v.hint = view_.hint;
      break;
  }
  view_ = v;
}

// Keeps the full number beside the masked one, which is meant for display.
void TValidateCloudModel::SetMobile(const std::string& mobile) {
  mobileValue_ = mobile;
  mobileLabel_ = MaskMobile(mobile);
}

bool TValidateCloudModel::FormShow(TValidateInputs& inputs) {
  if (useRemembered_ && loadRemembered) {
    // The account starts as "001" and loadRemembered may replace it. The inputs take it over only
    // when the call succeeds.
    std::string account = "001", password;
    rememberedFlag_ = loadRemembered(account, password);
    if (rememberedFlag_) {
      inputs.account = account;
      rememberedPassword_ = password;
    } else {
      rememberedPassword_.clear();
    }
    inputs.remember = rememberedFlag_;
    if (inputs.remember) inputs.password = rememberedPassword_;
    inputs.remember2 = rememberedFlag_;
    // True only in mode 0 with a remembered password. Without a load the method returns false and
    // leaves the inputs alone.
    return mode_ == 0 && !rememberedPassword_.empty();
  }
  return false;
}

// Changes the page inside the current view and swaps the two tab colours. EnterClick follows this
// page, not the mode.
void TValidateCloudModel::ChoosePage(TValidatePage page, const std::string& account) {
  view_.page = page;
  const bool mobilePage = page == TValidatePage::ChangeMobile;
  view_.modiPwdColour = mobilePage ? 4079166 : 22761;
  view_.modiMobileColour = mobilePage ? 22761 : 4079166;
  if (mobilePage) {
    std::string mobile;
    // The number is read again on each visit; if none comes back, the label shows "无".
    if (readRegisteredMobile) readRegisteredMobile(account, mobile);
    SetMobile(mobile);
  }
}

TDialogAnswer TValidateCloudModel::EnterClick(TValidateInputs& in) {
  TDialogAnswer a;
  account_ = in.account;
  auto fail = [&a](const TCheckAnswer& c) {
    a.messages.push_back(c.message);
    a.focus = c.focus;
    return a;
  };
  switch (view_.page) {
    case TValidatePage::InputPwd:
      // Only the typed values: the caller saves the remember box once the cloud accepted
      // the password.
      password_ = in.password;
      remember_ = in.remember;
      a.end = TDialogEnd::Ok;
      return a;
    case TValidatePage::RegNewUser: {
      const TCheckAnswer p = CheckPasswordPair(in.password2, in.password22, "edtPassword2", "edtPassword22");
      if (!p.ok) return fail(p);
      // Stored before the number is checked, so password_ may already hold the new text when this
      // click fails; it counts only once the end is Ok.
      password_ = in.password2;
      const TCheckAnswer m = CheckMobile(in.mobile, "edtMobile");
      if (!m.ok) return fail(m);
      mobile_ = in.mobile;
      a.end = TDialogEnd::Ok;
      return a;
    }
    case TValidatePage::FindPwd: {
      in.code = Trim(in.code);
      if (in.code.empty()) return fail({false, "请输入您手机收到的验证码！", "edtTheVCode"});
      const TCheckAnswer p = CheckPasswordPair(in.password3, in.password33, "edtPassword3", "edtPassword33");
      if (!p.ok) return fail(p);
      password_ = in.password3;
      // A refused reset keeps the dialog open with the focus on the code and adds no message here.
      if (resetPassword && !resetPassword(account_, in.code, password_)) {
        a.focus = "edtTheVCode";
        return a;
      }
      a.end = TDialogEnd::Ok;
      return a;
    }
    case TValidatePage::InputPhone: {
      const TCheckAnswer m = CheckMobile(in.mobile2, "edtMobile2");
      if (!m.ok) return fail(m);
      mobile_ = in.mobile2;
      a.end = TDialogEnd::Ok;
      return a;
    }
    case TValidatePage::ChangePwd: {
      // Trimming first means that CheckPasswordPair refuses only spaces inside the new password,
      // unlike on the registration page.
      in.oldPwd = Trim(in.oldPwd);
      in.pwd1 = Trim(in.pwd1);
      in.pwd2 = Trim(in.pwd2);
      // With all three edits empty the user changes no password; only the remember box is saved,
      // with the password already remembered.
      if (in.oldPwd.empty() && in.pwd1.empty() && in.pwd2.empty()) {
        if (saveRemembered) saveRemembered(account_, rememberedPassword_, in.remember2);
        a.messages.push_back("保存成功！");
        return a;
      }
      const TCheckAnswer p = CheckPasswordPair(in.pwd1, in.pwd2, "edtPwd1", "edtPwd2");
      if (!p.ok) return fail(p);
      password_ = in.pwd1;
      if (changePassword && changePassword(account_, in.oldPwd, password_)) {
        in.oldPwd.clear();
        in.pwd1.clear();
        in.pwd2.clear();
        // Has to precede saveRemembered, which would otherwise store the old password. The dialog
        // stays open after a change.
        rememberedPassword_ = password_;
        if (saveRemembered) saveRemembered(account_, rememberedPassword_, in.remember2);
      } else {
        a.focus = "edtOldPwd";
      }
      return a;
    }
    case TValidatePage::ChangeMobile: {
      if (in.oldPwd2.empty()) return fail({false, "请输入云备份密码！", "edtOldPwd2"});
      if (HasBlank(in.oldPwd2)) return fail({false, "密码不能包空格，请重新输入！", "edtOldPwd2"});
      const TCheckAnswer m = CheckMobile(in.newMobile, "edtNewMobile");
      if (!m.ok) return fail(m);
      if (Trim(in.newPhoneVCode).empty())
        return fail({false, "请输入您的新手机收到的验证码！", "edtNewPhoneVCode"});
      if (changeMobile && changeMobile(account_, in.oldPwd2, in.newMobile, Trim(in.newPhoneVCode))) {
        // Must run before the inputs are cleared, since it takes the new number from them. After a
        // refused change the inputs stay for another try.
        SetMobile(in.newMobile);
        in.oldPwd2.clear();
        in.newMobile.clear();
        in.newPhoneVCode.clear();
      }
      return a;
    }
  }
  // Reached only for a page without a case above, since each case returns.
  a.end = TDialogEnd::Ok;
  return a;
}

void TValidateCloudModel::StartCountdown(TCodeButton& button) {
  // Both code buttons share this counter and timer, so one countdown runs at a time.
  counter_ = 30;
  button.text = "30秒";
  button.enabled = false;
  if (timer_) timer_->Start();
}

TDialogAnswer TValidateCloudModel::GetCodeClick(TValidateInputs& in) {
  // The result of sending is not looked at; the countdown starts in any case.
  if (sendCode) sendCode(in.account);
  StartCountdown(codeButton_);
  return {};
}

TDialogAnswer TValidateCloudModel::GetCode2Click(TValidateInputs& in) {
  TDialogAnswer a;
  in.newMobile = Trim(in.newMobile);
  if (in.newMobile.empty()) {
    a.messages.push_back("请先输入新手机号码！");
    a.focus = "edtNewMobile";
    return a;
  }
  const TCheckAnswer m = CheckMobile(in.newMobile, "edtNewMobile");
  if (!m.ok) {
    a.messages.push_back(m.message);
    a.focus = m.focus;
    return a;
  }
  // A failed send returns before the countdown, so the button stays usable for another try.
  if (sendCodeToMobile && !sendCodeToMobile(in.account, in.newMobile)) {
    a.focus = "edtNewMobile";
    return a;
  }
  StartCountdown(codeButton2_);
  return a;
}

void TValidateCloudModel::Tick() {
  // Ignores a tick that arrives after the countdown has ended.
  if (counter_ <= 0) return;
  --counter_;
  // The page tells which button is counting: GetCodeClick starts codeButton_, GetCode2Click starts
  // codeButton2_.
  TCodeButton& button = view_.page == TValidatePage::FindPwd ? codeButton_ : codeButton2_;
  // From 30, the first 29 ticks show "29秒" down to "1秒"; the thirtieth stops the timer and frees
  // the button.
  if (counter_ > 0) {
    button.text = std::to_string(counter_) + "秒";
    return;
  }
  if (timer_) timer_->Stop();
  button.text = "重新获取";
  button.enabled = true;
}

}  // namespace corvell::cloud
