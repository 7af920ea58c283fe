// The pending wage-declaration tables on a keyed test database: the staff stored through the
// staff tables' object, the registrations through the registration object, the month set by
// the test. Filling from the insured employees, the lists, the stores and edits, the lookups
// of the import, the TaxML documents (read back by the simulated authority) and the tax
// offices whose period is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baseservice/hashtable.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/commutils.h"
#include "declservice/companyimpl.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/jfgzsbdao.h"
#include "declservice/jfgzsbdaoimpl.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/sandbox.h"
#include "state.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

namespace fs = std::filesystem;
using declservice::IJfgzsbDao;
using declservice::TJfgzsbEntity;
using declservice::TJfgzsbxzEntity;
using declservice::TJfgzsbzszmEntity;
using declservice::TOwningList;
using declservice::TSwjgEntity;
using sorrel::Ref;

// The sandbox receives this as a setting and the document tests expect it inside the
// schemaLocation and xmlns attributes. It ends in a slash because the schema's file name follows
// it directly there.
constexpr const char* kNamespace = "http://www.taxml.invalid/dataspec/";
// Owned by JfgzsbEnvironment: created in its SetUp and deleted in its TearDown. The helpers below
// dereference it unchecked, so they may run only between the two.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
// Folder registered with the host as the path of sub-application M7. DelSwjgData's test writes its
// rule file under this folder.
fs::path g_m7;

// Fixed clock for the services. The expected values depend on it: an item ending 2025-12 is past,
// the default wage month is "2026-01", and January lies outside a declaration period that starts
// in July.
win::TDateTime January() { return win::EncodeDate(2026, 1, 15); }

// Ties an interface id to the class that serves it. SetUp and TearDown walk the same table, so a
// service added here is both registered and unregistered.
struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
const TServiceRow kServices[] = {
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass},
    {&declservice::iid::IDwcbxxDao, &declservice::DwcbxxDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
    {&declservice::iid::IJfgzsbDao, &declservice::JfgzsbDaoServiceClass},
};

// Builds the one database and service set that the tests of this program share. The tables are
// emptied per test by the fixture, not here.
class JfgzsbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The setting must be passed when the sandbox is built; nothing later in this set-up supplies
    // the namespace.
    g_sandbox = new sorrel::testdb::TSorrelSandbox(std::string("TaxMLNamespace=") + kNamespace);
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    g_m7 = fs::path(g_sandbox->Folder()) / "M7";
    // The rule file is later opened with an ofstream, which does not create missing folders, so
    // the Dictionary folder has to exist beforehand.
    fs::create_directories(g_m7 / "Dictionary");
    g_sandbox->Host()->SetSubAppPath("M7", g_m7.string() + "/");
    veyra::SetCurSubAppCode("M7");  // the declaration client's connection "DunlinMainCon"
    for (const TServiceRow& row : kServices) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
    // The pending tables, the staff and the dictionary each take their own clock. All three must
    // show the same day, or the items stored as current and the items selected as current could
    // differ.
    declservice::SetJfgzsbClock(&January);
    declservice::SetEmployeeClock(&January);
    declservice::SetDictClock(&January);
  }
  // Undoes SetUp: the clocks go back to null, the getters are reset while the classes are still
  // registered, and the sandbox is deleted last, after the sub-application code has been cleared.
  void TearDown() override {
    declservice::SetJfgzsbClock(nullptr);
    declservice::SetEmployeeClock(nullptr);
    declservice::SetDictClock(nullptr);
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    for (const TServiceRow& row : kServices) baseservice::UnregisterServiceClass(*row.iid);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// The variable exists so that its initializer runs before main and registers the environment.
// GoogleTest takes ownership of the object and deletes it, so nothing here may.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new JfgzsbEnvironment());

// Gives the connection by the name the declaration client uses. The tests rely on repeated calls
// reaching the same connection: LastError is read through a second call, and a transaction begun
// on one result has to cover the statements of the next. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value.
Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

// For set-up statements that must succeed. A failed ASSERT leaves this helper only, so the test is
// marked failed but carries on with its next line.
void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// Every row of the query, its columns joined by "|".
std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& columns,
                              const sorrel::TDBValues& values = {}) {
  // An empty result can mean no rows or a failed query; the failed query is also recorded as a
  // test failure, so the two cannot be confused in the report.
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery(sql, values, rows)) {
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  // The field set is fetched once and read again after each Next, so its fields give the values of
  // the current row. Columns are found by name, which is why computed columns in the queries need
  // an alias.
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  for (; !rows->Eof(); rows->Next()) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      Ref<sorrel::IDBField> field;
      fields->FieldByName(columns[i], field);
      // The bar goes before each column except the first and is not escaped in values: columns a,
      // b, c with an empty c give "a|b|".
      line += (i ? "|" : "") + field->AsString();
    }
    out.push_back(line);
  }
  return out;
}

// The pending rows as "rydjxh@swjgdm yjfgz xjfgz 'sxny': items (cbxzId:yjfgz:xjfgz:sxny ...)".
std::vector<std::string> Pending(const std::string& djxh = "D1") {
  // Renders stored rows and their items as text, so that one comparison covers both tables. All
  // columns are separated by bars, as in "R1|S1|900.00|0.00|: C11|900.00|0.00|", where the bar
  // before the colon is followed by an empty sxny. The sbtype is neither printed nor sorted on, so
  // a test that stores several types has to tell them apart by other means.
  std::vector<std::string> out;
  for (const std::string& row : Rows("SELECT id, rydjxh, swjgdm, printf('%.2f', yjfgz) AS y, printf('%.2f', xjfgz) "
                                     "AS x, sxny FROM sb_jfgzsbb WHERE djxh = ? ORDER BY rydjxh, swjgdm, sbly",
                                     {"id", "rydjxh", "swjgdm", "y", "x", "sxny"}, {djxh})) {
    // The id is needed to find the items but changes from run to run, so it is cut off the front
    // and kept out of the compared text.
    const std::string id = row.substr(0, row.find('|'));
    std::string rest = row.substr(row.find('|') + 1);
    std::string line = rest + ":";
    // The items come in rowid order, that is in the order they were inserted, so the expected
    // texts also fix the order in which items are written.
    for (const std::string& item :
         Rows("SELECT cbxzId, printf('%.2f', yjfgz) AS y, printf('%.2f', xjfgz) AS x, sxny FROM sb_jfgzsbxzb "
              "WHERE zbID = ? ORDER BY rowid",
              {"cbxzId", "y", "x", "sxny"}, {int64_t{std::stoll(id)}}))
      line += " " + item;
    out.push_back(line);
  }
  return out;
}

// Gives -1 when the query failed, a number no expected count can equal. The table name is
// concatenated because SQL cannot bind an identifier as a parameter.
int Count(const std::string& table) {
  const auto v = Rows("SELECT count(*) AS n FROM " + table, {"n"});
  return v.empty() ? -1 : std::stoi(v[0]);
}

// Reads the whole log of the current day, named by the real date and not by the January clock.
// Nothing here empties it, so finding a line shows that it was written, not by which test. A file
// that cannot be opened gives an empty string.
std::string LogText() {
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- The staff page and the registrations ----
struct TItem {
  // The default months keep an item current at the fixed clock. A test that wants an expired item
  // gives both months explicitly, as R3 does with "2025-12" for the end.
  std::string cbxzId, zsxm, zspm, zszm, jfgz, ksjfyf = "2020-01", tzjfyf = "9999-12";
};
struct TReg {
  // One registration of an employee. The pair of agency and unit number is what links it to an
  // office through the employer's registration records.
  std::string sbjbjg, dwsbbm;
  std::vector<TItem> items;
};
struct TEmp {
  // An employee with any number of registrations, which is how one person comes to belong to
  // several offices.
  std::string rydjxh, xm, zjlx, zjhm;
  std::vector<TReg> regs;
};

// The text is not escaped, so the fixture's names and codes must be free of XML markup characters.
std::string El(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

// Writes the staff as a taxML document and stores it through the staff object, so the tables are
// filled by the same route as real staff data. Values that no test looks at, such as birth date
// and sex, are constants.
void StoreStaff(const std::string& djxh, const std::vector<TEmp>& staff) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>" + El("gxsj", "G") + El("maxid", "M") +
                  "<ygDjxxList>";
  for (const TEmp& e : staff) {
    x += "<ygDjxx>" + El("djxh", e.rydjxh) + El("jfrsbh", "N" + e.rydjxh) + El("xm", e.xm) + El("sfzjlx", e.zjlx) +
         El("sfzjhm", e.zjhm) + El("gjDm", "156") + El("csrq", "1990-01-01") + El("sex", "1") + "<ygCbxxList>";
    for (const TReg& r : e.regs) {
      x += "<ygCbxx>" + El("sbjbjgDm", r.sbjbjg) + El("dwsbbm", r.dwsbbm) + El("ygsbbm", "G" + e.rydjxh) +
           "<ygCbxzList>";
      for (const TItem& i : r.items)
        x += "<ygCbxz>" + El("cbxzId", i.cbxzId) + El("zsxmDm", i.zsxm) + El("zspmDm", i.zspm) + El("zszmDm", i.zszm) +
             El("jfgz", i.jfgz) + El("ksjfyf", i.ksjfyf) + El("tzjfyf", i.tzjfyf) + El("yxbz", "Y") + "</ygCbxz>";
      x += "</ygCbxzList></ygCbxx>";
    }
    x += "</ygCbxxList></ygDjxx>";
  }
  x += "</ygDjxxList></taxML>";
  Ref<declservice::IEmployeeDao> staffDao;
  declservice::GetEmployeeDao(staffDao);
  // Stops before the null reference would be used when the service class is not registered.
  ASSERT_TRUE(staffDao);
  int32_t added = 0, changed = 0;
  std::string error;
  ASSERT_TRUE(staffDao->addOrUpdateYgcbxx(djxh, x, added, changed, error, true)) << error;
  // Has to follow the import: the per-person wages come from here. R1's registration at J1/U1
  // holds items of 900 and 800 and therefore shows 900.
  staffDao->UpdateRyJfgz(djxh);  // the registrations' wages: the highest of their items
}

// Stores the employer's own registrations, which map an agency and unit number to a tax office.
// Without a valid one, an employee's registration has no office.
void StoreRegistrations(const std::string& djxh, const nlohmann::json& records) {
  Ref<declservice::IDwcbxxDao> registrations;
  declservice::GetDwcbxxDao(registrations);
  ASSERT_TRUE(registrations);
  std::string error;
  ASSERT_TRUE(registrations->commitData(records.dump(), error, djxh)) << error;
}

// Builds one record for StoreRegistrations. Passing "N" for yxbz makes it an invalid registration,
// the case that keeps R4 out of the pending rows.
nlohmann::json Registration(const std::string& swjgdm, const std::string& sbjbjgdm, const std::string& dwsbbm,
                            const std::string& yxbz = "Y") {
  return {{"zgswjgDm", swjgdm}, {"sbjbjgDm", sbjbjgdm}, {"dwsbbm", dwsbbm}, {"yxbz", yxbz}, {"cbxzlb", nlohmann::json::array()}};
}

// Employer D1: offices S1 (agency J1, unit numbers U1 and U2) and S2 (J2/U3); J9/U9 is not
// valid. Employer D2 has an employee of the same number at J1/U1.
void StoreFixture() {
  StoreRegistrations("D1", nlohmann::json::array({Registration("S1", "J1", "U1"), Registration("S1", "J1", "U2"),
                                                  Registration("S2", "J2", "U3"), Registration("S9", "J9", "U9", "N")}));
  StoreRegistrations("D2", nlohmann::json::array({Registration("S1", "J1", "U1")}));
  // Each employee stands for one case: R1 has two offices, R2 has two unit numbers at one office,
  // R3's only item ended in December 2025, and R4 is registered only under the invalid J9/U9.
  StoreStaff("D1",
             {{"R1", "张三", "201", "110101001",
               {{"J1", "U1", {{"C11", "X1", "P1", "Z1", "900.00"}, {"C12", "X2", "P2", "Z2", "800.00"}}},
                {"J2", "U3", {{"C13", "X1", "P1", "Z1", "700.00"}}}}},
              {"R2", "李四", "201", "110101002",
               {{"J1", "U1", {{"C21", "X1", "P1", "Z1", "900.00"}}},
                {"J1", "U2", {{"C22", "X2", "P2", "Z2", "1000.00"}}}}},
              {"R3", "王五", "202", "220101003",
               {{"J1", "U1", {{"C31", "X1", "P1", "Z1", "500.00", "2020-01", "2025-12"}}}}},
              {"R4", "张小明", "202", "110101004", {{"J9", "U9", {{"C41", "X1", "P1", "Z1", "300.00"}}}}}});
  // The same rydjxh as in D1 but another name and wage, so a query that forgot to filter by
  // employer would show up as a 999.00 or an extra row.
  StoreStaff("D2", {{"R1", "赵六", "201", "330101001", {{"J1", "U1", {{"C91", "X1", "P1", "Z1", "999.00"}}}}}});
}

// Gives each test empty tables and its own reference to the object under test.
class JfgzsbDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    declservice::GetJfgzsbDao(dao);
    ASSERT_TRUE(dao);
  }
  // Runs even when an ASSERT ended the test early. A hook or trigger left behind would disturb the
  // tests that follow, which is why the triggers here are all named "refuse" and one statement can
  // remove them; IF EXISTS covers the tests that create none.
  void TearDown() override {
    declservice::SetJfgzsbRowHook(nullptr);
    Db()->ExecSQL("DROP TRIGGER IF EXISTS refuse", {});
  }

  Ref<IJfgzsbDao> dao;
};

// Builds a by-person entity of employer D1 with a fixed yjfgz of 100. The id is left for the
// database to assign. Parse's result is dereferenced unchecked, so the wage text must be a valid
// number.
std::unique_ptr<TJfgzsbEntity> Row(const std::string& rydjxh, const std::string& swjgdm, int sbtype, int sbly,
                                   const std::string& xjfgz = "0", const std::string& sxny = "") {
  auto row = std::make_unique<TJfgzsbEntity>();
  row->djxh = "D1";
  row->rydjxh = rydjxh;
  row->swjgdm = swjgdm;
  row->xm = "职工" + rydjxh;
  row->zjlx = "201";
  row->zjhm = "ID" + rydjxh;
  row->yjfgz = *win::Currency::Parse("100");
  row->xjfgz = *win::Currency::Parse(xjfgz);
  row->sxny = sxny;
  row->sbtype = sbtype;
  row->sbly = sbly;
  return row;
}

// Derives the other codes from the arguments: "A1" with "PA" gives zsxmdm "XPA" and zszmdm "ZA1".
// Items with the same zspmdm thus share their category too and count as one levy item in the
// by-item lists.
std::unique_ptr<TJfgzsbzszmEntity> Zszm(const std::string& cbxzId, const std::string& zspmdm, const std::string& xjfgz,
                                        const std::string& sxny = "") {
  auto item = std::make_unique<TJfgzsbzszmEntity>();
  item->cbxzId = cbxzId;
  item->zsxmdm = "X" + zspmdm;
  item->zspmdm = zspmdm;
  item->zszmdm = "Z" + cbxzId;
  item->yjfgz = *win::Currency::Parse("100");
  item->xjfgz = *win::Currency::Parse(xjfgz);
  item->sxny = sxny;
  return item;
}

// Takes the items as a parameter pack because an initializer list would have to copy them and a
// unique_ptr can only be moved. The fold pushes them from left to right, and a call without
// arguments gives an empty list.
template <class... T>
TOwningList<TJfgzsbzszmEntity> Items(std::unique_ptr<T>... items) {
  TOwningList<TJfgzsbzszmEntity> list;
  (list.push_back(std::move(items)), ...);
  return list;
}

// By-item entities arrive through the base type. The category and item are added only when the
// cast succeeds, so an ending such as "X1/P1" also proves that the list holds the derived type.
std::string Text(const TJfgzsbEntity& e) {
  std::string t = e.rydjxh + "@" + e.swjgdm + " " + e.yjfgz.ToString(2) + " " + e.xjfgz.ToString(2) + " '" + e.sxny + "'";
  if (const auto* x = dynamic_cast<const TJfgzsbxzEntity*>(&e)) t += " " + x->zsxmdm + "/" + x->zspmdm;
  return t;
}
std::vector<std::string> Texts(const TOwningList<TJfgzsbEntity>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(Text(*e));
  return out;
}

// ---- Filling from the insured employees ----

TEST_F(JfgzsbDaoTest, AddZczgGivesOneRowPerEmployeeAndOfficeWithThatOfficesItems) {
  StoreFixture();
  // A leftover text shows that a successful call empties the error itself.
  std::string error = "x";
  ASSERT_TRUE(dao->addZczg("D1", 0, 0, error, "")) << error;
  EXPECT_EQ(error, "");
  // R3's items ended last month; R4's registration is not valid; D2's employee stays out.
  EXPECT_EQ(Pending(), (std::vector<std::string>{
                           "R1|S1|900.00|0.00|: C11|900.00|0.00| C12|800.00|0.00|",
                           "R1|S2|700.00|0.00|: C13|700.00|0.00|",
                           "R2|S1|1000.00|0.00|: C21|900.00|0.00| C22|1000.00|0.00|",
                       }));
  EXPECT_TRUE(Pending("D2").empty());

  // Only employees registered under the unit number, with their items under it.
  dao->clearData("D1", 0, 0, "");
  // The items must go with their rows; an item left behind would have no parent to be found by.
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 0);
  ASSERT_TRUE(dao->addZczg("D1", 0, 0, error, "U2")) << error;
  // R2 is also registered under U1, but C21 belongs to that unit number and stays out. The wage
  // would be 1000 either way, so the item list is what shows the restriction.
  EXPECT_EQ(Pending(), (std::vector<std::string>{"R2|S1|1000.00|0.00|: C22|1000.00|0.00|"}));

  // Rows already there (of another unit number) get no second copy of their items.
  ASSERT_TRUE(dao->addZczg("D1", 0, 0, error, "U3")) << error;
  EXPECT_EQ(Pending(), (std::vector<std::string>{"R1|S2|700.00|0.00|: C13|700.00|0.00|",
                                                 "R2|S1|1000.00|0.00|: C22|1000.00|0.00|"}));
}

TEST_F(JfgzsbDaoTest, AddZczgFailureLeavesNoRowWithoutItems) {
  StoreFixture();
  // The trigger lets the parent row in and refuses its first item. The failure thus comes after
  // something has been written, and a count of zero proves the rollback.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON sb_jfgzsbxzb BEGIN SELECT RAISE(ABORT, 'items refused'); END");
  std::string error;
  EXPECT_FALSE(dao->addZczg("D1", 0, 0, error, ""));
  EXPECT_EQ(error, "items refused");
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  // The log line carries the method's name and the same engine text that the caller receives.
  EXPECT_NE(LogText().find("[异常]TJfgzsbDaoImpl.addZczg：[items refused]"), std::string::npos);
}

TEST_F(JfgzsbDaoTest, ClearDataWithUnitNumberTouchesOnlyItsEmployees) {
  StoreFixture();
  std::string error;
  ASSERT_TRUE(dao->addZczg("D1", 0, 0, error, ""));
  // The same employees again under sbtype 1, so that the following clear can be seen to respect
  // the type.
  ASSERT_TRUE(dao->addZczg("D1", 1, 0, error, ""));
  // The unit number picks the employees, not single items: R2's row goes as a whole, including
  // C21, which belongs to U1.
  dao->clearData("D1", 0, 0, "U2");  // R2 only
  EXPECT_EQ(Rows("SELECT rydjxh, swjgdm, sbtype FROM sb_jfgzsbb ORDER BY sbtype, rydjxh, swjgdm",
                 {"rydjxh", "swjgdm", "sbtype"}),
            (std::vector<std::string>{"R1|S1|0", "R1|S2|0", "R1|S1|1", "R1|S2|1", "R2|S1|1"}));
  // Type 0 keeps R1's three items (C11, C12, C13); type 1 keeps all five.
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 3 + 5);
  // A failure is logged and changes nothing.
  Exec("CREATE TRIGGER refuse BEFORE DELETE ON sb_jfgzsbb BEGIN SELECT RAISE(ABORT, 'kept'); END");
  // clearData returns nothing, so the unchanged tables and the log are the only signs of a
  // failure. Eight items remaining means that no item deletion outlived the refused deletion of
  // its row.
  dao->clearData("D1", 1, 0, "");
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 8);
  EXPECT_NE(LogText().find("[异常]TJfgzsbDaoImpl.clearData：[kept]"), std::string::npos);
}

// ---- Lists ----

TEST_F(JfgzsbDaoTest, GetDataByPersonByItemConditionsAndPages) {
  StoreFixture();
  std::string error;
  ASSERT_TRUE(dao->addZczg("D1", 0, 0, error, ""));
  // Mode 1 rows exist beside the mode 0 rows for the same people. The by-person list below would
  // have six entries if it did not filter on sbly.
  ASSERT_TRUE(dao->addZczg("D1", 0, 1, error, ""));
  TOwningList<TJfgzsbEntity> list;
  // Page -1 asks for the whole list; the size does not matter then, as the later calls with page
  // -1 and size 10 also return every match.
  ASSERT_TRUE(dao->getData("D1", 0, 0, list, error, -1, 0, "", "", "", "")) << error;
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"R2@S1 1000.00 0.00 ''", "R1@S2 700.00 0.00 ''",
                                                   "R1@S1 900.00 0.00 ''"}));  // newest first
  // The ids explain the order: rows were appended as R1@S1, R1@S2, R2@S1 and are listed by falling
  // id.
  ASSERT_GT(list[0]->id, list[1]->id);
  EXPECT_EQ(list[0]->xm, "李四");
  EXPECT_EQ(list[0]->zjlx, "201");
  EXPECT_EQ(list[0]->zjhm, "110101002");
  EXPECT_EQ(list[0]->djxh, "D1");

  struct TCase {
    const char *xm, *zjlx, *zjhm, *swjgdm;
    std::vector<std::string> rows;
  };
  // The number is matched anywhere in the text: "1002" finds 110101002 and "0101" finds 110101001.
  // An empty condition does not restrict, and several conditions must all hold, as in the last
  // case.
  const TCase cases[] = {
      {"张", "", "", "", {"R1@S2 700.00 0.00 ''", "R1@S1 900.00 0.00 ''"}},
      {"", "201", "", "", {"R2@S1 1000.00 0.00 ''", "R1@S2 700.00 0.00 ''", "R1@S1 900.00 0.00 ''"}},
      {"", "202", "", "", {}},
      {"", "", "1002", "", {"R2@S1 1000.00 0.00 ''"}},
      {"", "", "%", "", {}},  // a wildcard is a character
      {"", "", "", "S2", {"R1@S2 700.00 0.00 ''"}},
      {"张", "201", "0101", "S1", {"R1@S1 900.00 0.00 ''"}},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(dao->getData("D1", 0, 0, list, error, -1, 10, c.xm, c.zjlx, c.zjhm, c.swjgdm)) << error;
    EXPECT_EQ(Texts(list), c.rows) << c.xm << "/" << c.zjlx << "/" << c.zjhm << "/" << c.swjgdm;
  }
  // Pages count from 1. Three rows at two per page leave one for page 2.
  ASSERT_TRUE(dao->getData("D1", 0, 0, list, error, 1, 2, "", "", "", ""));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"R2@S1 1000.00 0.00 ''", "R1@S2 700.00 0.00 ''"}));
  ASSERT_TRUE(dao->getData("D1", 0, 0, list, error, 2, 2, "", "", "", ""));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"R1@S1 900.00 0.00 ''"}));

  // By item: one entity per employee and levy item, by office, employee, category, item.
  ASSERT_TRUE(dao->getData("D1", 0, 1, list, error, -1, 0, "", "", "", "")) << error;
  // The three stored rows give five entries, one per levy item. R2 shows 900 and 1000 here, the
  // items' own wages, where the by-person list shows the single 1000.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"R1@S1 900.00 0.00 '' X1/P1", "R1@S1 800.00 0.00 '' X2/P2",
                                                   "R2@S1 900.00 0.00 '' X1/P1", "R2@S1 1000.00 0.00 '' X2/P2",
                                                   "R1@S2 700.00 0.00 '' X1/P1"}));
  ASSERT_TRUE(dynamic_cast<TJfgzsbxzEntity*>(list[0].get()));
  EXPECT_EQ(list[0]->sbly, 1);
  // Paging counts entries, not employees: page 2 of size 2 is the third and fourth of the five
  // above.
  ASSERT_TRUE(dao->getData("D1", 0, 1, list, error, 2, 2, "", "", "", ""));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"R2@S1 900.00 0.00 '' X1/P1", "R2@S1 1000.00 0.00 '' X2/P2"}));

  // The list is an output only. Even a call refused for an unknown mode must empty it, or a caller
  // could go on with rows of an earlier query.
  list.push_back(Row("stale", "S", 0, 0));
  EXPECT_FALSE(dao->getData("D1", 0, 2, list, error, -1, 0, "", "", "", ""));
  EXPECT_TRUE(list.empty());
}

// ---- Storing and editing ----

TEST_F(JfgzsbDaoTest, AddDataAppendsRefusesAndReplacesTheGivenItems) {
  std::string error;
  // New employee, 3 items: one row, its items linked.
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 1, 1, "10", "2026-02"),
                           Items(Zszm("A1", "PA", "1"), Zszm("A2", "PA", "2"), Zszm("B1", "PB", "3")), error, false))
      << error;
  // The row's wage of 10 and the items' wages are stored as given; addData does not derive one
  // from the other.
  const std::vector<std::string> first{"R1|S1|100.00|10.00|2026-02: A1|100.00|1.00| A2|100.00|2.00| B1|100.00|3.00|"};
  EXPECT_EQ(Pending(), first);
  // The join counts only items whose zbID matches an existing row, so an item stored with a wrong
  // key would lower the number.
  EXPECT_EQ(Rows("SELECT count(*) AS n FROM sb_jfgzsbxzb x JOIN sb_jfgzsbb a ON a.id = x.zbID", {"n"}),
            (std::vector<std::string>{"3"}));

  // Again without overwrite: refused, nothing written.
  EXPECT_FALSE(dao->addData("D1", *Row("R1", "S1", 1, 1, "99"), Items(Zszm("A1", "PA", "9")), error, false));
  EXPECT_EQ(error, "您已添加该职工，请勿重复添加。");
  // The refused call carried other wages (99 and 9), so even a partial write would change this
  // text.
  EXPECT_EQ(Pending(), first);

  // Overwrite with the same items and new wages: the items are replaced, not repeated.
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 1, 1, "20", "2026-03"),
                           Items(Zszm("A1", "PA", "11"), Zszm("A2", "PA", "12"), Zszm("B1", "PB", "13")), error, true))
      << error;
  // The message of the refused call before is gone, so success clears the error.
  EXPECT_EQ(error, "");
  EXPECT_EQ(Pending(),
            (std::vector<std::string>{"R1|S1|100.00|20.00|2026-03: A1|100.00|11.00| A2|100.00|12.00| B1|100.00|13.00|"}));

  // Overwrite with the items of levy item B only: A's stay, B's are replaced.
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 1, 1, "30", "2026-04"), Items(Zszm("B1", "PB", "23.456")), error, true));
  // The levy items given decide what is replaced. With PB alone, A1 and A2 keep their wages
  // although the row itself takes the new 30 and 2026-04. 23.456 appears as 23.46; Pending itself
  // prints two decimals, so this does not show the digits stored.
  EXPECT_EQ(Pending(),
            (std::vector<std::string>{"R1|S1|100.00|30.00|2026-04: A1|100.00|11.00| A2|100.00|12.00| B1|100.00|23.46|"}));

  // Another type, mode or office is another row.
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 0, 1), Items(), error, false)) << error;
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S2", 1, 1), Items(), error, false)) << error;
  // The original row, one with sbtype 0 and one at office S2. None needed the overwrite flag,
  // because a duplicate means the same employee, type, mode and office.
  EXPECT_EQ(Count("sb_jfgzsbb"), 3);

  // Inside the caller's transaction: a refused item leaves the caller's earlier rows.
  auto db = Db();
  // addData now runs inside a transaction it did not open. It has to undo its own work on failure
  // and leave the decision about the rest to the caller.
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(dao->addData("D1", *Row("R7", "S1", 1, 1), Items(Zszm("C1", "PC", "1")), error, false)) << error;
  // The trigger refuses only the item BAD. R8 and C2 are already written when it fires, so the
  // failing call has something of its own to take back.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON sb_jfgzsbxzb WHEN NEW.cbxzId = 'BAD' BEGIN SELECT RAISE(ABORT, "
       "'no such item'); END");
  EXPECT_FALSE(dao->addData("D1", *Row("R8", "S1", 1, 1), Items(Zszm("C2", "PC", "1"), Zszm("BAD", "PC", "1")), error,
                            false));
  EXPECT_EQ(error, "no such item");
  // A full rollback inside addData would have ended the caller's transaction and lost R7 with it.
  EXPECT_TRUE(db->InTransaction());
  ASSERT_TRUE(db->Commit());
  EXPECT_EQ(Rows("SELECT rydjxh FROM sb_jfgzsbb WHERE rydjxh IN ('R7', 'R8')", {"rydjxh"}),
            (std::vector<std::string>{"R7"}));
  // C2 was accepted before BAD was refused. Its absence after the commit shows that the call was
  // undone as a whole.
  EXPECT_EQ(Rows("SELECT cbxzId FROM sb_jfgzsbxzb WHERE cbxzId LIKE 'C%' OR cbxzId = 'BAD'", {"cbxzId"}),
            (std::vector<std::string>{"C1"}));
}

// Installed as the row hook, it inserts into the same table on the same connection. The last
// inserted id then belongs to this foreign row, so a key read too late would attach the items to
// OTHER.
void InsertForeignRow() {
  // A row written by someone else between the new row and its items.
  Ref<sorrel::IDBObject> db = Db();
  ASSERT_TRUE(db->ExecSQL("INSERT INTO sb_jfgzsbb (djxh, rydjxh, swjgdm, sbtype, sbly) VALUES ('OTHER', 'X', 'S', 0, 0)",
                          {}));
}

TEST_F(JfgzsbDaoTest, TheItemsCarryTheKeyOfTheRowJustAppended) {
  declservice::SetJfgzsbRowHook(&InsertForeignRow);
  std::string error;
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 0, 0), Items(Zszm("A1", "PA", "1"), Zszm("A2", "PA", "2")), error,
                           false))
      << error;
  declservice::SetJfgzsbRowHook(nullptr);
  // Both items lead back to R1. Had the key been taken after the hook, the group would be named X.
  EXPECT_EQ(Rows("SELECT a.rydjxh AS r, count(*) AS n FROM sb_jfgzsbxzb x JOIN sb_jfgzsbb a ON a.id = x.zbID GROUP "
                 "BY a.rydjxh",
                 {"r", "n"}),
            (std::vector<std::string>{"R1|2"}));
  // Two rows prove that the hook really ran; without the foreign row the check above would show
  // nothing.
  EXPECT_EQ(Count("sb_jfgzsbb"), 2);
}

TEST_F(JfgzsbDaoTest, UpdateAndDeleteByPersonAndByItem) {
  std::string error;
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 1, 1),
                           Items(Zszm("A1", "PA", "0"), Zszm("A2", "PA", "0"), Zszm("B1", "PB", "0")), error, false));
  ASSERT_TRUE(dao->addData("D1", *Row("R2", "S1", 1, 1), Items(Zszm("B2", "PB", "0")), error, false));
  TOwningList<TJfgzsbEntity> rows;
  ASSERT_TRUE(dao->getData("D1", 1, 1, rows, error, -1, 0, "", "", "", ""));
  ASSERT_EQ(rows.size(), 3u);  // R1 PA, R1 PB, R2 PB

  // By item: only the items of that category and item.
  TOwningList<TJfgzsbEntity> change;
  // The move leaves a null pointer in rows[0], so rows must not be read again until getData has
  // refilled it.
  change.push_back(std::move(rows[0]));
  change[0]->xjfgz = *win::Currency::Parse("4567.891");
  change[0]->sxny = "2026-02";
  ASSERT_TRUE(dao->updateData(1, change, error)) << error;
  // A1 and A2 share levy item PA and both take 4567.891, shown with two decimals. B1 and the
  // person's own row keep their values.
  EXPECT_EQ(Pending()[0], "R1|S1|100.00|0.00|: A1|100.00|4567.89|2026-02 A2|100.00|4567.89|2026-02 B1|100.00|0.00|");

  // By person: the row and all its items.
  TOwningList<TJfgzsbEntity> person;
  person.push_back(Row("R1", "S1", 1, 1, "800", "2026-05"));
  // A by-item entity carries the id of the employee's row, so the same id serves the by-person
  // call. The remaining fields come from a freshly built entity.
  person[0]->id = change[0]->id;
  ASSERT_TRUE(dao->updateData(0, person, error)) << error;
  EXPECT_EQ(Pending()[0],
            "R1|S1|100.00|800.00|2026-05: A1|100.00|800.00|2026-05 A2|100.00|800.00|2026-05 B1|100.00|800.00|2026-05");

  // A failing statement: false with the engine's text, nothing changed.
  const std::vector<std::string> before = Pending();
  // The trigger sits on the items, while a by-person update also writes the row. An unchanged
  // Pending therefore covers both tables.
  Exec("CREATE TRIGGER refuse BEFORE UPDATE ON sb_jfgzsbxzb BEGIN SELECT RAISE(ABORT, 'update refused'); END");
  // The new wage must differ from the stored 800, or a partial update could not be seen.
  person[0]->xjfgz = *win::Currency::Parse("1");
  EXPECT_FALSE(dao->updateData(0, person, error));
  EXPECT_EQ(error, "update refused");
  EXPECT_EQ(Pending(), before);
  // Removed at once, since the next trigger uses the same name and later calls have to work again.
  Exec("DROP TRIGGER refuse");
  Exec("CREATE TRIGGER refuse BEFORE DELETE ON sb_jfgzsbb BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
  // Here the refusal concerns the row, so items already deleted would have to come back.
  EXPECT_FALSE(dao->delData(0, person, error));
  EXPECT_EQ(error, "delete refused");
  EXPECT_EQ(Pending(), before);
  Exec("DROP TRIGGER refuse");

  // By item: R2's last item takes the row with it; R1 keeps its row with the other items.
  ASSERT_TRUE(dao->getData("D1", 1, 1, rows, error, -1, 0, "", "", "", ""));
  ASSERT_EQ(rows.size(), 3u);
  TOwningList<TJfgzsbEntity> drop;
  drop.push_back(std::move(rows[1]));  // R1 PB
  drop.push_back(std::move(rows[2]));  // R2 PB
  ASSERT_TRUE(dao->delData(1, drop, error)) << error;
  EXPECT_EQ(Pending(), (std::vector<std::string>{
                           "R1|S1|100.00|800.00|2026-05: A1|100.00|800.00|2026-05 A2|100.00|800.00|2026-05"}));

  // By person: the row and its items.
  ASSERT_TRUE(dao->delData(0, person, error)) << error;
  // person still holds R1's id, which stayed valid because R1 kept its row through the by-item
  // deletion.
  EXPECT_EQ(Count("sb_jfgzsbb"), 0);
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 0);

  // A by-person row given to a by-item call is refused.
  ASSERT_TRUE(dao->addData("D1", *Row("R3", "S1", 1, 1), Items(Zszm("A1", "PA", "0")), error, false));
  // The entity is a plain TJfgzsbEntity and has no category or levy item, so a by-item deletion
  // could not tell which items are meant.
  EXPECT_FALSE(dao->delData(1, person, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Count("sb_jfgzsbb"), 1);
}

// ---- Lookups of the import ----

TEST_F(JfgzsbDaoTest, LookupsHaveOneEntryPerEmployeeAndOfficeAndTheSameItemsAsGetZszmData) {
  StoreFixture();
  baseservice::THashTable lookup;
  // Unlike addZczg and addData, this call leaves the error text alone when it succeeds.
  std::string error = "untouched";
  ASSERT_TRUE(dao->getCbzgMap("D1", lookup, error));
  EXPECT_EQ(error, "untouched");
  // R1 counts twice for its two offices and R2 once. R3 has no current item and R4 no valid
  // office.
  ASSERT_EQ(lookup.GetCount(), 3);
  // The key is built from name, number and identity type in this order; an import has to use the
  // same order to find the entry.
  const std::string r1 = declservice::TCommonUtils::MD5Fingerprint({"张三", "110101001", "201"});
  const int at = lookup.IndexOf(r1);
  // Both positions are checked before they are read, because the second entry of the pair is taken
  // by index.
  ASSERT_GE(at, 0);
  ASSERT_LT(at + 1, lookup.GetCount());
  EXPECT_EQ(lookup.GetKey(at + 1), r1);  // two entries under one key, in order
  const TJfgzsbEntity* s1 = declservice::CbzgAt(lookup, at);
  const TJfgzsbEntity* s2 = declservice::CbzgAt(lookup, at + 1);
  EXPECT_EQ(Text(*s1), "R1@S1 900.00 0.00 ''");
  EXPECT_EQ(Text(*s2), "R1@S2 700.00 0.00 ''");
  EXPECT_EQ(s1->djxh, "D1");
  // A lookup by key cannot reach R1's second office; that takes the index, as above.
  EXPECT_EQ(static_cast<TJfgzsbEntity*>(lookup.GetValue(r1)), s1);  // a lookup finds the first
  const std::string r2 = declservice::TCommonUtils::MD5Fingerprint({"李四", "110101002", "201"});
  ASSERT_TRUE(lookup.ContainsKey(r2));
  EXPECT_EQ(Text(*static_cast<TJfgzsbEntity*>(lookup.GetValue(r2))), "R2@S1 1000.00 0.00 ''");

  baseservice::THashTable items;
  // The filled lookup is an input here. The result runs parallel to it, entry i holding the items
  // of employee and office i, which duplicate keys make necessary.
  ASSERT_TRUE(dao->getZszmMap("D1", lookup, error, items)) << error;
  ASSERT_EQ(items.GetCount(), lookup.GetCount());
  for (int32_t i = 0; i < lookup.GetCount(); ++i) {
    ASSERT_EQ(items.GetKey(i), lookup.GetKey(i));
    const TJfgzsbEntity* entry = declservice::CbzgAt(lookup, i);
    TOwningList<TJfgzsbzszmEntity> expected;
    ASSERT_TRUE(dao->getZszmData("D1", entry->rydjxh, entry->swjgdm, expected, error)) << error;
    const auto* got = declservice::ZszmAt(items, i);
    ASSERT_TRUE(got);
    // The equal size must be established first, since the loop below indexes both lists.
    ASSERT_EQ(got->size(), expected.size()) << entry->rydjxh << "@" << entry->swjgdm;
    for (size_t k = 0; k < expected.size(); ++k) {
      const auto& a = *(*got)[k];
      const auto& b = *expected[k];
      // The fields are joined into one text per item, so a single comparison covers them all and a
      // mismatch prints both sides.
      EXPECT_EQ(a.cbxzId + a.zsxmdm + a.zspmdm + a.zszmdm + a.yjfgz.ToString(4) + a.sxny,
                b.cbxzId + b.zsxmdm + b.zspmdm + b.zszmdm + b.yjfgz.ToString(4) + b.sxny);
    }
  }
  TOwningList<TJfgzsbzszmEntity> r1s1;
  ASSERT_TRUE(dao->getZszmData("D1", "R1", "S1", r1s1, error));
  ASSERT_EQ(r1s1.size(), 2u);
  EXPECT_EQ(r1s1[0]->cbxzId, "C11");
  EXPECT_EQ(r1s1[0]->yjfgz.ToString(2), "900.00");
  // The item starts in 2020-01, so this month comes from the fixed clock and not from the
  // registration.
  EXPECT_EQ(r1s1[0]->sxny, "2026-01");
  EXPECT_EQ(r1s1[1]->cbxzId, "C12");
  TOwningList<declservice::TJfgzsbzspmEntity> levy;
  ASSERT_TRUE(dao->getZspmData("D1", "R2", "S1", levy, error));
  ASSERT_EQ(levy.size(), 2u);
  EXPECT_EQ(levy[1]->zspmdm, "P2");
  EXPECT_EQ(levy[1]->yjfgz.ToString(2), "1000.00");
  // Levy-item entries leave the month empty, whereas the single items above carry the current one.
  EXPECT_EQ(levy[1]->sxny, "");
  ASSERT_TRUE(dao->getZspmData("D1", "R3", "S1", levy, error));
  EXPECT_TRUE(levy.empty());  // ended last month

  // Not cleared first: a second call adds the entries again.
  ASSERT_TRUE(dao->getCbzgMap("D1", lookup, error));
  // Three entries from the first call and three more with the same keys.
  EXPECT_EQ(lookup.GetCount(), 6);
  // The tables hold plain pointers, so the entries have to be freed through these functions. s1,
  // s2 and the pointers taken in the loop are invalid afterwards; the tables themselves end up
  // empty.
  declservice::FreeCbzgMap(lookup);
  declservice::FreeZszmMap(items);
  EXPECT_EQ(lookup.GetCount(), 0);
}

// ---- The TaxML documents ----

TEST_F(JfgzsbDaoTest, DocumentsOfOneOfficeByteForByte) {
  std::string error;
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 0, 0),
                           Items(Zszm("C11", "P1", "1234.50", "2026-02"), Zszm("C12", "P2", "5000", "2026-02"),
                                 Zszm("C13", "P3", "0", "2026-03")),
                           error, false));
  // An employee without items must still appear in the document, with an empty item list.
  ASSERT_TRUE(dao->addData("D1", *Row("R2", "S1", 0, 0), Items(), error, false));
  // A row of another office, which must not reach S1's document or its counts.
  ASSERT_TRUE(dao->addData("D1", *Row("R9", "S2", 0, 0), Items(Zszm("C91", "P1", "1")), error, false));
  // The same content under sbtype 1, so the two document kinds can be compared on equal data.
  ASSERT_TRUE(dao->addData("D1", *Row("R1", "S1", 1, 0), Items(Zszm("C11", "P1", "1234.50", "2026-02"),
                                                               Zszm("C12", "P2", "5000", "2026-02"),
                                                               Zszm("C13", "P3", "0", "2026-03")),
                           error, false));
  ASSERT_TRUE(dao->addData("D1", *Row("R2", "S1", 1, 0), Items(), error, false));

  std::string doc;
  // Values no call would return, so a count that is not set shows up.
  int32_t rowCount = -1, personCount = -1;
  ASSERT_TRUE(dao->getDsbData("D1", "S1", 0, 0, doc, rowCount, personCount, error)) << error;
  // Compared as a whole text, because element order and attributes matter as well. Wages lose
  // trailing zeros: 1234.50 becomes 1234.5 and 5000 has no decimals. The items' months are left
  // out in this kind.
  EXPECT_EQ(doc,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML xsi:type=\"SbfDwNdjfgzSbBcRequest\" bbh=\"String\" "
            "xmlbh=\"String\" xmlmc=\"String\" xsi:schemaLocation=\"http://www.taxml.invalid/dataspec/"
            "TaxMLBw_GSSBF_SB_00001_Request_V1.0.xsd\" xmlns=\"http://www.taxml.invalid/dataspec/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><sbfDwNdjfgzSbBcHead><djxh>D1</djxh>"
            "<zgswjgDm>S1</zgswjgDm></sbfDwNdjfgzSbBcHead><sbfDwNdygDetailList><sbfDwNdygDetail><ygdjxh>R1</ygdjxh>"
            "<sbfDwNdygCbxxDetailList><sbfDwNdygCbxxDetail><cbxzId>C11</cbxzId><xjfgz>1234.5</xjfgz>"
            "</sbfDwNdygCbxxDetail><sbfDwNdygCbxxDetail><cbxzId>C12</cbxzId><xjfgz>5000</xjfgz></sbfDwNdygCbxxDetail>"
            "<sbfDwNdygCbxxDetail><cbxzId>C13</cbxzId><xjfgz>0</xjfgz></sbfDwNdygCbxxDetail></sbfDwNdygCbxxDetailList>"
            "</sbfDwNdygDetail><sbfDwNdygDetail><ygdjxh>R2</ygdjxh><sbfDwNdygCbxxDetailList></sbfDwNdygCbxxDetailList>"
            "</sbfDwNdygDetail></sbfDwNdygDetailList></taxML>");
  EXPECT_EQ(personCount, 2);
  // In mode 0 a row is an employee, so both counts agree. Items are not counted, or this would be
  // 3.
  EXPECT_EQ(rowCount, 2);
  const std::string annual = doc;

  ASSERT_TRUE(dao->getDsbData("D1", "S1", 1, 0, doc, rowCount, personCount, error)) << error;
  // sbtype 1 uses another schema and other element names, and each item also carries its sxny.
  EXPECT_EQ(doc,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML xsi:type=\"SbfDwjfgzSbBcRequest\" bbh=\"String\" "
            "xmlbh=\"String\" xmlmc=\"String\" xsi:schemaLocation=\"http://www.taxml.invalid/dataspec/"
            "TaxMLBw_GSSBF_SB_00014_Request_V1.0.xsd\" xmlns=\"http://www.taxml.invalid/dataspec/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><sbfDwjfgzSbBcHead><djxh>D1</djxh>"
            "<zgswjgDm>S1</zgswjgDm></sbfDwjfgzSbBcHead><sbfDwRcjfgzYgDetailList><sbfDwRcjfgzYgDetail>"
            "<ygdjxh>R1</ygdjxh><sbfDwRcygCbxxDetailList><sbfDwRcygCbxxDetail><cbxzId>C11</cbxzId>"
            "<xjfgz>1234.5</xjfgz><sxny>2026-02</sxny></sbfDwRcygCbxxDetail><sbfDwRcygCbxxDetail><cbxzId>C12</cbxzId>"
            "<xjfgz>5000</xjfgz><sxny>2026-02</sxny></sbfDwRcygCbxxDetail><sbfDwRcygCbxxDetail><cbxzId>C13</cbxzId>"
            "<xjfgz>0</xjfgz><sxny>2026-03</sxny></sbfDwRcygCbxxDetail></sbfDwRcygCbxxDetailList>"
            "</sbfDwRcjfgzYgDetail><sbfDwRcjfgzYgDetail><ygdjxh>R2</ygdjxh><sbfDwRcygCbxxDetailList>"
            "</sbfDwRcygCbxxDetailList></sbfDwRcjfgzYgDetail></sbfDwRcjfgzYgDetailList></taxML>");
  const std::string daily = doc;

  // An office without rows: an empty list.
  ASSERT_TRUE(dao->getDsbData("D1", "S7", 0, 0, doc, rowCount, personCount, error));
  // The call succeeds, so a caller has to look at the counts to learn that there is nothing to
  // declare.
  EXPECT_NE(doc.find("<sbfDwNdygDetailList></sbfDwNdygDetailList>"), std::string::npos);
  EXPECT_EQ(personCount, 0);
  EXPECT_EQ(rowCount, 0);

  // The simulated authority reads both documents when its seed holds the employees and items.
  nlohmann::json seed = {
      {"unit", {{"djxh", "D1"}, {"zgswjgDm", "S1"}}},
      {"employees",
       {{{"djxh", "R1"}, {"registrations", {{{"items", {{{"cbxzId", "C11"}}, {{"cbxzId", "C12"}}, {{"cbxzId", "C13"}}}}}}}},
        {{"djxh", "R2"}, {"registrations", nlohmann::json::array()}}}}};
  sim::authority::TAuthorityState authority(seed.dump());
  // Pairs each transaction code with the document kind it accepts: 0004-01 the sbtype 0 text,
  // 0004-02 the sbtype 1 text.
  for (const auto& [code, text] : {std::pair{"0004-01", annual}, std::pair{"0004-02", daily}}) {
    sim::authority::TAnswerAction action;
    // The document travels encoded inside a JSON body, and each submission gets its own yblsh.
    const nlohmann::json body = {{"yblsh", std::string("Y") + code}, {"data", declservice::TCommUtils::EncodeData(text)}};
    const nlohmann::json answer = nlohmann::json::parse(authority.Answer(code, false, body.dump(), action));
    EXPECT_EQ(answer.value("type", ""), "SUCCESS") << code << ": " << answer.dump();
  }
  EXPECT_EQ(authority.Submissions().size(), 2u);

  // Texts that XML would take for markup are written as entities.
  ASSERT_TRUE(dao->addData("D1", *Row("R<3>", "S&1", 1, 1), Items(Zszm("A&B", "P\"", "7", "20'26")), error, false));
  ASSERT_TRUE(dao->getDsbData("D&1", "S&1", 1, 1, doc, rowCount, personCount, error));
  // D&1 has no rows, so this tests the escaping of the head alone: it comes from the arguments,
  // not from stored data.
  EXPECT_NE(doc.find("<djxh>D&amp;1</djxh><zgswjgDm>S&amp;1</zgswjgDm>"), std::string::npos) << doc;
  EXPECT_EQ(personCount, 0);  // another employer
  ASSERT_TRUE(dao->getDsbData("D1", "S&1", 1, 1, doc, rowCount, personCount, error));
  EXPECT_NE(doc.find("<ygdjxh>R&lt;3&gt;</ygdjxh>"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<cbxzId>A&amp;B</cbxzId><xjfgz>7</xjfgz><sxny>20&apos;26</sxny>"), std::string::npos) << doc;
  EXPECT_EQ(personCount, 1);
  EXPECT_EQ(rowCount, 1);  // by item: employee and levy item

  std::vector<std::string> offices{"stale"};
  ASSERT_TRUE(dao->getDsbSwjg("D1", 0, 0, offices, error));
  // The earlier content is replaced and S1 is named once although two employees belong to it. S&1
  // is missing because its row has another type and mode.
  EXPECT_EQ(offices, (std::vector<std::string>{"S1", "S2"}));
}

// ---- Offices whose annual period is closed ----

TEST_F(JfgzsbDaoTest, DelSwjgDataDropsTheOfficesWhosePeriodIsClosed) {
  // Used both in the rule file's name and in the LoadGzwj call; the two must agree for the file to
  // be found.
  const std::string office = "13201000000";
  {
    std::ofstream out(g_m7 / "Dictionary" / (office + "_规则文件.dat"), std::ios::binary | std::ios::trunc);
    // Each rule gives a first month and a length in months. OPEN covers 01 to 03, SHUT 07 to 09,
    // and YEAREND 11 to 02 across the new year. The January clock lies in the first and the last,
    // so only SHUT is closed.
    out << R"({"jfjsfwGz":{"md5":"1","gzLb":[{"swjgdm":"OPEN","kssbyf":"01","sbsc":"3"},)"
           R"({"swjgdm":"SHUT","kssbyf":"07","sbsc":"3"},{"swjgdm":"YEAREND","kssbyf":"11","sbsc":"4"}]}})";
  }
  Ref<declservice::IDictMgr> manager;
  declservice::GetDictMgr(manager);
  ASSERT_TRUE(manager);
  // Has to run after the file is written and before delSwjgData judges the offices by its rules.
  manager->LoadGzwj(office);

  std::string error;
  for (const char* swjgdm : {"OPEN", "SHUT", "YEAREND"})
    ASSERT_TRUE(dao->addData("D1", *Row("R1", swjgdm, 0, 0), Items(Zszm(std::string("C") + swjgdm, "P1", "1")), error,
                             false));
  // The closed period concerns the type asked for, so this row of sbtype 1 at the same office must
  // survive.
  ASSERT_TRUE(dao->addData("D1", *Row("R2", "SHUT", 1, 0), Items(Zszm("CD", "P1", "1")), error, false));

  // One entry is already there, so an appended office lands at index 1.
  std::vector<TSwjgEntity> closed(1);  // not cleared
  error = "untouched";
  ASSERT_TRUE(dao->delSwjgData("D1", 0, 0, closed, error));
  EXPECT_EQ(error, "untouched");
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[1].swjgdm, "SHUT");
  // The year comes from the clock. The period starts in month 07 and lasts 3 months, so the last
  // month is 07 + 3 - 1 = 09.
  EXPECT_EQ(closed[1].kssj, "202607");
  EXPECT_EQ(closed[1].jssj, "202609");
  // Joining row and item shows that the survivors kept their items. YEAREND stays although its
  // period began in the previous year.
  EXPECT_EQ(Rows("SELECT a.swjgdm AS s, a.sbtype AS t, x.cbxzId AS c FROM sb_jfgzsbb a JOIN sb_jfgzsbxzb x ON "
                 "x.zbID = a.id ORDER BY a.id",
                 {"s", "t", "c"}),
            (std::vector<std::string>{"OPEN|0|COPEN", "YEAREND|0|CYEAREND", "SHUT|1|CD"}));

  // A failing delete rolls back and answers false without a message.
  ASSERT_TRUE(dao->addData("D1", *Row("R3", "SHUT", 0, 0), Items(Zszm("CE", "P1", "1")), error, false));
  Exec("CREATE TRIGGER refuse BEFORE DELETE ON sb_jfgzsbb BEGIN SELECT RAISE(ABORT, 'kept'); END");
  // Emptied so that the check below can show that no office is reported when its rows could not be
  // deleted.
  closed.clear();
  error = "untouched";
  EXPECT_FALSE(dao->delSwjgData("D1", 0, 0, closed, error));
  EXPECT_EQ(error, "untouched");
  EXPECT_TRUE(closed.empty());
  // COPEN, CYEAREND and CD from before plus CE, whose deletion was rolled back.
  EXPECT_EQ(Count("sb_jfgzsbxzb"), 4);
}

// ---- The insured employees for the export ----

TEST_F(JfgzsbDaoTest, GetCbzgDataByPersonAndByItem) {
  StoreFixture();
  TOwningList<TJfgzsbEntity> list;
  std::string error;
  ASSERT_TRUE(dao->getCbzgData("D1", 0, list, error, "")) << error;
  std::vector<std::string> got = Texts(list);
  // The order is not part of what is checked, so the texts are sorted before comparing.
  std::sort(got.begin(), got.end());
  // Every registration of an employee with a current item, its office where it is valid.
  EXPECT_EQ(got, (std::vector<std::string>{"R1@S1 900.00 0.00 '2026-01'", "R1@S2 700.00 0.00 '2026-01'",
                                           "R2@S1 1000.00 0.00 '2026-01'", "R2@S1 900.00 0.00 '2026-01'",
                                           "R4@ 300.00 0.00 '2026-01'"}));
  for (const auto& e : list) EXPECT_EQ(e->sbly, 0);

  ASSERT_TRUE(dao->getCbzgData("D1", 1, list, error, "")) << error;
  got = Texts(list);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"R1@S1 800.00 0.00 '2026-01' X2/P2", "R1@S1 900.00 0.00 '2026-01' X1/P1",
                                           "R1@S2 700.00 0.00 '2026-01' X1/P1", "R2@S1 1000.00 0.00 '2026-01' X2/P2",
                                           "R2@S1 900.00 0.00 '2026-01' X1/P1", "R4@ 300.00 0.00 '2026-01' X1/P1"}));
  // The last argument restricts the entries to one levy item; R1 and R2 are the two employees with
  // a P2 item.
  ASSERT_TRUE(dao->getCbzgData("D1", 1, list, error, "P2")) << error;
  got = Texts(list);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"R1@S1 800.00 0.00 '2026-01' X2/P2", "R2@S1 1000.00 0.00 '2026-01' X2/P2"}));
  for (const auto& e : list) EXPECT_EQ(e->sbly, 1);
  // An unknown mode is answered with success and an empty list, unlike getData, which returns
  // false.
  ASSERT_TRUE(dao->getCbzgData("D1", 5, list, error, ""));
  EXPECT_TRUE(list.empty());
}

TEST_F(JfgzsbDaoTest, AMissingTableGivesTheEnginesTextAndTheLogLine) {
  // Renaming the table makes the statements fail in the engine itself, a case no trigger can
  // produce. The name has to be restored for the tests that follow.
  Exec("ALTER TABLE sb_jfgzsbb RENAME TO sb_jfgzsbb_aside");
  TOwningList<TJfgzsbEntity> list;
  std::string error;
  EXPECT_FALSE(dao->getData("D1", 0, 0, list, error, -1, 0, "", "", "", ""));
  // Only the table's name is looked for, since the rest of the wording is the engine's own.
  EXPECT_NE(error.find("sb_jfgzsbb"), std::string::npos) << error;
  std::vector<std::string> offices;
  EXPECT_FALSE(dao->getDsbSwjg("D1", 0, 0, offices, error));
  std::vector<TSwjgEntity> closed;
  EXPECT_FALSE(dao->delSwjgData("D1", 0, 0, closed, error));
  // Reached even when a check above fails, because those are EXPECTs and do not leave the test.
  // TearDown does not restore the name.
  Exec("ALTER TABLE sb_jfgzsbb_aside RENAME TO sb_jfgzsbb");
  EXPECT_NE(LogText().find("[异常]TJfgzsbDaoImpl.getData：["), std::string::npos);
}

}  // namespace
