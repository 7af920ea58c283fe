// The installation's rule file of the declaration client and its staged data library:
// the rules load, an export holds only the company's rows, and the library lists the
// months that hold the company's data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "brantle/db.h"
#include "brantle/dbconnection.h"
#include "brantle/keys.h"
#include "data/clouddatamgnt.h"
#include "data/exportdbdata.h"
#include "sorrel/testing/sandbox.h"
#include "win/paths.h"
#include "win/text.h"
#include "win/values.h"

namespace {

namespace fs = std::filesystem;
using corvell::cloud::TCloudDataMgnt;
using ::testing::ElementsAre;

// Checks the staged rule file and data library against a temporary database holding two companies,
// 1001 and 1002, with matching rows. The fixture fills the database through its own handle, closes
// it, then loads the rules into mgnt_ and gives it the shared connection. The tests compare the
// rules with the schema, read back exported packs and call the library through mgnt_. Company
// 1001's marker texts are "a", "A" or "91A" and the other's are "b", "B" or "91B", so a foreign
// row shows in the values.
const std::string kM7 = std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/";

// Counts back from the current month and borrows years as needed: in January 2024, Month(2) starts
// from m = 1 - 2 = -1, becomes 11 with the year 2023, and gives "202311".
std::string Month(int back) {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(win::Now(), y, m, d);
  m -= back;
  while (m < 1) {
    m += 12;
    --y;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d", y, m);
  return text;
}

// Turns "202403" into "2024-03-05". The fifth exists in every month, so the result is a valid date
// for whichever month the test runs in.
std::string Dashed(const std::string& month) { return month.substr(0, 4) + "-" + month.substr(4, 2) + "-05"; }

class DunlinCloudDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters in place, so it needs a modifiable
    // string, and tmpl holds the real folder afterwards.
    std::string tmpl = (fs::temp_directory_path() / "dunlinclouddata.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    folder_ = tmpl + "/";
    win::SetInstallDir(folder_);
    // Shared connections are not owned by the fixture, so those of an earlier test are closed
    // before this folder's database is used.
    brantle::db::CloseDBConnections();
    std::string error;
    auto db = brantle::db::Database::Open(folder_ + "AppModules/DUNLIN/Data/data.db", brantle::DatabaseKey(folder_),
                                          error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(sorrel::testdb::ApplySchema(*db, error)) << error;
    // Both companies get a row in each table. The detail tables carry no djxh, only zbID, so their
    // rows can be told apart only through the parent. Company 1001 has payments in months 0 and 2,
    // and 1002 has the one in month 1.
    const std::string seed[] = {
        "insert into KJYWRXXB (DJXH, KJYWRBM, KJYWRMC) values ('1001', '91A', 'A'), ('1002', '91B', 'B')",
        "insert into sb_ryxxb (djxh, rydjxh, xm) values ('1001', 'r1', 'a'), ('1002', 'r2', 'b')",
        "insert into sb_sbzb (ID, djxh, sbzl) values (1, '1001', 1), (2, '1002', 1)",
        "insert into sb_rcsbmxb (zbID, xxh) values (1, 'a'), (2, 'b')",
        "insert into sb_jfgzsbjlb (id, djxh) values (1, '1001'), (2, '1002')",
        "insert into sb_jfgzsbjlmxb (id, zbID, xm) values (1, 1, 'a'), (2, 2, 'b')",
        "insert into sb_jfgzsbjlmxxzb (zbID, cbxzId) values (1, 'a'), (2, 'b')",
        "insert into sb_fkjnxxb (djxh, skssqq) values ('1001', '" + Dashed(Month(0)) + "'), ('1001', '" +
            Dashed(Month(2)) + "'), ('1002', '" + Dashed(Month(1)) + "')",
    };
    for (const std::string& sql : seed) ASSERT_TRUE(db->Execute(sql)) << sql << db->LastError();
    // Closes the seeding handle before GetDBConnection opens the shared connection.
    db.reset();

    mgnt_.SetSoftType("dunlin");
    mgnt_.Nsrsbh = "91A";
    mgnt_.SetDjxh("1001");
    mgnt_.SubSysCode = "M7";
    mgnt_.AreaCode = "4400";
    ASSERT_TRUE(mgnt_.LoadConfigFile(kM7 + "CloudConfig.xml"));
    mgnt_.BaseDir = folder_;  // the exports go to the test's folder
    connection_ = brantle::db::GetDBConnection(mgnt_.ConnectName, error);
    ASSERT_NE(connection_, nullptr) << error;
    mgnt_.SetDBConnection(connection_);
  }
  // The connections are closed before their database is deleted, which leaves connection_ invalid.
  // The error_code form of remove_all reports a failed cleanup without throwing.
  void TearDown() override {
    brantle::db::CloseDBConnections();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string folder_;
  TCloudDataMgnt mgnt_;
  brantle::db::TDBConnection* connection_ = nullptr;
};

TEST_F(DunlinCloudDataTest, RuleFileCoversTheCompanysTables) {
  EXPECT_EQ(mgnt_.ConnectName, "DunlinMainCon");
  EXPECT_EQ(mgnt_.PackFileName, "tvdata");
  EXPECT_EQ(mgnt_.MakeDataDll, "DunlinCloudData.dll");
  // Names are gathered instead of failing at the first one, so a failure prints the whole list of
  // uncovered tables.
  std::vector<std::string> missing;
  for (const std::string& table : sorrel::testdb::SchemaTables()) {
    const std::string lower = win::AsciiLower(table);
    if (lower == "czyxxb" || lower == "tzggxxb") continue;  // not a company's rows
    // A table counts as covered either as a main table or as a sub-table of one. Sub-table names
    // are compared exactly with the lower-case form.
    bool found = mgnt_.FindTable(lower) != nullptr;
    for (int i = 0; i < mgnt_.TableCount() && !found; ++i) {
      for (int s = 0; s < mgnt_.GetTableByIdx(i)->SubTableCount(); ++s) {
        found = found || mgnt_.GetTableByIdx(i)->GetSubTableItem(s)->TableName == lower;
      }
    }
    if (!found) missing.push_back(lower);
  }
  EXPECT_THAT(missing, ElementsAre());
}

TEST_F(DunlinCloudDataTest, AnExportHoldsOnlyTheCompanysRows) {
  const int exports = mgnt_.ExportDatas({"full", Month(0)}, true, 0, 0, "");
  EXPECT_GT(exports, 10);
  int rows = 0;
  for (const auto& file : mgnt_.ExportedFiles) {
    auto pack = corvell::cloud::NewDataPack();
    ASSERT_TRUE(pack->LoadFromFile(file->LocalFile));
    for (int t = 0; t < pack->TableCount(); ++t) {
      const corvell::cloud::TDBTable& table = pack->Table(t);
      for (const auto& row : table.Rows) {
        ++rows;
        for (size_t f = 0; f < table.Fields.Names.size(); ++f) {
          const std::string& name = table.Fields.Names[f];
          if (name == "djxh") {
            EXPECT_EQ(row.Values[f], "1001") << table.TName;
          } else if (name == "kjywrbm") {
            EXPECT_EQ(row.Values[f], "91A") << table.TName;
          } else if (name == "xm" || name == "xxh" || name == "cbxzid") {
            EXPECT_EQ(row.Values[f], "a") << table.TName;
          }
        }
      }
    }
  }
  // The total catches lost rows, which the field checks above would not notice. Seven tables give
  // one row each, and of the two payments only the one in Month(0) was asked for: 7 + 1 = 8.
  EXPECT_EQ(rows, 8);  // payer, employee, declaration and its line, record, its employee and item, this month's payment
}

TEST_F(DunlinCloudDataTest, TheLibraryListsTheMonthsWithData) {
  // SetUp pointed BaseDir at the temporary folder, while the library under test lies in the staged
  // one.
  mgnt_.BaseDir = kM7;
  std::vector<std::string> months;
  // The library raises a count below 1 to 1, so Month(2) can appear here only if the wrapper
  // replaces 0 with at least 3. Month(1) must be absent because its payment belongs to 1002.
  ASSERT_TRUE(mgnt_.CallGetDataBusinessMonths(0, months));
  EXPECT_THAT(months, ElementsAre(Month(0), Month(2), "full"));
  // Two months cover Month(0) and Month(1), so the payment in Month(2) falls outside.
  ASSERT_TRUE(mgnt_.CallGetDataBusinessMonths(2, months));
  EXPECT_THAT(months, ElementsAre(Month(0), "full"));
  EXPECT_TRUE(mgnt_.CallMakeData({"full", Month(0)}));
  EXPECT_TRUE(mgnt_.CallOnDealEvent("1", {"a"}, ""));
}

}  // namespace
