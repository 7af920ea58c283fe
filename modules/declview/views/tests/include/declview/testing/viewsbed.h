#pragma once
// The declaration views' test bed over the real services. One per test program:
//   - one QApplication (offscreen unless QT_QPA_PLATFORM says otherwise);
//   - the service library copied from the stage with a keyed database of the schema
//     (sorrel/testing), started for "M7", loading the staged base service module
//     (Ashmeld) and declaration service module (Dunwick);
//   - the authority peer on an ephemeral port, seeded with the employer of ViewsSeed();
//   - the staged declaration folder "M7" copied to talk to the peer, current;
//   - a recording window of class "Tfrm_MainFrame", as the portal's main window (the
//     module helper's main-window handle, as the portal sets it);
//   - the employer current, its registrations downloaded by the real "0001" and its staff
//     by the real "0003", the rule file of its tax office by the rule service's Update.
// TViewsTest is the fixture of one case: empty declaration tables, an empty user
// configuration ("M7/UserConfig.ini": page size, column widths), the test's own "Differ.json" switches, the boxes of the user-interface service answered and recorded,
// the wait box recorded, the peer's scripts and received requests cleared. A case frees the
// windows it makes (before TViewsTest::TearDown runs); the bed deletes no window itself.
//
// A test program registers the bed once (before main runs):
//   const auto* g_bed = dunmere::testing::AddViewsEnvironment("my_view_tests");
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QElapsedTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "declservice/jfgzsb.h"
#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "sorrel/testing/sandbox.h"
#include "win/window.h"

namespace dunmere::testing {

// ---- The seed ----
// The employer (unit) and its two tax offices: office A with the registration "DW001"
// (two insurance items), office B with "DW002" (one item).
inline constexpr const char* kUnit = "10113200000000000001";   // djxh
inline constexpr const char* kNsrsbh = "91320100MA00000001";
inline constexpr const char* kUnitName = "青松示范科技有限公司";
inline constexpr const char* kOfficeA = "13201000000";
inline constexpr const char* kOfficeAName = "示范市税务局";
inline constexpr const char* kOfficeB = "13202000000";
inline constexpr const char* kOfficeBName = "示范市第二税务局";
inline constexpr const char* kDwsbbmA = "DW001";
inline constexpr const char* kDwsbbmB = "DW002";
inline constexpr const char* kSbjbjgA = "32010000";
inline constexpr const char* kSbjbjgB = "32010200";

// An insurance item: levy item, sub-item and detail codes and the levy item's name.
struct TSeedItem {
  const char* zsxmDm;
  const char* zspmDm;
  const char* zszmDm;
  const char* zsxmMc;
  const char* zspmMc;
};
// Office A's two items (pension, medical) and office B's one (unemployment).
inline constexpr TSeedItem kItemsA[2] = {
    {"10212", "102121000", "102121001", "基本养老保险费", "企业职工基本养老保险"},
    {"10213", "102131000", "102131001", "基本医疗保险费", "职工基本医疗保险"}};
inline constexpr TSeedItem kItemB = {"10214", "102141000", "102141001", "失业保险费", "失业保险"};

// An employee of the seed. E1 … E25 are insured at office A under both of its items (E1 is
// insured at office B too); E26 stopped paying (his items ended in 2024-06), so the lists
// of insured employees leave him out.
struct TSeedEmployee {
  std::string id;      // "E1" … "E26"
  std::string rydjxh;  // the employee's registration number
  std::string xm;
  std::string zjhm;    // an 18-digit resident ID number (type "201")
  std::string wage;    // his wage at office A, "5100.00" for E1 … "7600.00" for E26
  std::vector<std::string> cbxzIdsA;  // his items at office A, in the order of kItemsA
  std::string cbxzIdB;                // E1's item at office B ("" for the others)
};
// The names: E1 张三, E2 李四, E3 王五, E4 赵六, … E12 张华, E25 张敏, E26 张强 (stopped).
// So "张" finds E1 (twice: at A and at B), E12 and E25 among the insured.
inline constexpr int kInsured = 25;
inline constexpr const char* kE1WageB = "6200.00";
const std::vector<TSeedEmployee>& SeedEmployees();
const TSeedEmployee& Employee(const std::string& id);  // "E1" … "E26"; throws for others

// The peer's seed (JSON) for the employer above. The annual declaration is open all year
// at both offices.
nlohmann::json ViewsSeed();
// An edit of the seed that makes the authority refuse (in its results, service "0005")
// both items of E2 at office A and E3's first item there, with the reason "缴费工资低于下限".
void RefuseE2AndOneOfE3(nlohmann::json& seed);
inline constexpr const char* kRefusalReason = "缴费工资低于下限";

// An edit of the seed that gives the employer assessed items ("0007", listed again after
// they were declared): "HD01" … "HD10" at offices A and B, periods January to March of
// 2026 out of order, data sources "01" (HD01 … HD04, HD10), "02" (HD05, HD06) and "03"
// (HD07 … HD09), with employee lines ("sfczmx" "1": HD01, HD03, HD10) and without.
// HD01 and HD10 share office, period, agency, unit number and levy item. Rates 0.16 (HD01,
// HD10), 0.07 (HD02), 0.29 (HD03), 0.0075 (HD04); HD01's wages 1234.5; amounts due
// 0.10 (HD01), 0.20 (HD10), 0.30 (HD04), 1.00 (HD02), 2.00 (HD03).
void AssessedItems(nlohmann::json& seed);

struct TBedOptions {
  std::string programName = "declview_view_tests";
  // Runs on the seed before the peer starts (e.g. RefuseE2AndOneOfE3).
  std::function<void(nlohmann::json&)> editSeed;
  // The message table of the copied folder (UTF-8 JSON, {"xjxx": [...], "hxxx": [...]}).
  std::string messagesJson = R"({"xjxx":[{"code":"E100","message":"申报数据校验未通过"}],"hxxx":[]})";
  // Also loads the staged view module (Dunmere) after the service modules, and makes the
  // program's "AppModules/DUNLIN/Common" the staged one, so the bridge's view openers
  // (staged "M7/Fenbrook.so") find the view centre (Orrin) and through it Dunmere, as in
  // the portal.
  bool loadViewModule = false;
};

// ---- The bed ----
class TViewsEnvironment : public ::testing::Environment {
 public:
  explicit TViewsEnvironment(TBedOptions options) : options_(std::move(options)) {}
  void SetUp() override;
  void TearDown() override;

  const TBedOptions& Options() const { return options_; }
  sorrel::testdb::TSorrelSandbox* sandbox = nullptr;
  sim::authority::TAuthorityPeer* peer = nullptr;
  std::filesystem::path m7;        // the copied declaration folder
  std::string stagedCommon;        // the stage's "AppModules/DUNLIN/Common/"
  std::string differ;              // its "Differ.json" as copied (UTF-8), host set to the peer
  std::string configDir;           // the user configuration folder of the program
  win::HWND mainFrame = 0;         // the recording "Tfrm_MainFrame" window
  std::vector<win::UINT> mainFrameMessages;  // what it received, in order
  std::vector<std::string> mainFrameTexts;   // its WM_COPYDATA: "<number> <text>"

 private:
  TBedOptions options_;
  char name_[64] = {};
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

// Registers the bed with GoogleTest; call once from a static initialiser.
TViewsEnvironment* AddViewsEnvironment(TBedOptions options = {});
TViewsEnvironment& Bed();

// Runs the Qt loop until the condition holds (or the generous limit passes); its last value.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 30000);
// Waits (running the Qt loop) until no background task of the declaration client is queued
// or running: each is a section of the task file from its queueing until it has run.
bool WaitForBackgroundTasks(int milliseconds = 30000);

// A box of the user-interface service as the test saw it.
struct TBox {
  sorrel::TUIBoxKind kind;
  std::string text;
};

class TViewsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // ---- Switches and surroundings ----
  // Writes "Differ.json" anew: the copied one with these switches (code → default value)
  // added or replaced; the cached switch objects are dropped.
  void SetSwitches(const std::map<std::string, std::string>& switches);
  // The area code the platform manager answers ("" none). SetUp sets "33".
  void SetAreaCode(const std::string& area);
  // Whether the employer counts as a government or public institution: the rule file of
  // such items is rewritten to name one of office A's items (true) or none (false, SetUp).
  void SetJgsydw(bool yes);

  // Stores the views' page size, as the page size button does.
  void StorePageSize(int size);

  // ---- The database ----
  sorrel::Ref<sorrel::IDBObject> Db();
  void Exec(const std::string& sql, const sorrel::TDBValues& values = {});
  // The column "v" of every row as text.
  std::vector<std::string> Column(const std::string& sql, const sorrel::TDBValues& values = {});
  int Count(const std::string& table);
  // A trigger that refuses every write of the kind ("UPDATE", "INSERT" or "DELETE") on the
  // table with the message; dropped by TearDown.
  void RefuseWrites(const std::string& table, const std::string& kind, const std::string& message);

  // ---- The services ----
  static sorrel::Ref<declservice::IJfgzsbService> JfgzsbService();
  // The pending rows of addZczg for the kind and mode (by person 0, by item 1).
  void AddZczg(int32_t sbtype, int32_t sbly);
  // One employee at office A with both of its items, stored by the service's addData (the
  // row by person, or by item for sbly 1), with the new wage and month.
  void AddEmployee(const std::string& id, int32_t sbtype, int32_t sbly, const std::string& wage = "0",
                   const std::string& sxny = "");
  // addZczg, then every pending row of the kind and mode given the wage (and month).
  void FillPending(int32_t sbtype, int32_t sbly, const std::string& wage = "7000", const std::string& sxny = "");
  // The real submitData of the pending rows to the peer: records per tax office. The
  // counts; false and the error text when it did not succeed.
  bool Submit(int32_t sbtype, int32_t sbly, int32_t& total, int32_t& submitted, std::string& error);
  // The pending rows of the kind and mode, as the service lists them (newest first).
  std::vector<std::unique_ptr<declservice::TJfgzsbEntity>> PendingRows(int32_t sbtype, int32_t sbly);

  // ---- Boxes and waits ----
  // Answers of the coming questions in turn (true yes); an empty queue answers yes.
  std::deque<bool> answers;
  std::vector<TBox> boxes;
  std::vector<std::string> BoxTexts(sorrel::TUIBoxKind kind) const;
  // The wait box as seen: "show:<text>" and "close", in order.
  std::vector<std::string> waits;

  sim::authority::TAuthorityPeer& Peer() { return *Bed().peer; }

 private:
  static int32_t Answer(void* data, const sorrel::TUIBox& box);
  sorrel::Ref<sorrel::IUIServiceSeam> seam_;
  std::unique_ptr<QObject> waitWatcher_;
  std::vector<std::string> triggers_;
};

}  // namespace dunmere::testing
