/*
 * Checks how the process's argument list becomes parameters: SetCommandLine installs a list,
 * GetCmdLineParam looks up one key in it, LoadCmdParamsToDataVO copies the pairs into the frame's
 * data bag with DLCS_ before each name, and FullCommandLine joins the list into one quoted text.
 * The list and the bag are process-wide, so each test installs its own list first and the fixture
 * empties both afterwards.
 */
#include "startup/cmdline.h"

#include <gtest/gtest.h>

#include "brantle/frame.h"

namespace corvell {
namespace {

class CmdLineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCommandLine({});
    brantle::GetMainFrameDataVO().clear();
  }
};

struct CmdCase {
  std::vector<std::string> args;  // after the program path
  const char* key;
  const char* expected;
};

TEST_F(CmdLineTest, GetCmdLineParam) {
  // The first non-empty match wins and the key's case is ignored: with "x=1;y=2" and "y=3" the
  // pieces are read left to right, so y gives 2. A key without a match gives the empty text.
  const CmdCase cases[] = {
      {{"X=1", "FrameCode=A02"}, "FrameCode", "A02"},
      {{"FrameCode=", "FrameCode=A01"}, "FrameCode", "A01"},  // empty value goes on
      {{"FrameCode=A01;CHKAPPRUN=1"}, "CHKAPPRUN", "1"},
      {{"FRAMECODE=A03"}, "framecode", "A03"},
      {{"data=QUJD=="}, "data", "QUJD=="},                    // further "=" kept
      {{"x=1;y=2", "y=3"}, "y", "2"},
      {{"a=1"}, "b", ""},
      {{}, "a", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/opt/corvell/Corvell"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SetCommandLine(args);
    EXPECT_EQ(GetCmdLineParam(c.key), c.expected) << c.key;
  }
}

TEST_F(CmdLineTest, ProgramPathIsNeverRead) {
  // The first element counts as the program path even when it reads like a pair.
  SetCommandLine({"FrameCode=A09"});
  EXPECT_EQ(GetCmdLineParam("FrameCode"), "");
  brantle::GetMainFrameDataVO().clear();
  LoadCmdParamsToDataVO("");
  EXPECT_FALSE(brantle::GetMainFrameDataVO().exists("DLCS_FrameCode"));
}

TEST_F(CmdLineTest, LoadCmdParamsToDataVO) {
  SetCommandLine({"Corvell", "a=1;b=2", "c=3;"});
  LoadCmdParamsToDataVO("d=4");
  const brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  EXPECT_EQ(bag.getStringParameter("DLCS_a"), "1");
  EXPECT_EQ(bag.getStringParameter("DLCS_b"), "2");
  EXPECT_EQ(bag.getStringParameter("DLCS_c"), "3");
  EXPECT_EQ(bag.getStringParameter("DLCS_d"), "4");
}

TEST_F(CmdLineTest, LoadCmdParamsKeepsNamesAndValuesAsWritten) {
  SetCommandLine({"Corvell", "Token=ab==;apphandle=77", "-DEBUG", "k=x&eq%y", "Token=cd"});
  LoadCmdParamsToDataVO("");
  const brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  EXPECT_EQ(bag.getStringParameter("DLCS_Token"), "cd");  // the later piece is set last
  EXPECT_EQ(bag.nameAt(0), "DLCS_Token");
  EXPECT_EQ(bag.getStringParameter("DLCS_apphandle"), "77");
  EXPECT_EQ(bag.getStringParameter("DLCS_k"), "x&eq%y");  // not unescaped
  EXPECT_FALSE(bag.exists("DLCS_-DEBUG"));
  // Three names remain of five pieces: the second Token overwrites the first in its old place, and
  // "-DEBUG" has no "=" and so adds no entry.
  EXPECT_EQ(bag.count(), 3);
}

TEST_F(CmdLineTest, LoadCmdParamsAppendsExtraWithoutSeparator) {
  // The arguments end in ";" before trimming, so an extra text joins cleanly.
  SetCommandLine({"Corvell", "a=1"});
  LoadCmdParamsToDataVO("apphandle=5;hosthandle=6");
  const brantle::TDataVO& bag = brantle::GetMainFrameDataVO();
  EXPECT_EQ(bag.getStringParameter("DLCS_a"), "1");
  EXPECT_EQ(bag.getStringParameter("DLCS_apphandle"), "5");
  EXPECT_EQ(bag.getStringParameter("DLCS_hosthandle"), "6");
}

TEST_F(CmdLineTest, FullCommandLineQuotes) {
  SetCommandLine({"/opt/my app/Corvell", "a=1", "b=x y", "", "say=\"hi\"", "t=\tz"});
  // Quotes go round an argument that is empty or holds a space, a tab or a quote, and an inner
  // quote gets a backslash; a=1 stays bare.
  EXPECT_EQ(FullCommandLine(),
            "\"/opt/my app/Corvell\" a=1 \"b=x y\" \"\" \"say=\\\"hi\\\"\" \"t=\tz\"");
  EXPECT_EQ(CommandLineArgs().size(), 6u);
}

}  // namespace
}  // namespace corvell
