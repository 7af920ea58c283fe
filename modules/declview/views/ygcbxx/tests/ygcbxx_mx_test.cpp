// The employee detail's presenter over an in-memory detail service: the basic data, the
// first agency and its first unit number chosen at the load, a change of agency, an
// employee without agency, failing reads, the item cells and the wait text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "fakes.h"
#include "views/ygcbxx/YgcbxxMxPresenter.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace dunmere::ygcbxx;
using declservice::TYgcbxxMx_CbxmEntity;
using declservice::TYgcbxxMx_CbxxEntity;

// The leading two arguments of each read are ignored, so only agency and unit select data.
// Registrations and items are keyed by both joined with a bar, as in "32010000|DW001".
class FakeDetail final : public runtime_test::TObject<declservice::IEmployeeDetailService> {
 public:
  declservice::TYgcbxxMxEntity basic;
  std::vector<std::string> agencies;
  std::map<std::string, std::vector<std::string>> units;              // agency -> numbers
  std::map<std::string, TYgcbxxMx_CbxxEntity> regs;                    // agency|unit
  std::map<std::string, std::vector<TYgcbxxMx_CbxmEntity>> items;      // agency|unit
  std::set<std::string> failing;  // "jbxx", "sbjbjg", "dwsbbm", "cbxx", "cbxm"
  std::vector<std::string> calls;

  // Each read passes through here first, so calls lists failing reads as well as successful ones.
  // True means the read must stop before it touches its output.
  bool Fail(const char* what, std::string& error) {
    calls.push_back(what);
    if (!failing.count(what)) return false;
    error = std::string(what) + " failed";
    return true;
  }
  bool getJbxxData(std::string_view, std::string_view, declservice::TYgcbxxMxEntity& e, std::string& error) override {
    if (Fail("jbxx", error)) return false;
    e = basic;
    return true;
  }
  bool getSbjbjgData(std::string_view, std::string_view, std::vector<std::string>& list, std::string& error) override {
    if (Fail("sbjbjg", error)) return false;
    list = agencies;
    return true;
  }
  bool getDwsbbmData(std::string_view, std::string_view, std::string_view agency, std::vector<std::string>& list,
                     std::string& error) override {
    if (Fail("dwsbbm", error)) return false;
    // An agency without an entry yields an empty list and success, not an error, because
    // operator[] creates the entry.
    list = units[std::string(agency)];
    return true;
  }
  bool getCbxxData(std::string_view, std::string_view, std::string_view agency, std::string_view unit,
                   TYgcbxxMx_CbxxEntity& e, std::string& error) override {
    if (Fail("cbxx", error)) return false;
    // A pair without an entry gives a default entity with success. The change to DW003 relies on
    // this, and on the same lookup for items, to show an empty registration.
    e = regs[std::string(agency) + "|" + std::string(unit)];
    return true;
  }
  bool getCbxmData(std::string_view, std::string_view, std::string_view agency, std::string_view unit,
                   std::vector<TYgcbxxMx_CbxmEntity>& list, std::string& error) override {
    if (Fail("cbxm", error)) return false;
    list = items[std::string(agency) + "|" + std::string(unit)];
    return true;
  }
  bool getSwjgJfgz(std::string_view, std::string_view, std::vector<declservice::TSwjgJfgzEntity>&,
                   std::string&) override {
    return false;
  }
};

// These events are logged apart from those of the view, so the tests check the order within each
// log but not between the two.
struct Env : IYgcbxxMxEnv {
  sorrel::Ref<FakeDetail> detail{new FakeDetail()};
  std::vector<std::string> events;
  bool noService = false;
  sorrel::Ref<declservice::IEmployeeDetailService> DetailService() override {
    // Thrown at the request for the service, before any read, which is how the tests reach the
    // path where loading is cut short by an exception.
    if (noService) throw std::runtime_error("创建EmployeeDetailService接口失败！");
    return detail;
  }
  std::string DictName(std::string_view kind, std::string_view code) override {
    return std::string(kind) + ":" + std::string(code);
  }
  // Joins the codes after "mc", so a cell shows exactly which ones were passed: 10212 and
  // 102121000 give "mc/10212/102121000".
  std::string CbxmMc(const std::vector<std::string>& codes) override {
    std::string s = "mc";
    for (const auto& c : codes) s += "/" + c;
    return s;
  }
  void ShowError(std::string_view t) override { events.push_back("error:" + std::string(t)); }
  void ShowWaitBox(std::string_view t) override { events.push_back("wait:" + std::string(t)); }
  void CloseWaitBox() override { events.push_back("close"); }
  // Recorded instead of slept, so the tests stay quick and can still check the length of the wait.
  void Delay(uint32_t ms) override { events.push_back("delay:" + std::to_string(ms)); }
};

// It only logs: a selection does not call AgencyChanged or UnitChanged back, so what follows in
// the log comes from the presenter alone.
struct View : IYgcbxxMxView {
  std::vector<std::string> events;
  void BasicChanged() override { events.push_back("basic"); }
  void AgenciesChanged() override { events.push_back("agencies"); }
  void SelectAgency(int i) override { events.push_back("agency:" + std::to_string(i)); }
  void FocusAgency() override { events.push_back("focus"); }
  void UnitsChanged() override { events.push_back("units"); }
  void SelectUnit(int i) override { events.push_back("unit:" + std::to_string(i)); }
  void RegistrationChanged() override { events.push_back("registration"); }
};

// The arguments follow the order of the item columns: three codes, the wage, then the first and
// the last month.
TYgcbxxMx_CbxmEntity Item(std::string xm, std::string pm, std::string zm, std::string wage, std::string from,
                          std::string to) {
  TYgcbxxMx_CbxmEntity i;
  i.zsxmdm = std::move(xm);
  i.zspmdm = std::move(pm);
  i.zszmdm = std::move(zm);
  i.jfgz = std::move(wage);
  i.ksjfyf = std::move(from);
  i.tzjfyf = std::move(to);
  return i;
}

class YgcbxxMxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& d = *env.detail;
    d.basic.xm = "张三";
    d.basic.xb = 1;
    d.basic.zjlx = 201;
    d.basic.zjhm = "320101199001011234";
    d.basic.csrq = "1990-01-01";
    d.basic.rynsrsbh = "N1";
    d.basic.gjdq = "156";
    d.agencies = {"32010000", "32010200"};
    // DW003 gets neither a registration nor items below, which the test of the unit change needs
    // for its empty part.
    d.units["32010000"] = {"DW001", "DW003"};
    d.units["32010200"] = {"DW002"};
    TYgcbxxMx_CbxxEntity a;
    a.grsbbm = "P1";
    a.sbhm = "S1";
    a.hjlxMc = "城镇";
    a.yddh = "138";
    a.txdz = "示范路1号";
    d.regs["32010000|DW001"] = a;
    TYgcbxxMx_CbxxEntity b;
    b.grsbbm = "P2";
    d.regs["32010200|DW002"] = b;
    // The two items bring out different cell rules: a valid wage with the open end 9999-12, and a
    // wage that is no number with a real end month.
    d.items["32010000|DW001"] = {Item("10212", "102121000", "102121001", "5000", "2024-01", "9999-12"),
                                 Item("10213", "102131000", "102131001", "x", "2024-01", "2024-06")};
    d.items["32010200|DW002"] = {Item("10214", "102141000", "102141001", "6200.00", "2023-05", "9999-12")};
  }
  Env env;
  View view;
  // Declared after env and view because it is built from both. It exists before SetUp fills the
  // service, so the data has to be read at Load and not at construction.
  TYgcbxxMxPresenter presenter{env, view, "D1", "R1"};
};

TEST_F(YgcbxxMxTest, LoadShowsBasicDataAndChoosesTheFirstAgencyAndUnit) {
  presenter.Load();
  EXPECT_THAT(env.events, ElementsAre("delay:100", "wait:数据加载中...", "close"));
  // Codes are expected as texts: xb 1 becomes 男, and the numeric zjlx 201 goes through the
  // dictionary as "201".
  EXPECT_EQ(presenter.Basic(), (TMxBasic{"张三", "男", "zjlx:201", "320101199001011234", "1990-01-01", "N1",
                                         "gjdq:156"}));
  EXPECT_THAT(presenter.AgencyNames(), ElementsAre("sbjbjg:32010000", "sbjbjg:32010200"));
  EXPECT_THAT(presenter.Units(), ElementsAre("DW001", "DW003"));
  EXPECT_EQ(presenter.AgencyIndex(), 0);
  EXPECT_EQ(presenter.UnitIndex(), 0);
  // Each list is announced before an entry in it is selected, since an index means nothing to a
  // view that has not yet filled its list; the focus comes last.
  EXPECT_THAT(view.events, ElementsAre("basic", "agencies", "agency:0", "units", "unit:0", "registration", "focus"));
  EXPECT_EQ(presenter.Registration().grsbbm, "P1");
  EXPECT_EQ(presenter.Registration().hjlxMc, "城镇");
  ASSERT_EQ(presenter.ItemCount(), 2);
  // Each code column names its code together with the ones before it. 5000 is shown as 5,000.00,
  // the wage "x" as blank, and the end month 9999-12 as blank while 2024-06 stays.
  const std::vector<std::vector<std::string>> cells = {
      {"mc/10212", "mc/10212/102121000", "mc/10212/102121000/102121001", "5,000.00", "2024-01", ""},
      {"mc/10213", "mc/10213/102131000", "mc/10213/102131000/102131001", "", "2024-01", "2024-06"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < kMxColumnCount; ++c) EXPECT_EQ(presenter.ItemText(r, c), cells[r][c]) << r << "," << c;
  // Rows 0 and 1 exist, so row 2 is one past the end, as is the column below; both must give an
  // empty text.
  EXPECT_EQ(presenter.ItemText(2, 0), "");
  EXPECT_EQ(presenter.ItemText(0, kMxColumnCount), "");
}

TEST_F(YgcbxxMxTest, ChangingTheAgencyOrUnitReplacesTheRegistration) {
  presenter.Load();
  presenter.AgencyChanged(1);
  EXPECT_THAT(presenter.Units(), ElementsAre("DW002"));
  EXPECT_EQ(presenter.Registration().grsbbm, "P2");
  ASSERT_EQ(presenter.ItemCount(), 1);
  // A wage stored with decimals is grouped without gaining more of them: 6200.00 becomes 6,200.00.
  EXPECT_EQ(presenter.ItemText(0, 3), "6,200.00");
  // A unit without stored registration: an empty part, not the previous one's.
  presenter.AgencyChanged(0);
  // Back at the first agency, index 1 is DW003, the unit without stored data.
  presenter.UnitChanged(1);
  EXPECT_EQ(presenter.Registration().grsbbm, "");
  EXPECT_EQ(presenter.ItemCount(), 0);
  // No agency chosen: nothing is asked for.
  env.detail->calls.clear();
  // The log was emptied just before, so it shows only what this change asks for; units and items
  // must also be dropped, not kept from the former agency.
  presenter.AgencyChanged(-1);
  EXPECT_THAT(env.detail->calls, IsEmpty());
  EXPECT_THAT(presenter.Units(), IsEmpty());
  EXPECT_EQ(presenter.ItemCount(), 0);
}

TEST_F(YgcbxxMxTest, WithoutAgencyTheBasicDataAndAnEmptyRegistration) {
  env.detail->agencies.clear();
  presenter.Load();
  EXPECT_EQ(presenter.Basic().xm, "张三");
  EXPECT_THAT(presenter.AgencyNames(), IsEmpty());
  EXPECT_EQ(presenter.AgencyIndex(), -1);
  // The log ends at the agencies: with an empty list nothing is selected, no registration is
  // announced and the focus is not moved.
  EXPECT_THAT(view.events, ElementsAre("basic", "agencies"));
  EXPECT_EQ(presenter.ItemCount(), 0);
}

TEST_F(YgcbxxMxTest, FailingReadsLeaveTheirPartsEmpty) {
  struct Case {
    const char* failing;
    bool basic;
    size_t agencies;
    size_t units;
    int items;
  };
  // The numbers follow the chain from agencies to units to items. A failing sbjbjg read empties
  // everything after it, a failing dwsbbm read keeps the two agencies, and a failing jbxx read
  // costs only the basic data.
  for (const Case& c : {Case{"jbxx", false, 2, 2, 2}, Case{"sbjbjg", true, 0, 0, 0}, Case{"dwsbbm", true, 2, 0, 0},
                        Case{"cbxm", true, 2, 2, 0}}) {
    // Surroundings, view and presenter are new for each case so that no result carries over; the
    // fixture only lends its data.
    Env e;
    e.detail->basic = env.detail->basic;
    e.detail->agencies = env.detail->agencies;
    e.detail->units = env.detail->units;
    e.detail->regs = env.detail->regs;
    e.detail->items = env.detail->items;
    e.detail->failing = {c.failing};
    View v;
    TYgcbxxMxPresenter p(e, v, "D1", "R1");
    p.Load();
    EXPECT_EQ(p.Basic().xm.empty(), !c.basic) << c.failing;
    EXPECT_EQ(p.AgencyNames().size(), c.agencies) << c.failing;
    EXPECT_EQ(p.Units().size(), c.units) << c.failing;
    EXPECT_EQ(p.ItemCount(), c.items) << c.failing;
    // The same three events as in a good load: a failing read shows no error box, and the wait
    // text is still closed.
    EXPECT_THAT(e.events, ElementsAre("delay:100", "wait:数据加载中...", "close")) << c.failing;
  }
}

TEST_F(YgcbxxMxTest, AMissingServiceClosesTheWaitText) {
  env.noService = true;
  // The exception has to reach the caller, yet the wait text must be closed on the way out, or it
  // would stay on the screen.
  EXPECT_THROW(presenter.Load(), std::runtime_error);
  EXPECT_THAT(env.events, ElementsAre("delay:100", "wait:数据加载中...", "close"));
}

}  // namespace
