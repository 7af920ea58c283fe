// The restore of downloaded packs over keyed databases of the declaration client's schema:
// round trips with renumbered keys, refusals of foreign or forged packs, the check of the
// restored rows, conflicts, progress and a restore killed half-way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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
using ::testing::HasSubstr;

// A missing file reads as an empty string, so a check of the log fails on its contents and not by
// an exception.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives the message of a thrown exception, or "(no error)" when the call succeeds, so that both
// outcomes can be compared as text.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The local rules that a restore is held to. Only cloud_t names a month column, so the other two
// tables are exported as "full". The sub-table follows its parent through zbID, which has to be
// rewritten when the parent's id changes. %FILTER% is a placeholder that Rules fills in.
const char* const kRules = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudExport\" ConnectName="DunlinMainCon" MakeDataDll="DataLib.dll">
  <SeqTable TableName="sqlite_sequence" TableField="name" SeqField="seq"/>
  <ExportConfig PackFileName="TVData">
    <Table TableName="KJYWRXXB">
      <DataExpRule><Rule PackName="tvdata" Filter="kjywrbm = '@nsrsbh'" RestoreFilter="kjywrbm = '@nsrsbh'"/></DataExpRule>
    </Table>
    <Table TableName="sb_jfgzsbjlb">
      <Fields><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
      <DataExpRule><Rule PackName="tvdata" Filter="djxh in (select djxh from kjywrxxb where kjywrbm = '@nsrsbh')"/></DataExpRule>
      <SubTables>
        <SubTable TableName="sb_jfgzsbjlmxb">
          <Fields><Field FieldName="zbID" ParentFieldName="id" IsLinkField="1"/><Field FieldName="id" IptType="4" IsKeyField="1"/></Fields>
        </SubTable>
      </SubTables>
    </Table>
    <Table TableName="cloud_t">
      <Fields><Field FieldName="id" IptType="2" IsKeyField="1"/></Fields>
      <DataExpRule><Rule BusinessMonth="kjny" PackName="tvdata" Filter="%FILTER%"/></DataExpRule>
    </Table>
  </ExportConfig>
</CloudConfig>)xml";

// The 8 is the length of "%FILTER%". The filter lands inside an XML attribute, so a double quote
// in it has to be written as an entity.
std::string Rules(const std::string& filter = "nsrsbh = '@nsrsbh' and kjny = '@kjny'") {
  std::string s = kRules;
  s.replace(s.find("%FILTER%"), 8, filter);
  return s;
}

// A keyed database of the declaration client's schema and one table of every cell kind.
class Db {
 public:
  // Pass false to open a file that already has its tables, as the test with the killed process
  // does.
  explicit Db(const std::string& file, bool create = true) {
    std::string error;
    auto db = brantle::db::Database::Open(file, "test-key", error);
    EXPECT_TRUE(db) << error;
    if (create) {
      EXPECT_TRUE(sorrel::testdb::ApplySchema(*db, error)) << error;
      EXPECT_TRUE(db->Execute("create table cloud_t (id INTEGER PRIMARY KEY, nsrsbh TEXT, kjny TEXT, mc TEXT, je REAL, "
                              "rq DATE, sj DATETIME, sk TIME, flag BOOLEAN, data BLOB, note TEXT)"))
          << db->LastError();
    }
    connection = std::make_unique<TDBConnection>(std::move(db));
  }
  void Exec(const std::string& sql) { ASSERT_TRUE(connection->DB().Execute(sql)) << sql << connection->DB().LastError(); }
  // Returns the first cell as a number, or -1 when the query gives no row.
  int64_t Count(const std::string& sql) {
    brantle::db::Result r;
    EXPECT_TRUE(connection->DB().Query(sql, {}, r)) << connection->DB().LastError();
    return r.rows.empty() ? -1 : brantle::db::ToInt64(r.rows[0][0]);
  }
  // Every selected row as the exact text of its cells (quote()), sorted.
  std::vector<std::string> Rows(const std::string& select) {
    brantle::db::Result r;
    EXPECT_TRUE(connection->DB().Query(select, {}, r)) << select << connection->DB().LastError();
    std::vector<std::string> out;
    for (const auto& row : r.rows) {
      std::string line;
      // A bar ends every cell, so a row with the single value a2 becomes "a2|".
      for (const auto& v : row) line += brantle::db::ToText(v) + "|";
      out.push_back(line);
    }
    // Sorting makes two results comparable whatever order the database returned them in; an "order
    // by" in the query has no effect on the outcome.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The table's rows with every column quoted (except the named ones), optionally filtered.
  std::vector<std::string> Table(const std::string& table, const std::string& where = "",
                                 const std::vector<std::string>& without = {}) {
    brantle::db::Result cols;
    EXPECT_TRUE(connection->DB().Query("PRAGMA table_info(" + table + ")", {}, cols));
    std::string select;
    // The second column of table_info is the column name. Wrapping it in quote() keeps NULL apart
    // from an empty string and shows blobs as hex text, which a plain conversion to text could
    // blur.
    for (const auto& c : cols.rows) {
      const std::string name = brantle::db::ToText(c[1]);
      // Key columns are left out this way when rows are compared across databases, since a restore
      // gives them new values. The name must match the column's case exactly.
      if (std::find(without.begin(), without.end(), name) != without.end()) continue;
      select += (select.empty() ? "" : ", ") + ("quote(" + name + ")");
    }
    return Rows("select " + select + " from " + table + (where.empty() ? "" : " where " + where));
  }
  std::map<std::string, std::vector<std::string>> All() {
    std::map<std::string, std::vector<std::string>> out;
    // sqlite_sequence is included so that a refused or rolled back restore is also caught when it
    // has merely moved a key counter.
    for (const char* t : {"kjywrxxb", "sb_jfgzsbjlb", "sb_jfgzsbjlmxb", "cloud_t", "sqlite_sequence"}) out[t] = Table(t);
    return out;
  }
  std::unique_ptr<TDBConnection> connection;
};

// The taxpayer number 91A and the djxh 1001 are the ones Setup gives to the engine, so this is the
// company whose data is restored.
const char* const kCompanyA =
    "insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1001', '91A', '甲公司')";
const char* const kCompanyC =
    "insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1003', '91C', '丙公司')";

// Sets up a folder per test and the steps the tests share: seeding two databases, exporting from
// one, and restoring into the other inside a transaction.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cloudrestore.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    fs::create_directories(folder_ + "Log");
    // Takes the packs read back from the archives as well as the altered ones, apart from the
    // engines' own folders.
    fs::create_directories(folder_ + "dl");
    win::SetInstallDir(folder_);
    ResetCloudLogForTests();
    // The lenient mode outlasts a test, and one of the tests below turns it on and checks the log
    // of the first failure.
    ResetDateLenientModeForTests();
  }
  void TearDown() override {
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The configuration is loaded first and the tables are created last, once the connection is set.
  // The engine keeps a raw pointer, so the Db has to outlive it; the tests declare the Db first
  // for that reason.
  void Setup(TCloudDataMgnt& m, Db& db, const std::string& code, const std::string& rules = Rules()) {
    ASSERT_TRUE(m.LoadConfig(rules));
    m.SetSoftType("Dunlin");
    m.Nsrsbh = "91A";
    m.SetDjxh("1001");
    m.SubSysCode = code;
    m.AreaCode = "4400";
    // Two engines with the same code share this folder, as ma and mb do in these tests.
    m.BaseDir = folder_ + code + "/";
    m.SetDBConnection(db.connection.get());
    m.CreateTables();
  }
  // Database A: companies A and C with rows of every kind.
  void SeedA(Db& a) {
    a.Exec(kCompanyA);
    a.Exec(kCompanyC);
    a.Exec("insert into sb_jfgzsbjlb (id, yblsh, djxh, sbrq, zgzs) values (1, 'Y1', '1001', '2024-01-15', 3), "
           "(2, 'Y2', '1001', '2024-02-10', NULL), (3, 'Y3', '1003', '2024-01-20', 1)");
    a.Exec("insert into sb_jfgzsbjlmxb (id, zbID, xm, yjfgz, xjfgz) values (10, 1, '张三', 5000.5, 0.1), "
           "(11, 1, '李四', 1e20, NULL), (12, 3, 'c1', 1, 1), (13, 2, '王五', -0.30000000000000004, 2)");
    // The values are picked to be hard to carry over: doubles that need all their digits, text in
    // date and time columns, a blob with a zero byte, and both NULL and an empty string in note.
    a.Exec("insert into cloud_t values "
           "(1, '91A', '202401', '中文一', 1.25, '2024-01-05', '2024-01-05 08:09:10', '08:00:00', 1, X'00FF10', NULL), "
           "(2, '91A', '202401', '二', 0.30000000000000004, '2024-01-06', NULL, NULL, 0, NULL, '备注'), "
           "(3, '91A', '202402', '三', -3.5, 'not a date', '2024-02-01 00:00:00', 'x', 1, X'41', ''), "
           "(4, '91C', '202401', '丙', 9.0, '2024-01-07', NULL, NULL, 0, X'42', 'c')");
  }
  // Database B: company C's own rows, with keys above A's.
  void SeedB(Db& b) {
    // Keys 1 and 10 also occur in A, so inserting A's rows with their old keys would collide. The
    // largest keys here, 7, 30 and 50, decide where the restored rows must start.
    b.Exec(kCompanyC);
    b.Exec("insert into sb_jfgzsbjlb (id, yblsh, djxh, sbrq) values (1, 'CY1', '1003', '2024-03-01'), "
           "(7, 'CY7', '1003', '2024-03-02')");
    b.Exec("insert into sb_jfgzsbjlmxb (id, zbID, xm) values (10, 1, 'c-a'), (30, 7, 'c-b')");
    b.Exec("insert into cloud_t (id, nsrsbh, kjny, mc, data) values (1, '91C', '202401', 'c', X'43'), "
           "(50, '91C', '202402', 'c2', NULL)");
  }
  // The export run of A's engine, packed; every archive entry extracted, with its record.
  std::vector<TTvFileInfo> ExportAndExtract(TCloudDataMgnt& m, const std::vector<std::string>& months) {
    m.ExportDatas(months, true, 0, 0, "");
    // Packing needs the files registered by the export, so the two calls cannot change places.
    m.PackFiles(0, 100);
    std::vector<TTvFileInfo> out;
    for (int g = 0; g < m.GetPackItemCount(); ++g) {
      const TDirGroupData* group = m.GetPackItem(g);
      int code = 0;
      zip_t* z = zip_open(group->PackPath.c_str(), ZIP_RDONLY, &code);
      EXPECT_NE(z, nullptr) << group->PackPath;
      if (!z) continue;
      // The bytes come from the archive and not from the export's own files, so the round trip
      // includes the packing.
      for (const TTvFileInfo* f : group->Files) {
        zip_file_t* entry = zip_fopen(z, f->ExtInfo.FileName.c_str(), 0);
        EXPECT_NE(entry, nullptr) << f->ExtInfo.FileName;
        if (!entry) continue;
        std::string bytes;
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
        zip_fclose(entry);
        // The copy keeps the table, month and archive names of the record; just the path changes,
        // numbered by the files collected so far.
        TTvFileInfo copy = *f;
        copy.LocalFile = folder_ + "dl/" + std::to_string(out.size()) + ".exp";
        std::ofstream(copy.LocalFile, std::ios::binary) << bytes;
        out.push_back(copy);
      }
      zip_discard(z);
    }
    return out;
  }
  // Finds the file by table and month. The list must not be empty: when nothing matches, the
  // failure is recorded and the first file is returned so that there is something to refer to.
  static const TTvFileInfo& FileOf(const std::vector<TTvFileInfo>& files, const std::string& table,
                                   const std::string& month) {
    for (const TTvFileInfo& f : files) {
      if (f.DetailInfo.TableName == table && f.BusinessMonth == month) return f;
    }
    ADD_FAILURE() << "no file of " << table << " " << month;
    return files.front();
  }
  // Restores the files in one transaction and returns the number of inserted rows. The check of
  // the restored rows has to come before the commit, as a bad pack can then still be undone; any
  // exception rolls back and is passed on.
  int RestoreAll(TCloudDataMgnt& m, const std::vector<TTvFileInfo>& files) {
    int rows = 0;
    m.StartTransaction();
    try {
      for (const TTvFileInfo& f : files) rows += m.RestoreDatas("M7", f.LocalFile, f);
      m.VerifyRestores();
      m.CommitTransaction();
    } catch (...) {
      m.RollbackTransaction();
      throw;
    }
    return rows;
  }
  std::string Log() const { return ReadAll(CloudLogFileName()); }

  std::string folder_;
};

// The rows of company A's sub-table lines joined to their parent's voucher number.
const char* const kLinesOfA =
    "select quote(p.yblsh), quote(m.xm), quote(m.yjfgz), quote(m.xjfgz), quote(m.rydjxh) from sb_jfgzsbjlmxb m "
    "join sb_jfgzsbjlb p on m.zbID = p.id where p.djxh = '1001'";

// Restores company A into a database that knows only company C, compares the contents without the
// keys, then repeats the restore to show that rows are replaced and not added.
TEST_F(RestoreTest, RoundTripRenumbersKeysAndLeavesOtherCompanies) {
  Db a(folder_ + "a.db");
  SeedA(a);
  TCloudDataMgnt ma;
  Setup(ma, a, "M7");
  const std::vector<TTvFileInfo> files = ExportAndExtract(ma, {"202401", "202402", "full"});
  ASSERT_EQ(files.size(), 4u);  // kjywrxxb and sb_jfgzsbjlb (full), cloud_t of two months

  Db b(folder_ + "b.db");
  SeedB(b);
  const auto cBefore = b.All();
  TCloudDataMgnt mb;
  Setup(mb, b, "M7");
  EXPECT_EQ(RestoreAll(mb, files), 1 + 2 + 3 + 2 + 1);

  // Every row of A equals the original column by column (keys aside).
  EXPECT_EQ(b.Table("kjywrxxb", "kjywrbm = '91A'"), a.Table("kjywrxxb", "kjywrbm = '91A'"));
  EXPECT_EQ(b.Table("sb_jfgzsbjlb", "djxh = '1001'", {"id"}), a.Table("sb_jfgzsbjlb", "djxh = '1001'", {"id"}));
  // Lines are compared through their parent's voucher number, because both ids have changed. A
  // wrong zbID would show here as a line under another voucher.
  EXPECT_EQ(b.Rows(kLinesOfA), a.Rows(kLinesOfA));
  EXPECT_EQ(b.Table("cloud_t", "nsrsbh = '91A'", {"id"}), a.Table("cloud_t", "nsrsbh = '91A'", {"id"}));
  // The blob that was NULL must come back as NULL, not as an empty blob.
  EXPECT_EQ(b.Count("select count(*) from cloud_t where nsrsbh = '91A' and data is null"), 1);
  // The keys follow B's largest ones.
  EXPECT_EQ(b.Count("select min(id) from sb_jfgzsbjlb where djxh = '1001'"), 8);
  // The largest line key in B was 30, so the first restored line gets 31, just as the vouchers go
  // on from 7 to 8.
  EXPECT_EQ(b.Count("select min(id) from sb_jfgzsbjlmxb where zbID in (select id from sb_jfgzsbjlb where djxh = '1001')"),
            31);
  // Just a lower bound: any key past B's largest one, 50, will do.
  EXPECT_GE(b.Count("select min(id) from cloud_t where nsrsbh = '91A'"), 51);
  // C's rows untouched.
  EXPECT_EQ(b.Table("kjywrxxb", "kjywrbm = '91C'"), cBefore.at("kjywrxxb"));
  EXPECT_EQ(b.Table("sb_jfgzsbjlb", "djxh = '1003'"), cBefore.at("sb_jfgzsbjlb"));
  EXPECT_EQ(b.Table("sb_jfgzsbjlmxb", "zbID in (1, 7)"), cBefore.at("sb_jfgzsbjlmxb"));
  EXPECT_EQ(b.Table("cloud_t", "nsrsbh = '91C'"), cBefore.at("cloud_t"));
  // The count under the parent table includes its sub-table: two vouchers and three lines.
  EXPECT_THAT(Log(), HasSubstr("表sb_jfgzsbjlb 插入:5条数据"));

  // The same files again: the same rows, no duplicates.
  const auto once = b.Table("cloud_t", "", {"id"});
  const auto lines = b.Rows(kLinesOfA);
  // The second run deletes the rows matched by the local filter before inserting, so it reports
  // nine rows again while the tables do not grow.
  EXPECT_EQ(RestoreAll(mb, files), 9);
  EXPECT_EQ(b.Table("cloud_t", "", {"id"}), once);
  EXPECT_EQ(b.Rows(kLinesOfA), lines);
  EXPECT_EQ(b.Count("select count(*) from kjywrxxb"), 2);
  // Two vouchers of company A and two of company C.
  EXPECT_EQ(b.Count("select count(*) from sb_jfgzsbjlb"), 4);

  // A file known only by its path is found among the registered files.
  ma.StartTransaction();
  const TTvFileInfo* kept = nullptr;
  for (const auto& f : ma.ExportedFiles) {
    if (f->DetailInfo.TableName == "cloud_t" && f->BusinessMonth == "202402") kept = f.get();
  }
  ASSERT_NE(kept, nullptr);
  // The call without a record looks the path up among the files this engine has exported, which is
  // why it is made on ma and not on mb. Its one row is the one of 202402.
  EXPECT_EQ(ma.RestoreDatas("M7", kept->LocalFile), 1);
  ma.VerifyRestores();
  // This restore was a trial in the source database, so it is undone.
  ma.RollbackTransaction();
  EXPECT_EQ(ErrorOf([&] { ma.RestoreDatas("M7", folder_ + "none.exp"); }),
            "恢复失败！未找到文件" + folder_ + "none.exp的登记信息");
  // Another sub-system without a linked engine restores nothing.
  EXPECT_EQ(ma.RestoreDatas("M9", kept->LocalFile, *kept), 0);
  EXPECT_THAT(Log(), HasSubstr("RestoreDatas时异常，未找到关联系统:M7->M9"));
}

// Alters a good pack in one respect at a time and expects a definite message and an unchanged
// database. Afterwards it tries a local rule that is too wide, a pack with a foreign row, and
// finally the good pack.
TEST_F(RestoreTest, RefusedPacksLeaveEveryRow) {
  Db a(folder_ + "a.db");
  SeedA(a);
  TCloudDataMgnt ma;
  Setup(ma, a, "M7");
  const std::vector<TTvFileInfo> files = ExportAndExtract(ma, {"202401"});
  const TTvFileInfo& good = FileOf(files, "cloud_t", "202401");

  Db b(folder_ + "b.db");
  SeedB(b);
  b.Exec(kCompanyA);
  // A row in the range the pack would replace. If a refused pack got as far as deleting and this
  // stayed, the comparison with before would show it.
  b.Exec("insert into cloud_t (id, nsrsbh, kjny, mc) values (60, '91A', '202401', 'old a')");
  const auto before = b.All();
  TCloudDataMgnt mb;
  Setup(mb, b, "M7");

  // A change to make to the loaded pack and the exact message expected for it.
  struct Case {
    const char* name;
    std::function<void(TBaseDataPackInf&)> change;
    std::string error;
  };
  // The changes cover the owner given in the pack, table and field names, a field mode and the row
  // count. Field 3 is mc, following id, nsrsbh and kjny. Names in a pack are checked against the
  // local rules and columns, so SQL text in a field name is refused as an unknown field.
  const Case cases[] = {
      {"another taxpayer", [](TBaseDataPackInf& p) { p.SetInfo("nsrsbh", "91C"); },
       "恢复失败！数据包属于纳税人91C，不能恢复到当前企业91A"},
      {"another registration", [](TBaseDataPackInf& p) { p.SetInfo("djxh", "1003"); },
       "恢复失败！数据包属于纳税人1003，不能恢复到当前企业1001"},
      {"system table", [](TBaseDataPackInf& p) { p.Table(0).TName = "sqlite_master"; },
       "恢复失败！数据包中的表sqlite_master不在本地备份配置中"},
      {"forged field",
       [](TBaseDataPackInf& p) { p.Table(0).Fields.Names[3] = "x) values(1);drop table t;--"; },
       "恢复失败！数据包中的字段x) values(1);drop table t;--不在本地表cloud_t中"},
      {"unconfigured sub-table",
       [](TBaseDataPackInf& p) {
         int t = 0;
         // sb_jfgzsbjlb is configured as a table of its own, but not beneath cloud_t. Being known
         // elsewhere in the rules is not enough for a sub-table.
         p.NewTable(1, t)->TName = "sb_jfgzsbjlb";
         p.SetTableInfo(t, "ParentTable", "cloud_t");
       },
       "恢复失败！数据包中的表sb_jfgzsbjlb不在本地备份配置中"},
      {"field mode FINeedTran", [](TBaseDataPackInf& p) { p.Table(0).Fields.IptTypes[3] = FINeedTran; },
       "恢复失败！当前字段模式FINeedTran暂不支持！"},
      {"no RecCnt", [](TBaseDataPackInf& p) { p.Table(0).Info.Set("RecCnt", ""); }, "恢复失败！无法获取RecCnt参数"},
  };
  for (const Case& c : cases) {
    // Loaded anew for each case, so one change does not carry over into the next.
    auto pack = NewDataPack();
    ASSERT_TRUE(pack->LoadFromFile(good.LocalFile));
    c.change(*pack);
    TTvFileInfo forged = good;
    forged.LocalFile = folder_ + "dl/forged.exp";
    ASSERT_TRUE(pack->SaveToFile(forged.LocalFile));
    mb.StartTransaction();
    EXPECT_EQ(ErrorOf([&] { mb.RestoreDatas("M7", forged.LocalFile, forged); }), c.error) << c.name;
    // Ends the transaction before the comparison, and lets the next case start its own.
    mb.RollbackTransaction();
    EXPECT_EQ(b.All(), before) << c.name;
  }

  // A table whose local filter does not name the company.
  TCloudDataMgnt loose;
  // The pack is the good one here; the refusal comes from the local rule. Deleting by month alone
  // would also take company C's row of 202401.
  Setup(loose, b, "M7", Rules("kjny = '@kjny'"));
  loose.StartTransaction();
  EXPECT_EQ(ErrorOf([&] { loose.RestoreDatas("M7", good.LocalFile, good); }),
            "恢复失败！本地表cloud_t的恢复条件不限于当前企业（缺少@nsrsbh或@nsrid），不能恢复");
  loose.RollbackTransaction();
  EXPECT_EQ(b.All(), before);

  // One extra row of another company is found before the commit.
  {
    auto pack = NewDataPack();
    ASSERT_TRUE(pack->LoadFromFile(good.LocalFile));
    TDBTable& t = pack->Table(0);
    // Copies a valid row and changes id, nsrsbh and mc (values 0, 1 and 3), so that nothing but
    // the owner is wrong with it.
    TDataRows extra = t.Rows.front();
    extra.Values[0] = "999";
    extra.Values[1] = "91C";
    extra.Values[3] = "外";
    t.Rows.push_back(extra);
    TTvFileInfo mixed = good;
    mixed.LocalFile = folder_ + "dl/mixed.exp";
    ASSERT_TRUE(pack->SaveToFile(mixed.LocalFile));
    mb.StartTransaction();
    // The restore accepts the pack, as its header and its names are in order, and inserts 2 + 1
    // rows. The foreign row is noticed when VerifyRestores compares what was inserted with the
    // range of the filter.
    EXPECT_EQ(mb.RestoreDatas("M7", mixed.LocalFile, mixed), 3);
    EXPECT_EQ(ErrorOf([&] { mb.VerifyRestores(); }), "恢复失败！数据包中有不属于当前范围的数据");
    mb.RollbackTransaction();
    EXPECT_EQ(b.All(), before);
    // No check may stay pending after the rollback, or it would be applied to the next
    // transaction.
    EXPECT_EQ(mb.RestoreCheckCount(), 0);
  }
  // The good pack passes.
  mb.StartTransaction();
  // The same engine is used again, which shows that the refusals left nothing behind in it.
  EXPECT_EQ(mb.RestoreDatas("M7", good.LocalFile, good), 2);
  mb.VerifyRestores();
  mb.CommitTransaction();
  // The two rows of the pack have taken the place of the old row 60.
  EXPECT_EQ(b.Count("select count(*) from cloud_t where nsrsbh = '91A'"), 2);
  EXPECT_EQ(b.Count("select count(*) from cloud_t where mc = 'old a'"), 0);
  EXPECT_EQ(b.Table("kjywrxxb"), before.at("kjywrxxb"));
  EXPECT_EQ(b.Count("select count(*) from cloud_t where nsrsbh = '91C'"), 2);
}

// Covers a month without rows, a date that the strict conversion refuses, and both ways of
// settling a conflict.
TEST_F(RestoreTest, EmptyPacksConflictsAndDates) {
  Db a(folder_ + "a.db");
  SeedA(a);
  a.Exec("insert into cloud_t (id, nsrsbh, kjny, mc, rq) values (5, '91A', '202404', '周', '2024-03-05 星期二')");
  TCloudDataMgnt ma;
  Setup(ma, a, "M7");
  // A has no row for 202403, yet a pack is made for it. It records that the month is empty, and a
  // restore has to act on that.
  const std::vector<TTvFileInfo> files = ExportAndExtract(ma, {"202403", "202404"});
  const TTvFileInfo& empty = FileOf(files, "cloud_t", "202403");
  const TTvFileInfo& weekday = FileOf(files, "cloud_t", "202404");

  Db b(folder_ + "b.db");
  SeedB(b);
  // Three neighbours of the empty month: its own row 70, another company's row of the same month,
  // and the same company's row of another month. Just the first may be deleted.
  b.Exec("insert into cloud_t (id, nsrsbh, kjny, mc) values (70, '91A', '202403', 'a3'), (71, '91C', '202403', 'c3'), "
         "(72, '91A', '202402', 'a2')");
  TCloudDataMgnt mb;
  Setup(mb, b, "M7");

  // A pack without rows deletes the rows of its filter and inserts nothing.
  mb.StartTransaction();
  EXPECT_EQ(mb.RestoreDatas("M7", empty.LocalFile, empty), 0);
  mb.VerifyRestores();
  mb.CommitTransaction();
  EXPECT_EQ(b.Rows("select mc from cloud_t where kjny in ('202402', '202403') order by id"),
            (std::vector<std::string>{"a2|", "c2|", "c3|"}));
  EXPECT_THAT(Log(), HasSubstr("表cloud_t 数据为空，跳过恢复"));

  // A date with a weekday converts once the lenient mode is on.
  mb.StartTransaction();
  // The weekday makes the first conversion fail; the retry succeeds, so the row is stored with the
  // plain date 2024-03-05.
  EXPECT_EQ(mb.RestoreDatas("M7", weekday.LocalFile, weekday), 1);
  mb.CommitTransaction();
  EXPECT_TRUE(DateLenientMode());
  EXPECT_THAT(Log(), HasSubstr("转换日期2024-03-05 星期二 出错:"));
  EXPECT_EQ(b.Rows("select rq from cloud_t where mc = '周'"), (std::vector<std::string>{"2024-03-05|"}));

  // Conflicts: keep the local copy, or restore the cloud's.
  EXPECT_EQ(ErrorOf([&] { mb.DealConflict(nullptr, true); }), "DealConflict pGrpFile不能为nil");
  TTvFileInfo f = weekday;
  f.Conflict = true;
  f.NeedRestore = true;
  f.Done = false;
  // The cloud's copy is the extracted pack, while LocalFile names a file that was not created. A
  // restore can therefore succeed only from ServerFile.
  f.ServerFile = weekday.LocalFile;
  f.LocalFile = folder_ + "dl/local.exp";
  f.DetailInfo.ServerModifyGuid = "{S}";
  TDirGroupData group;
  // The group holds the address of f and does not own it, so f is declared before the group and
  // outlives it.
  group.Files.push_back(&f);
  mb.StartTransaction();
  // True keeps the local copy: the conflict and the wish to restore are cleared, nothing is read
  // from the cloud's file and the group is not marked as done.
  mb.DealConflict(&group, true);
  EXPECT_FALSE(f.Conflict);
  EXPECT_FALSE(f.NeedRestore);
  EXPECT_FALSE(group.Info.Done);
  // The call above cleared the flag, and this one needs an open conflict to work on.
  f.Conflict = true;
  // With the row gone, finding it again at the end proves that the cloud's copy was really
  // restored.
  b.Exec("delete from cloud_t where mc = '周'");
  mb.DealConflict(&group, false);
  mb.VerifyRestores();
  mb.CommitTransaction();
  // The record now stands for the cloud's copy: it takes over its path and its guid, and both file
  // and group are marked as done.
  EXPECT_EQ(f.LocalFile, weekday.LocalFile);
  EXPECT_EQ(f.DetailInfo.ModifyGuid, "{S}");
  EXPECT_TRUE(f.Done);
  EXPECT_TRUE(group.Info.Done);
  EXPECT_EQ(b.Count("select count(*) from cloud_t where mc = '周'"), 1);
  EXPECT_THAT(Log(), HasSubstr("从云端[" + f.ExtInfo.PackEntryName + " -> " + f.ExtInfo.FileName + "]复盖本地1"));
}

// Checks how macros in a filter become bound parameters. For 202401, @kjyear is 2024 and @kjmonth
// is 01.
TEST_F(RestoreTest, FilterMacrosAreBoundValues) {
  Db a(folder_ + "a.db");
  SeedA(a);
  // Mixes a macro in upper case, one followed by a percent sign, a quoted column name, and a
  // literal that starts with @ without being a macro. That literal must stay as it is, including
  // its doubled quote.
  const std::string filter =
      "nsrsbh = '@NSRSBH' and kjny like '@kjyear%' and substr(kjny, 5, 2) = '@kjmonth' and &quot;mc&quot; <> '@x''y'";
  TCloudDataMgnt ma;
  Setup(ma, a, "M7", Rules(filter));
  const std::vector<TTvFileInfo> files = ExportAndExtract(ma, {"202401"});
  const TTvFileInfo& pack = FileOf(files, "cloud_t", "202401");

  Db b(folder_ + "b.db");
  SeedB(b);
  // Row 80 matches the filter and is replaced. Row 81 differs by its month and row 82 by its
  // company, so both have to stay.
  b.Exec("insert into cloud_t (id, nsrsbh, kjny, mc) values (80, '91A', '202401', 'old'), "
         "(81, '91A', '202402', 'kept'), (82, '91C', '202401', 'c kept')");
  TCloudDataMgnt mb;
  Setup(mb, b, "M7", Rules(filter));
  mb.StartTransaction();
  EXPECT_EQ(mb.RestoreDatas("M7", pack.LocalFile, pack), 2);
  mb.VerifyRestores();
  mb.CommitTransaction();
  // The sort goes by bytes, which puts the Latin texts before the Chinese ones.
  EXPECT_EQ(b.Rows("select mc from cloud_t where id >= 80 or nsrsbh = '91A'"),
            (std::vector<std::string>{"c kept|", "kept|", "中文一|", "二|"}));
  // The quotes around a macro disappear along with it, as a question mark inside quotes would be
  // plain text to SQLite. The percent sign is joined on in SQL, so the bound value is just 2024.
  EXPECT_THAT(Log(), HasSubstr("删除表cloud_t SQL:DELETE from \"cloud_t\" where nsrsbh = (?) and kjny like (? || '%') "
                               "and substr(kjny, 5, 2) = (?) and \"mc\" <> '@x''y'"));
}

// Kills a child process in the middle of a restore and expects the database to be as it was. Then
// it runs the same restore in this process to count the progress reports.
TEST_F(RestoreTest, KilledRestoreLeavesTheDatabaseAsItWas) {
  const std::string file = folder_ + "k.db";
  TTvFileInfo pack;
  std::map<std::string, std::vector<std::string>> before;
  {
    Db k(file);
    k.Exec(kCompanyA);
    k.Exec(kCompanyC);
    // A recursive query makes 1200 rows, enough to be stopped half-way and to pass the 1,000 rows
    // after which progress is reported again.
    k.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1200) "
           "insert into cloud_t (id, nsrsbh, kjny, mc, je, data) select i, '91A', '202401', '行' || i, i / 7.0, "
           "randomblob(16) from n");
    k.Exec("insert into cloud_t (id, nsrsbh, kjny, mc) values (5000, '91C', '202401', 'c')");
    TCloudDataMgnt mk;
    Setup(mk, k, "M7");
    const std::vector<TTvFileInfo> files = ExportAndExtract(mk, {"202401"});
    pack = FileOf(files, "cloud_t", "202401");
    before = k.All();
  }

  // The block above has closed the database by now. That is needed, as an open SQLite connection
  // must not be carried across a fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Db k(file, false);
    TCloudDataMgnt mk;
    // The child leaves through _exit, so neither the fixture's cleanup nor the rest of the test
    // runs twice. Code 2 means the rules did not load, 3 that the child was not killed.
    if (!mk.LoadConfig(Rules())) _exit(2);
    mk.Nsrsbh = "91A";
    mk.SetDjxh("1001");
    mk.SubSysCode = "M7";
    mk.SetDBConnection(k.connection.get());
    // SIGKILL cannot be caught, so no destructor and no rollback runs. At row 500 the transaction
    // is open, with part of the rows inserted and nothing committed.
    mk.AfterRestoreRowForTests = [](int64_t rows) {
      if (rows == 500) kill(getpid(), SIGKILL);
    };
    // An exception is swallowed because the child has to end at _exit(3). The parent sees a normal
    // exit in place of a signal and fails there.
    try {
      mk.StartTransaction();
      mk.RestoreDatas("M7", pack.LocalFile, pack);
    } catch (...) {
    }
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure that the restore was really interrupted; without this check a child that failed
  // early would pass as an unchanged database.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // On opening the file again SQLite undoes the unfinished transaction, so the rows and key
  // counters must equal those taken before the fork.
  Db k(file, false);
  EXPECT_EQ(k.All(), before);

  // A long restore repeats the last progress report every 1,000 rows.
  TCloudDataMgnt mk;
  Setup(mk, k, "M7");
  std::vector<std::pair<std::string, int>> reports;
  mk.SetOnProgress([&](const std::string& text, int, int position) { reports.emplace_back(text, position); });
  // Sets the text and position that the restore repeats. With 1200 rows this happens once, at row
  // 1,000, so together with this call two equal reports are expected.
  mk.Progress("数据恢复中...", 40);
  mk.StartTransaction();
  EXPECT_EQ(mk.RestoreDatas("M7", pack.LocalFile, pack), 1200);
  mk.VerifyRestores();
  // The restore was run for its reports, so it is undone and the rows must be the original ones
  // again.
  mk.RollbackTransaction();
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>(2, {"数据恢复中...", 40})));
  EXPECT_EQ(k.All(), before);
}

}  // namespace
}  // namespace corvell::cloud
