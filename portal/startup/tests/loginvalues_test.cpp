/*
 * Checks how the portal gathers its login values from a partner process, a login token, the
 * configured login and the command line, and turns them into one parameter text. A test puts DLCS_
 * entries into the main frame's data object, BuildLoginParams fills a TLoginValues and returns the
 * text, and AppendCompanyValues adds the company items from the same values. Hooks replace the
 * clock, the settings lookup and the log. The data object, the frame code and the hooks are shared
 * by the process, so what a test installs has to be undone or overwritten before it can affect
 * another step.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "brantle/aes.h"
#include "brantle/frame.h"
#include "brantle/strcipher.h"
#include "si_support.h"
#include "browser/processhelpers.h"
#include "brantle/params.h"
#include "startup/cmdline.h"
#include "startup/inheritedcmdline.h"
#include "startup/loginvalues.h"
#include "startup/paramstr.h"
#include "startup/sharemem.h"
#include "test_support.h"
#include "win/values.h"

namespace {

namespace fs = std::filesystem;
using corvell::TLoginValues;
using startup_test::WriteFile;

constexpr long long kNow = 1700000000;  // the pinned clock, seconds since 1970 (UTC)

// The date-time of a Unix instant read in UTC+8, as the local clock gives it in Shanghai.
win::TDateTime Shanghai(long long seconds) { return (seconds + 28800.0) / 86400.0 + win::UnixDateDelta; }

// Enciphers with the key and mode that ParseLoginToken expects; the same call with another key
// gives a token it refuses.
std::string Token(const std::string& plain) { return brantle::Aes::EncryptString(plain, "wq47hj2!", 0, 0); }

// The hooks give the tests a pinned clock, a settings map and a captured log. v_ is kept between
// builds within a test, so a later build also shows that values of the earlier one do not linger.
class LoginValuesTest : public si_test::IsolatedTest {
 protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    inst_ = Dir("inst");
    // The new folder holds no SysConfig.ini, so a setting counts as missing until a test writes
    // the file.
    win::SetInstallDir(inst_.string());
    brantle::SetFrameAppCode("A02");
    corvell::TLoginHooks h;
    h.now = [] { return Shanghai(kNow); };
    // A key that the test has not set answers the caller's default, as a missing setting would.
    h.microPortalIndividuation = [this](std::string_view key, std::string_view def) {
      auto it = individuation_.find(std::string(key));
      return it == individuation_.end() ? std::string(def) : it->second;
    };
    h.log = [this](const std::string& line) { log_.push_back(line); };
    corvell::SetLoginHooks(h);
  }
  void TearDown() override {
    // The hooks capture this fixture, so they have to go before it is destroyed.
    corvell::SetLoginHooks({});
    IsolatedTest::TearDown();
  }
  void Bag(const std::string& name, const std::string& value) {
    brantle::GetMainFrameDataVO().setStringParameter(name, value);
  }
  std::string BagValue(const std::string& name) { return brantle::GetMainFrameDataVO().getStringParameter(name); }
  bool Logged(const std::string& line) const {
    for (const auto& l : log_)
      if (l == line) return true;
    return false;
  }
  // The partner portal (frame A01 of the same installation) logged in.
  void PartnerLoggedIn() {
    // The shared memory is written under the current frame code, hence the switch to A01 and back;
    // left at A01, the portal would be reading as its own partner.
    brantle::SetFrameAppCode("A01");
    corvell::GetZevoShareMemory().WriteCurMapParam({"op1", "ENCPW", "9111"}, 42);
    brantle::SetFrameAppCode("A02");
  }

  fs::path inst_;
  std::map<std::string, std::string> individuation_;
  std::vector<std::string> log_;
  TLoginValues v_;
};

TEST_F(LoginValuesTest, PartnerLoginWhenTheSettingIsMissing) {
  PartnerLoggedIn();
  Bag("DLCS_CZY_DM", "cmd");  // the partner comes first
  // The partner's password is already enciphered and is passed on as it is, which pamPwdCrypted=1
  // tells the receiver.
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=op1;CanAutoLogin=1;pamPWD=ENCPW;pamPwdCrypted=1;pamIgnorelogin=");
  EXPECT_EQ(v_.companyNsrsbh, "9111");
  Bag("DLCS_Qysbh", "9333");
  corvell::BuildLoginParams(v_);
  // A company number from the command line overrides the partner's, 9333 over 9111, although the
  // partner's operator still wins.
  EXPECT_EQ(v_.companyNsrsbh, "9333");
}

TEST_F(LoginValuesTest, PartnerLoginSwitchedOffOrWithoutPartner) {
  Bag("DLCS_CZY_DM", "cmd");
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=cmd;CanAutoLogin=1;pamPWD=;pamPwdCrypted=0;pamIgnorelogin=");
  PartnerLoggedIn();
  // The section name must stay spelled like this: under another name the setting would count as
  // missing, and the partner would be used as in the test before.
  WriteFile(inst_ / "SysConfig.ini", "[SysCofig]\nAutoLoginFromOtherProcess=0\n");
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=cmd;CanAutoLogin=1;pamPWD=;pamPwdCrypted=0;pamIgnorelogin=");
}

// A token is good for an hour on either side of the clock, so one from 59 minutes ahead passes as
// well. Besides its age it needs a user and a numeric time.
TEST_F(LoginValuesTest, TokenAgeAndContent) {
  struct Case {
    const char* name;
    std::string plain;
    bool accepted;
  };
  const Case cases[] = {
      {"59 minutes old", "user=tk;pwd=tpw;nsrsbh=9444;Time=" + std::to_string(kNow - 59 * 60), true},
      {"61 minutes old", "user=tk;pwd=tpw;nsrsbh=9444;Time=" + std::to_string(kNow - 61 * 60), false},
      {"59 minutes ahead", "user=tk;pwd=tpw;nsrsbh=9444;Time=" + std::to_string(kNow + 59 * 60), true},
      {"fresh without user", "pwd=tpw;nsrsbh=9444;Time=" + std::to_string(kNow), false},
      {"time not a number", "user=tk;pwd=tpw;Time=soon", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string op, nsrsbh, pwd;
    // The three results are all strings and come as operator, company number, password, which is
    // not the order of the items in the token; a swap would compile.
    EXPECT_EQ(corvell::ParseLoginToken(Token(c.plain), op, nsrsbh, pwd), c.accepted);
    // Only an accepted token has its results checked; for a refused one the return value is all
    // that counts here.
    if (c.accepted) {
      EXPECT_EQ(op, "tk");
      EXPECT_EQ(pwd, "tpw");
      EXPECT_EQ(nsrsbh, "9444");
    }
  }
  std::string op, nsrsbh, pwd;
  EXPECT_FALSE(corvell::ParseLoginToken("", op, nsrsbh, pwd));
  // Text that is no cipher text, and a good token under another key, are refused by the return
  // value and not by an exception.
  EXPECT_FALSE(corvell::ParseLoginToken("garbage!", op, nsrsbh, pwd));
  EXPECT_FALSE(corvell::ParseLoginToken(brantle::Aes::EncryptString("user=tk;Time=" + std::to_string(kNow), "other", 0, 0),
                                        op, nsrsbh, pwd));
}

TEST_F(LoginValuesTest, TheLocalClockInShanghaiReadsTheTokenTime) {
  corvell::TLoginHooks h;  // the real clock
  corvell::SetLoginHooks(h);
  const long long now = std::time(nullptr);
  std::string op, nsrsbh, pwd;
  // The token carries Unix seconds while the clock reads local time, so the eight hours of UTC+8
  // must be taken into account or a token 59 minutes old would look far too old. The missing
  // password and company number do not matter.
  EXPECT_TRUE(corvell::ParseLoginToken(Token("user=tk;Time=" + std::to_string(now - 59 * 60)), op, nsrsbh, pwd));
  EXPECT_FALSE(corvell::ParseLoginToken(Token("user=tk;Time=" + std::to_string(now - 61 * 60)), op, nsrsbh, pwd));
}

TEST_F(LoginValuesTest, AcceptedTokenLogsInAndTheNeedSelectFlagDecidesTheTrace) {
  Bag("DLCS_Token", Token("user=tk;pwd=tpw;nsrsbh=9444;Time=" + std::to_string(kNow - 60)));
  Bag("DLCS_CZY_DM", "cmd");
  // A token login leaves pamPwdCrypted empty and sets pamIgnorelogin=1, unlike the command-line
  // login, which gives 0 or 1 and an empty flag.
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=tk;CanAutoLogin=1;pamPWD=tpw;pamPwdCrypted=;pamIgnorelogin=1");
  EXPECT_EQ(v_.traceFlag, "1");
  EXPECT_EQ(v_.companyNsrsbh, "9444");
  // The accepted operator and password are also written back to the data object, for readers other
  // than the returned text.
  EXPECT_EQ(BagValue("DLCS_User"), "tk");
  EXPECT_EQ(BagValue("DLCS_password"), "tpw");
  Bag("DLCS_NeedSelect", "0");
  corvell::BuildLoginParams(v_);
  // The trace flag is "1" when DLCS_NeedSelect is missing and "0" when it is "0"; the company
  // items then carry it as pamtraceNsrsbh.
  EXPECT_EQ(v_.traceFlag, "0");
  const std::string text = corvell::AppendCompanyValues(corvell::LoginParamsText(v_), v_);
  EXPECT_EQ(corvell::ReadParamValue(text, "pamtraceNsrsbh"), "0");
}

TEST_F(LoginValuesTest, RefusedTokenFallsBackToTheCommandLine) {
  Bag("DLCS_Token", Token("user=tk;pwd=tpw;Time=" + std::to_string(kNow - 2 * 3600)));
  Bag("DLCS_CZY_DM", "cmd");
  Bag("DLCS_PWD", "cpw");
  Bag("DLCS_Qysbh", "9555");
  Bag("DLCS_traceNsrsbh", "1");
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=cmd;CanAutoLogin=1;pamPWD=cpw;pamPwdCrypted=0;pamIgnorelogin=");
  EXPECT_EQ(v_.companyNsrsbh, "9555");
  EXPECT_EQ(v_.traceFlag, "1");
  // Nothing from the refused token may have been written back.
  EXPECT_EQ(BagValue("DLCS_User"), "");
  Bag("DLCS_PwdCrypted", "1");
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=cmd;CanAutoLogin=1;pamPWD=cpw;pamPwdCrypted=1;pamIgnorelogin=");
}

TEST_F(LoginValuesTest, TokenFileIsConsumedValidOrNot) {
  const fs::path folder = Dir("token dir");
  struct Case {
    const char* name;
    std::string plain;
    bool accepted;
  };
  const Case cases[] = {{"valid", "user=tk;pwd=tpw;Time=" + std::to_string(kNow), true},
                        {"expired", "user=tk;pwd=tpw;Time=" + std::to_string(kNow - 7200), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / "login token.txt";
    WriteFile(file, Token(c.plain));
    std::string path = file.string();
    // The path is given with its spaces written as %20 and has to be turned back before the file
    // is opened. The loop ends because the replacement holds no space.
    for (size_t p; (p = path.find(' ')) != std::string::npos;) path.replace(p, 1, "%20");
    Bag("DLCS_TokenPath", path);
    Bag("DLCS_Token", Token("user=other;Time=" + std::to_string(kNow)));  // the file comes first
    corvell::BuildLoginParams(v_);
    EXPECT_FALSE(fs::exists(file));
    // An expired file gives an empty operator and not "other": while the file exists its verdict
    // is final, and the token text is not tried.
    EXPECT_EQ(v_.operatorCode, c.accepted ? "tk" : "");
    EXPECT_EQ(v_.ignoreLoginFlag, c.accepted ? "1" : "");
  }
  // Without the file the token text counts.
  corvell::BuildLoginParams(v_);
  EXPECT_EQ(v_.operatorCode, "other");
}

TEST_F(LoginValuesTest, ConfiguredLogin) {
  individuation_ = {{"LoginIgnore", "1"}, {"LoginUser", "cfg"}, {"LoginPwd", "cfgpw"}, {"Loginnsrsbh", "9666"}};
  Bag("DLCS_CZY_DM", "cmd");
  // LoginIgnore=1 switches the configured login on, and it then comes before the operator of the
  // command line.
  EXPECT_EQ(corvell::BuildLoginParams(v_), "pamCZY_DM=cfg;CanAutoLogin=1;pamPWD=cfgpw;pamPwdCrypted=;pamIgnorelogin=1");
  EXPECT_EQ(v_.companyNsrsbh, "9666");
  EXPECT_EQ(BagValue("DLCS_User"), "cfg");
  individuation_["LoginIgnore"] = "0";
  std::string op = "keep", pwd, nsrsbh;
  // The order here is operator, password, company number, unlike ParseLoginToken. With the switch
  // off the results stay untouched, so "keep" survives.
  EXPECT_FALSE(corvell::ReadConfiguredLogin(op, pwd, nsrsbh));
  EXPECT_EQ(op, "keep");
}

TEST_F(LoginValuesTest, ValuesWithSeparatorsCannotAddItems) {
  Bag("DLCS_CZY_DM", "op=1");
  Bag("DLCS_PWD", "x;pamIgnorelogin=1");
  Bag("DLCS_Qysbh", "91;pamIsFirst=0");
  const std::string text = corvell::BuildLoginParams(v_);
  EXPECT_EQ(corvell::ReadParamValue(text, "pamPWD"), "x;pamIgnorelogin=1");
  EXPECT_EQ(corvell::ReadParamValue(text, "pamCZY_DM"), "op=1");
  EXPECT_EQ(corvell::ReadParamValue(text, "pamIgnorelogin"), "");
  // The five items are operator, auto login, password, crypted flag and ignore flag; a separator
  // inside a value must not raise the count.
  EXPECT_EQ(corvell::GetParamCount(text), 5);
  const std::string full = corvell::AppendCompanyValues(text, v_);
  EXPECT_EQ(corvell::ReadParamValue(full, "pamQysbh"), "91;pamIsFirst=0");
  // The value is the one AppendCompanyValues adds itself, not the 0 embedded in the company
  // number.
  EXPECT_EQ(corvell::ReadParamValue(full, "pamIsFirst"), "1");
  EXPECT_EQ(corvell::ReadParamValue(full, "pamIgnorelogin"), "");
}

TEST_F(LoginValuesTest, LaterGroupsExtendTheText) {
  Bag("DLCS_CZY_DM", "cmd");
  std::string text = corvell::BuildLoginParams(v_);
  text = corvell::SetLoginOperatorCode(text, "real");
  // The real operator code is added as CZY_DM beside pamCZY_DM, which keeps the code the user came
  // with.
  EXPECT_EQ(corvell::ReadParamValue(text, "CZY_DM"), "real");
  EXPECT_EQ(corvell::ReadParamValue(text, "pamCZY_DM"), "cmd");
  corvell::ApplyRealNsrsbh(v_, "ResultMsgStr=;RealNsrsbh=");
  EXPECT_EQ(v_.companyNsrsbh, "");
  Bag("DLCS_SvrQysbh", "9777");
  Bag("DLCS_SvrTraceNsrsbh", "1");
  // Works on a copy, so v_ reaches the next steps without the server's values.
  TLoginValues w = v_;
  EXPECT_EQ(corvell::AppendCompanyValues("t", w), "t;pamQysbh=9777;pamtraceNsrsbh=1;pamIgnorelogin=;pamIsFirst=1");
  corvell::ApplyRealNsrsbh(v_, "RealNsrsbh=9888");
  EXPECT_EQ(v_.companyNsrsbh, "9888");
  // Once the real number is known the server's entries are not used: 9888 stands instead of 9777,
  // and the trace flag stays empty although DLCS_SvrTraceNsrsbh is still "1".
  EXPECT_EQ(corvell::AppendCompanyValues("t", v_), "t;pamQysbh=9888;pamtraceNsrsbh=;pamIgnorelogin=;pamIsFirst=1");
  EXPECT_EQ(corvell::SetLoginOccasion("t"), "t;occasion=InitSystem");
}

TEST_F(LoginValuesTest, EtaxAccount) {
  // The account password is enciphered under a key and mode of its own and then Base64 encoded, so
  // Token cannot be used for it.
  const std::string cipher = brantle::Base64EncryptStr(brantle::Aes::EncryptString("etaxSecret", "pLm3vRtqb58nwxy*", 1, 0));
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    bool stored;
  };
  const Case cases[] = {{"name without password", "etaxuser", "", false},
                        {"undecipherable", "etaxuser", brantle::Base64EncryptStr("not a cipher text"), false},
                        {"valid", "etaxuser", cipher, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries of the case before would make the exists checks below pass or fail wrongly.
    brantle::GetMainFrameDataVO().clear();
    log_.clear();
    Bag("DLCS_etaxUsername", c.user);
    if (!c.password.empty()) Bag("DLCS_etaxPassword", c.password);
    corvell::ParserEtaxLoginParams();
    // The three entries are stored together or not at all.
    for (const char* key : {"SMXXAccount", "SMXXPWD", "CMD_SMXXLogin"})
      EXPECT_EQ(brantle::GetMainFrameDataVO().exists(key), c.stored) << key;
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "begin TAppInitFrame.ParserEtaxLoginParams  ");
    // The closing line is written on the early ways out too.
    EXPECT_EQ(log_.back(), "end TAppInitFrame.ParserEtaxLoginParams");
    bool decipherErr = false;
    for (const auto& l : log_) {
      // The deciphered password must not turn up in any log line, whatever the outcome.
      EXPECT_EQ(l.find("etaxSecret"), std::string::npos) << l;
      if (l.rfind("TAppInitFrame.ParserEtaxLoginParams  AES.DecryptString Err :", 0) == 0) decipherErr = true;
    }
    EXPECT_EQ(decipherErr, std::string(c.name) == "undecipherable");
    if (c.stored) {
      EXPECT_EQ(BagValue("SMXXAccount"), "etaxuser");
      EXPECT_EQ(BagValue("SMXXPWD"), "etaxSecret");
      EXPECT_EQ(BagValue("CMD_SMXXLogin"), "1");
      EXPECT_TRUE(Logged("TAppInitFrame.ParserEtaxLoginParams etaxUsername:etaxuser"));
    }
  }
}

TEST_F(LoginValuesTest, TheInheritedCommandLineRefreshesTheTokenAndAddsTheLogin) {
  // The token's time is long past, so it could not be accepted again unless the new command line
  // renews it.
  corvell::SetCommandLine({"/p/Corvell", "FrameCode=A02;Token=" + Token("user=u1;pwd=p;nsrsbh=N;Time=1;") + ";",
                           "a b"});
  corvell::SetCurLoginRecordProvider([] { return corvell::TCurLoginRecord{"u9", "ENC", "N"}; });
  corvell::SetInheritedCmdLineClock([] { return Shanghai(kNow); });
  const std::vector<std::string> args = corvell::SplitCommandLine(corvell::BuildInheritedCmdLine());
  // The program path is left out: two given arguments plus the login make three.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1], "a b");
  // The stored enciphered password goes with the login the new process needs.
  EXPECT_EQ(args[2], "CZY_DM=u9;PWD=ENC;PwdCrypted=1");
  const std::string fresh = brantle::GetFuncParamsValue(args[0], "Token");
  const std::string plain = brantle::Aes::DecryptString(fresh, "wq47hj2!", 0, 0);
  EXPECT_EQ(corvell::ReadParamValue(plain, "Time"), std::to_string(kNow));
  EXPECT_EQ(corvell::ReadParamValue(plain, "user"), "u1");
  std::string op, nsrsbh, pwd;
  // Both clocks are pinned to kNow, so the renewed token is of age zero and passes the check of
  // the new process.
  EXPECT_TRUE(corvell::ParseLoginToken(fresh, op, nsrsbh, pwd));

  // A command line that names the operator gets no second one.
  corvell::SetCommandLine({"/p/Corvell", "CZY_DM=u1;"});
  EXPECT_EQ(corvell::BuildInheritedCmdLine(), "CZY_DM=u1;");
  // TearDown resets only the login hooks, so the command line, provider and clock are put back
  // here.
  corvell::SetCommandLine({});
  corvell::SetCurLoginRecordProvider(nullptr);
  corvell::SetInheritedCmdLineClock(nullptr);
}

}  // namespace
