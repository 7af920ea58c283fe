/*
 * Checks the parts of the cloud backup client that work without a server: account ids, environment
 * JSON, classes of codes and texts, server paths, reply bodies and the client log. The tests
 * compare results with literals or tables, so a rule can be read from its rows. The log test also
 * changes shared state: it points the common root at a temporary folder and sets it back to empty
 * at its end.
 */
#include "cloud/client/cloudbackup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "win/paths.h"

namespace {

namespace fs = std::filesystem;
using namespace corvell::cloud;

// The arguments come out in another order than they go in: the fourth and third follow the prefix,
// then the first and second. Empty parts keep their "$", so the positions stay fixed.
TEST(CloudBackupCommon, AccountIdHasFivePartsWithThePrefixFirst) {
  const std::string id = CloudBackupCommon().MakeAccountId("9144", "10001", "acct", "4401");
  EXPECT_EQ(id, "znbf2$4401$acct$9144$10001");
  EXPECT_EQ(std::count(id.begin(), id.end(), '$'), 4);
  EXPECT_EQ(CloudBackupCommon().MakeAccountId("n", "", "", ""), "znbf2$$$n$");
  EXPECT_EQ(CloudBackupCommon().FormatCloudError(88880006, "用户不存在"), "[88880006]用户不存在");
}

// The class decides how an upload goes on: 1 logs in again and retries, 2 retries, 3 gives up at
// once. Codes of neither list, with -99 from the program's own side, count as 2.
TEST(CloudBackupCommon, ResultClasses) {
  const struct {
    std::int32_t code;
    int cls;
  } table[] = {{0, 0},        {88880011, 1}, {88880035, 1}, {88880037, 1}, {88880004, 3},
               {88880019, 3}, {998, 2},      {88880041, 2}, {-99, 2},      {905, 2}};
  for (const auto& row : table) EXPECT_EQ(CloudBackupCommon().ClassifyResult(row.code), row.cls) << row.code;
}

// A scale of its own, not that of ClassifyResult: code 88880041 is class 2 there, its text class 4
// here. Either the bracketed code or the wording is enough.
TEST(CloudBackupCommon, ErrorTextClasses) {
  const struct {
    const char* text;
    int cls;
  } table[] = {{"[88880006]用户不存在", 3},
               {"某某用户不存在", 3},
               {"[88000006]x", 3},
               {"纳税人识别号对应的用户ID不存在", 3},
               {"[88880041]x", 4},
               {"密码或用户名错误", 4},
               {"[88880042]", 5},
               {"短信验证码错误", 5},
               {"[998]连接错误", 2},
               {"", 2}};
  for (const auto& row : table) EXPECT_EQ(ClassifyCloudError(row.text), row.cls) << row.text;
}

TEST(CloudBackupCommon, EnvInfoIsJsonWhateverTheValues) {
  TUserInfo user;
  user.nsrsbh = "12\"3\\";
  user.djxh = "d\"j";
  const std::string env = CloudBackupCommon().MakeEnvInfo(user, "extra&eq%1=x&lim%y;second=2;");
  // ordered_json keeps the keys in the order of the text, which the position checks below need;
  // plain json would sort them.
  const auto doc = nlohmann::ordered_json::parse(env);
  EXPECT_EQ(doc["Nsrsbh"], "12\"3\\");
  EXPECT_EQ(doc["Djxh"], "d\"j");
  EXPECT_EQ(doc["AreaCode"], "12\"3");  // first four characters without an area code
  EXPECT_TRUE(doc["Maclist"].is_string());
  EXPECT_EQ(doc["second"], "2");
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys[0], "Nsrsbh");
  EXPECT_EQ(keys[3], "Maclist");
  // An area code that is set wins over the first four characters.
  user.areaCode = "4401";
  EXPECT_EQ(nlohmann::json::parse(CloudBackupCommon().MakeEnvInfo(user, ""))["AreaCode"], "4401");
  const std::string macs = CloudBackupCommon().MacList();
  // The addresses depend on the machine, so just their shape is checked: empty, or groups such as
  // "00-1A-2B" joined by "|".
  EXPECT_TRUE(std::regex_match(macs, std::regex("^$|^([0-9A-F]{2}(-[0-9A-F]{2})*)(\\|[0-9A-F]{2}(-[0-9A-F]{2})*)*$")))
      << macs;
}

// The two forms differ in the final "/", except for the root, where both are "/".
TEST(CloudBackupCommon, ServerPaths) {
  const struct {
    const char* in;
    const char* dir;
    const char* path;
  } table[] = {{"\\M7\\4401\\", "/M7/4401/", "/M7/4401"},
               {"M7/4401", "/M7/4401/", "/M7/4401"},
               {"//a//", "/a/", "/a"},
               {"", "/", "/"},
               {"\\a\\b.zip", "/a/b.zip/", "/a/b.zip"}};
  for (const auto& row : table) {
    EXPECT_EQ(ServerDirOf(row.in), row.dir) << row.in;
    EXPECT_EQ(ServerPathOf(row.in), row.path) << row.in;
  }
}

// The "D" entry is left out, so three elements give two digests. A size given as text is read as a
// number, and the directory is customFileId up to its last "/".
TEST(CloudBackupCommon, ListingBodies) {
  std::vector<TFileDigestInfo> d;
  EXPECT_TRUE(ParseFileDigests("", d));
  EXPECT_TRUE(d.empty());
  ASSERT_TRUE(ParseFileDigests(R"([{"type":"D","name":"dir"},
      {"fileSize":"12","id":"F1","name":"a.zip","type":"F","customFileId":"/M7/4401/a.zip","md5":"m","version":3},
      {"name":"b","version":"x"}])",
                               d));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].fileSize, 12);
  EXPECT_EQ(d[0].directory, "/M7/4401/");
  EXPECT_EQ(d[0].version, 3);
  EXPECT_EQ(d[1].version, 0);  // not a number
  EXPECT_EQ(d[1].directory, "");
  // In turn no array, an element that is no object, no JSON, and an array left open.
  for (const char* bad : {"{}", "[1]", "not json", "[{\"a\":1}"}) EXPECT_FALSE(ParseFileDigests(bad, d)) << bad;
}

// Missing or empty information means closed. Once there is some, "-1" or the number 1 enables and
// other values such as "yes" disable.
TEST(CloudBackupCommon, UserExtInfo) {
  EXPECT_EQ(ReadUserExtInfo(std::nullopt).status, TUserStatus::usClosed);
  EXPECT_EQ(ReadUserExtInfo(std::string()).status, TUserStatus::usClosed);
  EXPECT_EQ(ReadUserExtInfo(std::string(R"({"Enabled":"-1","djxh":"77"})")).status, TUserStatus::usEnabled);
  EXPECT_EQ(ReadUserExtInfo(std::string(R"({"Enabled":"-1","djxh":"77"})")).djxh, "77");
  EXPECT_EQ(ReadUserExtInfo(std::string(R"({"Enabled":"0"})")).status, TUserStatus::usDisabled);
  EXPECT_EQ(ReadUserExtInfo(std::string(R"({"Enabled":"yes"})")).status, TUserStatus::usDisabled);
  EXPECT_EQ(ReadUserExtInfo(std::string(R"({"Enabled":1})")).status, TUserStatus::usEnabled);
  // The information is JSON inside a JSON string, so it is unpacked once here and parsed again by
  // ReadUserExtInfo.
  EXPECT_EQ(UserExtInfoOfBody(R"({"userExtInfo":"{\"Enabled\":\"-1\"}"})"), R"({"Enabled":"-1"})");
  EXPECT_EQ(UserExtInfoOfBody(R"({"other":1})"), std::nullopt);
  EXPECT_EQ(UserExtInfoOfBody("not json"), std::nullopt);
}

TEST(CloudBackupCommon, ClientLogLinesAreStampedMaskedAndPrivate) {
  // mkdtemp writes the name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/cloudcommon-XXXXXX";
  const std::string root = mkdtemp(pattern);
  win::SetCommonRoot(root + "/");
  const auto& common = CloudBackupCommon();
  EXPECT_EQ(common.LocalFolder(), root + "/Tavrin/Cloud/");
  common.WriteClientLog("第1次上传文件 password=abc");
  common.WriteClientLog("second");
  std::ifstream in(common.ClientLogFile(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The pattern runs on to the "【" of the second entry, which shows that a line ends in CRLF and
  // the next follows directly.
  EXPECT_TRUE(std::regex_search(text, std::regex("^【\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}】第1次上传文件 password=\\*\\*\\*\r\n【")))
      << text;
  EXPECT_EQ(text.find("abc"), std::string::npos);
  EXPECT_EQ(fs::status(common.ClientLogFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(std::regex_match(fs::path(common.ClientLogFile()).filename().string(), std::regex("log_\\d{6}\\.log")));
  win::SetCommonRoot("");
  fs::remove_all(root);
}

}  // namespace
