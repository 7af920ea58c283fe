// The data engine's rule file, rule model, pack file names and run-state bookkeeping.
#include "data/clouddatamgnt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/cloudlog.h"
#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Binary mode keeps the bytes as they are on disk, which matters for logs with Chinese text. A
// file that can't be opened gives an empty string, so a substring check on it fails instead of
// raising.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the call and hands back the exception's text, so a test can compare the exact message. A
// call that raises nothing yields "(no error)", which keeps a missing exception from passing as a
// match. Types not derived from std::exception go through to the test framework.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A rule file around the given ExportConfig body and extra root children.
std::string RuleFile(const std::string& rootAttrs, const std::string& exportBody, const std::string& extra = "",
                     const std::string& pack = "TVData") {
  // The arguments are pasted in unescaped, so a caller must pass valid XML. With the default pack,
  // the mixed-case "TVData" is expected back as "tvdata".
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CloudConfig " + rootAttrs + ">\n<ExportConfig PackFileName=\"" +
         pack + "\">" + exportBody + "</ExportConfig>" + extra + "</CloudConfig>";
}

// Two tables survive loading. The first has a padded upper-case name, one field with an IptType
// and one with an empty one, and two rules that differ in month. Its sub-table has a plain link
// field and one that is also a group field. The nameless sub-table, the lower-case "table" element
// and the nameless Table are there to be skipped.
const char* const kTwoTables = R"(
  <Table TableName=" KJYWRXXB ">
    <Fields>
      <Field FieldName="ID" IptType="4" IsKeyField="1"/>
      <Field FieldName="kjywrbm" IptType=""/>
    </Fields>
    <DataExpRule>
      <Rule BusinessMonth="" PackName="tvdata" subGroupName="" Filter="kjywrbm = '@nsrsbh'" RestoreFilter="-"/>
      <Rule BusinessMonth="kjny" PackName="tvdata" subGroupName="" Filter="x = '@kjny'"/>
    </DataExpRule>
    <SubTables>
      <SubTable TableName="Child">
        <Fields>
          <Field FieldName="PID" ParentFieldName="ID" IsLinkField="1"/>
          <Field FieldName="grp" ParentFieldName="G" IsLinkField="1" IsGroup="1"/>
        </Fields>
      </SubTable>
      <SubTable TableName=""/>
    </SubTables>
  </Table>
  <table TableName="skipped"/>
  <Table TableName=""/>
  <Table TableName="second"/>
)";

// Gives each test its own install folder and a fresh mgnt_, so neither log lines nor loaded rules
// carry over from one test to the next.
class CloudConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "clouddatamgnt.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer and tmpl holds the
    // real folder name only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    fs::create_directories(folder_ + "Log");
    win::SetInstallDir(folder_);
    ResetCloudLogForTests();
  }
  void TearDown() override {
    win::SetInstallDir("");
    std::error_code ec;
    // The error_code overload doesn't throw, so a folder that can't be removed doesn't fail the
    // test.
    fs::remove_all(folder_, ec);
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }

  std::string folder_;
  TCloudDataMgnt mgnt_;
};

TEST_F(CloudConfigTest, ReadsTheRuleModel) {
  ASSERT_TRUE(mgnt_.LoadConfig(RuleFile(
      R"(ExportPath=" CloudExport\ " ConnectName="DunlinMainCon" MakeDataDll="x.dll" MakeDataFun="F1" GetDataInfoFun="F2" OnDealEvent="F3")",
      kTwoTables,
      R"(<SeqTable TableName="seq" TableField="tname" SeqField="maxid"/>
         <NsrsbhSeqTable TableName="ids" NsrsbhField="nsrsbh" SeqField="id" djxhField="djxh"/>)")));
  // The surrounding blanks are trimmed, but the trailing backslash is kept; GetExportDir deals
  // with separators later.
  EXPECT_EQ(mgnt_.ExportPath, "CloudExport\\");
  EXPECT_EQ(mgnt_.ConnectName, "DunlinMainCon");
  EXPECT_EQ(mgnt_.MakeDataDll, "x.dll");
  EXPECT_EQ(mgnt_.MakeDataFun, "F1");
  EXPECT_EQ(mgnt_.GetDataInfoFun, "F2");
  EXPECT_EQ(mgnt_.OnDealEvent, "F3");
  EXPECT_EQ(mgnt_.PackFileName, "tvdata");
  EXPECT_EQ(mgnt_.SeqTableCfg.TableName, "seq");
  EXPECT_EQ(mgnt_.SeqTableCfg.TableField, "tname");
  EXPECT_EQ(mgnt_.SeqTableCfg.SeqField, "maxid");
  EXPECT_EQ(mgnt_.NsrsbhSeqTableCfg.TableName, "ids");
  EXPECT_EQ(mgnt_.NsrsbhSeqTableCfg.djxhField, "djxh");

  ASSERT_EQ(mgnt_.TableCount(), 2);  // "table" and the empty name are skipped
  TTableItem* t = mgnt_.GetTableByIdx(0);
  EXPECT_EQ(t->TableName, "kjywrxxb");
  // Names are stored trimmed and in lower case, so " KJYWRXXB " is found as "kjywrxxb". FindTable
  // searches the top level only: "child" exists as a sub-table and still gives nullptr.
  EXPECT_EQ(mgnt_.FindTable("kjywrxxb"), t);
  EXPECT_EQ(mgnt_.FindTable("second"), mgnt_.GetTableByIdx(1));
  EXPECT_EQ(mgnt_.FindTable("child"), nullptr);
  ASSERT_EQ(t->FieldCount(), 2);
  EXPECT_EQ(t->GetFieldByIdx(0)->FieldName, "id");
  EXPECT_EQ(t->GetFieldByIdx(0)->IptType, 4);
  EXPECT_EQ(t->KeyFieldList(), "id");
  ASSERT_EQ(t->RuleCount(), 2);
  TStrOrderListNode<TDataExpRule>* node = nullptr;
  // Both rules share the pack name and an empty sub-group, so only the month part keeps their keys
  // apart: "tvdata__" followed by "kjny" for one and by nothing for the other.
  ASSERT_TRUE(t->Rules.Find("tvdata__kjny", node));
  EXPECT_EQ(node->Data.Filter, "x = '@kjny'");
  ASSERT_TRUE(t->Rules.Find("tvdata__", node));
  EXPECT_EQ(node->Data.RestoreFilter, "-");

  ASSERT_EQ(t->SubTableCount(), 1);
  TTableItem* sub = t->GetSubTableItem(0);
  EXPECT_EQ(sub->TableName, "child");
  EXPECT_EQ(sub->ParentTable, "kjywrxxb");
  EXPECT_EQ(sub->Parent, t);
  // Each pair is written parent=child: ParentFieldName "ID" and FieldName "PID" give "id=pid". The
  // list holds both link fields, while GroupFieldList has just the one marked IsGroup.
  EXPECT_EQ(sub->LinkFieldList(), "id=pid,g=grp");
  EXPECT_EQ(sub->GroupFieldList(), "g=grp");
  // A link field that is also a group field isn't counted here, so "grp" drops out and "pid" alone
  // remains, although LinkFieldList names both.
  ASSERT_EQ(sub->LinkFieldCount(), 1);
  EXPECT_EQ(sub->GetLinkField(0)->FieldName, "pid");
  std::string name;
  uint8_t mode = 0;
  // The position counts only fields that have an IptType, not all fields. The name and the mode
  // come back through the two reference arguments.
  t->GetIptTypeField(0, name, mode);
  EXPECT_EQ(name, "id");
  EXPECT_EQ(mode, 4);
}

TEST_F(CloudConfigTest, BadPositionsRaiseTheirTexts) {
  ASSERT_TRUE(mgnt_.LoadConfig(RuleFile("", kTwoTables)));
  TTableItem* t = mgnt_.GetTableByIdx(0);
  // The model holds two tables, so 2 is the first position past the end.
  EXPECT_EQ(ErrorOf([&] { mgnt_.GetTableByIdx(2); }), "GetTableByIdx异常！");
  EXPECT_EQ(ErrorOf([&] { t->GetFieldByIdx(2); }), "GetFieldByIdx下标越界：2");
  EXPECT_EQ(ErrorOf([&] { t->GetSubTableItem(1); }), "GetSubTableItem下标越界！1");
  EXPECT_EQ(ErrorOf([&] { t->GetExpRuleItem(5); }), "GetExpRuleItem下标越界5/2");
  std::string n;
  uint8_t m = 0;
  // The table has two fields, yet position 1 is already out of range because "kjywrbm" has an
  // empty IptType.
  EXPECT_EQ(ErrorOf([&] { t->GetIptTypeField(1, n, m); }), "GetIptTypeField下标越界！1");
  EXPECT_EQ(ErrorOf([&] { t->GetLinkField(0); }), "GetLinkField下标越界！0");
}

TEST_F(CloudConfigTest, RefusedRuleFiles) {
  // The two rules of the duplicate case differ in Filter, which shows that the filter is not part
  // of a rule's identity. An IptType of "x" is refused, whereas an empty one is accepted in
  // kTwoTables.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"<CloudConfig><ExportConfig/></CloudConfig>", "PackFileName未配置，不能为空！"},
      {"<CloudConfig/>", "PackFileName未配置，不能为空！"},
      {RuleFile("", "<Table/>"), "XML配置有误，未找到TableName!"},
      {RuleFile("", "<Table TableName='t'><Fields><Field IptType='1'/></Fields></Table>"),
       "XML配置有误，未找到FieldName!"},
      {RuleFile("", "<Table TableName='t'><DataExpRule><Rule PackName='p' subGroupName='s'/>"
                    "<Rule PackName='p' subGroupName='s' Filter='other'/></DataExpRule></Table>"),
       "规则配置中出现重复：sPackName=p;sSubGroupName=s"},
      {RuleFile("", "<Table TableName='t'><Fields><Field FieldName='f' IptType='x'/></Fields></Table>"),
       "XML配置有误，字段f的IptType=x不合法!"},
  };
  // One manager takes all the cases in turn, so a refused file must not stop the next one from
  // being judged by its own content.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { mgnt_.LoadConfig(c.text); }), c.error) << c.text;
  }
  // Broken XML only has to raise something; the parser's wording is not pinned. The next text is a
  // lone comment, which gets its own message about the missing root.
  EXPECT_THAT(ErrorOf([&] { mgnt_.LoadConfig("<a"); }), ::testing::Not(::testing::StrEq("(no error)")));
  EXPECT_EQ(ErrorOf([&] { mgnt_.LoadConfig("<!-- no root -->"); }), "未找到ＸＭＬ根结点！");
}

TEST_F(CloudConfigTest, MonthAmountAndBackupEnable) {
  // A missing, zero or non-numeric MonthAmount falls back to 10. BackupEnable is switched off only
  // by a value that is exactly "0" after trimming, so "00" leaves it on.
  struct Case {
    std::string attrs;
    int months;
    bool enabled;
  } cases[] = {
      {"", 10, true},
      {"MonthAmount='0'", 10, true},
      {"MonthAmount='x'", 10, true},
      {"MonthAmount='3'", 3, true},
      {"MonthAmount=' 3 ' BackupEnable='0'", 3, false},
      {"BackupEnable=' 0 '", 10, false},
      {"BackupEnable='00'", 10, true},
      {"BackupEnable='1'", 10, true},
  };
  // The same manager is reloaded each time, so the defaults must be set again on every load: the
  // case with 3 months and backup off is followed by one that expects 10 months.
  for (const Case& c : cases) {
    ASSERT_TRUE(mgnt_.LoadConfig(RuleFile(c.attrs, "")));
    EXPECT_EQ(mgnt_.MonthAmount, c.months) << c.attrs;
    EXPECT_EQ(mgnt_.BackupEnable, c.enabled) << c.attrs;
  }
}

TEST_F(CloudConfigTest, UnionConfigEntries) {
  ASSERT_TRUE(mgnt_.LoadConfig(RuleFile("", "",
                                        R"(<UnionConfig>
      <SubSys SubCode="56" PackFileName="A"/>
      <SubSys SubCode="67" PackFileName=""/>
      <SubSys SubCode="56" PackFileName="B"/>
      <SubSys PackFileName="C"/>
      <SubSys SubCode="68"/>
    </UnionConfig>)")));
  // Five entries leave two. The later "56" replaces the earlier one, and an empty PackFileName
  // takes the file's own "tvdata". An absent attribute is different from an empty one: the entries
  // without SubCode or without PackFileName are dropped.
  ASSERT_EQ(mgnt_.UnionSubSys.Count(), 2);
  TStrOrderListNode<TUnionSubSys>* node = nullptr;
  ASSERT_TRUE(mgnt_.UnionSubSys.Find("56", node));
  EXPECT_EQ(node->Data.PackFileName, "b");
  ASSERT_TRUE(mgnt_.UnionSubSys.Find("67", node));
  EXPECT_EQ(node->Data.PackFileName, "tvdata");
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("UnionConfig配置有问题,发现了重复的配置！56 b"));
  // The logged positions count from zero, so 3 and 4 are the fourth and fifth SubSys elements.
  EXPECT_THAT(log, HasSubstr("UnionConfig配置有问题！第3项"));
  EXPECT_THAT(log, HasSubstr("UnionConfig配置有问题！第4项"));
}

TEST_F(CloudConfigTest, ANewRuleFileReplacesTheModel) {
  ASSERT_TRUE(mgnt_.LoadConfig(RuleFile("", kTwoTables, "<UnionConfig><SubSys SubCode='56' PackFileName=''/></UnionConfig>")));
  // A planted value shows that loading also resets the cached id, not just the tables and union
  // entries.
  mgnt_.NsrIDCache = 5;
  ASSERT_TRUE(mgnt_.LoadConfig(RuleFile("", "<Table TableName='only'/>")));
  EXPECT_EQ(mgnt_.TableCount(), 1);
  EXPECT_EQ(mgnt_.FindTable("kjywrxxb"), nullptr);
  EXPECT_EQ(mgnt_.UnionSubSys.Count(), 0);
  EXPECT_EQ(mgnt_.NsrIDCache, TCloudDataMgnt::kNoNsrID);
}

TEST_F(CloudConfigTest, LoadConfigFileWrapsErrorsAndReadsGbk) {
  const std::string missing = folder_ + "x";
  EXPECT_EQ(ErrorOf([&] { mgnt_.LoadConfigFile(missing); }),
            "TCloudDataMgnt,读配置异常：文件" + missing + " 不存在！");

  const std::string bad = folder_ + "bad.xml";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // LoadConfigFile opens it.
  std::ofstream(bad) << "<CloudConfig><ExportConfig/></CloudConfig>";
  EXPECT_EQ(ErrorOf([&] { mgnt_.LoadConfigFile(bad); }), "TCloudDataMgnt,读配置异常：PackFileName未配置，不能为空！");

  // The literal is UTF-8 but declares GBK, so it is converted before writing to make the bytes
  // match the declaration. The loaded values are then expected in UTF-8 again.
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"GBK\"?><CloudConfig ConnectName=\"连接\">"
                           "<ExportConfig PackFileName=\"p\"><Table TableName=\"t\"><DataExpRule>"
                           "<Rule PackName=\"p\" Filter=\"mc = '中文'\"/></DataExpRule></Table></ExportConfig>"
                           "</CloudConfig>";
  const std::string gbkFile = folder_ + "CloudConfig.xml";
  std::ofstream(gbkFile, std::ios::binary) << *win::Utf8ToGbk(utf8);
  ASSERT_TRUE(mgnt_.LoadConfigFile(gbkFile));
  EXPECT_EQ(mgnt_.ConnectName, "连接");
  EXPECT_EQ(mgnt_.FindTable("t")->GetExpRuleItem(0).Filter, "mc = '中文'");
}

TEST(CloudNames, DerivedNamesOfARecord) {
  TTvFileInfo info;
  info.SpaceName = "def";
  info.AreaCode = "4400";
  info.SoftType = "dunlin";
  info.Djxh = "10001";
  info.BusinessMonth = "202401";
  info.PackName = "tvdata";
  info.DetailInfo.SubSys = "M7";
  info.DetailInfo.TableName = "SB_JFGZSB";
  info.DetailInfo.SubGroupName = "all";
  // YearGroup is still empty, so the folders end in the month. The cloud folder starts with a
  // slash and includes the soft type; the local group folder has neither, and the archive folder
  // is the base plus "archives/" plus that local folder.
  FillDerivedNames(info, "/base/CloudExport/");
  EXPECT_EQ(info.ExtInfo.FileName, "[m7][sb_jfgzsb][all][202401].exp");
  EXPECT_EQ(info.ExtInfo.FileNameNoMonth, "[m7][sb_jfgzsb][all].exp");
  EXPECT_EQ(info.ExtInfo.PackEntryName, "[m7][tvdata].pck");
  EXPECT_EQ(info.ExtInfo.CloudDir, "/def/4400/dunlin/10001/202401/");
  EXPECT_EQ(MakeLocalGroupDir(info), "def/4400/10001/202401/");
  EXPECT_EQ(info.ExtInfo.ArchiveDir, "/base/CloudExport/archives/def/4400/10001/202401/");
  // A year group takes the place of the month as the last folder, in both the cloud and the local
  // path.
  info.YearGroup = "2023";
  EXPECT_EQ(MakeCloudDir(info), "/def/4400/dunlin/10001/2023/");
  EXPECT_EQ(MakeLocalGroupDir(info), "def/4400/10001/2023/");
}

TEST(CloudNames, YearOfAMonthAndMonthKinds) {
  // Month 12 belongs to its own year and the other months tried to the year before: 202312 and
  // 202401 both give 2023. A bare year such as 2024 stands for itself, and values that are no
  // acceptable year or month give an empty string.
  const std::pair<const char*, const char*> years[] = {
      {"202403", "2023"}, {"202312", "2023"}, {"202401", "2023"}, {"202411", "2023"}, {"2024", "2024"},
      {"1000", ""},       {"100012", ""},     {"202413", ""},     {"202400", ""},     {"full", ""},
      {"-", ""},          {"2024x1", ""},     {"", ""},
  };
  for (const auto& [month, year] : years) EXPECT_EQ(YearOfMonth(month), year) << month;

  EXPECT_EQ(MonthKind("202401"), "kjny");
  // The month number isn't checked here: 202413 still counts as "kjny", although YearOfMonth
  // rejects it. Five digits fit neither form and raise.
  EXPECT_EQ(MonthKind("202413"), "kjny");
  EXPECT_EQ(MonthKind("2024"), "kjyear");
  EXPECT_EQ(MonthKind("-"), "");
  EXPECT_EQ(MonthKind(""), "");
  EXPECT_EQ(MonthKind("full"), "");
  EXPECT_EQ(ErrorOf([] { MonthKind("20241"); }), "不被支持的BusinessMonth=20241");
}

TEST(CloudNames, ExportDirJoinsBaseAndPath) {
  TCloudDataMgnt m;
  // Backslashes become slashes and exactly one separator joins the parts, whichever side brings
  // it. An empty path leaves the base as it is.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/base/M7/", "CloudExport\\", "/base/M7/CloudExport/"},
      {"/base/M7", "CloudExport", "/base/M7/CloudExport/"},
      {"/base/M7/", "\\CloudExport", "/base/M7/CloudExport/"},
      {"/base/M7/", "", "/base/M7/"},
  };
  for (const auto& [base, path, dir] : cases) {
    m.BaseDir = base;
    m.ExportPath = path;
    EXPECT_EQ(m.GetExportDir(), dir);
  }
}

TEST(CloudRunState, RegisterGroupsFilesByFolderAndArchive) {
  TCloudDataMgnt m;
  // Sets only PackEntryName among the derived names, because RegisterFileInfo fills in CloudDir
  // itself, as the check on the first record shows.
  auto record = [](const char* table, const char* month) {
    TTvFileInfo info;
    info.SpaceName = "def";
    info.AreaCode = "44";
    info.SoftType = "s";
    info.Djxh = "1";
    info.BusinessMonth = month;
    info.PackName = "tvdata";
    info.DetailInfo.SubSys = "m7";
    info.DetailInfo.TableName = table;
    info.DetailInfo.SubGroupName = "all";
    info.ExtInfo.PackEntryName = MakePackEntryName("m7", "tvdata");
    return info;
  };
  TTvFileInfo a = record("a", "202401");
  TTvFileInfo b = record("b", "202401");
  TTvFileInfo c = record("a", "202402");
  TDirGroupData* g1 = m.RegisterFileInfo(a, true);
  EXPECT_EQ(a.ExtInfo.CloudDir, "/def/44/s/1/202401/");
  // Records "a" and "b" share the month and so the folder, which is why the same group pointer
  // comes back; "c" differs in month and opens a second group.
  EXPECT_EQ(m.RegisterFileInfo(b, true), g1);
  TDirGroupData* g2 = m.RegisterFileInfo(c, true);
  EXPECT_NE(g1, g2);
  EXPECT_EQ(m.ExportedFileCount(), 3);
  EXPECT_EQ(m.FileGroups.Count(), 2);
  // All three records have the same pack entry name, so the count of 2 shows that archives are
  // kept apart by folder as well.
  EXPECT_EQ(m.PackDirs.Count(), 2);
  ASSERT_EQ(g1->Files.size(), 2u);
  EXPECT_EQ(g1->Files[1]->DetailInfo.TableName, "b");
  // The group's own Info stays that of the record that opened it; later records are only appended
  // to Files, in order of registration.
  EXPECT_EQ(g1->Info.DetailInfo.TableName, "a");

  TTvFileInfo d = record("d", "202403");
  TDirGroupData* g3 = m.RegisterFileInfo(d, false);  // the group only
  EXPECT_TRUE(g3->Files.empty());
  EXPECT_EQ(m.ExportedFileCount(), 3);

  m.ClearExportState();
  EXPECT_EQ(m.ExportedFileCount(), 0);
  EXPECT_EQ(m.FileGroups.Count(), 0);
  EXPECT_EQ(m.PackDirs.Count(), 0);
}

TEST(CloudStatements, BookkeepingTablesInBothDialects) {
  // The flag picks the dialect: false gives double-quoted names and SQLite's datetime call, true
  // gives bracketed names and Now(). Both return three statements in the same order.
  const auto sqlite = TCloudDataMgnt::CreateTableStatements(false);
  ASSERT_EQ(sqlite.size(), 3u);
  EXPECT_THAT(sqlite[0], HasSubstr("CREATE TABLE \"FileVerMgnt\""));
  EXPECT_THAT(sqlite[0], HasSubstr("\"spaceName\" ASC"));
  EXPECT_THAT(sqlite[0], HasSubstr("ON CONFLICT FAIL"));
  EXPECT_THAT(sqlite[1], HasSubstr("\"FileMgntDetail_KEY\""));
  EXPECT_THAT(sqlite[2], HasSubstr("\"PKMAINKEY\" PRIMARY KEY"));
  EXPECT_THAT(sqlite[2], HasSubstr("datetime('now', 'localtime')"));
  const auto bracket = TCloudDataMgnt::CreateTableStatements(true);
  ASSERT_EQ(bracket.size(), 3u);
  EXPECT_THAT(bracket[0], HasSubstr("[guid] varchar(50)"));
  EXPECT_THAT(bracket[0], ::testing::Not(HasSubstr("\"")));
  EXPECT_THAT(bracket[2], HasSubstr("[Time] datetime DEFAULT Now()"));
  EXPECT_THAT(bracket[2], HasSubstr("Filter Text NOT NULL DEFAULT '-'"));
}

TEST(CloudStatements, ChangeRecordStatementsBindTheirValues) {
  TCloudDataMgnt m;
  m.PackFileName = "tvdata";
  std::string pack;
  std::vector<std::string> params;
  // No djxh has been set yet, and a statement without it would not be limited to one RegID, so the
  // call raises.
  EXPECT_EQ(ErrorOf([&] { m.ModifyRecordSQL({}, 2, pack, params); }), "TCloudDataMgnt.ExportDatas djxh不能为空！");
  // The quotes in this value would alter the statement if it were pasted in; it must turn up in
  // params and leave only a question mark in the text.
  m.SetDjxh("1' or '1'='1");
  // Three months give two bound values: " 202401 " is trimmed, and the empty one and "full" add a
  // single "-" between them. Giving months also adds '-' to the accepted pack names.
  const std::string sql = m.ModifyRecordSQL({" 202401 ", "", "full"}, 2, pack, params);
  EXPECT_EQ(sql, "select distinct businessMonth   from TVDataRecord where Tag <> 2  and RegID = ? and BusinessMonth "
                 "in (?, ?) and packname in ('-' , ?)");
  // The order must follow the question marks: RegID, then the months, then the pack name.
  EXPECT_EQ(params, (std::vector<std::string>{"1' or '1'='1", "202401", "-", "tvdata"}));
  EXPECT_EQ(pack, "tvdata");
  // Mode 1 builds a delete where mode 2 built a select of distinct months. With no months given,
  // the month condition disappears and the pack list no longer includes '-'.
  const std::string del = m.ModifyRecordSQL({}, 1, pack, params);
  EXPECT_EQ(del, " delete   from TVDataRecord where Tag <> 2  and RegID = ? and packname in (?)");
  const std::string rows = m.ModifyRecordSQL({}, 0, pack, params);
  EXPECT_THAT(rows, HasSubstr(", _ROWID_ rowid  from TVDataRecord"));
}

}  // namespace
}  // namespace corvell::cloud
