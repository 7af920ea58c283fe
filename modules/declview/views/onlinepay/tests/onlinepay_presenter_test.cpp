// The online payment road without widgets: the method and verification masks, the
// agreement items, the method dialog's routines, the security check and the arrears view
// over an in-memory payment manager and recording surroundings.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_onlinepay.h"

namespace {

using namespace dunmere::onlinepay;
using namespace onlinepay_test;

// ---- Small rules ----

TEST(OnlinePayRules, MasksTakeTheirDefaultWhenMissingOrNoNumber) {
  // The text must be a number as a whole: " 15 " passes with its blanks, while "1x" falls back
  // like "abc". The two masks read the same input but differ in their default: 7 (1 + 2 + 4) for
  // the payment methods, 1 for the verification.
  const struct {
    const char* text;
    int jkfs, yzfs;
  } cases[] = {{"4", 4, 4}, {"2", 2, 2}, {"6", 6, 6}, {"abc", 7, 1}, {"", 7, 1}, {" 15 ", 15, 15}, {"1x", 7, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(PaymentMethodMask(c.text), c.jkfs) << c.text;
    EXPECT_EQ(VerificationMask(c.text), c.yzfs) << c.text;
  }
}

TEST(OnlinePayRules, AgreementItemsHideAllButTheLastFourCodePoints) {
  // Stars are counted in code points, not bytes: "账号12345" has seven, so three become stars and
  // 2345 stays. Counting UTF-8 bytes would give seven stars. A number of four or fewer code points
  // is shown whole.
  const struct {
    const char* jkzh;
    const char* item;
  } cases[] = {{"6222021234567890", "示范银行（************7890）"},
               {"1234", "示范银行（1234）"},
               {"12", "示范银行（12）"},
               {"账号12345", "示范银行（***2345）"}};
  for (const auto& c : cases)
    EXPECT_EQ(AgreementItem(json{{"yhyywdMc", "示范银行"}, {"jkzh", c.jkzh}}), c.item) << c.jkzh;
}

TEST(OnlinePayRules, MergeWritesEveryKeyIntoTheLineOfTheSameNumbersIgnoringCase) {
  // Both numbers must agree for a line to match. The first line shares the voucher "abc1" but has
  // line number 1, so it gets no state; the second takes the new keys and keeps qfje, which the
  // source does not carry.
  json targets = json::array({Line("ABC1", "1", "1.00"), Line("ABC1", "2", "2.00")});
  MergeLines(targets, json::array({json{{"yzpzxh", "abc1"}, {"yzpzmxxh", "2"}, {"jkzt", 3}, {"dzsphm", "X"}}}));
  EXPECT_FALSE(targets[0].contains("jkzt"));
  EXPECT_EQ(targets[1]["jkzt"], 3);
  EXPECT_EQ(targets[1]["dzsphm"], "X");
  EXPECT_EQ(targets[1]["qfje"], "2.00");
}

// ---- The method dialog ----

class JkfsXz : public ::testing::Test {
 protected:
  FakeEnv env;
  // One voucher of two lines, 100.00 + 50.00. The cases hand the sum "150.00" over as a text of
  // its own, so a case that adds a line has to change that text too.
  json lines = json::array({Line("V1", "1", "100.00"), Line("V1", "2", "50.00")});
  json agreements = json::array({json{{"sfxyh", "S1"}, {"yhyywdMc", "示范支行"}, {"jkzh", "6222021234567890"}}});
};

TEST_F(JkfsXz, TheMaskDecidesWhetherTheDialogShowsAndWhichPanels) {
  // Mask 6 is 2 + 4 and gives panels 2 and 3, so bit 4 stands for panel 3. With 2 or 4 alone there
  // is nothing to choose and no dialog appears; 1 alone still needs it for choosing the account,
  // hence its own caption.
  const struct {
    const char* jkfs;
    bool shown;
    std::vector<int> panels;
    const char* title;
  } cases[] = {
      {"1", true, {1}, kJkfsXzAccountCaption}, {"6", true, {2, 3}, kJkfsXzCaption},
      {"abc", true, {1, 2, 3}, kJkfsXzCaption}, {"", true, {1, 2, 3}, kJkfsXzCaption},
      {"2", false, {}, ""},                     {"4", false, {}, ""},
  };
  for (const auto& c : cases) {
    FakeEnv e;
    // An empty text leaves the key out altogether, so that case covers a missing switch, not an
    // empty value.
    if (*c.jkfs) e.differ["jkfs"] = c.jkfs;
    // A declined confirmation ends the road before any payment. Masks 2 and 4 reach it without a
    // dialog, so they need the answer here too.
    e.confirmations = {false};
    json l = lines;
    e.ShowJkfsXz(l, agreements, "150.00");
    EXPECT_EQ(e.dialogsShown, c.shown ? 1 : 0) << c.jkfs;
    if (c.shown) {
      EXPECT_EQ(e.dialogPanels[0], c.panels) << c.jkfs;
      EXPECT_EQ(e.dialogTitles[0], c.title) << c.jkfs;
    }
  }
}

TEST_F(JkfsXz, MaskFourGoesStraightToTheVoucherConfirmation) {
  // Mask bit and method number differ here: bit 4 is method 3. The declined confirmation gives
  // result -1, yet the method stays in the result so the caller can tell what was tried.
  env.differ["jkfs"] = "4";
  env.confirmations = {false};
  const TPayResult r = env.ShowJkfsXz(lines, agreements, "150.00");
  EXPECT_EQ(env.confirmed, std::vector<int>{3});
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.method, 3);
  EXPECT_TRUE(env.mgr->calls.empty());
}

TEST_F(JkfsXz, MaskTwoOnlyConfirmsAndPaysNothing) {
  // No answer is scripted, which the fake takes as accepted, as the paying cases below show. The
  // -1 therefore comes from method 2 itself and not from a refusal by the user.
  env.differ["jkfs"] = "2";
  const TPayResult r = env.ShowJkfsXz(lines, agreements, "150.00");
  EXPECT_EQ(env.confirmed, std::vector<int>{2});
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.method, 2);
  EXPECT_TRUE(env.mgr->calls.empty());  // neither "0012" nor "0016"
}

TEST_F(JkfsXz, AgreementsMissingEmptyOrListed) {
  {
    // A missing list (nullopt) means the agreements are not known yet, unlike an empty array,
    // which means there are none. Only the missing one offers the link to fetch them.
    TJkfsXzPresenter p(env, lines, std::nullopt, "1");
    p.Create();
    ASSERT_TRUE(p.Start());
    EXPECT_TRUE(p.Agreements().rowShown);
    EXPECT_TRUE(p.Agreements().linkShown);
    EXPECT_EQ(p.Agreements().rowText, kSfxyMissing);
    EXPECT_FALSE(p.Agreements().radioEnabled);
    // Picking a disabled radio is ignored, so the choice stays 0 instead of leading to a payment
    // with no agreement to name.
    p.Pick(1);
    EXPECT_EQ(p.Picked(), 0);
    // The link fetches them.
    env.mgr->agreements = agreements;
    // The fetch is the single call under this progress window, so it gets the whole share of 100.
    // On success the row with text and link gives way to the list.
    p.RefreshAgreements();
    EXPECT_EQ(env.infos, std::vector<std::string>{kSfxyFetched});
    EXPECT_EQ(env.progress->events, (std::vector<std::string>{"show:三方协议获取中:100:进度", "close"}));
    EXPECT_EQ(env.mgr->calls, std::vector<std::string>{"GetSfxyLb 100"});
    EXPECT_TRUE(p.Agreements().radioEnabled);
    EXPECT_FALSE(p.Agreements().rowShown);
    // Entry 0 is the prompt and real agreements start at 1. Index 1 in the combo box is thus
    // element 0 of the agreement array, an offset that Ok has to undo.
    EXPECT_EQ(p.Agreements().items,
              (std::vector<std::string>{kSfxyFirstItem, "示范支行（************7890）"}));
  }
  {
    // The list is known and empty: the row explains it, but there is no link, since asking again
    // is not offered.
    TJkfsXzPresenter p(env, lines, json::array(), "1");
    p.Create();
    p.Start();
    EXPECT_TRUE(p.Agreements().rowShown);
    EXPECT_FALSE(p.Agreements().linkShown);
    EXPECT_EQ(p.Agreements().rowText, kSfxyNone);
    EXPECT_FALSE(p.Agreements().radioEnabled);
  }
  {
    // A failed fetch shows the fixed prefix followed by the service's text and keeps the link for
    // another try. The environment is shared by the three blocks, hence the look at the last error
    // only.
    env.mgr->agreements = std::nullopt;
    TJkfsXzPresenter p(env, lines, std::nullopt, "1");
    p.Create();
    p.Start();
    p.RefreshAgreements();
    EXPECT_EQ(env.errors.back(), std::string(kSfxyFetchFailed) + "三方协议查询失败");
    EXPECT_TRUE(p.Agreements().linkShown);
  }
}

TEST_F(JkfsXz, NoBankChosenOrADeclinedConfirmationKeepsTheDialog) {
  TJkfsXzPresenter p(env, lines, agreements, "150.00");
  p.Create();
  p.Start();
  // The button needs a picked method but not a chosen agreement; the missing agreement is caught
  // by Ok below.
  EXPECT_FALSE(p.OkEnabled());
  p.Pick(1);
  EXPECT_TRUE(p.OkEnabled());
  bool focus = false;
  // Index 0 is the prompt, so Ok refuses before the confirmation is asked. False means the dialog
  // stays open, and the out parameter asks for the focus to go to the choice that is missing.
  EXPECT_FALSE(p.Ok(0, focus));
  EXPECT_TRUE(focus);
  EXPECT_EQ(env.errors, std::vector<std::string>{kChooseBank});
  EXPECT_TRUE(env.confirmed.empty());
  env.confirmations = {false};
  EXPECT_FALSE(p.Ok(1, focus));
  EXPECT_EQ(env.confirmed, std::vector<int>{1});
  // "取消" afterwards.
  EXPECT_EQ(p.Result().result, -1);
  // The declined try leaves its method behind, so closing the dialog now reports method 1 with -1,
  // and no service was called.
  EXPECT_EQ(p.Result().method, 1);
  EXPECT_TRUE(env.mgr->calls.empty());
}

TEST_F(JkfsXz, TripartiteResults) {
  // The pay routine edits the lines in place and returns a code, and both count. Code 0 with each
  // line in state 3 is a success; code 0 with a line in state 4 opens the detail, where
  // "detail:2:1" stands for two lines sent and one failed.
  const struct {
    const char* name;
    std::function<int(json&)> pay;
    int result;
    std::vector<std::string> trail;
  } cases[] = {
      {"all paid",
       [](json& l) {
         for (json& x : l) x["jkzt"] = 3;
         return 0;
       },
       0, {"jkqr:1:150.00", "info:缴款成功。"}},
      {"one of two",
       [](json& l) {
         l[0]["jkzt"] = 3;
         l[1]["jkzt"] = 4;
         l[1]["kkfhmc"] = "余额不足";
         return 0;
       },
       0, {"jkqr:1:150.00", "detail:2:1"}},
      {"refused", [](json&) { return -1; }, -1, {"jkqr:1:150.00", "error:缴款失败：[E1]拒绝"}},
      {"processing",
       [](json& l) {
         // Code 1 with a batch number but no state on the lines means the request was taken and
         // its result is still out, so the text speaks of a timeout and not of a failure.
         for (json& x : l) x["yblsh"] = "B1";
         return 1;
       },
       1, {"jkqr:1:150.00", "error:获取缴款结果超时。"}},
  };
  for (const auto& c : cases) {
    FakeEnv e;
    e.mgr->pay = c.pay;
    e.mgr->error = "[E1]拒绝";
    json l = lines;
    TJkfsXzPresenter p(e, l, agreements, "150.00");
    p.Create();
    p.Start();
    p.Pick(1);
    bool focus = false;
    // Whatever the service answered, the dialog closes: "确定" again would send the lines again.
    EXPECT_TRUE(p.Ok(1, focus)) << c.name;
    EXPECT_EQ(p.Result().result, c.result) << c.name;
    // Set even for the refusal: it tells that the request went out, not that it succeeded. The
    // caller needs this to know that the line states may have changed.
    EXPECT_TRUE(p.Result().serviceCalled) << c.name;
    EXPECT_EQ(e.trail, c.trail) << c.name;
    // Combo index 1 has become agreement S1, the first array element.
    EXPECT_EQ(e.mgr->calls, std::vector<std::string>{"SfyxJk S1 100"}) << c.name;
    EXPECT_EQ(e.progress->events, (std::vector<std::string>{"show:缴款处理中:100:进度", "close"})) << c.name;
  }
}

TEST_F(JkfsXz, FailedLinesReachTheDetailAndTheCallersLinesGetTheStates) {
  env.mgr->pay = [](json& l) {
    l[0]["jkzt"] = 3;
    l[1]["jkzt"] = 4;
    l[1]["kkfhmc"] = "余额不足";
    return 0;
  };
  // The presenter works on the caller's lines, not on a private copy: the states written by the
  // pay routine are read back from the fixture's own array below. The arrears view depends on this
  // to know which lines to take off.
  TJkfsXzPresenter p(env, lines, agreements, "150.00");
  p.Create();
  p.Start();
  p.Pick(1);
  bool focus = false;
  ASSERT_TRUE(p.Ok(1, focus));
  ASSERT_EQ(env.details.size(), 1u);
  // The detail receives the failed lines alone, so its first entry is the second line of the
  // voucher, with the bank's reason.
  EXPECT_EQ(env.details[0].second[0]["kkfhmc"], "余额不足");
  EXPECT_EQ(lines[0]["jkzt"], 3);
  EXPECT_EQ(lines[1]["jkzt"], 4);
}

TEST_F(JkfsXz, VouchersTwoOfThreeIssuedArePrintedUnderTheFlag) {
  lines.push_back(Line("V2", "1", "10.00"));
  // Issue state 1 is a success and 2 a failure. Both lines of V1 share the document number D1, as
  // one voucher covers them.
  env.mgr->issue = [](json& l) {
    l[0]["dyzt"] = 1;
    l[0]["dzsphm"] = "D1";
    l[1]["dyzt"] = 1;
    l[1]["dzsphm"] = "D1";
    l[2]["dyzt"] = 2;
    return 0;
  };
  TJkfsXzPresenter p(env, lines, agreements, "160.00");
  p.Create();
  p.Start();
  p.Pick(3);
  bool focus = false;
  EXPECT_TRUE(p.Ok(0, focus));
  EXPECT_EQ(p.Result().result, 0);
  EXPECT_EQ(p.Result().method, 3);
  // The text counts lines, not vouchers: two vouchers with 2 + 1 lines give three, of which the
  // two of V1 succeeded. The same two lines are what goes to print.
  EXPECT_EQ(env.infos, std::vector<std::string>{"本次共开具缴款凭证3条，成功2条，失败1条。"});
  ASSERT_EQ(env.printed.size(), 1u);
  EXPECT_EQ(json::parse(env.printed[0]).size(), 2u);
  // The flag must be up before the print starts and down after it; the trail checks the order, not
  // just the final value.
  EXPECT_EQ(env.flagTrail, (std::vector<std::string>{"yhdjkpzdy=1", "print:1", "yhdjkpzdy=0"}));
  EXPECT_EQ(env.texts["dzsphm"], "D1");
  EXPECT_EQ(env.progress->events, (std::vector<std::string>{"show:缴款凭证开具中:100:进度", "close"}));
}

TEST_F(JkfsXz, VoucherTextsAndAFailedPrint) {
  const struct {
    bool online;
    bool printOk;
    std::vector<std::string> infos, errors;
  } cases[] = {
      {false, true, {kVoucherIssued}, {}},
      {true, true, {kVoucherIssuedOnline}, {}},
      {false, false, {kVoucherIssued}, {"找不到打印模板"}},
  };
  for (const auto& c : cases) {
    FakeEnv e;
    // A small "y" switches this on as well as the "Y" used elsewhere.
    if (c.online) e.differ["sdmsylzf"] = "y";
    // Printing comes after issuing, so a failed print adds an error but does not take back the
    // message that the voucher was issued.
    e.printOk = c.printOk;
    e.mgr->issue = [](json& l) {
      for (json& x : l) x["dyzt"] = 1;
      return 0;
    };
    json l = lines;
    TJkfsXzPresenter p(e, l, agreements, "150.00");
    p.Create();
    p.Start();
    EXPECT_EQ(p.VoucherText(), c.online ? kVoucherTextOnline : kVoucherText);
    p.Pick(3);
    bool focus = false;
    p.Ok(0, focus);
    EXPECT_EQ(e.infos, c.infos);
    EXPECT_EQ(e.errors, c.errors);
    // The flag is lowered after a failed print too; left at 1 it would outlive this voucher.
    EXPECT_EQ(e.flagTrail.back(), "yhdjkpzdy=0");
  }
}

TEST_F(JkfsXz, VoucherTimeoutAndFailure) {
  const struct {
    int result;
    // Code 1 is the timeout. The unexpected 7 is handled like -1, with the service's text, but is
    // passed on unchanged in the result.
    const char* error;
  } cases[] = {{1, "开具银行端缴款凭证超时。"}, {-1, "缴税凭证开具失败：服务端错误"}, {7, "缴税凭证开具失败：服务端错误"}};
  for (const auto& c : cases) {
    FakeEnv e;
    const int r = c.result;
    e.mgr->issue = [r](json&) { return r; };
    json l = lines;
    TJkfsXzPresenter p(e, l, agreements, "150.00");
    p.Create();
    p.Start();
    p.Pick(3);
    bool focus = false;
    EXPECT_TRUE(p.Ok(0, focus));
    EXPECT_EQ(p.Result().result, c.result);
    EXPECT_EQ(e.errors, std::vector<std::string>{c.error});
    // Without an issued voucher the print is not begun, so the flag is not touched either.
    EXPECT_TRUE(e.printed.empty());
    EXPECT_TRUE(e.flagTrail.empty());
  }
}

// ---- The security check ----

TEST(Security, OfferedMethodsAndTheRememberedOne) {
  // The list keeps its own order, which is not that of the bits: CA is 2, IA 8, 申报密码 1 and 网厅密码 4.
  // So mask 12 (8 + 4) gives IA and 网厅密码, and a remembered 4 selects index 3 under mask 15. A
  // remembered method that is not offered falls back to the first entry.
  const struct {
    const char* yzfs;
    const char* remembered;
    std::vector<std::string> names;
    int selected;
  } cases[] = {
      {"15", "4", {"CA", "IA", "申报密码", "网厅密码"}, 3},
      {"15", "", {"CA", "IA", "申报密码", "网厅密码"}, 0},
      {"1", "8", {"申报密码"}, 0},
      {"", "", {"申报密码"}, 0},
      {"12", "8", {"IA", "网厅密码"}, 0},
  };
  for (const auto& c : cases) {
    FakeEnv env;
    env.differ["yzfs"] = c.yzfs;
    // The choice is remembered per djxh and by code, not by list index, so it still fits when the
    // mask changes the list.
    if (*c.remembered) env.remembered[env.djxh] = c.remembered;
    TSecurityPresenter p(env);
    p.Create();
    p.Show();
    std::vector<std::string> names;
    for (const auto& m : p.Methods()) names.push_back(m.name);
    EXPECT_EQ(names, c.names) << c.yzfs;
    EXPECT_EQ(p.Selected(), c.selected) << c.yzfs;
  }
}

TEST(Security, RowAndLabelFollowTheMethod) {
  FakeEnv env;
  env.differ["yzfs"] = "15";
  TSecurityPresenter p(env);
  p.Create();
  p.Show();  // CA without "CAsfxsmmsrk": no row
  EXPECT_FALSE(p.RowVisible());
  // True tells that the password row has just appeared; the moves between methods that already
  // show it answer false.
  EXPECT_TRUE(p.Select(2));  // 申报密码
  EXPECT_TRUE(p.RowVisible());
  EXPECT_EQ(p.RowLabel(), "申报密码：");
  EXPECT_FALSE(p.Select(3));
  EXPECT_EQ(p.RowLabel(), "网厅密码：");
  EXPECT_FALSE(p.Select(1));
  EXPECT_EQ(p.RowLabel(), "IA密码");
  env.differ["CAsfxsmmsrk"] = "Y";
  // A second presenter is built after the switch is set, so this does not rest on when the first
  // one read it.
  TSecurityPresenter q(env);
  q.Create();
  q.Show();
  EXPECT_TRUE(q.RowVisible());
  EXPECT_EQ(q.RowLabel(), "CA密码：");
}

TEST(Security, ChecksAndTheirTexts) {
  // Empty input is refused before the wait window opens, hence the empty waits; blanks count as
  // empty, and " 123456 " is trimmed before the check. The missing IA driver is also noticed
  // without a wait.
  const struct {
    const char* name;
    int index;  // in "CA", "IA", "申报密码", "网厅密码"
    const char* password;
    bool ok;
    std::vector<std::string> errors;
    std::vector<std::string> waits;
  } cases[] = {
      {"declaration", 2, " 123456 ", true, {}, {"show:请稍候", "close"}},
      {"declaration wrong", 2, "999", false, {"申报密码验证失败：申报密码错误"}, {"show:请稍候", "close"}},
      {"declaration empty", 2, "  ", false, {"请输入申报密码。"}, {}},
      {"web office", 3, "wt-pass", true, {}, {"show:请稍候", "close"}},
      {"web office wrong", 3, "x", false, {"网厅密码验证失败：网厅密码错误"}, {"show:请稍候", "close"}},
      {"web office empty", 3, "", false, {"请输入网厅密码。"}, {}},
      {"IA empty", 1, "", false, {"请输入IA密码。"}, {}},
      {"IA no driver", 1, "p", false, {"驱动无法识别，请先安装证书驱动。"}, {}},
      {"CA", 0, "typed", true, {}, {}},
  };
  for (const auto& c : cases) {
    FakeEnv env;
    env.differ["yzfs"] = "15";
    TSecurityPresenter p(env);
    p.Create();
    p.Show();
    p.Select(c.index);
    EXPECT_EQ(p.Ok(c.password), c.ok) << c.name;
    EXPECT_EQ(env.errors, c.errors) << c.name;
    EXPECT_EQ(env.waits, c.waits) << c.name;
    const int code = p.Methods()[static_cast<size_t>(c.index)].code;
    // The code is remembered after a passed check and not after a failed one, for example "1" for
    // index 2. Asking count first keeps operator[] from inserting an entry while looking.
    EXPECT_EQ(env.remembered.count(env.djxh) ? env.remembered[env.djxh] : "", c.ok ? std::to_string(code) : "")
        << c.name;
  }
}

TEST(Security, CaWithoutPasswordRowGivesThePluginNoneAndShowsItsText) {
  FakeEnv env;
  env.differ["yzfs"] = "2";
  env.pluginOk = false;
  TSecurityPresenter p(env);
  p.Create();
  p.Show();
  // The row is hidden, so text still in the edit is not what the user meant: the plugin gets an
  // empty password and its own error text is shown.
  EXPECT_FALSE(p.Ok("left in the edit"));
  EXPECT_EQ(env.pluginPasswords, std::vector<std::string>{""});
  EXPECT_EQ(env.errors, std::vector<std::string>{"证书已过期"});
  env.differ["CAsfxsmmsrk"] = "Y";
  TSecurityPresenter q(env);
  q.Create();
  q.Show();
  // With the row visible an empty password is refused here, whereas above the empty one went on to
  // the plugin.
  EXPECT_FALSE(q.Ok(""));
  EXPECT_EQ(env.errors.back(), "请输入CA密码。");
  env.pluginOk = true;
  EXPECT_TRUE(q.Ok("pin"));
  EXPECT_EQ(env.pluginPasswords.back(), "pin");
  EXPECT_EQ(env.remembered[env.djxh], "2");
}

// ---- The arrears view ----

class RecordingView : public IOnlinePaymentView {
 public:
  int grids = 0, selections = 0;
  std::vector<bool> busyTrail;
  // Null until the fixture sets it, because the view must exist before the presenter that takes
  // it. A view used without it records no busy states.
  const TOnlinePaymentPresenter* presenter = nullptr;
  void GridChanged() override { ++grids; }
  void SelectionChanged() override { ++selections; }
  void BusyChanged() override {
    // Asks the presenter during the call, so the trail proves that Busy already has its new value
    // when the view is told.
    if (presenter) busyTrail.push_back(presenter->Busy());
  }
};

class OnlinePayment : public ::testing::Test {
 protected:
  void SetUp() override { view.presenter = &presenter; }
  void Load() {
    presenter.Create();
    presenter.Load();
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int r = 0; r < presenter.RowCount(); ++r) out.push_back(presenter.CellText(r, column));
    return out;
  }
  // Two vouchers of two lines and one line, and an agreement.
  void Arrears() {
    env.mgr->arrears = json::array({Line("V1", "1", "100.00"), Line("V1", "2", "50.00"), Line("V2", "1", "7.50")});
    env.mgr->agreements = json::array({json{{"sfxyh", "S1"}, {"yhyywdMc", "示范支行"}, {"jkzh", "6222021234567890"}}});
  }

  // Declaration order matters: the presenter holds on to the environment and the view, so both
  // must be built before it and destroyed after it.
  FakeEnv env;
  RecordingView view;
  TOnlinePaymentPresenter presenter{env, view};
};

TEST_F(OnlinePayment, NoArrears) {
  Load();
  EXPECT_EQ(env.infos, std::vector<std::string>{kNoArrears});
  EXPECT_EQ(presenter.RowCount(), 0);
  EXPECT_FALSE(presenter.PayEnabled());
  EXPECT_FALSE(presenter.HeaderCheckable());
}

TEST_F(OnlinePayment, LoadAsksPendingResultsThenArrearsThenAgreements) {
  // The method decides the query: 1 asks Jkjgcx, 3 asks GetJkpzdyfk, and method 2 (B3) is not
  // asked. B3 still counts for the progress share: 4 batches + arrears + agreements = 6, and 100
  // div 6 is 16.
  env.mgr->pending = json::array({json{{"yblsh", "B1"}, {"jkfs", 1}, {"mxlb", json::array()}},
                                  json{{"yblsh", "B2"}, {"jkfs", 3}, {"mxlb", json::array()}},
                                  json{{"yblsh", "B3"}, {"jkfs", 2}, {"mxlb", json::array()}},
                                  json{{"yblsh", "B4"}, {"jkfs", 1}, {"mxlb", json::array()}}});
  env.mgr->batchAnswers["B1"] = {true, "应征凭证序号：V9，三方协议缴款成功，请在【缴款记录】模块查看。\r\n"};
  env.mgr->batchAnswers["B2"] = {false, "[E500]服务异常"};
  env.mgr->batchAnswers["B4"] = {true, ""};
  Arrears();
  Load();
  // n = 4 pending, tripartite offered: 100 div 6.
  EXPECT_EQ(env.mgr->calls, (std::vector<std::string>{"GetJkcsls 1", "Jkjgcx B1 16", "GetJkpzdyfk B2 16",
                                                      "Jkjgcx B4 16", "GetQfxxLb 16", "GetSfxyLb 16"}));
  // A failed query adds its error text and the load goes on; the empty answer of B4 adds no blank
  // line. The texts are shown together in one box.
  EXPECT_EQ(presenter.CollectedText(),
            "应征凭证序号：V9，三方协议缴款成功，请在【缴款记录】模块查看。\r\n[E500]服务异常\r\n");
  EXPECT_EQ(env.infos, std::vector<std::string>{presenter.CollectedText()});
  EXPECT_EQ(env.progress->events, (std::vector<std::string>{"show:欠费信息查询中:100:进度", "close"}));
  ASSERT_TRUE(presenter.AgreementList());
  EXPECT_EQ(presenter.AgreementList()->size(), 1u);
  EXPECT_EQ(view.busyTrail, (std::vector<bool>{true, false}));
}

TEST_F(OnlinePayment, WithoutTripartiteNoAgreementsAndTheShareCountsOneLess) {
  // Mask 6 lacks bit 1, so no agreements are asked: 1 batch + arrears = 2 steps of 50 each.
  env.differ["jkfs"] = "6";
  env.mgr->pending = json::array({json{{"yblsh", "B1"}, {"jkfs", 1}}});
  Arrears();
  Load();
  EXPECT_EQ(env.mgr->calls, (std::vector<std::string>{"GetJkcsls 1", "Jkjgcx B1 50", "GetQfxxLb 50"}));
  EXPECT_FALSE(presenter.AgreementList());
}

TEST_F(OnlinePayment, FailedArrearsKeepTheGridAndServiceTextsAreShown) {
  Arrears();
  Load();
  ASSERT_EQ(presenter.RowCount(), 3);
  env.mgr->arrearsOk = false;
  presenter.Load();
  EXPECT_EQ(env.errors, std::vector<std::string>{"欠费信息查询失败：网络连接失败"});
  EXPECT_EQ(presenter.RowCount(), 3);
  env.mgr->arrearsOk = true;
  // Here the call succeeds but brings a text about one office. It is shown as it is, without the
  // prefix of the failed call above.
  env.mgr->arrearsError = "示范市第二税务局欠费信息获取失败，原因：税务机关代码不正确";
  presenter.Load();
  EXPECT_EQ(env.errors.back(), env.mgr->arrearsError);
  EXPECT_EQ(presenter.RowCount(), 3);
}

TEST_F(OnlinePayment, CellsBlocksAndTotals) {
  // Lines join a block when their voucher numbers agree apart from case, so "v1" belongs to V1
  // while its cell keeps its own spelling. An amount may carry a thousands comma, and "abc" counts
  // as 0.00.
  env.mgr->arrears = json::array({Line("V1", "1", "100.10"), Line("v1", "2", "200.20"), Line("V1", "3", "0.05"),
                                  Line("V2", "1", "1,234.5"), Line("V3", "1", "abc", "B7")});
  Load();
  // Each pair is the first row and the number of rows: V1 has rows 0 to 2, then V2 and V3 one row
  // each.
  EXPECT_EQ(presenter.Blocks(), (std::vector<std::pair<int, int>>{{0, 3}, {3, 1}, {4, 1}}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"100.10", "200.20", "0.05", "1,234.50", "0.00"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"待缴费", "待缴费", "待缴费", "待缴费", "处理中"}));
  EXPECT_EQ(presenter.CellText(0, 6), "养老保险");
  EXPECT_EQ(presenter.CellText(0, 7), "102121000名称");
  EXPECT_EQ(presenter.CellText(1, 8), "v1");
  EXPECT_EQ(presenter.CellText(2, 9), "3");
  EXPECT_TRUE(presenter.HintBarVisible());
  EXPECT_EQ(presenter.RowFont(4), kPendingFont);
  EXPECT_EQ(presenter.RowHint(4), "处理中");
  EXPECT_EQ(presenter.RowFont(0), kNormalFont);
  EXPECT_TRUE(presenter.HeaderCheckable());

  presenter.SetTicks({true, false, true});  // the pending block cannot be ticked
  EXPECT_EQ(presenter.SelectedCount(), 3);
  // 100.10 + 200.20 + 0.05 from the first block; the tick on the pending block adds nothing.
  // Ticking V2 below adds 1,234.50 and gives 1,534.85.
  EXPECT_EQ(presenter.SelectedTotal(), "300.35");
  EXPECT_FALSE(presenter.BlockTicked(2));
  EXPECT_TRUE(presenter.PayEnabled());
  presenter.SetTicks({true, true, true});
  EXPECT_EQ(presenter.SelectedCount(), 4);
  EXPECT_EQ(presenter.SelectedTotal(), "1,534.85");
}

TEST_F(OnlinePayment, SingleSelectionChoosesOneVoucher) {
  env.differ["sdmsylzf"] = "Y";
  Arrears();
  Load();
  EXPECT_TRUE(presenter.SingleSelection());
  EXPECT_FALSE(presenter.HeaderCheckable());
  // Choose takes a row, unlike SetTicks, which goes by block: row 1 is the second line of V1 and
  // selects the whole voucher. Choosing row 2 then replaces it with V2.
  presenter.Choose(1);
  EXPECT_EQ(presenter.SelectedCount(), 2);
  EXPECT_EQ(presenter.SelectedTotal(), "150.00");
  presenter.Choose(2);
  EXPECT_EQ(presenter.SelectedCount(), 1);
  EXPECT_EQ(presenter.SelectedLines()[0]["yzpzxh"], "V2");
}

TEST_F(OnlinePayment, AFailedSecurityCheckChangesNothing) {
  Arrears();
  Load();
  presenter.SetTicks({true, true});
  env.securityOk = false;
  presenter.Pay();
  // The check is the last entry, so the method dialog was not reached.
  EXPECT_EQ(env.trail.back(), "security");
  EXPECT_EQ(presenter.RowCount(), 3);
  EXPECT_EQ(presenter.SelectedCount(), 3);
}

TEST_F(OnlinePayment, EveryLinePaidLeavesAndOpensThePaymentRecords) {
  Arrears();
  Load();
  presenter.SetTicks({true, true});
  // A step is the method to pick and the agreement index handed to Ok; vouchers use {3, 0}, as
  // they need no agreement.
  env.steps = {{1, 1}};
  env.mgr->pay = [](json& l) {
    for (json& x : l) x["jkzt"] = 3;
    return 0;
  };
  presenter.Pay();
  EXPECT_EQ(env.trail, (std::vector<std::string>{"security", "jkfsxz:157.50", "jkqr:1:157.50", "info:缴款成功。"}));
  EXPECT_EQ(presenter.RowCount(), 0);
  // The records open because the grid has become empty; with lines left over the view stays, as
  // the next case shows.
  EXPECT_EQ(env.opened, std::vector<std::string>{kPaymentRecordsFunc});
}

TEST_F(OnlinePayment, OneOfTwoPaidKeepsTheFailedLineRedWithItsText) {
  Arrears();
  Load();
  presenter.SetTicks({true, false});
  env.steps = {{1, 1}};
  env.mgr->pay = [](json& l) {
    l[0]["jkzt"] = 3;
    l[1]["jkzt"] = 4;
    l[1]["kkfhmc"] = "余额不足";
    return 0;
  };
  presenter.Pay();
  ASSERT_EQ(env.details.size(), 1u);
  EXPECT_EQ(env.details[0].first, 2);
  EXPECT_EQ(env.details[0].second.size(), 1u);
  // Of three lines the paid one leaves; the failed line and the unticked V2 remain. The failed
  // line moves up to row 0 and loses its tick, so paying it again takes a new choice.
  ASSERT_EQ(presenter.RowCount(), 2);
  EXPECT_EQ(presenter.CellText(0, 9), "2");
  EXPECT_EQ(presenter.RowBrush(0), kFailedBrush);
  EXPECT_EQ(presenter.RowFont(0), kFailedFont);
  EXPECT_EQ(presenter.RowHint(0), "余额不足");
  EXPECT_EQ(presenter.SelectedCount(), 0);
  EXPECT_TRUE(env.opened.empty());
}

TEST_F(OnlinePayment, ARefusalClosesTheDialogAndLeavesTheLinesPayable) {
  Arrears();
  Load();
  presenter.SetTicks({true, false});
  env.steps = {{1, 1}, {1, 1}};  // a second "确定" would pay again
  env.mgr->error = "[S0007]三方协议不存在";
  presenter.Pay();
  EXPECT_EQ(env.errors, std::vector<std::string>{"缴款失败：[S0007]三方协议不存在"});
  EXPECT_EQ(std::count(env.mgr->calls.begin(), env.mgr->calls.end(), "SfyxJk S1 100"), 1);
  // One of the two steps is left over, which proves the dialog closed after the first "确定".
  EXPECT_EQ(env.steps.size(), 1u);
  EXPECT_EQ(presenter.RowCount(), 3);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"待缴费", "待缴费", "待缴费"}));
}

TEST_F(OnlinePayment, AcceptedButNotStoredStillTakesThePaidLinesOff) {
  Arrears();
  Load();
  presenter.SetTicks({true, false});
  env.steps = {{1, 1}};
  env.mgr->error = "服务端已受理（业务流水号：B1），本地保存失败，请勿重复提交：磁盘已满";
  env.mgr->pay = [](json& l) {
    // The lines say paid while the call says failed. The line states decide what leaves the grid
    // and the code decides the message; going by the code alone would offer paid lines for payment
    // again.
    for (json& x : l) x["jkzt"] = 3;
    return -1;
  };
  presenter.Pay();
  EXPECT_EQ(env.errors, std::vector<std::string>{"缴款失败：" + env.mgr->error});
  EXPECT_EQ(presenter.RowCount(), 1);
  EXPECT_EQ(presenter.CellText(0, 8), "V2");
}

TEST_F(OnlinePayment, ATimeoutLeavesTheLinesInProcessing) {
  Arrears();
  Load();
  presenter.SetTicks({true, false});
  env.steps = {{1, 1}};
  env.mgr->pay = [](json& l) {
    // The batch number alone turns the lines to 处理中. They stay listed but cannot be ticked, so the
    // tick on both blocks below selects just the one line of V2.
    for (json& x : l) x["yblsh"] = "B9";
    return 1;
  };
  presenter.Pay();
  EXPECT_EQ(env.errors, std::vector<std::string>{kPayTimeout});
  EXPECT_EQ(Column(2), (std::vector<std::string>{"处理中", "处理中", "待缴费"}));
  EXPECT_TRUE(presenter.HintBarVisible());
  presenter.SetTicks({true, true});
  EXPECT_EQ(presenter.SelectedCount(), 1);
}

TEST_F(OnlinePayment, IssuedVouchersLeaveAndTheLastOneOpensTheBankVouchers) {
  Arrears();
  Load();
  presenter.SetTicks({true, true});
  env.steps = {{3, 0}};
  // V1 is issued and leaves; V2 fails and stays with its hint, so the view does not yet move on to
  // the bank vouchers.
  env.mgr->issue = [](json& l) {
    l[0]["dyzt"] = 1;
    l[1]["dyzt"] = 1;
    l[2]["dyzt"] = 2;
    return 0;
  };
  presenter.Pay();
  EXPECT_EQ(env.infos.back(), "本次共开具缴款凭证3条，成功2条，失败1条。");
  ASSERT_EQ(presenter.RowCount(), 1);
  EXPECT_EQ(presenter.RowHint(0), kPrintFailedHint);
  EXPECT_TRUE(env.opened.empty());
  presenter.SetTicks({false, false});
  EXPECT_EQ(presenter.SelectedCount(), 0);
  // The rest later.
  env.steps = {{3, 0}};
  env.mgr->issue = [](json& l) {
    for (json& x : l) x["dyzt"] = 1;
    return 0;
  };
  // One block is left, hence one tick. Issuing it empties the grid, and that opens the bank
  // vouchers.
  presenter.SetTicks({true});
  presenter.Pay();
  EXPECT_EQ(presenter.RowCount(), 0);
  EXPECT_EQ(env.opened, std::vector<std::string>{kBankVouchersFunc});
}

TEST_F(OnlinePayment, OnlineVoucherPaymentInThePreview) {
  // Without the result query the user is asked once: yes sets V1 to state 3, no sets nothing. With
  // it the question gives way to a tip, and V1 gets state 1 whatever the scripted answer.
  const struct {
    const char* name;
    bool resultQuery;
    bool answer;
    std::vector<std::pair<std::string, int>> jkzt;
    size_t tips, questions;
  } cases[] = {
      {"paid", false, true, {{"V1", 3}}, 0, 1},
      {"failed", false, false, {}, 0, 1},
      {"result query", true, false, {{"V1", 1}}, 1, 0},
  };
  for (const auto& c : cases) {
    FakeEnv e;
    RecordingView v;
    TOnlinePaymentPresenter p(e, v);
    e.differ["sdmsylzf"] = "Y";
    if (c.resultQuery) e.differ["sfktKkjgCx"] = "Y";
    e.mgr->arrears = json::array({Line("V1", "1", "100.00"), Line("V1", "2", "50.00"), Line("V2", "1", "7.50")});
    p.Create();
    p.Load();
    p.Choose(0);
    e.steps = {{3, 0}};
    e.pressPayInPreview = true;
    e.yljkAnswer = c.answer;
    e.mgr->issue = [](json& l) {
      for (json& x : l) x["dyzt"] = 1;
      return 0;
    };
    p.Pay();
    // The click flag is cleared first, so a click left from an earlier voucher cannot count for
    // this one.
    EXPECT_EQ(e.flagTrail.front(), "clickYljk=0") << c.name;
    EXPECT_EQ(e.mgr->jkzt, c.jkzt) << c.name;
    EXPECT_EQ(e.tips.size(), c.tips) << c.name;
    EXPECT_EQ(e.questions.size(), c.questions) << c.name;
    // The issued voucher's lines leave in every case: they are with the bank-side vouchers.
    ASSERT_EQ(p.RowCount(), 1) << c.name;
    EXPECT_EQ(p.CellText(0, 8), "V2") << c.name;
  }
}

TEST_F(OnlinePayment, CancellingTheMethodDialogChangesNothing) {
  Arrears();
  Load();
  presenter.SetTicks({true, false});
  const int grids = view.grids;
  presenter.Pay();
  // No step is scripted, so the dialog closes without a try and gives -2, apart from the -1 of a
  // declined confirmation. The unchanged grid count shows the view was not redrawn.
  EXPECT_EQ(env.lastDialog.result, -2);
  EXPECT_EQ(view.grids, grids);
  EXPECT_EQ(presenter.SelectedCount(), 2);
}

TEST_F(OnlinePayment, NoPaymentWhileLoadingAndNoLoadWhilePaying) {
  Arrears();
  presenter.Create();
  // Both start as true, so finding them false later also proves that the hook ran.
  bool payEnabled = true, refreshEnabled = true;
  env.mgr->duringLoad = [&] {
    payEnabled = presenter.PayEnabled();
    refreshEnabled = presenter.RefreshEnabled();
    presenter.Pay();   // a click that reached the view while the service pumped messages
    presenter.Load();  // and another "刷新"
  };
  presenter.Load();
  EXPECT_FALSE(payEnabled);
  EXPECT_FALSE(refreshEnabled);
  EXPECT_EQ(env.securityShown, 0);
  // The nested Load was dropped, not queued: the service saw a single load.
  EXPECT_EQ(std::count(env.mgr->calls.begin(), env.mgr->calls.end(), "GetJkcsls 1"), 1);
  // Taken off so that a later load does not click again.
  env.mgr->duringLoad = nullptr;

  presenter.SetTicks({true, false});
  env.steps = {{1, 1}};
  // The reverse case: a refresh during the payment would replace the lines being paid, so Load is
  // refused until Pay is done. The count of loads stays at 1, and the paid V1 then leaves only V2.
  env.mgr->pay = [&](json& l) {
    refreshEnabled = presenter.RefreshEnabled();
    presenter.Load();
    for (json& x : l) x["jkzt"] = 3;
    return 0;
  };
  presenter.Pay();
  EXPECT_FALSE(refreshEnabled);
  EXPECT_EQ(std::count(env.mgr->calls.begin(), env.mgr->calls.end(), "GetJkcsls 1"), 1);
  EXPECT_EQ(presenter.RowCount(), 1);
}

}  // namespace
