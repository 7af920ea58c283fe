// The settings pages' decisions over fake services: the login password's checks and its
// store, the company fields and their refresh, the declaration password's hint and checks.
#include <gtest/gtest.h>

#include "setup/SetupPresenters.h"

namespace {

using namespace ashlow;

struct TFakeCzy {
  bool enabled = false;
  std::string password = "old";
  // When false, the two setters refuse differently: the flag setter drops the value silently,
  // while the password setter returns false.
  bool writable = true;
  // Counts attempts, including refused ones, so zero proves that the store was never called.
  int writes = 0;
  TLoginPwdSetupPresenter::TDeps Deps() {
    return {[this] { return enabled; },
            [this](bool on) {
              ++writes;
              if (writable) enabled = on;
            },
            [this](std::string_view p) {
              ++writes;
              if (!writable) return false;
              password = std::string(p);
              return true;
            }};
  }
};

TEST(LoginPwdSetupPresenter, SaveChecksAndStores) {
  struct TCase {
    const char* name;
    bool ticked;
    const char* password;
    const char* repetition;
    bool writable;
    const char* shown;
    bool stored;  // the store holds the expected flag and password afterwards
    bool enabledAfter;
    const char* passwordAfter;
  };
  // "off" needs no password and clears the stored one, so the old password does not survive. In
  // "trimmed" the blanks around the first entry are removed before it is compared and stored.
  const TCase cases[] = {
      {"empty", true, "  ", "", true, "请输入密码。", false, false, "old"},
      {"rule", true, "abcdefgh", "abcdefgh", true, "密码8-20位，由字母、数字和符号中的至少两种组成。", false, false, "old"},
      {"differ", true, "abcd1234", "abcd1235", true, "您两次输入的密码不一致，请重新输入。", false, false, "old"},
      {"trimmed", true, " abcd1234 ", "abcd1234", true, "保存成功", true, true, "abcd1234"},
      {"off", false, "", "", true, "保存成功", true, false, ""},
      {"read-only", true, "abcd1234", "abcd1234", false, "保存失败", false, false, "old"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake per row starts with the flag off and the password "old", so the rows do not
    // depend on their order.
    TFakeCzy czy;
    czy.writable = c.writable;
    TLoginPwdSetupPresenter presenter(czy.Deps());
    EXPECT_EQ(presenter.Save(c.ticked, c.password, c.repetition), c.shown);
    EXPECT_EQ(czy.enabled, c.enabledAfter);
    EXPECT_EQ(czy.password, c.passwordAfter);
    // Input that fails a check must not reach the store at all. The read-only row is left out
    // because its refused attempts are counted too.
    if (!c.stored && c.writable) EXPECT_EQ(czy.writes, 0);
  }
}

// The flag setter returns nothing, so a lost flag can be noticed only by reading it back. Here the
// password write succeeds and the flag stays false, and the save must still report failure.
TEST(LoginPwdSetupPresenter, FlagThatDoesNotReadBackIsAFailure) {
  TFakeCzy czy;
  auto deps = czy.Deps();
  deps.setEnabled = [](bool) {};  // the flag is not kept
  TLoginPwdSetupPresenter presenter(deps);
  EXPECT_EQ(presenter.Save(true, "abcd1234", "abcd1234"), "保存失败");
}

// The initial tick comes from the store, whereas EditsEnabled is static and depends on the tick
// alone.
TEST(LoginPwdSetupPresenter, ShowsTheStoredFlag) {
  TFakeCzy czy;
  czy.enabled = true;
  EXPECT_TRUE(TLoginPwdSetupPresenter(czy.Deps()).InitiallyEnabled());
  czy.enabled = false;
  EXPECT_FALSE(TLoginPwdSetupPresenter(czy.Deps()).InitiallyEnabled());
  EXPECT_TRUE(TLoginPwdSetupPresenter::EditsEnabled(true));
  EXPECT_FALSE(TLoginPwdSetupPresenter::EditsEnabled(false));
}

// Every text is different, so a value that lands in the wrong control fails the comparison below.
TCompanyData Company() {
  TCompanyData d;
  d.djxh = "D1";
  d.kjywrbm = "91440300X";
  d.kjywrmc = "甲公司";
  d.zgswjgmc = "税务局";
  d.zgswskfjmc = "一所";
  d.cwfzr = "财";
  d.frdb = "法";
  d.hymc = "行";
  d.djzclxmc = "类";
  d.lxdz = "址";
  d.yzbm = "518000";
  d.lxdh = "0755";
  d.dzxx = "a@b.c";
  d.sfssgs = 1;
  return d;
}

TEST(CompSetupPresenter, FieldsInOrderWithTheListedFlag) {
  const auto fields = CompanyFields(Company());
  // This must stop the test on a wrong count, because the loop and the label check index into the
  // list.
  ASSERT_EQ(fields.size(), 13u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"edtKJYWRBM", "91440300X"}, {"edtKJYWRMC", "甲公司"}, {"edtZGSWJG", "税务局"}, {"edtZGSWSKFJMC", "一所"},
      {"edtCWFZR", "财"},          {"edtFDDBR", "法"},       {"edtTrade", "行"},     {"edtForm", "类"},
      {"edtAddr", "址"},           {"edtPostCode", "518000"}, {"edtTelphone", "0755"}, {"edtEmail", "a@b.c"},
      {"edtSFSSGS", "是"}};
  // Position matters as well as content: the label check below expects the legal representative at
  // index 5, and the flag is read from the end of the list.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fields[i].control, expected[i].first);
    EXPECT_EQ(fields[i].value, expected[i].second);
  }
  EXPECT_STREQ(fields[5].label, "法定代表人：");
  // Only 1 gives 是. Any other number tried here, even a negative one, gives 否 and no error.
  for (const int flag : {0, 2, -1}) {
    TCompanyData d = Company();
    d.sfssgs = flag;
    EXPECT_EQ(CompanyFields(d).back().value, "否") << flag;
  }
}

TEST(CompSetupPresenter, UpdateReportsAndShowsTheRefreshedRecord) {
  TCompanyData current = Company();
  std::string seenDjxh, seenCode;
  bool succeed = true;
  // The first function returns a copy of the record as it is now, and the second changes that
  // record as a refresh would. The presenter has to ask again after an update to see the new name.
  TCompSetupPresenter presenter({[&] { return current; },
                                 [&](const TCompanyData& d, std::string& error) {
                                   seenDjxh = d.djxh;
                                   seenCode = d.kjywrbm;
                                   if (!succeed) {
                                     error = "[E1]出错";
                                     return false;
                                   }
                                   current.kjywrmc = "乙公司";
                                   return true;
                                 }});
  EXPECT_EQ(presenter.Update(), "更新成功。");
  EXPECT_EQ(seenDjxh, "D1");
  EXPECT_EQ(seenCode, "91440300X");
  // Index 1 is the company name; 乙公司 appears only if the fields are built from the record read
  // after the refresh.
  EXPECT_EQ(presenter.Fields()[1].value, "乙公司");
  succeed = false;
  // The text left in error is appended unchanged to the fixed prefix.
  EXPECT_EQ(presenter.Update(), "更新失败，失败原因：[E1]出错");
}

TEST(SBPwdSetupPresenter, HintFollowsTheRule) {
  const std::string one =
      "该密码每次登录、切换单位及缴款的时候都要使用，请牢记并保管好该密码，如忘记密码请去税务部门办税大厅重置密码。";
  // The longer hint is a first point of its own followed by the short hint as point 2, joined by a
  // CR LF pair.
  const std::string two =
      "1.申报密码修改后，新申报密码作为【衡缴客户端】专属申报密码，不再和【衡税管理系统扣缴客户端】共同。\r\n2." + one;
  // Rule "01" gives the short hint. An empty rule gives the long one, the same as "02".
  const std::pair<std::string, std::string> cases[] = {{"01", one}, {"02", two}, {"", two}};
  for (const auto& [rule, hint] : cases) {
    // The init capture gives the function its own copy of the rule, as C++17 does not let a lambda
    // capture a structured binding directly. The change function stays empty because Hint has no
    // use for it.
    TSBPwdSetupPresenter presenter({[r = rule] { return r; }, {}});
    EXPECT_EQ(presenter.Hint(), hint) << rule;
  }
}

TEST(SBPwdSetupPresenter, SaveChecksThenChangesAtTheAuthority) {
  struct TCase {
    const char* old;
    const char* password;
    const char* repetition;
    bool accepted;
    const char* shown;
    bool asked;
  };
  // The first three rows would be accepted by the authority, so their failure can come only from
  // the presenter's own checks. In the fourth, the old and the new password both carry blanks.
  const TCase cases[] = {
      {"x", " ", "", true, "请输入新申报密码。", false},
      {"x", "abcdefgh", "abcdefgh", true, "密码8-20位，由字母、数字和符号中的至少两种组成。", false},
      {"x", "abcd1234", "abcd12345", true, "您两次输入的申报密码不一致，请重新输入。", false},
      {" old1 ", " abcd1234 ", "abcd1234", true, "修改成功", true},
      {"old1", "abcd1234", "abcd1234", false, "[E001]申报密码不正确", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.password);
    std::string seenOld, seenNew;
    bool asked = false;
    TSBPwdSetupPresenter presenter({[] { return std::string("01"); },
                                    [&](const std::string& o, const std::string& n, std::string& error) {
                                      asked = true;
                                      seenOld = o;
                                      seenNew = n;
                                      // The error text set here must come back from Save as it is,
                                      // with no prefix.
                                      if (!c.accepted) error = "[E001]申报密码不正确";
                                      return c.accepted;
                                    }});
    EXPECT_EQ(presenter.Save(c.old, c.password, c.repetition), c.shown);
    EXPECT_EQ(asked, c.asked);
    // The authority must receive both passwords trimmed: " old1 " arrives as "old1" and " abcd1234
    // " as "abcd1234".
    if (asked) {
      EXPECT_EQ(seenOld, "old1");
      EXPECT_EQ(seenNew, "abcd1234");
    }
  }
}

}  // namespace
