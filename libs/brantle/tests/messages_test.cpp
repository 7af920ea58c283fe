/*
 * These tests load numbered message tables from .erm files with InitMsgList and read them back
 * through GetMsg, which puts the caller's fields into the %s places. They check the file syntax,
 * the refusal of bad files, the lookup across the tables of several applications and the loading
 * on first use. The tables are global, so each test starts and ends with FreeMsgList. The last
 * test checks the shipped table against the number of fields that belongs to each message.
 */
#include "brantle/messages.h"

#include <gtest/gtest.h>

#include <map>

#include "tempinstall.h"

namespace brantle {
namespace {

using testing::TempInstall;

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeMsgList(); }
  void TearDown() override { FreeMsgList(); }
  TempInstall install;
};

TEST_F(MessagesTest, FieldsFillThePlaceholdersInOrder) {
  // Mixes \n and \r\n line ends, a comment line and blanks around number and text, which are
  // trimmed. The written \n in message 5 becomes a real line break.
  install.write("m.erm",
                "; comment\n[Other]\n1=ignored\n[Messages]\r\n"
                "  101008 = [%s]%s：业务组件文件[%s]不存在！ \r\n"
                "5=a\\nb=c %s\n"
                "6=no fields\n");
  std::string msg;
  ASSERT_TRUE(InitMsgList("10000", install.path("m.erm"), msg)) << msg;

  EXPECT_EQ(GetMsg(101008, JoinMsgFields({"70017001", "用户登录向导", "/opt/M7/x.so"}), 1),
            "[70017001]用户登录向导：业务组件文件[/opt/M7/x.so]不存在！");
  EXPECT_EQ(GetMsg(101008, "70017001"), "[70017001]：业务组件文件[]不存在！");  // missing → ""
  EXPECT_EQ(GetMsg(5, "x\x01y\x01z"), "a\nb=c x");                            // extra dropped
  EXPECT_EQ(GetMsg(6, "x"), "no fields");
  EXPECT_EQ(GetMsg(1), "未定义的提示信息[1]");  // other sections are not messages
}

TEST_F(MessagesTest, UnknownNumberNamesTheNumberAndFields) {
  install.write("m.erm", "[Messages]\n1=x\n");
  std::string msg;
  ASSERT_TRUE(InitMsgList("10000", install.path("m.erm"), msg));
  // The empty third field still gets its separating blank, hence the blank at the end of the
  // expected text.
  EXPECT_EQ(GetMsg(101099, JoinMsgFields({"70017001", "公告", ""})),
            "未定义的提示信息[101099] 70017001 公告 ");
  EXPECT_EQ(GetMsg(101099), "未定义的提示信息[101099]");
}

TEST_F(MessagesTest, BadFilesAreRefusedWholeWithAReason) {
  install.write("good.erm", "[Messages]\n7=good\n");
  std::string msg;
  // Message 7 is loaded first so that each refused file below can be shown to leave it alone.
  ASSERT_TRUE(InitMsgList("10000", install.path("good.erm"), msg));

  struct Case {
    const char* content;
    const char* reason;
  };
  const Case cases[] = {
      {"[Messages]\n7=new\nbroken line\n", "第3行"},
      {"[Messages]\nabc=x\n", "编号无效"},
      {"[Messages]\n8=a\n8=b\n", "重复"},
      {"[Other]\n8=a\n", "[Messages]"},
      {"[Messages]\n8=\xB4\xED\xCE\xF3\n", "UTF-8"},  // GBK bytes
      {"[Messages\n8=a\n", "节名"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    install.write("bad.erm", c.content);
    msg.clear();
    EXPECT_FALSE(InitMsgList("10000", install.path("bad.erm"), msg));
    EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
    EXPECT_EQ(GetMsg(7), "good");  // the loaded table stays
  }
  msg.clear();
  EXPECT_FALSE(InitMsgList("10000", install.path("none.erm"), msg));
  EXPECT_NE(msg.find("none.erm"), std::string::npos);
}

TEST_F(MessagesTest, TablesOfSeveralApplications) {
  install.write("base.erm", "[Messages]\n1=base one\n2=base two\n");
  install.write("sub.erm", "[Messages]\n2=sub two\n3=sub three\n");
  install.write("sub2.erm", "[Messages]\n3=sub three again\n");
  std::string msg;
  ASSERT_TRUE(InitMsgList("10000", install.path("base.erm"), msg));
  ASSERT_TRUE(InitMsgList("10001", install.path("sub.erm"), msg));
  // Both tables hold number 2 and the one loaded first wins; number 3 is found only by going on to
  // the second.
  EXPECT_EQ(GetMsg(2), "base two");  // the earlier table first
  EXPECT_EQ(GetMsg(3), "sub three");
  // The same application code replaces that application's table and leaves the one of 10000 alone.
  ASSERT_TRUE(InitMsgList("10001", install.path("sub2.erm"), msg));  // replaces its table
  EXPECT_EQ(GetMsg(3), "sub three again");
  EXPECT_EQ(GetMsg(1), "base one");
}

TEST_F(MessagesTest, FirstUseLoadsTheInstallationsTable) {
  install.write("ErrorMsg.erm", "[Messages]\n101007=[%s]missing\n");
  // Nothing was loaded before this call, so GetMsg itself has to fetch ErrorMsg.erm from the
  // installation.
  EXPECT_EQ(GetMsg(101007, "70017023", 1), "[70017023]missing");
}

// The table shipped with the installation holds every number the portal uses, each with
// as many places as the callers pass fields.
TEST(ShippedMessages, EveryUsedNumberWithItsFields) {
  // There is no fixture here, so tables left by other tests are dropped by hand, before and after.
  FreeMsgList();
  std::string msg;
  ASSERT_TRUE(InitMsgList("10000", std::string(CORVELL_SOURCE_DIR) + "/install/ErrorMsg.erm", msg))
      << msg;
  const std::map<int, int> fields = {
      {101001, 0}, {101002, 2}, {101004, 2}, {101007, 1}, {101008, 3}, {101009, 3}, {101010, 3},
      {101011, 1}, {101024, 2}, {101025, 3}, {101026, 2}, {101027, 6}, {101028, 0},
      {101029, 2}, {101036, 1}, {101038, 1}, {101039, 0}, {101040, 3}, {101042, 1},
  };
  for (auto [number, count] : fields) {
    SCOPED_TRACE(number);
    // One field more than the callers pass: it must not show.
    std::string joined;
    // Runs to count inclusive. For 101008 with 3 fields it joins <F0> to <F3>; the first three
    // must appear in the text and <F3> must not.
    for (int i = 0; i <= count; ++i) {
      if (i) joined += kMsgFieldSeparator;
      joined += "<F" + std::to_string(i) + ">";
    }
    std::string text = GetMsg(number, joined);
    // The text for an unknown number also repeats the fields, so finding them is no proof that the
    // message exists.
    EXPECT_EQ(text.find("未定义"), std::string::npos) << text;
    for (int i = 0; i < count; ++i)
      EXPECT_NE(text.find("<F" + std::to_string(i) + ">"), std::string::npos) << text;
    EXPECT_EQ(text.find("<F" + std::to_string(count) + ">"), std::string::npos) << text;
  }
  EXPECT_EQ(GetMsg(101008, JoinMsgFields({"70017001", "初始化参数", "/opt/M7/a.so"})),
            "[70017001]初始化参数：业务组件文件[/opt/M7/a.so]不存在！");
  FreeMsgList();
}

}  // namespace
}  // namespace brantle
