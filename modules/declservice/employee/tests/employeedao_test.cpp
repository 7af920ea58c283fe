// The staff tables' data-access object on a keyed test database: pages of the staff and
// contribution-base downloads (matching, failures, cursors), the staff lists, counts and
// lookups, and a page stored on a worker while the views read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/employeedao.h"
#include "declservice/employeedaoimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "win/paths.h"
#include "win/values.h"

namespace {

using declservice::IEmployeeDao;
using declservice::TYgcbxxEntity;
using declservice::TYgcbxxList;
using declservice::TYgjfjscxList;
using sorrel::Ref;

// Stores hand-built XML pages through IEmployeeDao in a sandbox database and checks the rows,
// cursors, counts and error texts that follow. One global environment creates the sandbox and
// registers the services; the fixture then clears the tables before each test, fetches the objects
// and sets the clock. Pages come mostly from the builders over Emp, Reg and Item, or Base for
// contribution bases. Results are read back by plain SQL or through the object's own lists, counts
// and lookups. The sandbox outlives a single test, so tests that add a trigger or rename a table
// put the schema back before they end.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;

class EmployeeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_sandbox = new sorrel::testdb::TSorrelSandbox();
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    veyra::SetCurSubAppCode("M7");  // the declaration client's connection "DunlinMainCon"
    namespace iid = declservice::iid;
    baseservice::RegisterServiceClass(iid::ISysParamIntf, &declservice::SysParamServiceClass);
    baseservice::RegisterServiceClass(iid::ISysParamDao, &declservice::SysParamDaoServiceClass);
    baseservice::RegisterServiceClass(iid::IEmployeeDao, &declservice::EmployeeDaoServiceClass);
  }
  // Undoes SetUp in reverse: the getters first, then the registrations, the application code and
  // last the sandbox the others run on.
  void TearDown() override {
    declservice::ResetDeclServiceGetters();
    baseservice::ResetServiceGetters();
    namespace iid = declservice::iid;
    for (const auto& id : {iid::ISysParamIntf, iid::ISysParamDao, iid::IEmployeeDao})
      baseservice::UnregisterServiceClass(id);
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
  }
};
// googletest takes ownership of the environment. The variable is there so that the registration
// runs during static initialisation, before the tests start.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new EmployeeEnvironment());

Ref<sorrel::IDBObject> Db() {
  Ref<sorrel::IDBObject> db;
  Ref<sorrel::IPlatformManager> pm = g_sandbox->PlatformManager();
  // The ASSERT macros need a function returning void, so a failed connection is only recorded here
  // and the reference is still returned.
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

void Exec(const std::string& sql, const sorrel::TDBValues& values = {}) {
  // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on
  // with its next statement.
  ASSERT_TRUE(Db()->ExecSQL(sql, values)) << sql << ": " << Db()->LastError();
}

// The first column of every row, as text.
std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {}) {
  std::vector<std::string> out;
  Ref<sorrel::IDBRecordSet> rows;
  if (!Db()->OpenQuery(sql, values, rows)) {
    ADD_FAILURE() << sql << ": " << Db()->LastError();
    return out;
  }
  Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  Ref<sorrel::IDBField> field;
  // The column is looked up by the name v, so each query passed in has to alias its result with AS
  // v. The field is fetched once and read again after every Next, because it follows the current
  // row.
  fields->FieldByName("v", field);
  for (; !rows->Eof(); rows->Next()) out.push_back(field->AsString());
  return out;
}

int Count(const std::string& table, const std::string& djxh) {
  const auto v = Column("SELECT count(*) AS v FROM " + table + " WHERE djxh = ?", {djxh});
  // A table name cannot be bound as a parameter, so it is joined into the text while the employer
  // is bound. The -1 keeps a failed query apart from a true count of 0.
  return v.empty() ? -1 : std::stoi(v[0]);
}

std::string LogText() {
  // The file name carries the machine's date, not that of the clock the tests set. Binary mode
  // keeps the text byte for byte, so a size taken earlier can serve as an offset into a later
  // reading.
  std::ifstream in(win::InstallDir() + "/Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log",
                   std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Pages built by the tests ----
std::string Esc(const std::string& s) {
  std::string out;
  // Only these three characters are replaced because the result is used as element text and not
  // inside an attribute, where quotes would matter too.
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}
std::string El(const std::string& name, const std::string& text) { return "<" + name + ">" + Esc(text) + "</" + name + ">"; }

// Tests fill the fields by position, as in {"C1", "A", "P", "Z", "6000"}, so their order must
// stay. The defaults describe a valid item whose months 2020-01 to 2099-12 include the month of
// the test clock, so an item pays unless a test narrows them.
struct Item {
  std::string cbxzId, zsxm, zspm = "P", zszm = "Z", jfgz = "5000", ksjfyf = "2020-01", tzjfyf = "2099-12",
                                 yxbz = "Y";
};
struct Reg {
  std::string sbjbjg = "S1", dwsbbm = "U1", ygsbbm = "G1";
  std::vector<Item> items;
  // False leaves the list element out of the page altogether, whereas an empty items vector still
  // writes an empty list. The object is tested with the element absent.
  bool hasItemList = true;
};
struct Emp {
  // This djxh is the employee's own number, which the tables keep as rydjxh. The employer's djxh
  // is not part of the page and is passed to the store call.
  std::string djxh, xm = "张三", sfzjlx = "1", sfzjhm = "110101", sex = "1";
  std::vector<Reg> regs;
  bool hasRegList = true;
};

// Nests three levels: employees, their registrations and the items of each. The cursor pair gxsj
// and maxid stands before the list, so it is present even when withList is false and the list is
// missing.
std::string Ygcbxx(const std::vector<Emp>& emps, const std::string& gxsj = "G1", const std::string& maxid = "M1",
                   bool withList = true) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML>" + El("gxsj", gxsj) + El("maxid", maxid);
  if (withList) {
    x += "<ygDjxxList>";
    for (const Emp& e : emps) {
      // The jfrsbh value is derived from the employee's number, for example NSRODD for ODD, so a
      // test can tell whose value came back.
      x += "<ygDjxx>" + El("djxh", e.djxh) + El("jfrsbh", "NSR" + e.djxh) + El("xm", e.xm) + El("sfzjlx", e.sfzjlx) +
           El("sfzjhm", e.sfzjhm) + El("gjDm", "156") + El("csrq", "1990-01-01") + El("sex", e.sex);
      if (e.hasRegList) {
        x += "<ygCbxxList>";
        for (const Reg& r : e.regs) {
          x += "<ygCbxx>" + El("sbjbjgDm", r.sbjbjg) + El("dwsbbm", r.dwsbbm) + El("ygsbbm", r.ygsbbm) +
               El("hjlxMc", "城镇") + El("hjlxDm", "1") + El("sbhm", "SB") + El("yddh", "138") + El("txdz", "地址");
          if (r.hasItemList) {
            x += "<ygCbxzList>";
            for (const Item& i : r.items)
              x += "<ygCbxz>" + El("cbxzId", i.cbxzId) + El("zsxmDm", i.zsxm) + El("zspmDm", i.zspm) +
                   El("zszmDm", i.zszm) + El("jfgz", i.jfgz) + El("ksjfyf", i.ksjfyf) + El("tzjfyf", i.tzjfyf) +
                   El("yxbz", i.yxbz) + El("tcqBm", "T") + El("tcqMc", "统筹区") + El("rycbztDm", "1") +
                   El("rycbztMc", "参保") + El("rycbtslbDm", "") + El("rycbtslbMc", "") + "</ygCbxz>";
            x += "</ygCbxzList>";
          }
          x += "</ygCbxx>";
        }
        x += "</ygCbxxList>";
      }
      x += "</ygDjxx>";
    }
    x += "</ygDjxxList>";
  }
  return x + "</taxML>";
}

struct Base {
  std::string cbxzid, jfjs = "3000", yxqq = "2024-01-01", yxqz = "2024-12-31";
};
// A base names only the item it belongs to, by cbxzid, and neither the employee nor the
// registration. The lists therefore have to join it to the items by that id.
std::string Ygjfjs(const std::vector<Base>& bases, const std::string& gxsj = "J1", const std::string& maxid = "N1") {
  std::string x = "<taxML>" + El("gxsj", gxsj) + El("maxid", maxid) + "<sbfYgJfjsCxYgList>";
  for (const Base& b : bases)
    x += "<m>" + El("cbxzid", b.cbxzid) + El("yxqq", b.yxqq) + El("yxqz", b.yxqz) + El("jfjs", b.jfjs) + "</m>";
  return x + "</sbfYgJfjsCxYgList></taxML>";
}

// One employee with one registration and one item.
Emp Simple(const std::string& djxh, const std::string& xm = "张三") {
  Emp e;
  e.djxh = djxh;
  e.xm = xm;
  Reg r;
  // The item id is X followed by the employee's number, so E2 owns XE2 and P1 owns XP1. Triggers
  // and base pages in the tests below rely on this form.
  r.items.push_back({"X" + djxh, "A"});
  e.regs.push_back(r);
  return e;
}

// The clock is a plain function pointer and cannot capture anything, so the time it returns has to
// live in a global that tests change.
win::TDateTime g_now = 0;
win::TDateTime FixedClock() { return g_now; }

class EmployeeDaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_sandbox->ClearTables(error)) << error;
    declservice::GetEmployeeDao(dao);
    ASSERT_TRUE(dao);
    declservice::GetSysParamIntf(params);
    ASSERT_TRUE(params);
    // Makes the current month 2024-05, so an item ending in 2024-04 has stopped while the default
    // months still pay.
    g_now = win::EncodeDateTime(2024, 5, 15, 12, 0, 0);
    declservice::SetEmployeeClock(&FixedClock);
  }
  // The clock belongs to the module and not to the fixture, so it would stay fixed for later code
  // if it were not put back.
  void TearDown() override { declservice::SetEmployeeClock(nullptr); }

  bool Store(const std::string& djxh, const std::string& xml, bool firstLoad, int32_t* addedOut = nullptr,
             int32_t* changedOut = nullptr) {
    // The object adds to the counts it is given. Starting from zero makes the results those of
    // this page alone.
    int32_t added = 0, changed = 0;
    // A value no call would leave behind, so that a test expecting an empty error shows the call
    // cleared it.
    error = "unset";
    const bool ok = dao->addOrUpdateYgcbxx(djxh, xml, added, changed, error, firstLoad);
    if (addedOut) *addedOut = added;
    if (changedOut) *changedOut = changed;
    return ok;
  }
  // Reads the value of the named employer from the parameter table's own access object.
  // ISysParamIntf::GetValue takes no employer and answers for the current one, which would not do
  // for pages of another employer.
  std::string Stored(const std::string& djxh, const std::string& key) {
    Ref<declservice::ISysParamDao> paramDao;
    declservice::GetSysParamDao(paramDao);
    std::string value;
    paramDao->getData(djxh, key, value);
    return value;
  }
  // By default no filter applies and all rows come back: a pageNo of -1 turns paging off whatever
  // pageSize says, and a jfzt of -1 takes both payment states.
  TYgcbxxList List(const std::string& djxh, int32_t pageNo = -1, int32_t pageSize = 20, const std::string& zjlx = "",
                   const std::string& zjhm = "", const std::string& xm = "", int32_t jfzt = -1,
                   const std::string& dwsbbm = "") {
    TYgcbxxList list;
    EXPECT_TRUE(dao->getData(djxh, list, error, pageNo, pageSize, zjlx, zjhm, xm, jfzt, dwsbbm)) << error;
    return list;
  }
  static std::vector<std::string> Ids(const TYgcbxxList& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.rydjxh);
    return out;
  }

  Ref<IEmployeeDao> dao;
  Ref<declservice::ISysParamIntf> params;
  // Shared by the calls of a test, so it holds the text of the latest one that was given it.
  std::string error;
};

TEST_F(EmployeeDaoTest, AccessorGivesTheRegisteredObject) {
  Ref<IEmployeeDao> again;
  declservice::GetEmployeeDao(again);
  EXPECT_EQ(again.get(), dao.get());
  // The names come from SQLite's own catalogue, so this checks that the tables were created
  // together with the indexes.
  EXPECT_EQ(Column("SELECT name AS v FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_sb_ry%' ORDER BY name"),
            (std::vector<std::string>{"idx_sb_rycbjgxxb_ry", "idx_sb_rycbxmb_jg", "idx_sb_rycbxmb_xz",
                                      "idx_sb_rycbxmjfjsb_xz", "idx_sb_ryxxb_id", "idx_sb_ryxxb_ry"}));
}

TEST_F(EmployeeDaoTest, FirstLoadInsertsEveryRecordAndMatchingUpdatesTheRepeat) {
  // The same employee twice in one page: a first load does not look for existing rows and stores
  // both, while a matching load must find the row it has just inserted.
  const std::string page = Ygcbxx({Simple("E"), Simple("E")});
  int32_t added = 0, changed = 0;
  ASSERT_TRUE(Store("D", page, true, &added, &changed)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(Count("sb_ryxxb", "D"), 2);
  EXPECT_EQ(Count("sb_rycbjgxxb", "D"), 2);
  EXPECT_EQ(Count("sb_rycbxmb", "D"), 2);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(changed, 0);

  std::string e;
  // Without clearing, the matching load would meet the two rows of the first load and could not
  // show an insert followed by an update, which is 1 added and 1 changed.
  ASSERT_TRUE(dao->clearRyxx("D", e)) << e;
  ASSERT_TRUE(Store("D", page, false, &added, &changed)) << error;
  EXPECT_EQ(Count("sb_ryxxb", "D"), 1);
  EXPECT_EQ(Count("sb_rycbjgxxb", "D"), 1);
  EXPECT_EQ(Count("sb_rycbxmb", "D"), 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(changed, 1);

  // The counts are added to the caller's.
  int32_t a = 10, c = 20;
  ASSERT_TRUE(dao->addOrUpdateYgcbxx("D", page, a, c, e, false)) << e;
  EXPECT_EQ(a, 10);
  // Both records now match the stored row, so 20 becomes 22 and the 10 stays as it was.
  EXPECT_EQ(c, 22);
}

// The second page covers the four cases of an item: C1 is known and valid and gets updated, C2 is
// known but no longer valid and is removed, C3 is new and valid and is inserted, C4 is new and not
// valid and leaves no row.
TEST_F(EmployeeDaoTest, SecondPageUpdatesInsertsAndRemovesByItsRecords) {
  Emp e = Simple("E");
  e.regs[0].items = {{"C1", "A"}, {"C2", "B"}};
  ASSERT_TRUE(Store("D", Ygcbxx({e}), true)) << error;

  e.xm = "张四";
  Reg other;
  other.sbjbjg = "S2";
  other.dwsbbm = "U2";
  other.items = {{"C3", "A", "P", "Z", "100", "2020-01", "2099-12", "y"},  // "y" counts as valid
                 {"C4", "Q", "P", "Z", "100", "2020-01", "2099-12", "N"}};  // unknown and not valid: ignored
  e.regs[0].items = {{"C1", "A", "P", "Z", "6000"}, {"C2", "B", "P", "Z", "100", "2020-01", "2099-12", "N"}};
  e.regs.push_back(other);
  int32_t added = 0, changed = 0;
  ASSERT_TRUE(Store("D", Ygcbxx({e}, "G2", "M2"), false, &added, &changed)) << error;
  // The counts are of employees, not of rows: a new registration and a new item under a known
  // employee still make 0 added and 1 changed.
  EXPECT_EQ(added, 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(Column("SELECT xm AS v FROM sb_ryxxb WHERE djxh = 'D'"), std::vector<std::string>{"张四"});
  EXPECT_EQ(Column("SELECT zhgxsj AS v FROM sb_ryxxb WHERE djxh = 'D'"), std::vector<std::string>{"G2"});
  EXPECT_EQ(Column("SELECT sbjbjgdm || '/' || dwsbbm AS v FROM sb_rycbjgxxb WHERE djxh = 'D' ORDER BY 1"),
            (std::vector<std::string>{"S1/U1", "S2/U2"}));
  EXPECT_EQ(Column("SELECT cbxzid || '=' || jfgz AS v FROM sb_rycbxmb WHERE djxh = 'D' ORDER BY 1"),
            (std::vector<std::string>{"C1=6000.00", "C3=100.00"}));
}

// A wage is stored as text with two decimals, so 1234.567 becomes 1234.57. Text that is no number,
// the empty one included, becomes -1, while a real negative such as -3.5 is kept as -3.50.
TEST_F(EmployeeDaoTest, ValuesAreStoredAsTheColumnsWantThem) {
  struct Case {
    const char* jfgz;
    const char* stored;
  } cases[] = {{"abc", "-1"}, {"5000", "5000.00"}, {"1234.567", "1234.57"}, {"", "-1"}, {"-3.5", "-3.50"}};
  std::vector<Emp> emps;
  int n = 0;
  for (const Case& c : cases) {
    Emp e = Simple("W" + std::to_string(++n));
    e.regs[0].items[0].jfgz = c.jfgz;
    emps.push_back(e);
  }
  Emp odd = Simple("ODD", "O'Neil");
  odd.sfzjlx = "abc";
  odd.sex = "x";
  emps.push_back(odd);
  ASSERT_TRUE(Store("D", Ygcbxx(emps), true)) << error;

  n = 0;
  for (const Case& c : cases)
    EXPECT_EQ(Column("SELECT jfgz AS v FROM sb_rycbxmb WHERE rydjxh = ?", {"W" + std::to_string(++n)}),
              std::vector<std::string>{c.stored})
        << c.jfgz;
  // typeof tells a number from a text that looks like one: the certificate type is stored as an
  // integer, and a text such as "abc" becomes 0.
  EXPECT_EQ(Column("SELECT typeof(zjlx) || ':' || zjlx AS v FROM sb_ryxxb WHERE rydjxh = 'ODD'"),
            std::vector<std::string>{"integer:0"});
  EXPECT_EQ(Column("SELECT typeof(zjlx) || ':' || zjlx AS v FROM sb_ryxxb WHERE rydjxh = 'W1'"),
            std::vector<std::string>{"integer:1"});

  // The quote in the name must go through both the storing and the filter unchanged for this row
  // to be found.
  const TYgcbxxList found = List("D", -1, 20, "", "", "O'Neil");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].xm, "O'Neil");
  EXPECT_EQ(found[0].xb, 1);  // "x" is no number
  EXPECT_EQ(found[0].zjlx, "0");
  EXPECT_EQ(found[0].rynsrsbh, "NSRODD");
  EXPECT_EQ(found[0].csrq, "1990-01-01");
  EXPECT_EQ(found[0].gjdq, "156");
  EXPECT_EQ(found[0].zjhm, "110101");
  EXPECT_EQ(found[0].jfzt, 1);
  // The filter is taken as a name to look for and not as part of the statement, so it matches
  // nobody instead of everybody.
  EXPECT_EQ(List("D", -1, 20, "", "", "' OR '1'='1").size(), 0u);
}

TEST_F(EmployeeDaoTest, PageReadsNamesInAnyCaseTheLastRepeatAndOnlyElements) {
  // The elements any, r and i show that the records of a list may have any name. For a repeated
  // value the last one wins, so xm is "last", but of the two employee lists only the first is read
  // and P2 is not stored.
  const std::string page =
      "<ROOT><!-- note --><GXSJ>g-x</GXSJ><MaxId>m-x</MaxId>"
      "<YGDJXXLIST>text<!-- c --><any><DJXH>P1</DJXH><xm>first</xm><XM>last</XM><sex>2</sex>"
      "<ygcbxxlist><r><SBJBJGDM>S</SBJBJGDM><DWSBBM>U</DWSBBM><YGCBXZLIST><i><CBXZID>K</CBXZID><zsxmdm>A</zsxmdm>"
      "<YXBZ>Y</YXBZ><JFGZ>1</JFGZ><ksjfyf>2020-01</ksjfyf><tzjfyf>2099-12</tzjfyf></i></YGCBXZLIST></r>"
      "</ygcbxxlist></any></YGDJXXLIST><ygDjxxList><ignored><djxh>P2</djxh></ignored></ygDjxxList></ROOT>";
  ASSERT_TRUE(Store("D", page, false)) << error;
  EXPECT_EQ(Column("SELECT rydjxh || ':' || xm || ':' || xb AS v FROM sb_ryxxb"),
            std::vector<std::string>{"P1:last:2"});
  EXPECT_EQ(Column("SELECT cbxzid || ':' || jfgz AS v FROM sb_rycbxmb"), std::vector<std::string>{"K:1.00"});
  EXPECT_EQ(Stored("D", "ygcbxx_gxsj"), "g-x");
  EXPECT_EQ(Stored("D", "ygcbxx_maxid"), "m-x");
}

TEST_F(EmployeeDaoTest, MissingListsFailThePageOrStandForEmptyOnes) {
  ASSERT_TRUE(Store("D", Ygcbxx({Simple("KEEP")}, "G0", "M0"), true)) << error;
  // A page without the employee list is refused with an empty error, unlike the unreadable page
  // below, which gives a text. Neither the rows nor the cursor move.
  EXPECT_FALSE(Store("D", Ygcbxx({Simple("NEW")}, "G9", "M9", false), false));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Column("SELECT rydjxh AS v FROM sb_ryxxb"), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(Stored("D", "ygcbxx_gxsj"), "G0");

  EXPECT_FALSE(Store("D", "<not xml", false));
  EXPECT_NE(error, "");

  Emp bare = Simple("BARE");
  bare.hasRegList = false;
  Emp noItems = Simple("NOITEMS");
  noItems.regs[0].hasItemList = false;
  // Further down, a missing list counts as an empty one: BARE gets a staff row only, NOITEMS a
  // staff row and a registration.
  ASSERT_TRUE(Store("D", Ygcbxx({bare, noItems}, "G1"), false)) << error;
  EXPECT_EQ(Count("sb_ryxxb", "D"), 3);
  EXPECT_EQ(Column("SELECT rydjxh AS v FROM sb_rycbjgxxb ORDER BY 1"), (std::vector<std::string>{"KEEP", "NOITEMS"}));
  EXPECT_EQ(Ids(List("D")), (std::vector<std::string>{"NOITEMS", "KEEP"}));  // BARE has no registration
  // The number of staff comes from the staff table, so BARE counts here although the list, which
  // needs a registration, leaves it out.
  EXPECT_EQ(dao->GetYgzs("D"), 3);
  EXPECT_EQ(dao->GetYgzs("nobody"), 0);
}

TEST_F(EmployeeDaoTest, FailingStatementFailsTheWholePageAndKeepsTheCursor) {
  ASSERT_TRUE(Store("D", Ygcbxx({Simple("E0")}, "G0", "M0"), false)) << error;
  // The trigger lets E1 and E2 in and aborts at the third employee, so there are finished inserts
  // to roll back when the page fails.
  Exec("CREATE TRIGGER refuse_e3 BEFORE INSERT ON sb_ryxxb WHEN NEW.rydjxh = 'E3' "
       "BEGIN SELECT RAISE(ABORT, 'refused E3'); END");
  const size_t logSize = LogText().size();
  int32_t added = 5;
  EXPECT_FALSE(Store("D", Ygcbxx({Simple("E1"), Simple("E2"), Simple("E3"), Simple("E4")}, "G1", "M1"), false, &added));
  EXPECT_NE(error.find("refused E3"), std::string::npos) << error;
  // E1 and E2 had gone through before the failure, yet the caller's count gets nothing from a page
  // that was rolled back.
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Column("SELECT rydjxh AS v FROM sb_ryxxb"), std::vector<std::string>{"E0"});
  EXPECT_EQ(Count("sb_rycbjgxxb", "D"), 1);
  EXPECT_EQ(Count("sb_rycbxmb", "D"), 1);
  EXPECT_EQ(Stored("D", "ygcbxx_gxsj"), "G0");
  EXPECT_EQ(Stored("D", "ygcbxx_maxid"), "M0");
  const std::string log = LogText();
  // The search starts where the log ended before the call, so an older entry with the same text
  // cannot satisfy it.
  EXPECT_NE(log.find("[异常]TEmployeeDaoImpl.updateRyxxb：[refused E3]", std::min(logSize, log.size())),
            std::string::npos);
  Exec("DROP TRIGGER refuse_e3");

  // A failing item fails its registration's step and the page.
  Exec("CREATE TRIGGER refuse_item BEFORE INSERT ON sb_rycbxmb WHEN NEW.cbxzid = 'XE2' "
       "BEGIN SELECT RAISE(ABORT, 'refused item'); END");
  // XE2 is the item of E2. Its staff row goes in before the item is refused, and that row has to
  // disappear together with all of E1.
  EXPECT_FALSE(Store("D", Ygcbxx({Simple("E1"), Simple("E2")}, "G1", "M1"), false));
  EXPECT_NE(error.find("refused item"), std::string::npos) << error;
  EXPECT_EQ(Count("sb_ryxxb", "D"), 1);
  Exec("DROP TRIGGER refuse_item");

  // The same for a base of the contribution-base download.
  ASSERT_TRUE(dao->addOrUpdateYgjfjs("D", Ygjfjs({{"B0"}}, "J0", "N0"), error, false)) << error;
  Exec("CREATE TRIGGER refuse_base BEFORE INSERT ON sb_rycbxmjfjsb WHEN NEW.cbxzid = 'B3' "
       "BEGIN SELECT RAISE(ABORT, 'refused base'); END");
  // The page changes B0, adds B2 and then fails at B3, so an update and an insert both have to be
  // undone. B0 must still read 3000.0 and not 1.
  EXPECT_FALSE(dao->addOrUpdateYgjfjs("D", Ygjfjs({{"B0", "1"}, {"B2"}, {"B3"}}, "J1", "N1"), error, false));
  EXPECT_NE(error.find("refused base"), std::string::npos) << error;
  EXPECT_EQ(Column("SELECT cbxzid || '=' || jfjs AS v FROM sb_rycbxmjfjsb"), std::vector<std::string>{"B0=3000.0"});
  EXPECT_EQ(Stored("D", "ygjfjs_gxsj"), "J0");
  EXPECT_EQ(Stored("D", "ygjfjs_maxid"), "N0");
  Exec("DROP TRIGGER refuse_base");
}

TEST_F(EmployeeDaoTest, CursorMovesForThePagesEmployer) {
  // The current employer is A while the pages belong to B, as when the user switches employer
  // during a download. The cursor has to follow the employer passed to the call.
  params->SetDjxh("A");
  params->SetDjxhValue("A", "ygcbxx_gxsj", "A-G");
  params->SetDjxhValue("A", "ygcbxx_maxid", "A-M");
  ASSERT_TRUE(Store("B", Ygcbxx({Simple("E")}, "B-G", "B-M"), true)) << error;
  EXPECT_EQ(Stored("B", "ygcbxx_gxsj"), "B-G");
  EXPECT_EQ(Stored("B", "ygcbxx_maxid"), "B-M");
  EXPECT_EQ(Stored("A", "ygcbxx_gxsj"), "A-G");
  EXPECT_EQ(Stored("A", "ygcbxx_maxid"), "A-M");
  std::string value;
  params->GetValue("ygcbxx_gxsj", value);
  // Read through the interface that answers for the current employer, to show that its value has
  // not been replaced by that of B either.
  EXPECT_EQ(value, "A-G");

  ASSERT_TRUE(dao->addOrUpdateYgjfjs("B", Ygjfjs({{"X1"}}, "BJ-G", "BJ-M"), error, true)) << error;
  EXPECT_EQ(Stored("B", "ygjfjs_gxsj"), "BJ-G");
  EXPECT_EQ(Stored("B", "ygjfjs_maxid"), "BJ-M");
  EXPECT_EQ(Stored("A", "ygjfjs_gxsj"), "");
}

// Only cbxzid decides the match: K1 is updated in place and keeps its position by id, K2 is not on
// the second page and keeps J1, and K3 is inserted.
TEST_F(EmployeeDaoTest, ContributionBasesUpdateByItemOrInsert) {
  ASSERT_TRUE(dao->addOrUpdateYgjfjs("D", Ygjfjs({{"K1", "1000"}, {"K2", "abc"}}), error, true)) << error;
  EXPECT_EQ(error, "");
  ASSERT_TRUE(dao->addOrUpdateYgjfjs("D", Ygjfjs({{"K1", "1234.567", "2025-01-01"}, {"K3", "7"}}, "J2"), error, false))
      << error;
  // A base is stored as a number, so 7 reads back as 7.0 where a wage would be the text 7.00. Text
  // that is no number becomes 0 here and not -1.
  EXPECT_EQ(Column("SELECT cbxzid || '=' || jfjs || '/' || yxqq || '/' || zhgxsj AS v FROM sb_rycbxmjfjsb ORDER BY id"),
            (std::vector<std::string>{"K1=1234.57/2025-01-01/J2", "K2=0.0/2024-01-01/J1", "K3=7.0/2024-01-01/J2"}));
  EXPECT_FALSE(dao->addOrUpdateYgjfjs("D", "<taxML><gxsj>x</gxsj></taxML>", error, false));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Count("sb_rycbxmjfjsb", "D"), 3);
}

TEST_F(EmployeeDaoTest, StaffListFiltersPagesAndPaymentStates) {
  std::vector<Emp> emps;
  for (int i = 1; i <= 45; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "R%02d", i);
    // Every third name starts with 张, which makes 15, and every fifth certificate type is 2, which
    // makes 9. The filter table below expects these counts.
    Emp e = Simple(id, (i % 3 == 0 ? "张" : "李") + std::to_string(i));
    e.sfzjlx = i % 5 == 0 ? "2" : "1";
    // The three special numbers test the matching: X1234Y is found by its middle, and 50%1 beside
    // 5001 shows whether a percent sign is taken literally.
    e.sfzjhm = i == 7 ? "X1234Y" : i == 8 ? "50%1" : i == 9 ? "5001" : std::string("ID") + id;
    if (i == 10) e.regs[0].dwsbbm = "UNIT-ABC";
    if (i == 11) e.regs[0].items[0].tzjfyf = "2024-04";  // ended last month
    emps.push_back(e);
  }
  ASSERT_TRUE(Store("D", Ygcbxx(emps), true)) << error;
  // The same employee number under another employer; it must not turn up in any list or count of
  // D.
  ASSERT_TRUE(Store("OTHER", Ygcbxx({Simple("R01")}), true)) << error;

  auto range = [](int from, int to) {  // descending ids from..to
    std::vector<std::string> out;
    for (int i = from; i >= to; --i) {
      char id[8];
      std::snprintf(id, sizeof id, "R%02d", i);
      out.push_back(id);
    }
    return out;
  };
  EXPECT_EQ(Ids(List("D")), range(45, 1));
  // Pages count from 1 and the list runs downwards, so page 2 skips R45 to R26 and holds R25 to
  // R06. Page 3 has the last five and page 4 is empty without being an error.
  EXPECT_EQ(Ids(List("D", 2, 20)), range(25, 6));  // rows 21 to 40
  EXPECT_EQ(Ids(List("D", 3, 20)), range(5, 1));
  EXPECT_EQ(List("D", 4, 20).size(), 0u);

  // The wildcards of LIKE must be taken as ordinary characters. As a wildcard, "50%" would also
  // find 5001, and "D_" would find numbers such as IDR10, where D is followed by R.
  struct Filter {
    const char *zjlx, *zjhm, *xm, *dwsbbm;
    size_t count;
    const char* first;
  } filters[] = {
      {"2", "", "", "", 9, "R45"},  {"", "1234", "", "", 1, "R07"}, {"", "", "张", "", 15, "R45"},
      {"", "", "", "ABC", 1, "R10"}, {"", "50%", "", "", 1, "R08"}, {"", "D_", "", "", 0, ""},
      {"", "", "", "U1", 44, "R45"},
  };
  for (const Filter& f : filters) {
    const TYgcbxxList list = List("D", -1, 20, f.zjlx, f.zjhm, f.xm, -1, f.dwsbbm);
    EXPECT_EQ(list.size(), f.count) << f.zjlx << f.zjhm << f.xm << f.dwsbbm;
    if (!list.empty()) EXPECT_EQ(list[0].rydjxh, f.first) << f.zjlx << f.zjhm << f.xm << f.dwsbbm;
  }

  const TYgcbxxList paying = List("D", -1, 20, "", "", "", 1);
  EXPECT_EQ(paying.size(), 44u);
  for (const auto& e : paying) EXPECT_NE(e.rydjxh, "R11");
  EXPECT_EQ(Ids(List("D", -1, 20, "", "", "", 0)), std::vector<std::string>{"R11"});
  const TYgcbxxList all = List("D", -1, 20, "", "", "", -1);
  ASSERT_EQ(all.size(), 45u);
  // In the downward order R45 stands at index 0, so R11 stands at 45 - 11 = 34.
  EXPECT_EQ(all[45 - 11].jfzt, 0);
  EXPECT_EQ(all[0].jfzt, 1);

  int32_t total = -1, payingCount = -1, stopped = -1;
  ASSERT_TRUE(dao->GetRyCounts("D", total, payingCount, stopped, error)) << error;
  // The two states split the staff without overlap: 44 paying and the stopped R11 make 45.
  EXPECT_EQ(total, 45);
  EXPECT_EQ(payingCount, 44);
  EXPECT_EQ(stopped, 1);
}

TEST_F(EmployeeDaoTest, CurrentMonthIsTheLocalOneInListAndCounts) {
  g_now = win::EncodeDateTime(2024, 4, 1, 2, 0, 0);  // UTC+8: 2024-03-31 18:00 UTC
  EXPECT_EQ(declservice::EmployeeCurrentMonth(), "2024-04");
  Emp e = Simple("E");
  // The item covers April alone, so the employee pays only if the month is taken from the local
  // time; in UTC it would still be March.
  e.regs[0].items[0].ksjfyf = "2024-04";
  e.regs[0].items[0].tzjfyf = "2024-04";
  ASSERT_TRUE(Store("D", Ygcbxx({e}), true)) << error;
  const TYgcbxxList list = List("D");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].jfzt, 1);
  int32_t total = 0, paying = 0, stopped = 0;
  ASSERT_TRUE(dao->GetRyCounts("D", total, paying, stopped, error)) << error;
  EXPECT_EQ(paying, 1);
  EXPECT_EQ(stopped, 0);

  // One minute before April the item has not begun. An employee whose months lie ahead is counted
  // as stopped, just like one whose months are over.
  g_now = win::EncodeDateTime(2024, 3, 31, 23, 59, 0);
  ASSERT_TRUE(dao->GetRyCounts("D", total, paying, stopped, error)) << error;
  EXPECT_EQ(paying, 0);
  EXPECT_EQ(stopped, 1);
}

TEST_F(EmployeeDaoTest, CountsFailOnAMissingTableWithTheEnginesText) {
  Exec("ALTER TABLE sb_rycbxmb RENAME TO sb_rycbxmb_away");
  // The values start at 7 so that the zeros checked after the failure can only come from the call.
  int32_t total = 7, paying = 7, stopped = 7;
  EXPECT_FALSE(dao->GetRyCounts("D", total, paying, stopped, error));
  EXPECT_NE(error.find("sb_rycbxmb"), std::string::npos) << error;
  EXPECT_EQ(total + paying + stopped, 0);
  // The list starts with one entry to show that a failed read empties it and does not leave old
  // rows with the caller.
  TYgcbxxList list{TYgcbxxEntity{}};
  EXPECT_FALSE(dao->getData("D", list, error, -1, 20, "", "", "", -1, ""));
  EXPECT_TRUE(list.empty());
  EXPECT_NE(error, "");
  Exec("ALTER TABLE sb_rycbxmb_away RENAME TO sb_rycbxmb");
}

TEST_F(EmployeeDaoTest, ContributionBaseListJoinsItemsWithTheirBases) {
  Emp a = Simple("A1", "甲");
  // The items are given with B before A, so the order expected below, A first, must come from
  // sorting by zsxmdm and not from the order of insertion.
  a.regs[0].items = {{"CB", "B", "P", "Z", "5000"}, {"CA", "A", "P", "Z", "abc"}, {"CN", "C"}};
  Emp b = Simple("B1", "乙");
  b.sfzjlx = "2";
  b.regs[0].items = {{"CX", "A", "P", "Z", "1234.5"}};
  ASSERT_TRUE(Store("D", Ygcbxx({a, b}), true)) << error;
  ASSERT_TRUE(dao->addOrUpdateYgjfjs("D", Ygjfjs({{"CB", "3000.5"}, {"CA", "100"}, {"CX", "99.99"}}), error, true))
      << error;

  TYgjfjscxList list;
  ASSERT_TRUE(dao->getJfjscxData("D", list, error, -1, 20, "", "", "")) << error;
  ASSERT_EQ(list.size(), 3u);  // CN has no base row
  EXPECT_EQ(list[0].xm, "甲");
  EXPECT_EQ(list[0].zsxmdm, "A");
  // The wage "abc" was stored as -1, and the list passes that value on as it is.
  EXPECT_EQ(list[0].jfgz, win::Currency::FromInt(-1));
  EXPECT_EQ(list[0].jfjs, win::Currency::FromInt(100));
  EXPECT_EQ(list[1].zsxmdm, "B");
  EXPECT_EQ(list[1].jfgz, win::Currency::FromInt(5000));
  // Currency counts in ten-thousandths, so 3000.5 is 30005000 in raw form, and 99.99 further down
  // is 999900.
  EXPECT_EQ(list[1].jfjs, win::Currency::FromRaw(30005000));
  EXPECT_EQ(list[1].dwsbbm, "U1");
  EXPECT_EQ(list[1].grsbbm, "G1");
  EXPECT_EQ(list[1].sbjbjgdm, "S1");
  EXPECT_EQ(list[1].ksjfyf, "2020-01");
  EXPECT_EQ(list[1].tzjfyf, "2099-12");
  EXPECT_EQ(list[1].zjlx, 1);
  EXPECT_EQ(list[2].xm, "乙");
  EXPECT_EQ(list[2].jfgz, win::Currency::FromRaw(12345000));
  EXPECT_EQ(list[2].jfjs, win::Currency::FromRaw(999900));
  EXPECT_EQ(list[2].zjlx, 2);

  // Three joined rows in pages of two leave only the third, of B1, for page 2. Paging counts items
  // with a base, not employees.
  ASSERT_TRUE(dao->getJfjscxData("D", list, error, 2, 2, "", "", "")) << error;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].xm, "乙");
  ASSERT_TRUE(dao->getJfjscxData("D", list, error, -1, 20, "2", "", "")) << error;
  EXPECT_EQ(list.size(), 1u);
  ASSERT_TRUE(dao->getJfjscxData("D", list, error, -1, 20, "", "", "甲")) << error;
  EXPECT_EQ(list.size(), 2u);
  // None of the certificate numbers contains a percent sign, so a literal match finds nothing
  // where a wildcard would return all three rows.
  ASSERT_TRUE(dao->getJfjscxData("D", list, error, -1, 20, "", "%", "")) << error;
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(EmployeeDaoTest, PersonLookupStaysWithinTheEmployer) {
  ASSERT_TRUE(Store("A", Ygcbxx({Simple("P1", "甲")}), true)) << error;
  // Both employers have an employee P1 with the same registration numbers G1 and S1, so only the
  // employer's djxh can tell the two persons apart.
  Emp other = Simple("P1", "乙");
  other.sex = "2";
  ASSERT_TRUE(Store("B", Ygcbxx({other}), true)) << error;

  TYgcbxxEntity entity;
  // Values the lookup does not supply. They must survive the call, since it fills the person's own
  // fields and leaves the payment state and rynsrsbh to the caller.
  entity.jfzt = 7;
  entity.rynsrsbh = "keep";
  ASSERT_TRUE(dao->GetRyxxByGrsbbm("A", entity, "G1", "S1", error)) << error;
  EXPECT_EQ(entity.xm, "甲");
  EXPECT_EQ(entity.xb, 1);
  EXPECT_EQ(entity.rydjxh, "P1");
  EXPECT_EQ(entity.zjlx, "1");
  EXPECT_EQ(entity.zjhm, "110101");
  EXPECT_EQ(entity.csrq, "1990-01-01");
  EXPECT_EQ(entity.gjdq, "156");
  EXPECT_EQ(entity.jfzt, 7);
  EXPECT_EQ(entity.rynsrsbh, "keep");
  ASSERT_TRUE(dao->GetRyxxByGrsbbm("B", entity, "G1", "S1", error)) << error;
  EXPECT_EQ(entity.xm, "乙");
  EXPECT_EQ(entity.xb, 2);

  EXPECT_FALSE(dao->GetRyxxByGrsbbm("A", entity, "G9", "S1", error));
  EXPECT_EQ(error, "无法查到对应人员信息");
  // An employer without staff gives the same text as a number nobody has, so a caller cannot tell
  // the two cases apart by it.
  EXPECT_FALSE(dao->GetRyxxByGrsbbm("C", entity, "G1", "S1", error));
  EXPECT_EQ(error, "无法查到对应人员信息");
}

TEST_F(EmployeeDaoTest, RegistrationWageIsTheHighestItemWage) {
  // The rows are written directly because the test needs wages that are NULL or empty and a
  // registration wage that is already set, which a page would not store in this form.
  Exec("INSERT INTO sb_rycbjgxxb (djxh, rydjxh, sbjbjgdm, dwsbbm, jfgz) VALUES "
       "('D', 'R1', 'S', 'U', NULL), ('D', 'R2', 'S', 'U', 'keep'), ('E', 'R1', 'S', 'U', 'other')");
  Exec("INSERT INTO sb_rycbxmb (djxh, rydjxh, sbjbjgdm, dwsbbm, zsxmdm, jfgz) VALUES "
       "('D', 'R1', 'S', 'U', 'A', '900.00'), ('D', 'R1', 'S', 'U', 'B', '1000.00'), "
       "('D', 'R2', 'S', 'U', 'A', ''), ('D', 'R2', 'S', 'U', 'B', NULL), ('E', 'R1', 'S', 'U', 'A', '5.00')");
  dao->UpdateRyJfgz("D");
  // Wages are texts, and as texts 900.00 would rank above 1000.00, so the result shows a
  // comparison by number. R2 has no usable item wage and keeps its old value, and E is not
  // touched.
  EXPECT_EQ(Column("SELECT djxh || rydjxh || '=' || jfgz AS v FROM sb_rycbjgxxb ORDER BY 1"),
            (std::vector<std::string>{"DR1=1000.00", "DR2=keep", "ER1=other"}));
}

TEST_F(EmployeeDaoTest, ClearingRemovesTheEmployersStaffOnly) {
  ASSERT_TRUE(Store("A", Ygcbxx({Simple("P1"), Simple("P2")}), true)) << error;
  ASSERT_TRUE(Store("B", Ygcbxx({Simple("P1")}), true)) << error;
  // A base for P1's item. It must still be there after the clearing, which covers the staff,
  // registration and item tables but not the bases.
  ASSERT_TRUE(dao->addOrUpdateYgjfjs("A", Ygjfjs({{"XP1"}}), error, true)) << error;
  ASSERT_TRUE(dao->clearRyxx("A", error)) << error;
  EXPECT_EQ(error, "");
  for (const char* table : {"sb_ryxxb", "sb_rycbjgxxb", "sb_rycbxmb"}) {
    EXPECT_EQ(Count(table, "A"), 0) << table;
    EXPECT_EQ(Count(table, "B"), 1) << table;
  }
  EXPECT_EQ(Count("sb_rycbxmjfjsb", "A"), 1);

  // With the item table renamed, both a first load and the clearing fail on a real database error.
  Exec("ALTER TABLE sb_rycbxmb RENAME TO sb_rycbxmb_away");
  EXPECT_FALSE(Store("A", Ygcbxx({Simple("P3")}), true));
  EXPECT_FALSE(dao->clearRyxx("B", error));
  // Clearing reports a general text of its own, whereas the counts pass on the engine's message.
  EXPECT_EQ(error, "数据库执行失败。");
  Exec("ALTER TABLE sb_rycbxmb_away RENAME TO sb_rycbxmb");
  EXPECT_EQ(Count("sb_ryxxb", "B"), 1);  // rolled back
}

TEST_F(EmployeeDaoTest, WorkerStoresAPageWhileTheViewsRead) {
  std::vector<Emp> emps;
  for (int i = 0; i < 2000; ++i) emps.push_back(Simple("W" + std::to_string(i)));
  // Built before the thread starts, so the worker only reads it and nothing changes it meanwhile.
  const std::string page = Ygcbxx(emps);
  ASSERT_TRUE(Store("D", Ygcbxx({Simple("FIRST")}), true)) << error;

  std::atomic<bool> done{false};
  // Neither this flag nor workerError is atomic. They are read only after join, which makes the
  // worker's writes visible; the loop itself watches just done.
  bool stored = false;
  std::string workerError;
  std::thread worker([&] {
    // The worker gets its reference from the accessor itself and does not use the fixture's dao,
    // which the reading loop is using at the same time.
    Ref<IEmployeeDao> own;
    declservice::GetEmployeeDao(own);
    int32_t added = 0, changed = 0;
    stored = own->addOrUpdateYgcbxx("D", page, added, changed, workerError, false);
    done = true;
  });
  int reads = 0, failures = 0;
  // The second condition makes sure of at least one read even if the worker has finished before
  // the loop begins.
  while (!done || reads == 0) {
    TYgcbxxList list;
    std::string e;
    if (!dao->getData("D", list, e, 1, 20, "", "", "", -1, "")) {
      ++failures;
      ADD_FAILURE() << e;
    }
    ++reads;
    // Ends the loop after the fourth failure and still reaches join. Leaving the test with the
    // thread unjoined would terminate the program.
    if (failures > 3) break;
  }
  worker.join();
  EXPECT_TRUE(stored) << workerError;
  EXPECT_EQ(failures, 0);
  EXPECT_GT(reads, 0);
  // The 2000 employees of the page and FIRST, which was stored before: all are present once the
  // worker is done.
  EXPECT_EQ(dao->GetYgzs("D"), 2001);
}

}  // namespace
