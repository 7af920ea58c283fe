// Regional switches, payer record, message table and parameter-control rules.
#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "baseservice/commonutils.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/runtime.h"
#include "baseservice/sysdiffer.h"
#include "sorrel/host.h"
#include "win/text.h"
#include "../../tests/staged_sorrel.h"

namespace {

using namespace baseservice;
using sorrel::Ref;
namespace fs = std::filesystem;

// Checks the switch file reader, the payer record, the message table and the parameter-control
// rules against small files that each test writes itself. Write puts the text under the test's
// folder and answers its path, which goes to the constructor of the class under test; Gbk
// re-encodes the texts that the message table and the rules read. The classes treat bad input
// differently, and the tests pin this down: a broken switch file makes construction throw, a
// broken message table keeps its earlier entries, and a broken rule file leaves no rules. Tests
// that set the host's area code or sub-application path change state outside the objects they
// create.
class ServicesTest : public baseservice::testing::StagedSorrelTest {
 protected:
  ServicesTest() : StagedSorrelTest("ashmeld_services_") {}
  void TearDown() override {
    StagedSorrelTest::TearDown();
    host->SetAreaCode("");
  }
  static std::string Gbk(const std::string& utf8) { return *win::Utf8ToGbk(utf8); }
};

// ---- Regional switches ----
const char* kDiffer = R"({
  "topAreaCode": "32,3502",
  "differs": [
    {"code": "SW1", "type": "2", "default": "D",
     "areas": [{"area": "3201", "value": "A"}, {"area": "32", "value": "B"}]},
    {"code": "SW2", "type": 7, "default": 10,
     "areas": [{"area": "3201,3205", "value": 5}, {"area": "13201", "value": "X"}, {"area": "35", "value": "P"},
               {"area": "3502", "value": "Q"}]},
    {"code": "sw1", "type": "x", "default": "lower", "areas": []}
  ]
})";

// The lookup starts with the full area code and drops two digits at a time until a level matches
// or a code listed in topAreaCode has been tried. For SW1 and 320100 the level 320100 has no entry
// and 3201 gives "A", so the later entry for 32 is not reached.
TEST_F(ServicesTest, SwitchValueOfTheMostSpecificMatchingLevel) {
  Ref<TSysDiffer> differ(new TSysDiffer(Write("Differ.json", kDiffer)));
  struct Case {
    const char* code;
    const char* area;
    const char* value;
  } cases[] = {
      {"SW1", "320200", "B"},   // 320200, 3202, 32
      {"SW1", "330100", "D"},   // no level matches
      {"SW1", "320100", "A"},   // 3201 before 32
      {"SW2", "3205", "5"},     // an item of a list, numbers as text
      {"SW2", "3201", "5"},
      {"SW2", "320100", "5"},
      {"SW2", "350211", "Q"},   // 350211, 3502 and no further
      {"SW2", "350311", "P"},   // 35 is no top-level code here: 350311, 3503, 35
      {"SW2", "3301", "10"},    // "13201" never matches 3201-like codes; default as text
      {"sw1", "3201", "lower"}, // codes with case
      {"SW3", "3201", ""},      // unknown switch
  };
  for (const Case& c : cases) EXPECT_EQ(differ->GetValue(c.code, c.area), c.value) << c.code << " " << c.area;
  // The type may be a number or digits in a string: "2" reads as 2 and 7 stays 7, while "x" is no
  // number and reads as 0.
  EXPECT_EQ(differ->FindItem("SW1")->type, 2);
  EXPECT_EQ(differ->FindItem("SW2")->type, 7);
  EXPECT_EQ(differ->FindItem("sw1")->type, 0);
  EXPECT_EQ(differ->TopAreaCodes(), (std::vector<std::string>{"32", "3502"}));

  // An entry "13201" does not match 3201.
  Ref<TSysDiffer> only(new TSysDiffer(Write(
      "Only.json", R"({"topAreaCode":"32","differs":[{"code":"C","default":"d","areas":[{"area":"13201","value":"X"}]}]})")));
  // Entries must equal a level as a whole. A plain substring search would find 3201 inside "13201"
  // and wrongly answer "X" here.
  EXPECT_EQ(only->GetValue("C", "3201"), "d");
  EXPECT_EQ(only->GetValue("C", "13201"), "X");
}

TEST_F(ServicesTest, SwitchWithEmptyAreaTakesThePlatformAreaCode) {
  Ref<TSysDiffer> differ(new TSysDiffer(Write("Differ.json", kDiffer)));
  host->SetAreaCode("320100");
  EXPECT_EQ(differ->GetValue("SW1", ""), "A");
  // The area code is read at the time of the call, so the same object follows the change: 330000,
  // 3300 and 33 have no entry and the default answers.
  host->SetAreaCode("330000");
  EXPECT_EQ(differ->GetValue("SW1", ""), "D");
}

TEST_F(ServicesTest, BrokenSwitchFilesFailConstruction) {
  // In turn: no topAreaCode, no differs, a switch without areas, and JSON that ends too early.
  const char* broken[] = {
      R"({"differs": []})",
      R"({"topAreaCode": "32"})",
      R"({"topAreaCode": "32", "differs": [{"code": "A", "default": "x"}]})",
      R"({"topAreaCode": "32", "differs": [)",
  };
  for (const char* text : broken) EXPECT_THROW(TSysDiffer(Write("Broken.json", text)), std::runtime_error) << text;
  EXPECT_THROW(TSysDiffer((dir / "missing.json").string()), std::runtime_error);
}

TEST_F(ServicesTest, GetSysDifferReportsItsFailureText) {
  const std::string folder = (dir / "subapp").string() + "/";
  // The file is found under the sub-application's folder at AppComs/Difference/Differ.json. It
  // lacks "differs", so constructing the service fails.
  Write("subapp/AppComs/Difference/Differ.json", R"({"topAreaCode": "32"})");
  host->SetSubAppPath(GetModuleSubAppCode(), folder);
  RegisterServiceClass(ISysDiffer::IID, &SysDifferServiceClass);
  Ref<ISysDiffer> differ;
  try {
    GetSysDiffer(differ);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    // The caller gets the getter's own fixed text, not the parser's reason, and the reference
    // stays empty.
    EXPECT_STREQ(e.what(), "创建差异化接口失败！");
  }
  EXPECT_FALSE(differ);
  // The registration and the path outlive the local objects, so they are taken back here to keep
  // them from later tests.
  UnregisterServiceClass(ISysDiffer::IID);
  host->SetSubAppPath(GetModuleSubAppCode(), "");
}

// ---- Payer record ----
TEST_F(ServicesTest, PayerRecordRoundTripsAllFields) {
  // Each text field first gets a different value, 值1, 值2 and so on, so that two fields swapped
  // while saving or loading would show. SFSSGS is left out because it holds an integer.
  Ref<TKjywrInfoImpl> record(new TKjywrInfoImpl());
  EXPECT_EQ(record->GetPropCount(), 27);
  int n = 0;
  for (int32_t i = 0; i < record->GetPropCount(); ++i)
    if (record->GetPropName(i) != "SFSSGS") record->SetPropText(i, "值" + std::to_string(++n));
  record->SetSFSSGS(7);
  // This 20-digit number is above 9223372036854775807, the largest signed 64-bit value, so it must
  // travel through JSON as a string to keep its digits.
  record->SetDJXH("10013201000000012345");
  const std::string saved = record->ToJson();
  const nlohmann::json json = nlohmann::json::parse(saved);
  EXPECT_EQ(json.size(), 27u);
  EXPECT_TRUE(json["SFSSGS"].is_number_integer());
  EXPECT_EQ(json["DJXH"], "10013201000000012345");

  // Change every field, then restore.
  std::vector<std::string> before;
  for (int32_t i = 0; i < record->GetPropCount(); ++i) before.push_back(record->GetPropText(i));
  // "9" is valid for the integer field as well as for the text fields, so this one loop overwrites
  // the whole record before the restore.
  for (int32_t i = 0; i < record->GetPropCount(); ++i) record->SetPropText(i, "9");
  ASSERT_TRUE(record->LoadFromJson(saved));
  for (int32_t i = 0; i < record->GetPropCount(); ++i) EXPECT_EQ(record->GetPropText(i), before[i]) << i;
  EXPECT_EQ(record->GetSFSSGS(), 7);
  EXPECT_EQ(record->GetKJYWRMC(), record->GetPropTextByPath("KJYWRMC"));

  // A missing member empties its field; numbers in text members read as their text.
  ASSERT_TRUE(record->LoadFromJson(R"({"DJXH": 12345, "SFSSGS": "3", "KJYWRMC": "单位"})"));
  EXPECT_EQ(record->GetNSRZTDM(), "");
  EXPECT_EQ(record->GetDJXH(), "12345");
  EXPECT_EQ(record->GetSFSSGS(), 3);
  EXPECT_EQ(record->GetKJYWRMC(), "单位");

  // Not a JSON object: nothing changes.
  EXPECT_FALSE(record->LoadFromJson("[1,2]"));
  EXPECT_FALSE(record->LoadFromJson("{broken"));
  EXPECT_EQ(record->GetDJXH(), "12345");
}

TEST_F(ServicesTest, EntityJsonLoadsWithoutKeepingGLQR) {
  TKjywrEntity entity;
  entity.DJXH = "1001";
  entity.KJYWRBM = "91320100MA1XXXXX";
  entity.GLQR = "Y";
  entity.SFSSGS = 1;
  entity.NSRZTDM = "03";
  const nlohmann::json json = nlohmann::json::parse(entity.ToJson());
  // The entity writes one member more than the record's 27, namely GLQR. The record must accept
  // such JSON, ignore the extra member and not write it back.
  EXPECT_EQ(json.size(), 28u);
  EXPECT_EQ(json["GLQR"], "Y");

  Ref<TKjywrInfoImpl> record(new TKjywrInfoImpl());
  ASSERT_TRUE(record->LoadFromJson(entity.ToJson()));
  EXPECT_EQ(record->GetDJXH(), "1001");
  EXPECT_EQ(record->GetKJYWRBM(), "91320100MA1XXXXX");
  EXPECT_EQ(record->GetNSRZTDM(), "03");
  EXPECT_EQ(record->GetSFSSGS(), 1);
  EXPECT_EQ(nlohmann::json::parse(record->ToJson()).count("GLQR"), 0u);
  EXPECT_FALSE(record->HasProp("GLQR"));
}

// ---- Message table ----
TEST_F(ServicesTest, MessageTableConvertsCodes) {
  // The data holds the edge cases: E001 stands in both lists with different texts, e002 has an
  // empty message, and E003 comes twice in different case.
  const std::string file = Write("Dictionary/CodeMessage.dat", Gbk(R"({
    "xjxx": [{"code": "E001", "message": "纳税人不存在"}, {"code": "e002", "message": ""},
             {"code": "E003", "message": "首条"}, {"code": "e003", "message": "重复"}],
    "hxxx": [{"code": "E001", "message": "后续信息"}, {"code": "H100", "message": "核心错误"}]
  })"));
  Ref<TMessageConvert> table(new TMessageConvert(file));
  struct Case {
    const char* code;
    const char* text;
  } cases[] = {
      {"E001", "纳税人不存在"}, {"e001", "纳税人不存在"}, {"h100", "核心错误"}, {"E003", "首条"},
      {"E002", "默认"},         {"E999", "默认"},
  };
  // Codes match without regard to case and the first entry wins, so E001 answers from xjxx and
  // E003 answers 首条. An empty message counts as no message, so E002 yields the default just like
  // the unknown E999.
  for (const Case& c : cases) EXPECT_EQ(table->Convert(c.code, "默认"), c.text) << c.code;
}

TEST_F(ServicesTest, MessageTableKeepsWhatWasAddedBeforeAFailure) {
  // A file that does not exist is no error for the table: construction succeeds and each lookup
  // falls back to the default.
  Ref<TMessageConvert> missing(new TMessageConvert((dir / "none.dat").string()));
  EXPECT_EQ(missing->Convert("E001", "d"), "d");
  const std::string file =
      Write("Bad.dat", Gbk(R"({"xjxx": [{"code": "E1", "message": "一"}, 5, {"code": "E2", "message": "二"}]})"));
  Ref<TMessageConvert> table(new TMessageConvert(file));
  EXPECT_EQ(table->Convert("E1", "d"), "一");
  EXPECT_EQ(table->Convert("E2", "d"), "d");
}

// ---- Parameter-control rules ----
TEST_F(ServicesTest, RulesAnswerTheirContentOrTheDefault) {
  // Without a file the object is still usable and answers defaults and an empty md5.
  Ref<TCskzGzImpl> none(new TCskzGzImpl((dir / "Dictionary/CskzGz.dat").string()));
  EXPECT_EQ(none->GetRule("SBQX", "默认"), "默认");
  EXPECT_EQ(none->Md5(), "");

  const std::string file = Write("Dictionary/CskzGz.dat", Gbk(R"({"cskzGz": {"md5": "ab12",
      "gzLb": [{"mc": "SBQX", "swjgdm": "13201000000", "nr": "每月十五日"}, {"mc": "JFXZ", "swjgdm": "", "nr": "1"}]}})"));
  Ref<TCskzGzImpl> rules(new TCskzGzImpl(file));
  // Rule names, unlike message codes, are compared with case, so "sbqx" finds nothing. The value
  // of swjgdm does not keep a rule from being found: one is filled, the other empty.
  EXPECT_EQ(rules->GetRule("SBQX", "默认"), "每月十五日");
  EXPECT_EQ(rules->GetRule("JFXZ", ""), "1");
  EXPECT_EQ(rules->GetRule("sbqx", "默认"), "默认");
  EXPECT_EQ(rules->Md5(), "ab12");

  // A broken file clears what was loaded.
  Write("Dictionary/CskzGz.dat", Gbk(R"({"cskzGz": {"md5": "cd34", "gzLb": [{"mc": "A", "nr": "x"}, 1]}})"));
  rules->LoadCskzGz();
  EXPECT_EQ(rules->GetRule("A", "d"), "d");
  EXPECT_EQ(rules->GetRule("SBQX", "d"), "d");
  EXPECT_EQ(rules->Md5(), "");
}

}  // namespace
