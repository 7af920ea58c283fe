// The data engine over a keyed database of the declaration client's schema: taxpayer ids,
// macros, table exports into packs, change records, export runs with linked sub-systems,
// transactions and the sub-system's data library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "data/clouddatamgnt.h"
#include "data/cloudlog.h"
#include "data/exportdbdata.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;
using brantle::db::TDBConnection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A file that can't be opened reads as empty text, so a missing log or calls file shows up as a
// failed text check, not as an exception.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The marker text returned when nothing is thrown makes a missing exception show as an ordinary
// mismatch in EXPECT_EQ. Something thrown that isn't a std::exception passes through and fails the
// test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Base configuration with four marks that Rules() fills in. kjywrxxb has one rule, without a
// month. sb_jfgzsbjlb has a monthly rule and one without a month, plus a sub-table linked by zbID
// to the parent's id. Many counts below rest on this, so a new rule or table here changes the
// expected numbers of files.
const char* const kRules = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="DunlinMainCon" MakeDataDll="DataLib.dll" %EXTRA%>
  %SEQ%
  <ExportConfig PackFileName="TVData">
    <Table TableName="KJYWRXXB">
      <Fields><Field FieldName="DJXH" IsKeyField="1"/></Fields>
      <DataExpRule><Rule PackName="tvdata" Filter="kjywrbm = '@nsrsbh'" RestoreFilter="kjywrbm = '@nsrsbh'"/></DataExpRule>
    </Table>
    <Table TableName="sb_jfgzsbjlb">
      <Fields><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
      <DataExpRule>
        <Rule BusinessMonth="kjny" PackName="tvdata" Filter="djxh in (select djxh from kjywrxxb where kjywrbm = '@nsrsbh') and replace(substr(sbrq, 1, 7), '-', '') = '@kjny'"/>
        <Rule PackName="tvdata" Filter="djxh in (select djxh from kjywrxxb where kjywrbm = '@nsrsbh')"/>
      </DataExpRule>
      <SubTables>
        <SubTable TableName="sb_jfgzsbjlmxb">
          <Fields><Field FieldName="zbID" ParentFieldName="id" IsLinkField="1"/><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
        </SubTable>
      </SubTables>
    </Table>
    %TABLES%
  </ExportConfig>
  %UNION%
</CloudConfig>)xml";

std::string Rules(const std::string& extra = "", const std::string& seq = "", const std::string& tables = "",
                  const std::string& unionCfg = "") {
  std::string s = kRules;
  // Replaces the first occurrence of the mark. A mark missing from kRules would make find return
  // npos and replace throw std::out_of_range, so the template must keep all four.
  auto put = [&](const std::string& mark, const std::string& value) { s.replace(s.find(mark), mark.size(), value); };
  put("%EXTRA%", extra);
  put("%SEQ%", seq);
  put("%TABLES%", tables);
  put("%UNION%", unionCfg);
  return s;
}

// A keyed database of the declaration client's schema with two companies.
class Company {
 public:
  // Opens the database and applies the schema before the connection takes ownership, since db is
  // empty after the move. A constructor can't use ASSERT, so failures are recorded with EXPECT.
  explicit Company(const std::string& file) {
    std::string error;
    auto db = brantle::db::Database::Open(file, "test-key", error);
    EXPECT_TRUE(db) << error;
    EXPECT_TRUE(sorrel::testdb::ApplySchema(*db, error)) << error;
    connection = std::make_unique<TDBConnection>(std::move(db));
  }
  // A failing ASSERT leaves only this helper. The calling test is marked as failed but runs on
  // with its next line.
  void Exec(const std::string& sql) { ASSERT_TRUE(connection->DB().Execute(sql)) << sql << connection->DB().LastError(); }
  // Takes the first column of the first row, which must be an integer: std::get throws on another
  // type. No rows gives -1, a value count(*) can't return.
  int64_t Count(const std::string& sql) {
    brantle::db::Result r;
    EXPECT_TRUE(connection->DB().Query(sql, {}, r)) << connection->DB().LastError();
    return r.rows.empty() ? -1 : std::get<int64_t>(r.rows[0][0]);
  }
  // Taxpayer 1001 owns declarations 1 (January) and 2 (February), taxpayer 1002 owns 3 (January).
  // Sub-rows 10 and 11 hang on declaration 1, 13 on 2 and 12 on 3. An export for 1001 and 202401
  // must therefore find one main row and two sub-rows; a wrong taxpayer or month filter changes
  // these counts.
  void Seed() {
    Exec("insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1001', '91A', 'A'), ('1002', '91B', 'B')");
    Exec("insert into sb_jfgzsbjlb (id, djxh, sbrq) values (1, '1001', '2024-01-15'), (2, '1001', '2024-02-10'), "
         "(3, '1002', '2024-01-20')");
    Exec("insert into sb_jfgzsbjlmxb (id, zbID, xm) values (10, 1, 'a1'), (11, 1, 'a2'), (12, 3, 'b1'), (13, 2, 'a3')");
  }
  // Owned here, while the engines get a plain pointer through SetDBConnection. A Company must
  // therefore outlive the work of an engine set up on it.
  std::unique_ptr<TDBConnection> connection;
};

class CloudExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "clouddataexport.XXXXXX").string();
    // mkdtemp writes the real name over the X characters in place, so tmpl can be used for the
    // folder only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    fs::create_directories(folder_ + "Log");
    fs::create_directories(folder_ + "M7");
    win::SetInstallDir(folder_);
    ResetCloudLogForTests();
    company_ = std::make_unique<Company>(folder_ + "data.db");
    company_->Seed();
    Setup(mgnt_, "M7", *company_);
  }
  // Links are dropped while the main engine's connection still exists, and the database is closed
  // before its folder is deleted. The error_code overload keeps a failed clean-up from throwing.
  void TearDown() override {
    mgnt_.UnlinkUnionSubSys();
    company_.reset();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // Each engine gets the same taxpayer, 91A with 1001. Only the code, the folder derived from it
  // and the connection differ, so two engines can be linked for one taxpayer.
  void Setup(TCloudDataMgnt& m, const std::string& code, Company& c) {
    m.SetSoftType("Dunlin");
    m.Nsrsbh = "91A";
    m.SetDjxh("1001");
    m.SubSysCode = code;
    m.AreaCode = "4400";
    m.BaseDir = folder_ + code + "/";
    m.SetDBConnection(c.connection.get());
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }
  // Counts the records of all taxpayers and sub-systems in the main company's database, whatever
  // mgnt_ is set to at that moment.
  int64_t Records() { return company_->Count("select count(*) from TVDataRecord"); }
  // Reads the written file back, so the checks see what reached the disk and not the engine's
  // memory. The caller owns the pack and must keep it while it uses references to its tables.
  std::unique_ptr<TBaseDataPackInf> Pack(const TTvFileInfo& info) {
    auto pack = NewDataPack();
    EXPECT_TRUE(pack->LoadFromFile(info.LocalFile));
    return pack;
  }
  // Uses the engine's current Djxh as the RegID, so a SetDjxh before the call changes whose record
  // is written.
  void Append(TCloudDataMgnt& m, const std::string& table, const std::string& month, const std::string& sub = "") {
    m.AppendModifyRecord(table, m.Djxh(), true, "", "", "", "", month, sub);
  }

  std::string folder_;
  std::unique_ptr<Company> company_;
  TCloudDataMgnt mgnt_;
};

// ---- taxpayer id and macros

TEST_F(CloudExportTest, MacrosAndTaxpayerIds) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  // Values go by position: taxpayer number, month, year, month of the year, id. Names match in any
  // case, and adjoining macros are replaced one by one, so @kjyear@kjmonth gives 2024 and 01. With
  // no NsrsbhSeqTable configured, @nsrid becomes 99999999 although 5 was passed. The unknown @x
  // stays as it is.
  EXPECT_EQ(mgnt_.ReplaceMacros({"91A", "202401", "2024", "01", "5"},
                                "a = '@NSRSBH' and b = '@KjNy' and c = '@kjyear@kjmonth' and d = @nsrid and e = '@x'"),
            "a = '91A' and b = '202401' and c = '202401' and d = 99999999 and e = '@x'");
  // A macro whose position lies beyond the given values is left in the text, not replaced with
  // nothing.
  EXPECT_EQ(mgnt_.ReplaceMacros({"91A"}, "a = '@nsrsbh' and b = '@kjny'"), "a = '91A' and b = '@kjny'");
  EXPECT_EQ(mgnt_.ReplaceMacros({}, "plain"), "plain");
  mgnt_.Nsrsbh = "91B";
  // The first value, x, is overruled by the engine's own Nsrsbh, while the month values are taken
  // from the list.
  EXPECT_EQ(mgnt_.ReplaceMacrosOfCurrent({"x", "202402", "2024", "02"}, "'@nsrsbh' '@kjny' '@kjmonth'"),
            "'91B' '202402' '02'");
  // The values are checked even when the text, as here, holds no macro at all.
  EXPECT_EQ(ErrorOf([&] { mgnt_.ReplaceMacros({"91A", "2024'--"}, "x"); }), "宏参数值不合法：2024'--");

  company_->Exec("create table nsrids (nsrsbh text, id integer, djxh text)");
  ASSERT_TRUE(mgnt_.LoadConfig(
      Rules("", R"(<NsrsbhSeqTable TableName="nsrids" NsrsbhField="nsrsbh" SeqField="id" djxhField="djxh"/>)")));
  mgnt_.Nsrsbh = "91A";
  EXPECT_EQ(mgnt_.GetNsrID(), 1);  // an empty table
  EXPECT_EQ(company_->Count("select count(*) from nsrids where nsrsbh = '91A' and id = 1 and djxh = '1001'"), 1);
  company_->Exec("delete from nsrids");
  // The row was deleted just before, so a new lookup would have inserted it again; the answer
  // comes from NsrIDCache.
  EXPECT_EQ(mgnt_.GetNsrID(), 1);  // the cache
  // Leaves 7 as the highest id and no row for 91A. After Clear drops the cache, the next id must
  // be 7 + 1 = 8.
  company_->Exec("insert into nsrids values ('other', 7, 'x')");
  mgnt_.Clear();
  ASSERT_TRUE(mgnt_.LoadConfig(
      Rules("", R"(<NsrsbhSeqTable TableName="nsrids" NsrsbhField="nsrsbh" SeqField="id" djxhField="djxh"/>)")));
  EXPECT_EQ(mgnt_.GetNsrID(), 8);
  EXPECT_EQ(mgnt_.ReplaceMacros({"91A"}, "id = @NSRID"), "id = 8");
  ASSERT_TRUE(mgnt_.LoadConfig(
      Rules("", R"(<NsrsbhSeqTable TableName="nsrids" NsrsbhField="nsrsbh" SeqField="id" djxhField="djxh"/>)")));
  // Had the lookup missed the row written above, it would have made a new one with id 9.
  EXPECT_EQ(mgnt_.GetNsrID(), 8);  // the row found

  // A taxpayer number that would change the statement runs nothing.
  ASSERT_TRUE(mgnt_.LoadConfig(
      Rules("", R"(<NsrsbhSeqTable TableName="nsrids" NsrsbhField="nsrsbh" SeqField="id" djxhField="djxh"/>)")));
  mgnt_.Nsrsbh = "1' or '1'='1";
  // Counted beforehand because GetNsrID adds a row for a number it doesn't know. The same count
  // afterwards shows that the value was refused before any id was created.
  const int64_t rows = company_->Count("select count(*) from nsrids");
  EXPECT_EQ(ErrorOf([&] { mgnt_.MacroValues(mgnt_.Nsrsbh, "202401"); }), "宏参数值不合法：1' or '1'='1");
  EXPECT_EQ(ErrorOf([&] {
              mgnt_.ExportOneData("", "kjywrxxb", "", {mgnt_.Nsrsbh}, "", "", "kjywrbm = '@nsrsbh'", "", "1001");
            }),
            "ExportOneData[kjywrxxb]异常：宏参数值不合法：1' or '1'='1");
  EXPECT_EQ(company_->Count("select count(*) from nsrids"), rows);
  EXPECT_EQ(mgnt_.ExportedFileCount(), 0);

  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", R"(<NsrsbhSeqTable TableName="missing" NsrsbhField="n" SeqField="s"/>)")));
  mgnt_.Nsrsbh = "91A";
  EXPECT_THAT(ErrorOf([&] { mgnt_.GetNsrID(); }), HasSubstr("在获取纳税人ID时异常：missing表打开失败："));
}

// ---- export of one table

TEST_F(CloudExportTest, ExportOneDataWritesAPack) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", R"(<SeqTable TableName="seq" TableField="t" SeqField="s"/>
      <NsrsbhSeqTable TableName="ids" NsrsbhField="n" SeqField="i" djxhField="d"/>)")));
  mgnt_.NsrIDCache = 3;  // no id table needed
  // MacroValues splits 202401 into month, year and month of the year, and adds the taxpayer id
  // last. OtherParamText joins the five values with backticks, and that text travels in the pack.
  const std::vector<std::string> values = mgnt_.MacroValues("91A", "202401");
  const std::string other = TCloudDataMgnt::OtherParamText(values);
  EXPECT_EQ(other, "91A`202401`2024`01`3");
  const TTableItem* item = mgnt_.FindTable("sb_jfgzsbjlb");
  // The configuration lists the monthly rule first, but it comes last here. The check below stops
  // the test if that order ever changes, because the wrong filter would otherwise be exported.
  const TDataExpRule& rule = item->GetExpRuleItem(item->RuleCount() - 1);  // the kjny rule (key order)
  ASSERT_EQ(rule.BusinessMonth, "kjny");
  // The table name is given in capitals but appears in lower case in the pack and the file name.
  // The "-" for the restore filter ends up as an empty RFilter.
  ASSERT_TRUE(mgnt_.ExportOneData("202401", "SB_JFGZSBJLB", other, values, "", "-", rule.Filter, "", "1001"));

  ASSERT_EQ(mgnt_.ExportedFileCount(), 1);
  const TTvFileInfo& info = *mgnt_.ExportedFiles[0];
  EXPECT_EQ(info.ExtInfo.FileName, "[m7][sb_jfgzsbjlb][all][202401].exp");
  EXPECT_EQ(info.ExtInfo.PackEntryName, "[m7][tvdata].pck");
  EXPECT_EQ(info.ExtInfo.CloudDir, "/def/4400/dunlin/1001/202401/");
  EXPECT_EQ(info.LocalFile, folder_ + "M7/CloudExport/temp/" + info.DetailInfo.ModifyGuid + ".TMP");
  struct stat st {};
  ASSERT_EQ(stat(info.LocalFile.c_str(), &st), 0);
  // Masks off the file type and compares the permission bits: 0600 lets only the owner read and
  // write the pack.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto pack = Pack(info);
  EXPECT_EQ(pack->GetInfo("Guid"), info.DetailInfo.ModifyGuid);
  EXPECT_EQ(pack->GetInfo("nsrsbh"), "91A");
  EXPECT_EQ(pack->GetInfo("djxh"), "1001");
  EXPECT_EQ(pack->GetInfo("Ver"), "1");
  EXPECT_EQ(pack->GetInfo("SeqCfg"), "seq");
  EXPECT_EQ(pack->GetInfo("SeqCfgTbl"), "t");
  EXPECT_EQ(pack->GetInfo("SeqCfgSeq"), "s");
  EXPECT_EQ(pack->GetInfo("NsrsbhSeqTable"), "ids|n|i|d|");
  EXPECT_EQ(pack->GetInfo("OtherParam"), other);
  EXPECT_FALSE(pack->GetInfo("Datetime").empty());
  ASSERT_EQ(pack->TableCount(), 2);
  const TDBTable& main = pack->Table(0);
  EXPECT_EQ(main.TName, "sb_jfgzsbjlb");
  // The filter turns sbrq 2024-01-15 into 202401, so declaration 1 matches. Declaration 2 becomes
  // 202402, and 3 belongs to the other taxpayer.
  ASSERT_EQ(main.Rows.size(), 1u);  // company A's January only
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "RecCnt"), "1");
  // The value is 2 for this filtered export and 1 for the whole-table export in the next test.
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "ExportMode"), "2");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "Date"), "202401");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "ParentTable"), "");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "KeyField"), "id");
  // The stored filter still holds @nsrsbh and @kjny. The values that belong to them are kept
  // apart, in OtherParam.
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "Filter"), rule.Filter);
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(main, "RFilter"), "");
  EXPECT_TRUE(TBaseDataPackInf::HasIptType(main, FIMaxTableID));

  const TDBTable& sub = pack->Table(1);
  EXPECT_EQ(sub.TName, "sb_jfgzsbjlmxb");
  // Rows 10 and 11 belong to declaration 1. Rows 12 and 13 have parents that weren't exported, so
  // they stay out.
  EXPECT_EQ(sub.Rows.size(), 2u);
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "RecCnt"), "2");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "ParentTable"), "sb_jfgzsbjlb");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "LinkField"), "id=zbid");
  // The sub-table has no filter of its own. It selects the link values of the parent rows that
  // pass the parent's filter, so both tables always cover the same declarations.
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "Filter"),
            "\"zbid\" In (select \"id\" from \"sb_jfgzsbjlb\" where " + rule.Filter + ")");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "PFilter"), rule.Filter);
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "RFilter"), "");
}

TEST_F(CloudExportTest, ExportOneDataWholeTableAndFailures) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  const std::vector<std::string> values = mgnt_.MacroValues("91A", "");
  ASSERT_TRUE(mgnt_.ExportOneData("", "kjywrxxb", "", values, "-", "r", "-", "-", "1001"));
  const TTvFileInfo& info = *mgnt_.ExportedFiles[0];
  // An empty month is reported as "full" in both BusinessMonth and the file name.
  EXPECT_EQ(info.BusinessMonth, "full");
  EXPECT_EQ(info.ExtInfo.FileName, "[m7][kjywrxxb][all][full].exp");
  auto pack = Pack(info);
  const TDBTable& t = pack->Table(0);
  EXPECT_EQ(t.Rows.size(), 2u);  // "-": the whole table
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(t, "ExportMode"), "1");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(t, "Filter"), "");
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(t, "RFilter"), "r");

  // Table t isn't configured either, so this message shows that the RegID is checked before the
  // table is looked up.
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportOneData("", "t", "", values, "", "", "", "", ""); }), "表t传入的RegID不能为空");
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportOneData("", "nosuch", "", values, "", "", "", "", "1"); }),
            "M7 表nosuch未配置！");
  EXPECT_THAT(ErrorOf([&] { mgnt_.ExportOneData("", "kjywrxxb", "", values, "", "", "nocolumn = 1", "", "1"); }),
              HasSubstr("ExportOneData[kjywrxxb]异常：打开[kjywrxxb]失败："));

  // The first fragment has a parent field but no link field, the second has two link fields. The
  // message below expects these counts as n * 2, that is 0 and 2.
  const char* const subs[] = {
      R"(<Field FieldName="zbID" ParentFieldName="id"/>)",
      R"(<Field FieldName="zbID" ParentFieldName="id" IsLinkField="1"/><Field FieldName="xm" ParentFieldName="id" IsLinkField="1"/>)",
  };
  for (int n = 0; n < 2; ++n) {
    ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "",
                                       std::string(R"(<Table TableName="sb_jfgzsbb"><SubTables><SubTable TableName="sb_jfgzsbxzb"><Fields>)") +
                                           subs[n] + "</Fields></SubTable></SubTables></Table>")));
    EXPECT_EQ(ErrorOf([&] { mgnt_.ExportOneData("", "sb_jfgzsbb", "", values, "", "", "", "", "1"); }),
              "ExportOneData[sb_jfgzsbb]异常：ExportSubTabels异常：当前表： 错误信息：表[sb_jfgzsbxzb]有分组字段，但关联字段个数为" +
                  std::to_string(n * 2) + "个，有且只能有一个!");
  }
}

TEST_F(CloudExportTest, SubTableWithAGroupField) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "", R"(<Table TableName="sb_jfgzsbb">
      <SubTables><SubTable TableName="sb_jfgzsbxzb"><Fields>
        <Field FieldName="zbID" ParentFieldName="id" IsLinkField="1"/>
        <Field FieldName="sxny" ParentFieldName="sxny" IsLinkField="1" IsGroup="1"/>
      </Fields></SubTable></SubTables></Table>)")));
  // Parent 1 carries sxny 2024-01 but has sub-rows for 2024-01 and 2024-02. The link on zbID alone
  // would export both; the group field narrows them to the one that matches the parent's sxny.
  company_->Exec("insert into sb_jfgzsbb (id, djxh, sxny) values (1, '1001', '2024-01'), (2, '1002', '2024-02')");
  company_->Exec("insert into sb_jfgzsbxzb (zbID, sxny) values (1, '2024-01'), (1, '2024-02'), (2, '2024-02')");
  const auto values = mgnt_.MacroValues("91A", "");
  ASSERT_TRUE(mgnt_.ExportOneData("", "sb_jfgzsbb", "", values, "", "djxh = '1001'", "djxh = '1001'", "", "1001"));
  auto pack = Pack(*mgnt_.ExportedFiles[0]);
  const TDBTable& sub = pack->Table(1);
  EXPECT_EQ(sub.Rows.size(), 1u);
  const std::string filter = TBaseDataPackInf::GetTableInfo(sub, "Filter");
  EXPECT_THAT(filter, ::testing::StartsWith("\"zbid\" In (select \"id\" from \"sb_jfgzsbb\" where djxh = '1001') and "));
  EXPECT_THAT(filter, HasSubstr("2024-01"));
  // The parent was exported with the same text as filter and restore filter, so the sub-table's
  // two derived filters are equal as well.
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "RFilter"), filter);
  EXPECT_EQ(TBaseDataPackInf::GetTableInfo(sub, "GroupField"), "sxny=sxny");
}

// ---- change records

TEST_F(CloudExportTest, ChangeRecords) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  Append(mgnt_, "SB_JFGZSBJLB", "202401");  // the table is made on the first append
  Append(mgnt_, "sb_jfgzsbjlb", " 202401 ");
  // Table names are compared without regard to case and blanks around the month are trimmed, so
  // the second append finds the first record and adds none.
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(ErrorOf([&] { Append(mgnt_, "sb_jfgzsbjlb", "20241"); }), "不被支持的BusinessMonth=20241");
  Append(mgnt_, "sb_jfgzsbjlb", "202413");  // six characters: a month
  // A table missing from the configuration is logged and not stored, and the caller gets no
  // exception.
  Append(mgnt_, "unknown", "202401");
  EXPECT_THAT(Log(), HasSubstr("表unknown在配置文件中未找到!"));
  Append(mgnt_, "kjywrxxb", "202402");  // no monthly rule: stored all the same
  EXPECT_THAT(Log(), HasSubstr("表kjywrxxb未找到导出规则: SubGroupName=-, PackName=tvdata"));
  EXPECT_THAT(Log(), Not(HasSubstr("表sb_jfgzsbjlb未找到导出规则")));
  Append(mgnt_, "kjywrxxb", "");
  Append(mgnt_, "kjywrxxb", "2023");
  Append(mgnt_, "kjywrxxb", "202312");
  // Two records for sb_jfgzsbjlb (202401, 202413) and four for kjywrxxb (202402, no month, 2023,
  // 202312).
  EXPECT_EQ(Records(), 6);
  // An empty month and an empty filter are stored as "-", and the pack name comes from the rule.
  // GetModifyMonths turns the "-" month back into "full".
  EXPECT_EQ(company_->Count("select count(*) from TVDataRecord where BusinessMonth = '-' and Nsrsbh = '91A' and "
                            "PackName = 'tvdata' and Filter = '-' and RegID = '1001'"),
            1);
  EXPECT_EQ(ErrorOf([&] { mgnt_.AppendModifyRecord("kjywrxxb", " ", true, "", "", "", "", "", ""); }),
            "AppendModifyRecord  RegID不能为空！");
  mgnt_.Nsrsbh.clear();
  EXPECT_EQ(ErrorOf([&] { Append(mgnt_, "kjywrxxb", ""); }), "AppendModifyRecord  Nsrsbh不能为空！");
  mgnt_.Nsrsbh = "91A";

  std::vector<std::string> months;
  // A year picks the months that begin with it, and 0 picks every month. The results are sorted
  // here because the test doesn't rely on their order.
  ASSERT_TRUE(mgnt_.GetModifyMonths(2024, months));
  std::sort(months.begin(), months.end());
  EXPECT_THAT(months, ElementsAre("202401", "202402", "202413"));
  ASSERT_TRUE(mgnt_.GetModifyMonths(0, months));
  std::sort(months.begin(), months.end());
  EXPECT_THAT(months, ElementsAre("2023", "202312", "202401", "202402", "202413", "full"));

  std::vector<std::pair<std::string, std::string>> ids;
  mgnt_.GetRegIDs(ids);
  // Six records of one taxpayer yield a single pair of RegID and taxpayer number.
  EXPECT_THAT(ids, ElementsAre(std::make_pair(std::string("1001"), std::string("91A"))));

  // "full" also matches the records stored with the month "-", so one record goes for each of the
  // two names: 6 - 2 = 4.
  mgnt_.DeleteModifyRecords({"202401", "full"}, "");
  EXPECT_EQ(Records(), 4);
  mgnt_.SetDjxh("9999");
  // Months are looked up for the current Djxh only. With none found the call returns false and
  // empties the list left from the previous query.
  EXPECT_FALSE(mgnt_.GetModifyMonths(0, months));
  EXPECT_TRUE(months.empty());
}

TEST_F(CloudExportTest, BackupSwitchedOff) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  // Stored while backup is still on, so that the later checks can show that switching it off
  // neither adds to nor deletes existing records.
  Append(mgnt_, "kjywrxxb", "");
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("BackupEnable=\"0\"")));
  Append(mgnt_, "kjywrxxb", "202401");
  EXPECT_EQ(Records(), 1);
  // Filled beforehand to show that the list is emptied even when the call does nothing else.
  std::vector<std::string> months{"x"};
  EXPECT_FALSE(mgnt_.GetModifyMonths(0, months));
  EXPECT_TRUE(months.empty());
  EXPECT_EQ(mgnt_.ExportDatas({}, false, 0, 0, ""), 0);
  EXPECT_EQ(mgnt_.ExportDatas({"full"}, true, 0, 0, ""), 0);
  EXPECT_EQ(mgnt_.ExportedFileCount(), 0);
  EXPECT_EQ(Records(), 1);
  // This fixture copies no data library, so a call that got as far as loading it would throw.
  // False shows that the switch is tested first.
  EXPECT_FALSE(mgnt_.CallMakeData({"full"}));
}

// ---- export runs

TEST_F(CloudExportTest, ExportRunOverChangedMonths) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  EXPECT_EQ(mgnt_.ExportDatas({}, false, 0, 0, ""), 0);  // no records, no months
  EXPECT_EQ(mgnt_.ExportedFileCount(), 0);

  Append(mgnt_, "sb_jfgzsbjlb", "202401");
  Append(mgnt_, "sb_jfgzsbjlb", "202402");
  Append(mgnt_, "kjywrxxb", "202402");
  std::vector<std::pair<std::string, int>> progress;
  // The run below gets span 40 and start 10. Two months times two tables make four steps of 40 / 4
  // = 10, so the positions are 10, 20, 30, 40 and 50. A table counts as a step even if it writes
  // no file.
  mgnt_.SetOnProgress([&](const std::string& text, int maximum, int position) {
    EXPECT_EQ(maximum, 100);
    progress.emplace_back(text, position);
  });
  // A change that arrives while the run exports waits for the next run.
  mgnt_.BeforeDeleteRecordsForTests = [&] { Append(mgnt_, "sb_jfgzsbjlb", "202401", "late"); };
  // kjywrxxb has no monthly rule, so its change in 202402 produces no file, though its record is
  // removed with the others.
  EXPECT_EQ(mgnt_.ExportDatas({}, false, 40, 10, ""), 2);  // one monthly rule, two months
  mgnt_.BeforeDeleteRecordsForTests = nullptr;
  // The late record has the same table and month as an exported one. Deleting by month would lose
  // it; only the records the run started from may go.
  EXPECT_EQ(Records(), 1);
  EXPECT_EQ(company_->Count("select count(*) from TVDataRecord where subGroupName = 'late'"), 1);
  ASSERT_EQ(mgnt_.ExportedFileCount(), 2);
  std::vector<std::string> names;
  for (const auto& f : mgnt_.ExportedFiles) names.push_back(f->ExtInfo.FileName);
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("[m7][sb_jfgzsbjlb][all][202401].exp", "[m7][sb_jfgzsbjlb][all][202402].exp"));
  EXPECT_EQ(mgnt_.FileGroups.Count(), 2);
  // Two months of two tables: steps 1 to 4 of span 40 from 10.
  EXPECT_THAT(progress, ElementsAre(std::make_pair(std::string("正在准备数据."), 10),
                                    std::make_pair(std::string("正在准备数据..."), 20),
                                    std::make_pair(std::string("正在准备数据..."), 30),
                                    std::make_pair(std::string("正在准备数据..."), 40),
                                    std::make_pair(std::string("正在准备数据..."), 50)));

  // Given months: "full" is the table's data without month.
  EXPECT_EQ(mgnt_.ExportDatas({"full"}, true, 0, 0, ""), 2);
  // Still 2 and not 4: each run starts with an empty file list. Both tables have a rule without a
  // month, which gives one file each.
  EXPECT_EQ(mgnt_.ExportedFileCount(), 2);
  EXPECT_EQ(mgnt_.ExportedFiles[0]->BusinessMonth, "full");
}

TEST_F(CloudExportTest, FailedRunKeepsEveryRecord) {
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "", R"(<Table TableName="sb_jfgzsbb">
      <DataExpRule><Rule BusinessMonth="kjny" PackName="tvdata" Filter="nocolumn = '@kjny'"/></DataExpRule></Table>)")));
  Append(mgnt_, "sb_jfgzsbjlb", "202401");
  Append(mgnt_, "sb_jfgzsbb", "202401");
  // The caller opens and rolls back the transaction; the run itself only reports the failure by
  // throwing.
  mgnt_.StartTransaction();
  EXPECT_THAT(ErrorOf([&] { mgnt_.ExportDatas({}, false, 0, 0, ""); }),
              ::testing::StartsWith("处理数据异常：ExportOneData[sb_jfgzsbb]异常：打开[sb_jfgzsbb]失败："));
  mgnt_.RollbackTransaction();
  EXPECT_EQ(Records(), 2);
  EXPECT_THAT(Log(), HasSubstr("处理数据异常：ExportOneData[sb_jfgzsbb]"));

  // A field with IptType 2 needs the sequence table. Its absence stops the run before any table is
  // exported.
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "", R"(<Table TableName="sb_jfgzsbb"><Fields><Field FieldName="id" IptType="2"/></Fields></Table>)")));
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportDatas({}, false, 0, 0, ""); }), "缺少SeqTable配置！数据中需要生成ID值！");
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", R"(<SeqTable TableName="noseq" TableField="t" SeqField="s"/>)",
                                     R"(<Table TableName="sb_jfgzsbb"><Fields><Field FieldName="id" IptType="2"/></Fields></Table>)")));
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportDatas({}, false, 0, 0, ""); }), "打开noseq 失败！");
  // 20241 is no valid month, yet the sequence table error comes first. With the plain rules below,
  // the same month gets as far as the month check.
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportDatas({"20241"}, true, 0, 0, ""); }), "打开noseq 失败！");
  ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
  EXPECT_EQ(ErrorOf([&] { mgnt_.ExportDatas({"20241"}, true, 0, 0, ""); }),
            "处理数据异常：不被支持的BusinessMonth=20241");
}

TEST_F(CloudExportTest, LinkedSubSystemExportsByYear) {
  Company other(folder_ + "other.db");
  other.Seed();
  TCloudDataMgnt linked;
  Setup(linked, "56", other);
  ASSERT_TRUE(linked.LoadConfig(Rules()));
  // Sets the fixture's engine up again as sub-system 99, which exports by year, while the linked
  // one exports by month.
  Setup(mgnt_, "99", *company_);
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "", R"(<Table TableName="sb_jfgzsbb">
      <DataExpRule><Rule BusinessMonth="kjyear" PackName="tvdata" Filter="-"/></DataExpRule></Table>)",
                                     R"(<UnionConfig><SubSys SubCode="56" PackFileName=""/></UnionConfig>)")));
  // Linking fails for a code that isn't in UnionConfig, and for a null engine.
  EXPECT_FALSE(mgnt_.LinkUnionSubSys("57", &linked));
  EXPECT_FALSE(mgnt_.LinkUnionSubSys("56", nullptr));
  ASSERT_TRUE(mgnt_.LinkUnionSubSys("56", &linked));
  EXPECT_EQ(mgnt_.GetUnionMgnt("56"), &linked);
  EXPECT_TRUE(TCloudDataMgnt::NeedsYearTranslation(mgnt_, linked));
  EXPECT_FALSE(TCloudDataMgnt::NeedsYearTranslation(linked, mgnt_));

  Append(linked, "sb_jfgzsbjlb", "202403");
  // The only change is 202403 in the linked system. It translates to year 2023, which here covers
  // 202312 to 202411. The return value counts the engine's own file and not the twelve monthly
  // files of the linked system.
  EXPECT_EQ(mgnt_.ExportDatas({}, false, 0, 0, ""), 1);  // its own table for 2023
  // The linked engine's files are handed over to the main engine's list, which then holds 1 + 12 =
  // 13.
  EXPECT_EQ(linked.ExportedFileCount(), 0);
  EXPECT_EQ(other.Count("select count(*) from TVDataRecord"), 0);
  ASSERT_EQ(mgnt_.ExportedFileCount(), 13);
  EXPECT_EQ(mgnt_.ExportedFiles[0]->ExtInfo.FileName, "[99][sb_jfgzsbb][all][2023].exp");
  std::vector<std::string> months;
  for (int i = 1; i < 13; ++i) {
    const TTvFileInfo& f = *mgnt_.ExportedFiles[static_cast<size_t>(i)];
    months.push_back(f.BusinessMonth);
    EXPECT_EQ(f.DetailInfo.SubSys, "56");
    EXPECT_EQ(f.YearGroup, "2023");
    // Pack name and folders follow the main engine's code 99 and the year, although the file
    // itself comes from 56. That is what puts all 13 files in one group.
    EXPECT_EQ(f.ExtInfo.PackEntryName, "[99][tvdata].pck");
    EXPECT_EQ(f.ExtInfo.CloudDir, "/def/4400/dunlin/1001/2023/");
    EXPECT_EQ(f.ExtInfo.ArchiveDir, folder_ + "99/CloudExport/archives/def/4400/1001/2023/");
  }
  EXPECT_THAT(months, ElementsAre("202312", "202401", "202402", "202403", "202404", "202405", "202406", "202407",
                                  "202408", "202409", "202410", "202411"));
  EXPECT_EQ(mgnt_.FileGroups.Count(), 1);
  // The linked engine is a local that ends with this test, while mgnt_ lives on in the fixture, so
  // the link has to go first.
  mgnt_.UnlinkUnionSubSys();
  EXPECT_EQ(mgnt_.GetUnionMgnt("56"), nullptr);
}

TEST_F(CloudExportTest, Transactions) {
  TCloudDataMgnt fresh;
  EXPECT_EQ(ErrorOf([&] { fresh.StartTransaction(); }), "请先SetDBConnection设置连接!");
  EXPECT_EQ(ErrorOf([&] { fresh.SetDBConnection(nullptr); }), "传入的连接不能为空!");

  // Two engines on one connection: one transaction.
  TCloudDataMgnt linked;
  Setup(linked, "56", *company_);
  ASSERT_TRUE(linked.LoadConfig(Rules()));
  ASSERT_TRUE(mgnt_.LoadConfig(Rules("", "", "", R"(<UnionConfig><SubSys SubCode="56" PackFileName=""/></UnionConfig>)")));
  ASSERT_TRUE(mgnt_.LinkUnionSubSys("56", &linked));
  mgnt_.StartTransaction();
  EXPECT_TRUE(company_->connection->InTransaction());
  Append(mgnt_, "kjywrxxb", "");
  mgnt_.CommitTransaction();
  EXPECT_FALSE(company_->connection->InTransaction());
  EXPECT_EQ(Records(), 1);

  mgnt_.StartTransaction();
  Append(mgnt_, "kjywrxxb", "202401");
  mgnt_.RollbackTransaction();
  // Only the committed record is left; the append made inside the rolled-back transaction is gone.
  EXPECT_EQ(Records(), 1);
  mgnt_.RollbackTransaction();  // none active: nothing happens

  // A commit that fails is reported.
  mgnt_.StartTransaction();
  // Commits behind the engine's back, so that the engine's own commit finds no open transaction
  // and fails.
  ASSERT_TRUE(company_->connection->DB().Commit());
  EXPECT_THAT(ErrorOf([&] { mgnt_.CommitTransaction(); }), ::testing::StartsWith("提交M7时失败:"));
  EXPECT_THAT(Log(), HasSubstr("提交M7时失败:"));
  mgnt_.UnlinkUnionSubSys();
}

// ---- the data library

class CloudDataLibraryTest : public CloudExportTest {
 protected:
  // The base SetUp must run first, as it creates the M7 folder. The configuration names
  // DataLib.dll, but the file is looked up as DataLib.so.
  void SetUp() override {
    CloudExportTest::SetUp();
    ASSERT_TRUE(mgnt_.LoadConfig(Rules()));
    fs::copy_file(CORVELL_TEST_DATALIB, folder_ + "M7/DataLib.so");
  }
  // Replaces the previous control text. The temporary stream closes at the end of the statement,
  // so the text is on disk before the library is called.
  void Control(const std::string& text) { std::ofstream(folder_ + "M7/datalib.ctl") << text; }
  std::string Calls() { return ReadAll(folder_ + "M7/datalib.calls"); }
};

TEST_F(CloudDataLibraryTest, MakeDataStopsAtTheFirstFalse) {
  Control("false_months=202401\n");
  std::vector<std::pair<std::string, int>> progress;
  mgnt_.SetOnProgress([&](const std::string& text, int, int position) { progress.emplace_back(text, position); });
  // With no months there is nothing to call: the result is true, and neither progress nor a call
  // is recorded.
  EXPECT_TRUE(mgnt_.CallMakeData({}));
  // Four months are worth 100 / 4 = 25 each. "full" succeeds at 25 and 202401 returns false at 50,
  // so 202402 and 202403 are never passed to the library.
  EXPECT_FALSE(mgnt_.CallMakeData({"full", "202401", "202402", "202403"}));
  EXPECT_THAT(progress, ElementsAre(std::make_pair(std::string("当前数据[基础]"), 25),
                                    std::make_pair(std::string("当前数据[202401]"), 50)));
  EXPECT_EQ(Calls(), "InitTvCloudBackup|1001|91A|full|full\nInitTvCloudBackup|1001|91A|202401|202401\n");
  Control("");
  EXPECT_TRUE(mgnt_.CallMakeData({"202402"}));
}

TEST_F(CloudDataLibraryTest, BusinessMonthsFromTheBuffer) {
  Control("months= 202401 ,, 202402 \n");
  std::vector<std::string> months;
  EXPECT_TRUE(mgnt_.CallGetDataBusinessMonths(0, months));
  // Blanks around the names are trimmed and the empty entry between the commas is dropped.
  EXPECT_THAT(months, ElementsAre("202401", "202402"));
  // The argument 0 reaches the library as 10, while 3 is passed on unchanged below.
  EXPECT_THAT(Calls(), HasSubstr("GetDataBusinessMonths|1001|91A|10"));
  Control("months=202401\nmonths_result=0\n");
  // The library's false result counts for more than the month it left in the buffer, so the list
  // comes back empty.
  EXPECT_FALSE(mgnt_.CallGetDataBusinessMonths(3, months));
  EXPECT_TRUE(months.empty());
  EXPECT_THAT(Calls(), HasSubstr("GetDataBusinessMonths|1001|91A|3"));
}

TEST_F(CloudDataLibraryTest, LibraryNamesAndMissingFunctions) {
  std::vector<std::string> months;
  // Two of these names would lead to the real library through a parent folder. They're refused all
  // the same, because a name with a path isn't accepted. CallMakeData throws for each name, while
  // CallOnDealEvent logs and returns false.
  for (const char* name : {"", "missing.dll", "..\\M7\\DataLib.dll", "../M7/DataLib.dll", "/etc/passwd"}) {
    mgnt_.MakeDataDll = name;
    EXPECT_EQ(ErrorOf([&] { mgnt_.CallMakeData({"full"}); }), "MakeDataDll未配置或找不到此DLL!") << name;
    EXPECT_FALSE(mgnt_.CallOnDealEvent("1", {}, "")) << name;
  }
  EXPECT_THAT(Log(), HasSubstr("M7 OnDealEvent未配置或找不到此DLL ../M7/DataLib.dll!"));

  fs::copy_file(CORVELL_TEST_DATALIB_NO_MONTHS, folder_ + "M7/NoMonths.so");
  mgnt_.MakeDataDll = "NoMonths.dll";
  // Here the library loads but lacks the function. CallGetDataBusinessMonths throws, whereas the
  // missing event function below is only logged.
  EXPECT_EQ(ErrorOf([&] { mgnt_.CallGetDataBusinessMonths(1, months); }),
            "DLL：" + folder_ + "M7/NoMonths.so 中未找到函数：GetDataBusinessMonths");
  mgnt_.OnDealEvent = "NoSuchEvent";
  EXPECT_FALSE(mgnt_.CallOnDealEvent("1", {}, ""));
  EXPECT_THAT(Log(), HasSubstr("中未找到函数：NoSuchEvent"));
}

TEST_F(CloudDataLibraryTest, DealEventPassesItsTexts) {
  EXPECT_TRUE(mgnt_.CallOnDealEvent("E1", {"a", "中"}, "text"));  // the function's own false is not used
  // The texts reach the library in GBK, where 中 is the two bytes D6 D0, and the list is joined
  // with commas.
  EXPECT_EQ(Calls(), "OnDealEvent|E1|a,\xD6\xD0|1|text\n");
  EXPECT_THAT(Log(), HasSubstr("中找到函数：OnDealEvent 执行结束"));
}

}  // namespace
}  // namespace corvell::cloud
