// The settings page's and the small dialogs' decisions without widgets: the layouts' rich
// text and controls, the security button's registration number, the failure texts, the
// conflict dialog's frame, buttons and help parameters, the scope answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/cloudsetupmodel.h"
#include "access/rtftext.h"

namespace corvell::cloud {
namespace {

// Whether the run that begins with the text has that format.
bool HasRun(const TRtfText& t, const std::string& text, const TRtfColor& colour, bool bold, bool italic) {
  // The first run that begins with the text decides, and later runs are not looked at. A run
  // without a colour of its own gives false whatever colour is asked for.
  for (const TRtfRun& r : t.runs)
    if (r.text.rfind(text, 0) == 0) return r.hasColor && r.color == colour && r.bold == bold && r.italic == italic;
  return false;
}

TEST(CloudSetupModel, LayoutTextsReadThroughTheFrame) {
  const TRtfText enabled = ReadRtfText(CloudSetupLayoutRtf(true));
  const std::string plain = enabled.PlainText();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(plain.rfind(" 　　您已开通云备份服务，只要云备份了数据，", 0), 0u) << plain;
  const TRtfColor red{226, 34, 33}, grey{100, 100, 100};
  EXPECT_TRUE(HasRun(enabled, "自动将数据备份在云端", red, true, true));
  EXPECT_TRUE(HasRun(enabled, "自动将云端的数据恢复", red, true, true));
  EXPECT_TRUE(HasRun(enabled, "；在您每次登录后，系统", grey, false, false));
  // Sizes are counted in half points, so 24 means 12 points. HasRun above does not compare the
  // size, hence this separate loop.
  for (const TRtfRun& r : enabled.runs)
    if (r.text == "自动将数据备份在云端") EXPECT_EQ(r.halfPoints, 24);
  EXPECT_EQ(enabled.undecodedBytes, 0);

  const std::string notEnabled = ReadRtfText(CloudSetupLayoutRtf(false)).PlainText();
  EXPECT_NE(notEnabled.find("　　只要云备份了数据，"), std::string::npos);
  EXPECT_EQ(notEnabled.find("您已开通云备份服务"), std::string::npos);
  // The same text after the greeting, ending with the frame's two line breaks.
  EXPECT_EQ(plain.substr(plain.find("只要")), notEnabled.substr(notEnabled.find("只要")));
  // The two closing paragraph marks of the RTF frame arrive as two line breaks and belong to the
  // plain text.
  EXPECT_EQ(plain.substr(plain.size() - 2), "\n\n");
}

TEST(CloudSetupModel, VisibilityOfTheLayouts) {
  struct Case {
    bool enabled, known;
    TCloudSetupVisibility v;
  };
  // The first two flags are set without the service, the next four with it, and the last needs
  // both the service and a known registration number: {true, false} differs from {true, true} only
  // there.
  const Case cases[] = {
      {true, true, {false, false, true, true, true, true, true}},
      {true, false, {false, false, true, true, true, true, false}},
      {false, true, {true, true, false, false, false, false, false}},
      {false, false, {true, true, false, false, false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(CloudSetupVisibility(c.enabled, c.known), c.v) << c.enabled << c.known;
}

TEST(CloudSetupModel, RegistrationNumberOwnOrOfTheFirstActiveInitialisedEntry) {
  using E = TCloudSetupEntry;
  struct Case {
    const char* name;
    std::string own;
    std::vector<E> entries;
    std::string expected;
  };
  // The first entry that is both active and initialised settles the answer, and the search does
  // not go on when its taxpayer differs. With 91Y/5005 ahead of 91X/2002 the result is therefore
  // empty, not 2002.
  const std::vector<Case> cases = {
      {"own wins", "1001", {{true, true, "91X", "2002"}}, "1001"},
      {"entry of the same taxpayer", "", {{true, true, "91X", "2002"}}, "2002"},
      {"inactive and uninitialised skipped", "",
       {{false, true, "91X", "3003"}, {true, false, "91X", "4004"}, {true, true, "91X", "2002"}}, "2002"},
      {"first one of another taxpayer", "", {{true, true, "91Y", "5005"}, {true, true, "91X", "2002"}}, ""},
      {"no entry", "", {}, ""},
      {"entry without number", "", {{true, true, "91X", ""}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SetupRegistrationNumber(c.own, "91X", c.entries), c.expected) << c.name;
}

TEST(CloudSetupModel, FailureTexts) {
  // An empty message yields the default text, the message "取消" yields no text at all so that no
  // box is shown, and another message replaces the default.
  EXPECT_EQ(SetupFailureText(kEnableFailedText, ""), std::optional<std::string>("开通失败："));
  EXPECT_EQ(SetupFailureText(kDisableFailedText, ""), std::optional<std::string>("关闭云备份失败："));
  EXPECT_EQ(SetupFailureText(kEnableFailedText, "取消"), std::nullopt);
  EXPECT_EQ(SetupFailureText(kEnableFailedText, "无法连接云服务器，开通失败。"),
            std::optional<std::string>("无法连接云服务器，开通失败。"));
}

TEST(CloudSetupModel, DealConflictFrameButtonsAndHelp) {
  const std::string rtf = DealConflictRtf("\\cf2\\fs22 本地数据与云端不一致");
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936", 0), 0u);
  // The empty entry before the first semicolon is colour 0, so \cf1 is black and \cf2 is
  // 243,81,53, the colour the run below is checked for.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue0;\\red243\\green81\\blue53;}"), std::string::npos);
  EXPECT_EQ(rtf.substr(rtf.size() - 12), "\\par\\par }  ");
  const TRtfText t = ReadRtfText(rtf);
  EXPECT_TRUE(HasRun(t, "本地数据与云端不一致", TRtfColor{243, 81, 53}, false, false));
  EXPECT_EQ(DealConflictButtonText(kDealConflictRestore), "继续恢复");
  EXPECT_EQ(DealConflictButtonText(kDealConflictBackup), "继续备份");
  EXPECT_EQ(DealConflictButtonText(kDealConflictRetry), "继续重试");
  EXPECT_EQ(ContactServiceParams("甲\n"), "MsgInfo=甲\n");
}

TEST(CloudSetupModel, ScopeOfTheRadios) {
  EXPECT_EQ(BackupScopeOf(false, false), TBackupScope::None);
  EXPECT_EQ(BackupScopeOf(true, false), TBackupScope::Last12Months);
  EXPECT_EQ(BackupScopeOf(false, true), TBackupScope::All);
}

TEST(CloudSetupModel, PortalFunctionsGoThroughTheInstalledRunner) {
  std::vector<std::string> calls;
  SetCloudFuncRunner([&](const std::string& code, std::string& params) {
    calls.push_back(code + "|" + params);
    return 0;
  });
  std::string params = "MsgInfo=x";
  EXPECT_EQ(RunCloudPortalFunction("01004-02-02", params), 0);
  // An exception from the runner must not reach the caller: it is turned into the result 1.
  SetCloudFuncRunner([](const std::string&, std::string&) -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(RunCloudPortalFunction("01004-02-02", params), 1);
  // The runner is process-wide and the first one captured the local calls by reference, so it is
  // removed before the test returns.
  SetCloudFuncRunner(nullptr);
  // One entry for two calls, because the second runner throws without recording.
  EXPECT_EQ(calls, std::vector<std::string>{"01004-02-02|MsgInfo=x"});
}

}  // namespace
}  // namespace corvell::cloud
