// The registration and password dialogs' logic without widgets: modes, checks, masking,
// the code countdown and the results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/clouddialogmodels.h"

namespace corvell::cloud {
namespace {

// ---- shared pieces

TEST(CloudDialogChecks, MaskedMobile) {
  // The mask joins the first 3 characters, four stars and the last 5, so 13812345678 hides only
  // its middle 123. A short value is not hidden: for 1381 the two ends overlap and give
  // 138****1381. An empty one reads 无.
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"13812345678", "138****45678"}, Case{"", "无"}, Case{"1381", "138****1381"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskMobile(c.in), c.out);
  }
}

TEST(CloudDialogChecks, MobileAndPasswordPair) {
  // trimmed is the argument after the call, because CheckMobile strips outer blanks in place. The
  // placeholder counts as empty but stays in the string. Ten digits fail on length, and
  // 23812345678 has the right length but fails on its first digit.
  struct MobileCase {
    std::string in;
    bool ok;
    std::string message, trimmed;
  };
  for (const MobileCase& c :
       {MobileCase{"", false, "手机号码不能为空！", ""}, MobileCase{kMobilePlaceholder, false, "手机号码不能为空！", kMobilePlaceholder},
        MobileCase{"1381234567", false, "手机号码不正确，请重新输入！", "1381234567"},
        MobileCase{"23812345678", false, "手机号码不正确，请重新输入！", "23812345678"},
        MobileCase{" 13812345678 ", true, "", "13812345678"}}) {
    SCOPED_TRACE(c.in);
    std::string m = c.in;
    const TCheckAnswer a = CheckMobile(m, "edtMobile");
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(m, c.trimmed);
    if (!c.ok) EXPECT_EQ(a.focus, "edtMobile");
  }
  // The checks run in the order empty, blank inside, unequal. The first two put the focus on the
  // first box and a mismatch puts it on the confirmation. An empty message marks the pair that
  // passes.
  struct PairCase {
    std::string first, confirm, message, focus;
  };
  for (const PairCase& c : {PairCase{"", "", "密码不能为空，请设置密码！", "p1"}, PairCase{"a b", "a b", "密码不能包空格，请重新设置！", "p1"},
                            PairCase{"abc", "abd", "您两次输入的密码不一致，请重新输入！", "p2"}, PairCase{"abc", "abc", "", ""}}) {
    SCOPED_TRACE(c.first + "/" + c.confirm);
    const TCheckAnswer a = CheckPasswordPair(c.first, c.confirm, "p1", "p2");
    EXPECT_EQ(a.ok, c.message.empty());
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.focus, c.focus);
  }
  // An output of MobileEditExit: true when the placeholder was put into an empty box, false when
  // typed text stays. Both outcomes are written, so the true from the first call does not linger
  // into the second.
  bool grey = false;
  EXPECT_EQ(MobileEditEnter(kMobilePlaceholder), "");
  EXPECT_EQ(MobileEditEnter("139"), "139");
  EXPECT_EQ(MobileEditExit("", grey), kMobilePlaceholder);
  EXPECT_TRUE(grey);
  EXPECT_EQ(MobileEditExit("139", grey), "139");
  EXPECT_FALSE(grey);
}

// ---- the registration dialog

TEST(CloudSvrConfigModel, Modes) {
  std::vector<std::string> log;
  TCloudSvrConfigModel m;
  m.log = [&](const std::string& t) { log.push_back(t); };
  m.SetMode(0);
  // A copy, so it has to be fetched again after each SetMode below.
  auto v = m.View();
  EXPECT_EQ(v.btnEnter, "立即开通");
  EXPECT_EQ(v.btnCancel, "暂不开通");
  EXPECT_EQ(v.caption, "开通云备份");
  // Modes 0 and 1 share the input boxes; the checks here find them apart by the enter button's
  // text and by which of imgNewFun and imgNewVer shows.
  EXPECT_TRUE(v.chkAgreement && v.lblCloudAgreement && v.imgCloud && v.imgNewFun);
  EXPECT_FALSE(v.imgNewVer || v.imgBackup || v.pnlHint || v.lblTips || v.lblFindPwd);
  EXPECT_TRUE(v.edtPassword && v.edtMobile && v.lblMobile && v.chkRemember);
  m.SetMode(1);
  v = m.View();
  EXPECT_EQ(v.btnEnter, "开通并备份");
  EXPECT_TRUE(v.imgNewVer);
  EXPECT_FALSE(v.imgNewFun);
  m.SetMode(2);
  v = m.View();
  EXPECT_EQ(v.btnEnter, "开始恢复");
  EXPECT_EQ(v.btnCancel, "暂不恢复");
  EXPECT_EQ(v.caption, "数据恢复");
  EXPECT_TRUE(v.imgBackup && v.pnlHint && v.lblTips);
  // Mode 2 hides the password, mobile and agreement controls, so its EnterClick cannot ask for any
  // of them.
  EXPECT_FALSE(v.lbl2 || v.edtPassword || v.lblMobile || v.edtMobile || v.chkRemember || v.chkAgreement);
  // Modes 0 and 1 write one line each on SetMode, and mode 2 writes none.
  EXPECT_EQ(log, (std::vector<std::string>{"全新的用户注册", "老户注册"}));

  TCloudSvrConfigModel::TRestoreLayout l;
  l.panel = {20, 100, 600, 80};
  l.lbl1 = {20, 60, 80, 20};
  l.edtAccount = {100, 58, 200, 24};
  l.lblTips = {0, 0, 500, 20};
  const auto r = TCloudSvrConfigModel::RestoreLayout(l);
  // The label and the panel move down by 35 (60 to 95, 100 to 135), while the account box moves by
  // 34 (58 to 92) and so sits 3 above the label.
  EXPECT_EQ(r.lbl1.top, 95);
  EXPECT_EQ(r.edtAccount.top, 92);
  EXPECT_EQ(r.panel.top, 135);
  EXPECT_EQ(r.panel.height, 105);
  EXPECT_EQ(r.lblTips.left, 20);
  // The tips go 10 below the new bottom of the panel, which is its moved top plus its grown
  // height: 135 + 105 + 10 = 250.
  EXPECT_EQ(r.lblTips.top, 135 + 105 + 10);
  // The name starts 8 to the right of the first rectangle's end: 10 + 120 + 8 = 138. The second
  // rectangle's own left, 0, is replaced.
  EXPECT_EQ(TCloudSvrConfigModel::CompanyNameRect({10, 5, 120, 30}, {0, 7, 200, 20}).left, 138);
}

TEST(CloudSvrConfigModel, RestoreRangeText) {
  const std::string ending = "\\cf1\\fs22 的办税数据已经在云服务中备份，您是否需要恢复？";
  EXPECT_EQ(TCloudSvrConfigModel::RestoreRangeContent("202301", "202312"),
            "\\cf2\\fs26 2023年01月\\cf1\\fs22 至 \\cf2\\fs26 2023年12月" + ending);
  // Equal ends collapse to one month, without 至 and a second date.
  EXPECT_EQ(TCloudSvrConfigModel::RestoreRangeContent("202305", "202305"), "\\cf2\\fs26 2023年05月" + ending);
  // A period of four digits has no month part, so only the year is written.
  EXPECT_EQ(TCloudSvrConfigModel::PeriodText("2023"), "2023年");
  TCloudSvrConfigModel m;
  m.SetRestoreRange("202301", "202312");
  const std::string& rtf = m.RestoreRangeRtf();
  // rfind with position 0 can match only at the start, so this is a starts-with check.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue0;\\red243\\green81\\blue53;}"), std::string::npos);
  EXPECT_NE(rtf.find(TCloudSvrConfigModel::RestoreRangeContent("202301", "202312") + "\\par\\par }  "),
            std::string::npos);
}

TEST(CloudSvrConfigModel, EnterClick) {
  // messages is a list because one click can report more than one problem. An unticked agreement
  // does not end the checks: with an empty mobile both texts come back, and the focus goes to the
  // mobile box since the agreement names none.
  struct Case {
    const char* name;
    bool agreement;
    std::string password, mobile;
    std::vector<std::string> messages;
    std::string focus;
    bool ok;
    std::string mobileAfter;
  };
  const std::vector<Case> cases = {
      {"agreement unticked", false, "Pw1", "13812345678", {"请同意《数据服务协议》"}, "", false, "13812345678"},
      {"blank in password", true, "a b", "13812345678", {"密码不能包空格，请重新设置！"}, "edtPassword", false, "13812345678"},
      {"empty password", true, "", "13812345678", {"请设置云备份密码！"}, "edtPassword", false, "13812345678"},
      {"empty mobile", true, "Pw1", "", {"手机号码不能为空！"}, "edtMobile", false, ""},
      {"placeholder", true, "Pw1", kMobilePlaceholder, {"手机号码不能为空！"}, "edtMobile", false, kMobilePlaceholder},
      {"short mobile", true, "Pw1", "1381234567", {"手机号码不正确，请重新输入！"}, "edtMobile", false, "1381234567"},
      {"not 1", true, "Pw1", "23812345678", {"手机号码不正确，请重新输入！"}, "edtMobile", false, "23812345678"},
      {"unticked and bad mobile", false, "Pw1", "", {"请同意《数据服务协议》", "手机号码不能为空！"}, "edtMobile", false, ""},
      {"valid", true, "Pw1", " 13812345678 ", {}, "", true, "13812345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCloudSvrConfigModel m;
    m.SetMode(0);
    m.FormShow();
    // EnterClick takes both by reference and trims the mobile in place, so each pass works on
    // copies and mobileAfter tells what the box should hold afterwards.
    std::string password = c.password, mobile = c.mobile;
    const TDialogAnswer a = m.EnterClick(c.agreement, password, mobile);
    EXPECT_EQ(a.messages, c.messages);
    EXPECT_EQ(a.focus, c.focus);
    EXPECT_EQ(a.end, c.ok ? TDialogEnd::Ok : TDialogEnd::None);
    // Enabled follows the outcome of the click: it is false after a refused one and true once the
    // checks passed.
    EXPECT_EQ(m.Enabled(), c.ok);
    EXPECT_EQ(mobile, c.mobileAfter);
  }
  // Mode 2 starts the restore at once.
  std::vector<std::string> log;
  TCloudSvrConfigModel m;
  m.log = [&](const std::string& t) { log.push_back(t); };
  m.SetMode(2);
  std::string password, mobile;
  // The agreement is unticked and both strings are empty, which modes 0 and 1 would refuse if they
  // were visible inputs; here they are ignored.
  EXPECT_EQ(m.EnterClick(false, password, mobile).end, TDialogEnd::Ok);
  EXPECT_EQ(log.back(), "首次数据恢复时，用户选择立即恢复！");
  // The placeholder must not leave the dialog as if it were a number, so it turns into an empty
  // result. Typed text is only trimmed, not checked.
  EXPECT_EQ(TCloudSvrConfigModel::ResultMobile(kMobilePlaceholder), "");
  EXPECT_EQ(TCloudSvrConfigModel::ResultMobile(" 139 "), "139");
}

TEST(CloudSvrConfigModel, CancelCloseAndRegistrationEvent) {
  // The hint comes up for area 440300 outside the secure key, and not for 310100. Answering it
  // with true keeps the dialog open, which is end None; false, or no hint at all, ends with No.
  struct Case {
    std::string area;
    bool secureKey;
    bool hintAnswer;  // "去开通"
    int hints;
    TDialogEnd end;
  };
  for (const Case& c : {Case{"440300", false, true, 1, TDialogEnd::None}, Case{"440300", false, false, 1, TDialogEnd::No},
                        Case{"440300", true, true, 0, TDialogEnd::No}, Case{"310100", false, true, 0, TDialogEnd::No}}) {
    SCOPED_TRACE(c.area + (c.secureKey ? " key" : ""));
    TCloudSvrConfigModel m;
    int hints = 0;
    m.showHint = [&] {
      ++hints;
      return c.hintAnswer;
    };
    m.runsOnSecureKey = [&] { return c.secureKey; };
    m.SetCompany("甲公司", c.area);
    m.SetMode(0);
    EXPECT_EQ(m.CancelClick().end, c.end);
    EXPECT_EQ(hints, c.hints);
  }
  TCloudSvrConfigModel m;
  m.SetMode(2);
  int hints = 0;
  // The comma expression counts the call and answers true. Had the hint been shown, the click
  // would have ended with None, so the No below confirms that mode 2 skips it even for 440300.
  m.showHint = [&] { return ++hints, true; };
  m.SetCompany("甲公司", "440300");
  EXPECT_EQ(m.CancelClick().end, TDialogEnd::No);
  EXPECT_EQ(hints, 0);
  // Closing the window ends differently from Cancel, so a caller can tell Abort from No.
  EXPECT_EQ(m.CloseClick().end, TDialogEnd::Abort);

  // Closing: mode 0 sends the event with the reading time and the enabled answer.
  struct Sent {
    bool autoPopup;
    long long time;
    bool enabled;
  };
  std::vector<Sent> sent;
  auto send = [&](bool a, long long t, bool e) { sent.push_back({a, t, e}); };
  TCloudSvrConfigModel r;
  r.SetMode(0);
  r.FormShow();
  // Reading times add up over the showing: 1200 + 1100 = 2300 is what the event carries.
  r.AddReadingTime(1200);
  r.AddReadingTime(1100);
  std::string password = "Pw1", mobile = "13812345678";
  ASSERT_EQ(r.EnterClick(true, password, mobile).end, TDialogEnd::Ok);
  r.FormClose(send);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].autoPopup);
  EXPECT_EQ(sent[0].time, 2300);
  EXPECT_TRUE(sent[0].enabled);
  // The same model in mode 1 sends nothing on closing, so the count stays at 1.
  r.SetMode(1);
  r.FormClose(send);
  EXPECT_EQ(sent.size(), 1u);
  r.SetMode(0);
  r.FormShow();  // a new showing starts from nothing
  EXPECT_EQ(r.ReadingTime(), 0);
  EXPECT_FALSE(r.Enabled());
}

// ---- the password dialog

TEST(ValidateCloudModel, Modes) {
  // Neighbouring modes can share a page: 0 to 2 ask for the password, 3 and 4 register, 7 and 8
  // open on the password change. Modes 0 to 2 differ in hint and captions, and of these only mode
  // 2 shows the error picture.
  struct Case {
    int mode;
    TValidatePage page;
    std::string title, caption, hint;
    int colour;
    bool error;
  };
  const std::vector<Case> cases = {
      {0, TValidatePage::InputPwd, "备份密码", "云备份安全认证", "为确保云数据安全，请输入云备份密码，验证身份。", 13600065, false},
      {1, TValidatePage::InputPwd, "数据恢复", "从云端恢复数据",
       "您已开通云备份，请完成身份验证后，从云端检测是否有最新的数据需要恢复。", 13600065, false},
      {2, TValidatePage::InputPwd, "备份密码", "云备份安全认证", "您的云备份密码错误，请重新输入！", 0x0000FF, true},
      {3, TValidatePage::RegNewUser, "注册", "云备份注册", "提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!", 6496405, false},
      {4, TValidatePage::RegNewUser, "注册", "云备份注册", "提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!", 6496405, false},
      {5, TValidatePage::FindPwd, "找回密码", "云备份密码找回", "找回密码功能需要向您注册的手机号码发送验证码，请注意查收！", 13600065, false},
      {6, TValidatePage::InputPhone, "注意", "密保手机设置", "请及时设置您的密保手机，在您忘记备份密码时可通过此手机重置！", 13600065, false},
      {7, TValidatePage::ChangePwd, "设置", "云备份安全设置", "请输入正确的云备份账号密码", 13600065, false},
      {8, TValidatePage::ChangePwd, "设置", "云备份安全设置", "请输入正确的云备份账号密码", 13600065, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TValidateCloudModel m;
    m.SetMode(c.mode);
    const auto& v = m.View();
    EXPECT_EQ(v.page, c.page);
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.caption, c.caption);
    EXPECT_EQ(v.hint, c.hint);
    EXPECT_EQ(v.hintColour, c.colour);
    EXPECT_EQ(v.imgError, c.error);
    EXPECT_EQ(v.importantTip, c.mode == 1);
    // From mode 7 on the dialog works as a settings window: the second style goes together with
    // the buttons 保存 and 关闭 in place of 确定 and 取消.
    EXPECT_EQ(v.style2, c.mode >= 7);
    EXPECT_EQ(v.btnEnter, c.mode >= 7 ? "保存" : "确定");
    EXPECT_EQ(v.btnCancel, c.mode >= 7 ? "关闭" : "取消");
  }
}

TEST(ValidateCloudModel, RememberedPasswordConfirmsModeZero) {
  // FormShow answers true only when all four conditions meet: mode 0, use of the remembered values
  // switched on, a set flag and a password that is not empty. Each of the other cases breaks one
  // of them.
  struct Case {
    int mode;
    bool flag;
    std::string password;
    bool useRemembered, confirms;
  };
  for (const Case& c : {Case{0, true, "Pw1", true, true}, Case{0, true, "", true, false}, Case{0, false, "", true, false},
                        Case{1, true, "Pw1", true, false}, Case{0, true, "Pw1", false, false}}) {
    SCOPED_TRACE(c.mode * 10 + c.flag);
    TValidateCloudModel m;
    // The outputs are written only when the flag is set. Without it the password stays empty and
    // the account keeps its default 001, which the checks below rely on.
    m.loadRemembered = [&](std::string& account, std::string& password) {
      if (c.flag) {
        account = "002";
        password = c.password;
      }
      return c.flag;
    };
    m.SetMode(c.mode);
    // Has to come before FormShow, which loads and applies the remembered values.
    m.SetUseRemembered(c.useRemembered);
    TValidateInputs in;
    EXPECT_EQ(m.FormShow(in), c.confirms);
    if (c.useRemembered) {
      EXPECT_EQ(in.remember, c.flag);
      EXPECT_EQ(in.password, c.flag ? c.password : "");
      EXPECT_EQ(in.account, c.flag ? "002" : "001");
    }
  }
}

TEST(ValidateCloudModel, PasswordPageOnlyReturnsTheTypedValues) {
  int saves = 0;
  TValidateCloudModel m;
  m.saveRemembered = [&](const std::string&, const std::string&, bool) { ++saves; };
  m.SetMode(0);
  TValidateInputs in;
  in.password = "typed";
  in.remember = true;
  EXPECT_EQ(m.EnterClick(in).end, TDialogEnd::Ok);
  EXPECT_EQ(m.Password(), "typed");
  EXPECT_TRUE(m.Remember());
  EXPECT_EQ(m.Account(), "001");
  EXPECT_EQ(saves, 0);  // saved by the caller once the cloud accepted it
}

TEST(ValidateCloudModel, Pages) {
  struct Case {
    const char* name;
    int mode;
    TValidateInputs in;
    std::vector<std::string> messages;
    std::string focus;
    TDialogEnd end;
  };
  // Starts from fresh inputs and lets a case change only the fields it is about, so the rest keep
  // their defaults.
  auto with = [](auto f) {
    TValidateInputs in;
    f(in);
    return in;
  };
  // The password cases of mode 3 leave the mobile empty and still expect one message, so a bad
  // password ends the checks before the mobile is looked at. The cases ending in Ok run without
  // any operation callback set, so a missing one does not block the page. In mode 7 a blank old
  // password counts as empty, and the dialog stays open after saving.
  const std::vector<Case> cases = {
      {"register empty", 3, with([](auto& i) { i.mobile = "13812345678"; }), {"密码不能为空，请设置密码！"}, "edtPassword2", TDialogEnd::None},
      {"register blank", 3, with([](auto& i) { i.password2 = i.password22 = "a b"; }), {"密码不能包空格，请重新设置！"}, "edtPassword2",
       TDialogEnd::None},
      {"register unequal", 3, with([](auto& i) { i.password2 = "ab", i.password22 = "ac"; }), {"您两次输入的密码不一致，请重新输入！"},
       "edtPassword22", TDialogEnd::None},
      {"register bad mobile", 3, with([](auto& i) { i.password2 = i.password22 = "ab", i.mobile = "138"; }),
       {"手机号码不正确，请重新输入！"}, "edtMobile", TDialogEnd::None},
      {"register ok", 3, with([](auto& i) { i.password2 = i.password22 = "ab", i.mobile = " 13812345678"; }), {}, "",
       TDialogEnd::Ok},
      {"find without code", 5, with([](auto& i) { i.code = "  ", i.password3 = i.password33 = "ab"; }),
       {"请输入您手机收到的验证码！"}, "edtTheVCode", TDialogEnd::None},
      {"find unequal", 5, with([](auto& i) { i.code = "1", i.password3 = "ab", i.password33 = "a"; }),
       {"您两次输入的密码不一致，请重新输入！"}, "edtPassword33", TDialogEnd::None},
      {"find ok", 5, with([](auto& i) { i.code = "1", i.password3 = i.password33 = "ab"; }), {}, "", TDialogEnd::Ok},
      {"phone empty", 6, with([](auto&) {}), {"手机号码不能为空！"}, "edtMobile2", TDialogEnd::None},
      {"phone ok", 6, with([](auto& i) { i.mobile2 = "13812345678"; }), {}, "", TDialogEnd::Ok},
      {"change password all empty", 7, with([](auto& i) { i.oldPwd = " "; }), {"保存成功！"}, "", TDialogEnd::None},
      {"change password unequal", 7, with([](auto& i) { i.oldPwd = "o", i.pwd1 = "a", i.pwd2 = "b"; }),
       {"您两次输入的密码不一致，请重新输入！"}, "edtPwd2", TDialogEnd::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TValidateCloudModel m;
    m.SetMode(c.mode);
    // EnterClick may change its inputs, so it gets a copy of the shared case.
    TValidateInputs in = c.in;
    const TDialogAnswer a = m.EnterClick(in);
    EXPECT_EQ(a.messages, c.messages);
    EXPECT_EQ(a.focus, c.focus);
    EXPECT_EQ(a.end, c.end);
  }
}

TEST(ValidateCloudModel, PagesWithTheirOperations) {
  // Registration: the results.
  {
    TValidateCloudModel m;
    m.SetMode(3);
    TValidateInputs in;
    in.password2 = in.password22 = "New1";
    in.mobile = " 13812345678 ";
    ASSERT_EQ(m.EnterClick(in).end, TDialogEnd::Ok);
    EXPECT_EQ(m.Password(), "New1");
    EXPECT_EQ(m.Mobile(), "13812345678");
  }
  // Recovery: a reset answering false keeps the dialog on the code.
  {
    TValidateCloudModel m;
    std::vector<std::string> resets;
    // Captured by reference, so the same model sees a refused reset first and an accepted one on
    // the next click.
    bool answer = false;
    m.resetPassword = [&](const std::string& a, const std::string& code, const std::string& p) {
      resets.push_back(a + "/" + code + "/" + p);
      return answer;
    };
    m.SetMode(5);
    TValidateInputs in;
    in.code = " 123456 ";
    in.password3 = in.password33 = "Np1";
    TDialogAnswer a = m.EnterClick(in);
    // The refusal gives no message of its own; the focus on the code box is the only sign in the
    // answer.
    EXPECT_EQ(a.end, TDialogEnd::None);
    EXPECT_EQ(a.focus, "edtTheVCode");
    EXPECT_TRUE(a.messages.empty());
    answer = true;
    EXPECT_EQ(m.EnterClick(in).end, TDialogEnd::Ok);
    // Both clicks pass the same values, so a refused reset leaves the inputs in place. The blanks
    // around the code are gone before the callback sees it.
    EXPECT_EQ(resets, (std::vector<std::string>{"001/123456/Np1", "001/123456/Np1"}));
  }
  // Change password: all empty saves only the remember box with the kept password; a failed
  // change focuses the old password; a done one keeps the new password as remembered.
  {
    TValidateCloudModel m;
    std::vector<std::string> saves;
    bool changeOk = false;
    int changes = 0;
    m.loadRemembered = [](std::string& a, std::string& p) {
      a = "001";
      p = "Kept1";
      return true;
    };
    m.saveRemembered = [&](const std::string& a, const std::string& p, bool r) {
      saves.push_back(a + "/" + p + "/" + (r ? "1" : "0"));
    };
    m.changePassword = [&](const std::string&, const std::string&, const std::string&) {
      ++changes;
      return changeOk;
    };
    m.SetMode(7);
    TValidateInputs in;
    // Loads Kept1 and the set flag. The save with empty password boxes needs this, because it
    // writes the remembered password back.
    m.FormShow(in);
    EXPECT_TRUE(in.remember2);
    in.remember2 = false;
    EXPECT_EQ(m.EnterClick(in).messages, std::vector<std::string>{"保存成功！"});
    EXPECT_EQ(changes, 0);
    in.oldPwd = "Kept1";
    in.pwd1 = in.pwd2 = "New2";
    in.remember2 = true;
    // The change is tried and refused here, so nothing may be saved; the list at the end has no
    // entry for this click.
    EXPECT_EQ(m.EnterClick(in).focus, "edtOldPwd");
    changeOk = true;
    m.EnterClick(in);
    // Joining the three boxes gives an empty string only if each of them was cleared.
    EXPECT_EQ(in.oldPwd + in.pwd1 + in.pwd2, "");
    EXPECT_EQ(m.RememberedPassword(), "New2");
    // The first entry keeps the old password with the box unticked, and the second carries the new
    // password with it ticked.
    EXPECT_EQ(saves, (std::vector<std::string>{"001/Kept1/0", "001/New2/1"}));
  }
  // Change mobile.
  {
    TValidateCloudModel m;
    std::vector<std::string> changes;
    m.changeMobile = [&](const std::string& a, const std::string& p, const std::string& mobile, const std::string& code) {
      changes.push_back(a + "/" + p + "/" + mobile + "/" + code);
      return true;
    };
    m.readRegisteredMobile = [](const std::string&, std::string& mobile) { mobile = "13800000000"; };
    m.SetMode(8);
    // Mode 8 opens on the password page, so the mobile page has to be chosen first. Choosing it
    // also reads the registered number and puts it, masked, into the label.
    m.ChoosePage(TValidatePage::ChangeMobile, "001");
    EXPECT_EQ(m.MobileLabel(), "138****00000");
    // The chosen page's link has 22761 and the other one 4079166. Going back to ChangePwd below
    // gives the password link 22761 again.
    EXPECT_EQ(m.View().modiMobileColour, 22761);
    EXPECT_EQ(m.View().modiPwdColour, 4079166);
    struct Case {
      std::string pwd, mobile, code, message, focus;
    };
    // One input is wrong in each case, and a failed check ends the click before changeMobile is
    // called, as the empty list after the loop proves. The blank-in-password text ends in 输入 here,
    // not in 设置 as on the registration page.
    for (const Case& c : {Case{"", "13912345678", "1", "请输入云备份密码！", "edtOldPwd2"},
                          Case{"a b", "13912345678", "1", "密码不能包空格，请重新输入！", "edtOldPwd2"},
                          Case{"Pw", "", "1", "手机号码不能为空！", "edtNewMobile"},
                          Case{"Pw", "13912345678", "", "请输入您的新手机收到的验证码！", "edtNewPhoneVCode"}}) {
      SCOPED_TRACE(c.message);
      TValidateInputs in;
      in.oldPwd2 = c.pwd;
      in.newMobile = c.mobile;
      in.newPhoneVCode = c.code;
      const TDialogAnswer a = m.EnterClick(in);
      EXPECT_EQ(a.messages, std::vector<std::string>{c.message});
      EXPECT_EQ(a.focus, c.focus);
    }
    EXPECT_TRUE(changes.empty());
    TValidateInputs in;
    in.oldPwd2 = "Pw";
    in.newMobile = "13912345678";
    in.newPhoneVCode = "654321";
    m.EnterClick(in);
    EXPECT_EQ(changes, std::vector<std::string>{"001/Pw/13912345678/654321"});
    // After a successful change the label and the value take the new number from the input,
    // although readRegisteredMobile would still answer the old one.
    EXPECT_EQ(m.MobileLabel(), "139****45678");
    EXPECT_EQ(m.MobileValue(), "13912345678");
    EXPECT_EQ(in.oldPwd2 + in.newMobile + in.newPhoneVCode, "");
    m.ChoosePage(TValidatePage::ChangePwd, "001");
    EXPECT_EQ(m.View().modiPwdColour, 22761);
  }
}

// No time passes here: Start and Stop only flip the flag, and a test plays each second by calling
// Tick on the model.
class TFakeTimer : public ICountdownTimer {
 public:
  void Start() override { running = true; }
  void Stop() override { running = false; }
  bool running = false;
};

TEST(ValidateCloudModel, Countdown) {
  TFakeTimer timer;
  TValidateCloudModel m(&timer);
  std::vector<std::string> sent;
  m.sendCode = [&](const std::string& account) { sent.push_back(account); };
  m.SetMode(5);
  TValidateInputs in;
  // The click sends the code, starts the timer and locks the button at 30, so a second code cannot
  // be asked for from this button during the countdown.
  m.GetCodeClick(in);
  EXPECT_EQ(sent, std::vector<std::string>{"001"});
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(m.CodeButton().text, "30秒");
  EXPECT_FALSE(m.CodeButton().enabled);
  m.Tick();
  EXPECT_EQ(m.CodeButton().text, "29秒");
  // The text stands at 29 after the first tick, and 28 more bring it to 1. The 30th tick below
  // does not show 0 but frees the button and stops the timer.
  for (int i = 0; i < 28; ++i) m.Tick();
  EXPECT_EQ(m.CodeButton().text, "1秒");
  EXPECT_TRUE(timer.running);
  m.Tick();
  EXPECT_EQ(m.CodeButton().text, "重新获取");
  EXPECT_TRUE(m.CodeButton().enabled);
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(m.CountingDown());

  // The mobile page's button: checks first, a failed send starts nothing.
  TValidateCloudModel c(&timer);
  bool sendOk = false;
  c.sendCodeToMobile = [&](const std::string&, const std::string&) { return sendOk; };
  c.SetMode(8);
  c.ChoosePage(TValidatePage::ChangeMobile, "001");
  TValidateInputs i2;
  // An empty number gets a text of its own here, while a wrong one gets the same text as on the
  // other pages.
  TDialogAnswer a = c.GetCode2Click(i2);
  EXPECT_EQ(a.messages, std::vector<std::string>{"请先输入新手机号码！"});
  i2.newMobile = "1391234567";
  EXPECT_EQ(c.GetCode2Click(i2).messages, std::vector<std::string>{"手机号码不正确，请重新输入！"});
  i2.newMobile = "13912345678";
  // The number is valid now and the send itself fails: the focus goes to the number box and the
  // timer stays off, so the user can try again at once.
  a = c.GetCode2Click(i2);
  EXPECT_EQ(a.focus, "edtNewMobile");
  EXPECT_FALSE(timer.running);
  sendOk = true;
  c.GetCode2Click(i2);
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(c.CodeButton2().text, "30秒");
  // The same Tick serves both buttons; on this page it moves the count of the second one.
  c.Tick();
  EXPECT_EQ(c.CodeButton2().text, "29秒");
}

}  // namespace
}  // namespace corvell::cloud
