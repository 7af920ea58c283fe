// The declaration views' test bed (declview/testing/viewsbed.h).
#include "declview/testing/viewsbed.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "baseservice/kjywr.h"
#include "brantle/frame.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/company.h"
#include "declservice/dictmgr.h"
#include "declservice/employee.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "declview/pagetable.h"
#include "sorrel/testing/declfolder.h"
#include "veyra/veyra.h"
#include "views/accessors.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/text.h"

namespace dunmere::testing {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Set by AddViewsEnvironment, null before that. googletest owns the object once it is registered,
// so nothing here deletes it. The fixture and the helpers below reach the sandbox, the peer and
// the folders through it.
TViewsEnvironment* g_bed = nullptr;

// MakeEmployees reads entry n - 1 for n from 1 to 26, so the array and that loop's bound have to
// change together. A shorter initializer would leave null pointers that end up in a std::string.
const char* const kNames[26] = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十", "郑一",
                                "冯二", "陈明", "张华", "褚亮", "卫强", "蒋丽", "沈洁", "韩梅", "杨帆",
                                "朱琳", "秦岭", "尤佳", "许诺", "何平", "吕方", "张敏", "张强"};

// An 18-digit resident ID number with its check character.
std::string IdNumber(int n) {
  // Seventeen digits and the terminator fill the buffer exactly: 10 fixed, 2 for the month, 2 for
  // the day, 3 for n. An n above 999 would need another digit and snprintf would cut the text.
  char body[18];
  // Days run from 1 to 28 before the month moves on, so each date exists in the calendar. The 26
  // seeded numbers all stay in month 01: n = 26 gives 0126.
  std::snprintf(body, sizeof body, "3201021990%02d%02d%03d", 1 + (n - 1) / 28, 1 + (n - 1) % 28, n);
  static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  int sum = 0;
  for (int i = 0; i < 17; ++i) sum += (body[i] - '0') * weights[i];
  // The weighted sum modulo 11 picks the check character. For n = 1 the body is 32010219900101001,
  // the sum is 133, 133 % 11 is 1 and the character at index 1 is '0', giving 320102199001010010.
  return std::string(body, 17) + "10X98765432"[sum % 11];
}

// Pads with zeros on the left: (7, 3) gives "007". A number already wider than the width comes
// back whole; the comparison keeps the unsigned subtraction from wrapping round to a huge count.
std::string Padded(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Every field derives from n, so a case can work out what to expect. E1 gets rydjxh
// 20113200000000001001, wage 5100.00 and the item ids C000000011A and C000000012A; E26 gets wage
// 7600.00.
std::vector<TSeedEmployee> MakeEmployees() {
  std::vector<TSeedEmployee> list;
  for (int n = 1; n <= 26; ++n) {
    TSeedEmployee e;
    e.id = "E" + std::to_string(n);
    e.rydjxh = "20113200000000001" + Padded(n, 3);
    e.xm = kNames[n - 1];
    e.zjhm = IdNumber(n);
    e.wage = std::to_string(5000 + 100 * n) + ".00";
    for (int i = 0; i < 2; ++i) e.cbxzIdsA.push_back("C00000" + Padded(n, 3) + std::to_string(i + 1) + "A");
    // Only E1 has an id for the second registration. ViewsSeed takes a non-empty cbxzIdB as the
    // sign to register the person there too.
    if (n == 1) e.cbxzIdB = "C000000011B";
    list.push_back(std::move(e));
  }
  return list;
}

json UnitItem(const TSeedItem& item, const std::string& tcq) {
  return {{"zsxmDm", item.zsxmDm}, {"zspmDm", item.zspmDm}, {"zszmDm", item.zszmDm}, {"tcqBm", tcq},
          {"tcqMc", "示范市"},    {"dwcbjfztDm", "1"},     {"dwcbjfztMc", "正常缴费"}, {"dwcbtslbDm", ""},
          {"dwcbtslbMc", ""},     {"jsbzDm", "01"},        {"ksjfyf", "2018-03"},      {"tzjfyf", "9999-12"}};
}

json Registration(const char* sbjbjg, const char* sbjbjgMc, const char* dwsbbm, json items) {
  return {{"yxbz", "Y"},         {"sbjbjgDm", sbjbjg},     {"sbjbjgMc", sbjbjgMc}, {"dwsbbm", dwsbbm},
          {"xzqhDm", "320100"},  {"xzqhMc", "示范市"},     {"lxrxm", "周明"},      {"lxdh", "02580000001"},
          {"lxdz", "示范市青松路1号"}, {"yzbm", "210000"}, {"dwcbztDm", "1"},       {"dwcbztMc", "正常参保"},
          {"tsdwlbDm", ""},      {"tsdwlbMc", ""},         {"djzclxDm", "159"},    {"sshyDm", "6510"},
          {"items", std::move(items)}};
}

// The stopped flag moves the status, the item's period and the period of its base together. A
// stopped item runs from 2018-03 to 2024-06 with a base valid to 2024-06-30; an active one is open
// to 9999-12 with a base for 2026. The wage serves as both jfgz and the base.
json EmployeeItem(const TSeedItem& item, const std::string& cbxzId, const std::string& wage, bool stopped) {
  return {{"cbxzId", cbxzId},
          {"zsxmDm", item.zsxmDm},
          {"zspmDm", item.zspmDm},
          {"zszmDm", item.zszmDm},
          {"jfgz", wage},
          {"ksjfyf", stopped ? "2018-03" : "2019-01"},
          {"tzjfyf", stopped ? "2024-06" : "9999-12"},
          {"yxbz", "Y"},
          {"tcqBm", "320100"},
          {"tcqMc", "示范市"},
          {"rycbztDm", stopped ? "2" : "1"},
          {"rycbztMc", stopped ? "暂停参保" : "正常参保"},
          {"rycbtslbDm", ""},
          {"rycbtslbMc", ""},
          {"jfjs", {{"yxqq", stopped ? "2024-01-01" : "2026-01-01"},
                    {"yxqz", stopped ? "2024-06-30" : "2026-12-31"},
                    {"jfjs", wage}}}};
}

// The number and phone come from the tail of the 20-digit rydjxh. For E1, substr(16) is "1001",
// added to the registration's dwsbbm, and substr(15) is "01001", which makes the 11-digit phone
// 13800001001.
json EmployeeRegistration(const char* sbjbjg, const char* dwsbbm, const TSeedEmployee& e, json items) {
  return {{"sbjbjgDm", sbjbjg}, {"dwsbbm", dwsbbm},  {"ygsbbm", std::string(dwsbbm) + e.rydjxh.substr(16)},
          {"hjlxMc", "本地城镇"}, {"hjlxDm", "11"},    {"sbhm", e.zjhm},
          {"yddh", "138000" + e.rydjxh.substr(15)},   {"txdz", "示范市青松路" + e.id + "号"},
          {"items", std::move(items)}};
}

// Writes beside the target and renames over it, so a reader finds either the old file or the
// complete new one. The inner braces close the stream, and so flush it, before the rename.
void WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  const fs::path temporary = file.string() + ".tmp";
  { std::ofstream(temporary, std::ios::binary) << bytes; }
  fs::rename(temporary, file);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Drops the switch objects the test process and the factory keep, so the next reader
// reads "Differ.json" again.
void ForgetSwitches() {
  // The getters are reset as well as the factory's entry, because a service still held by one of
  // them could go on using the switches it has read. This needs the sandbox alive, so it serves
  // the fixture; the bed's TearDown resets the getters itself.
  baseservice::ResetServiceGetters();
  declservice::ResetDeclServiceGetters();
  declview::ResetFrameGetters();
  ResetViewServiceGetters();
  sorrel::Ref<sorrel::IServiceFactory> factory = g_bed->sandbox->Factory();
  if (factory) factory->RegisterSingleton(baseservice::ISysDiffer::IID, nullptr);
}

// Records the wait box's shows and hides.
class TWaitWatcher : public QObject {
 public:
  // The filter sits on the application, so it sees boxes whichever view makes them. The vector is
  // held by reference and has to outlive the watcher; the fixture destroys the watcher in its
  // TearDown.
  explicit TWaitWatcher(std::vector<std::string>& waits) : waits_(waits) { qApp->installEventFilter(this); }
  ~TWaitWatcher() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        watched->objectName() == QLatin1String("SorrelWaitBox")) {
      auto* box = static_cast<QWidget*>(watched);
      if (event->type() == QEvent::Show) {
        // The text is read at the moment of showing, so a label changed later does not alter the
        // entry. A box without a label is recorded as plain "show:".
        auto* label = box->findChild<QLabel*>();
        waits_.push_back("show:" + (label ? label->text().toStdString() : std::string()));
      } else {
        waits_.push_back("close");
      }
    }
    // False lets the event go on to the widget; the watcher only listens.
    return false;
  }

 private:
  std::vector<std::string>& waits_;
};

}  // namespace

// ---- The seed ----

const std::vector<TSeedEmployee>& SeedEmployees() {
  // Built on first use and kept to the end of the process, so the references that Employee returns
  // stay valid between cases.
  static const std::vector<TSeedEmployee> list = MakeEmployees();
  return list;
}

const TSeedEmployee& Employee(const std::string& id) {
  for (const TSeedEmployee& e : SeedEmployees())
    if (e.id == id) return e;
  // An unknown id is a mistake in the case itself, so it throws rather than returning a
  // placeholder that would be seeded or compared.
  throw std::out_of_range("no seed employee " + id);
}

json ViewsSeed() {
  // Starts from the peer's own demo seed and replaces the parts the views depend on; keys not
  // assigned below keep their demo values.
  json seed = json::parse(sim::authority::TAuthorityPeer::DemoSeed());
  json& unit = seed["unit"];
  unit["djxh"] = kUnit;
  unit["nsrsbh"] = kNsrsbh;
  unit["name"] = kUnitName;
  unit["zgswjgDm"] = kOfficeA;
  unit["zgswjgMc"] = kOfficeAName;
  unit["areaCode"] = "33";

  json itemsA = json::array({UnitItem(kItemsA[0], "320100"), UnitItem(kItemsA[1], "320100")});
  json registrationB = Registration(kSbjbjgB, "示范市玄武区社会保险经办中心", kDwsbbmB,
                                    json::array({UnitItem(kItemB, "320102")}));
  // This registration names a tax office of its own, while the first carries no such fields and
  // the unit above has office A. That gives the employer two offices, and the refusal test expects
  // one submitted record for each.
  registrationB["zgswjgDm"] = kOfficeB;
  registrationB["zgswjgMc"] = kOfficeBName;
  registrationB["zgswksDm"] = "13202000100";
  registrationB["zgswksMc"] = "示范市第二税务局第一税务分局";
  seed["registrations"] = json::array(
      {Registration(kSbjbjgA, "示范市社会保险经办中心", kDwsbbmA, std::move(itemsA)), std::move(registrationB)});

  json employees = json::array();
  for (const TSeedEmployee& e : SeedEmployees()) {
    // E26 is the one person whose items have ended. The refusal test expects 25 people at office A
    // although all 26 are registered there.
    const bool stopped = e.id == "E26";
    json person = {{"djxh", e.rydjxh}, {"jfrsbh", e.zjhm}, {"xm", e.xm},       {"sfzjlx", "201"},
                   {"sfzjhm", e.zjhm}, {"gjDm", "156"},    {"csrq", "1990-01-01"}, {"sex", "1"}};
    json items = json::array();
    // Item i and cbxzIdsA[i] are paired by position. AddEmployee relies on the same pairing when
    // it builds pending items, so the order of kItemsA matters in both places.
    for (int i = 0; i < 2; ++i) items.push_back(EmployeeItem(kItemsA[i], e.cbxzIdsA[i], e.wage, stopped));
    json registrations = json::array({EmployeeRegistration(kSbjbjgA, kDwsbbmA, e, std::move(items))});
    // For E1 this adds a second registration at office B with a single item and a wage of its own,
    // kE1WageB, so one person can show different wages at the two offices.
    if (!e.cbxzIdB.empty())
      registrations.push_back(EmployeeRegistration(
          kSbjbjgB, kDwsbbmB, e, json::array({EmployeeItem(kItemB, e.cbxzIdB, kE1WageB, false)})));
    person["registrations"] = std::move(registrations);
    employees.push_back(std::move(person));
  }
  seed["employees"] = std::move(employees);

  // Nothing assessed, owed or settled for this employer.
  seed["assessed"] = json::array();
  seed["arrears"] = json::array();

  // A reference into the seed, so the assignments below replace only the named gzLb lists and
  // leave the other demo rules as they are.
  json& rules = seed["rules"];
  rules["swjgGz"]["gzLb"] = json::array({{{"dm", kOfficeA}, {"mc", kOfficeAName}, {"xybz", "Y"}, {"sjdm", ""}},
                                         {{"dm", kOfficeB}, {"mc", kOfficeBName}, {"xybz", "Y"}, {"sjdm", ""}}});
  rules["sbjbjgGz"]["gzLb"] = json::array(
      {{{"dm", kSbjbjgA}, {"mc", "示范市社会保险经办中心"}}, {{"dm", kSbjbjgB}, {"mc", "示范市玄武区社会保险经办中心"}}});
  // The annual declaration is open all year at both offices.
  rules["jfjsfwGz"]["gzLb"] = json::array({{{"swjgdm", kOfficeA}, {"kssbyf", "01"}, {"sbsc", "12"}},
                                           {{"swjgdm", kOfficeB}, {"kssbyf", "01"}, {"sbsc", "12"}}});
  return seed;
}

// Meant as the editSeed option, applied to the finished seed. E2 gets the refusal reason on every
// item and E3 only on the first, so E2 counts as failed and E3 as partly successful: of 25 at
// office A, 23 succeed, 1 is partly done and 1 fails.
void RefuseE2AndOneOfE3(json& seed) {
  for (json& person : seed["employees"]) {
    const std::string rydjxh = person.value("djxh", "");
    const bool e2 = rydjxh == Employee("E2").rydjxh;
    const bool e3 = rydjxh == Employee("E3").rydjxh;
    if (!e2 && !e3) continue;
    // Index 0 is the registration at office A, which ViewsSeed always adds first. Both people have
    // only that one.
    json& items = person["registrations"][0]["items"];
    for (size_t i = 0; i < items.size(); ++i)
      if (e2 || i == 0) items[i]["sbyy"] = kRefusalReason;
  }
}

namespace {

json AssessedItem(const std::string& id, const TSeedItem& item, const char* office, const char* sbjbjg,
                  const char* dwsbbm, int month, const char* sjly, const char* sfczmx, const char* jfbl,
                  const char* yjfe, const char* zjtzlsh) {
  // Indexed by month, with an unused entry at 0, so month must be 1, 2 or 3. February has 28 days
  // because 2026 is not a leap year: month 2 gives 2026-02-01 to 2026-02-28.
  static const char* kLast[] = {"", "31", "28", "31"};
  const std::string m = "2026-0" + std::to_string(month);
  return {{"dwhdid", "HD" + id}, {"sblsh", "BL" + id},     {"xxh", "1"},          {"zgswjgDm", office},
          {"sbjbjgDm", sbjbjg},  {"dwsbbm", dwsbbm},        {"hdscrq", "2026-01-05"}, {"fkssqq", m + "-01"},
          {"fkssqz", m + "-" + kLast[month]},               {"zsxmDm", item.zsxmDm}, {"zspmDm", item.zspmDm},
          {"zszmDm", item.zszmDm}, {"jfrs", "2"},           {"jfjs", "1000"},       {"jfbl", jfbl},
          {"yjfe", yjfe},        {"sfczmx", sfczmx},        {"jhsx", "00"},         {"sjly", sjly},
          {"zzgzze", "2000"},    {"xzSbfsDm", "01"},        {"zjtzlsh", zjtzlsh}};
}

}  // namespace

void AssessedItems(json& seed) {
  // Replaces the empty assessed list that ViewsSeed leaves, so it has to run after it, as an
  // editSeed does. The ten items mix three sjly values, both offices and the months 1 to 3 out of
  // order, so list order differs from period order. Items 05, 07 and 08 share the zjtzlsh Z1
  // although 05 has another sjly; 01 and 10 differ only in id and amount.
  seed["relistDeclared"] = true;
  json items = json::array({
      AssessedItem("01", kItemsA[0], kOfficeA, kSbjbjgA, kDwsbbmA, 3, "01", "1", "0.16", "0.10", ""),
      AssessedItem("02", kItemsA[1], kOfficeA, kSbjbjgA, kDwsbbmA, 1, "01", "0", "0.07", "1.00", ""),
      AssessedItem("03", kItemB, kOfficeB, kSbjbjgB, kDwsbbmB, 2, "01", "1", "0.29", "2.00", ""),
      AssessedItem("04", kItemsA[1], kOfficeA, kSbjbjgA, kDwsbbmA, 3, "01", "0", "0.0075", "0.30", ""),
      AssessedItem("05", kItemsA[0], kOfficeA, kSbjbjgA, kDwsbbmA, 1, "02", "0", "0.16", "5.00", "Z1"),
      AssessedItem("06", kItemB, kOfficeB, kSbjbjgB, kDwsbbmB, 2, "02", "0", "0.16", "6.00", "Z2"),
      AssessedItem("07", kItemsA[0], kOfficeA, kSbjbjgA, kDwsbbmA, 2, "03", "0", "0.16", "7.00", "Z1"),
      AssessedItem("08", kItemsA[1], kOfficeA, kSbjbjgA, kDwsbbmA, 1, "03", "0", "0.16", "8.00", "Z1"),
      AssessedItem("09", kItemB, kOfficeB, kSbjbjgB, kDwsbbmB, 3, "03", "0", "0.16", "9.00", "Z3"),
      AssessedItem("10", kItemsA[0], kOfficeA, kSbjbjgA, kDwsbbmA, 3, "01", "1", "0.16", "0.20", ""),
  });
  // One total with a single decimal, where the other nine hold the whole number "2000".
  items[0]["zzgzze"] = "1234.5";
  seed["assessed"] = std::move(items);
}

// ---- The bed ----

TViewsEnvironment* AddViewsEnvironment(TBedOptions options) {
  // Only creates and registers the bed; SetUp builds it when googletest starts the run. The call
  // therefore has to come before that, for instance from a global initializer as the refusal test
  // does.
  g_bed = new TViewsEnvironment(std::move(options));
  ::testing::AddGlobalTestEnvironment(g_bed);
  return g_bed;
}

// Throws when no bed was registered. It does not check that SetUp has finished, so members such as
// m7 are of use only once the run has started.
TViewsEnvironment& Bed() {
  if (!g_bed) throw std::logic_error("the views' test bed is not registered");
  return *g_bed;
}

// Keeps the GUI thread's events flowing while it polls, so work that reports back through the
// event loop can finish. The condition is tested before the clock: one that already holds succeeds
// even with a limit of 0 and without handling any event.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // One last test, as the condition may have become true since the loop looked at it.
    if (timer.elapsed() > milliseconds) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Objects given to deleteLater are not reliably destroyed by processEvents outside a running
    // event loop, so their deletion is pushed through here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

// Takes the tasks as finished when the task file is gone or has no section left. The file is
// opened anew on each poll, so changes written meanwhile are seen.
bool WaitForBackgroundTasks(int milliseconds) {
  const std::string taskFile = win::NativePath((Bed().m7 / "Task" / "TaskFile.ini").string());
  return WaitUntil([&] { return !win::FileExists(taskFile) || win::TIniFile(taskFile).ReadSections().empty(); },
                   milliseconds);
}

void TViewsEnvironment::SetUp() {
  // QApplication picks its platform plugin while it is constructed, so the variable must be set
  // before that. A value already in the environment wins, which lets a developer watch the
  // windows.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::strncpy(name_, options_.programName.c_str(), sizeof name_ - 1);
  argv_[0] = name_;
  // QApplication keeps references to argc and argv for its whole life, so both are members of the
  // bed and not locals.
  app_ = new QApplication(argc_, argv_);

  // The process id keeps test programs that run at the same time apart; the folder is emptied
  // first in case an earlier process had the same id.
  configDir = (fs::temp_directory_path() / (options_.programName + "_config_" + std::to_string(::getpid()))).string();
  fs::remove_all(configDir);
  fs::create_directories(configDir);
  win::SetUserConfigDir(configDir);

  // The portal's main window: it runs routines on the GUI thread for the views, as the
  // portal's does, and records every message.
  mainFrame = win::CreateWindowHandle(declview::kMainFrameClassName, "门户",
                                      [this](win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
                                        mainFrameMessages.push_back(msg);
                                        if (msg == win::WM_COPYDATA && lp) {
                                          const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
                                          // Stored as the number, a space and the text. Going
                                          // through c_str() cuts the data at its first NUL, so a
                                          // terminator counted in cbData does not end up in the
                                          // entry: 5 with "abc" and a NUL becomes "5 abc".
                                          mainFrameTexts.push_back(
                                              std::to_string(data->dwData) + " " +
                                              std::string(static_cast<const char*>(data->lpData), data->cbData)
                                                  .c_str());
                                          return win::LRESULT(1);
                                        }
                                        // wp carries the routine and lp its argument. A null
                                        // routine or one that throws gives -1, which keeps the
                                        // exception from leaving the window's message handler. A
                                        // routine that itself returns -1 looks the same to the
                                        // sender.
                                        if (msg == declview::CONST_WM_USER_RUN_IN_MAIN_THREAD) {
                                          if (wp == 0) return win::LRESULT(-1);
                                          try {
                                            return reinterpret_cast<declview::TMainThreadProc>(wp)(lp);
                                          } catch (...) {
                                            return win::LRESULT(-1);
                                          }
                                        }
                                        return win::LRESULT(0);
                                      });

  brantle::SetMainFrameHandle(mainFrame);

  sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
  // A failed ASSERT leaves SetUp here while TearDown still runs, which is why TearDown tests
  // sandbox and mainFrame before using them.
  ASSERT_TRUE(sandbox->ok()) << sandbox->error();

  json seed = ViewsSeed();
  // The edit has to come before dump(), since the peer is given the seed as text and later changes
  // to this object would not reach it.
  if (options_.editSeed) options_.editSeed(seed);
  sim::authority::TPeerConfig config;
  config.seedJson = seed.dump();
  peer = new sim::authority::TAuthorityPeer(config);
  peer->ExpectTransport(sim::authority::TTransportKind::WinInet);
  // Pages of 10 split the 26 seeded employees into 10, 10 and 6, so a full list takes more than
  // one page.
  peer->SetPageSize(10);

  m7 = fs::path(sandbox->Folder()) / "M7";
  std::string error;
  // The peer already exists at this point because the copied folder is given its address. The
  // messages are converted to GBK first.
  ASSERT_TRUE(sorrel::testdb::CopyDeclarationFolder(CORVELL_STAGE_DIR, m7.string(), peer->BaseUrl(),
                                                    *win::Utf8ToGbk(options_.messagesJson), error))
      << error;
  // The unedited switch file is kept in memory; SetSwitches builds each new version from this copy
  // and not from the file on disk.
  differ = ReadBytes(m7 / "AppComs/Difference/Differ.json");
  sorrel::Ref<sorrel::IServiceHost> host = sandbox->Host();
  ASSERT_TRUE(host);
  host->SetSubAppPath("M7", m7.string() + "/");
  // The same area code as the seeded unit's; the fixture sets it again before each case.
  host->SetAreaCode("33");
  veyra::SetCurSubAppCode("M7");

  const std::string common = std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/Common/";
  stagedCommon = common;
  std::vector<std::string> modules = {"Ashmeld.so", "Dunwick.so"};
  if (options_.loadViewModule) {
    modules.push_back("Dunmere.so");
    const fs::path link = fs::path(win::ProgramDir()) / "AppModules/DUNLIN/Common";
    std::error_code ec;
    // exists() follows links, so a link whose target has gone counts as absent and reaches the
    // branch that removes and recreates it. Errors in the branch are ignored because another
    // process may be making the same link; the ASSERT after it decides by the result.
    if (!fs::exists(link / "Orrin.so", ec)) {
      fs::create_directories(link.parent_path(), ec);
      if (fs::is_symlink(link, ec)) fs::remove(link, ec);  // a stage that moved
      fs::create_directory_symlink(common, link, ec);       // another case may be first
    }
    ASSERT_TRUE(fs::exists(link / "Orrin.so", ec)) << link << ": " << ec.message();
  }
  for (const std::string& module : modules)
    ASSERT_TRUE(host->LoadServiceModule(common + module, error)) << module << ": " << error;
  sandbox->Factory()->SwitchSubApp("M7");

  // The employer current, as the login leaves it.
  sorrel::Ref<baseservice::IKjywrService> companies;
  baseservice::GetKjywrService(companies);
  ASSERT_TRUE(companies);
  baseservice::TKjywrEntity company;
  // The employer goes in twice under the same kUnit: as a stored record through the company
  // service, and below as the current payer.
  company.DJXH = kUnit;
  company.KJYWRBM = kNsrsbh;
  company.KJYWRMC = kUnitName;
  ASSERT_TRUE(companies->addOrUpdateData(company, error)) << error;
  sorrel::Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  ASSERT_TRUE(payer);
  payer->SetDJXH(kUnit);
  payer->SetKJYWRBM(kNsrsbh);
  payer->SetKJYWRMC(kUnitName);
  payer->SetZGSWJG(kOfficeA);
  payer->SetZGSWJGMC(kOfficeAName);

  // Its registrations ("0001"), its staff ("0003") and its tax office's rule file.
  sorrel::Ref<declservice::ICompanyService> registrations;
  declservice::GetCompanyService(registrations);
  ASSERT_TRUE(registrations);
  // From here on the data comes through the real services, so the local tables hold what the peer
  // answers from the seed.
  ASSERT_TRUE(registrations->DownLoadCbxx(true, nullptr, 0)) << registrations->GetErrorMsg();
  sorrel::Ref<declservice::IEmployeeService> staff;
  declservice::GetEmployeeService(staff);
  ASSERT_TRUE(staff);
  ASSERT_TRUE(staff->updateYgcbxx(kUnit, error)) << error;
  sorrel::Ref<declservice::IDictMgr> dictionaries;
  declservice::GetDictMgr(dictionaries);
  ASSERT_TRUE(dictionaries);
  dictionaries->LoadGzwj(kOfficeA);
  // Zero and above count as success; only a negative result fails the bed.
  ASSERT_GE(dictionaries->Update(nullptr, 0, true), 0) << dictionaries->GetErrorMsg();
}

// Undoes SetUp from the users of the services down to their base: cached getters, posted
// deletions, modules, peer, sandbox, window and finally the application.
void TViewsEnvironment::TearDown() {
  ResetViewServiceGetters();
  declview::ResetFrameGetters();
  declservice::ResetDeclServiceGetters();
  baseservice::ResetServiceGetters();
  // Objects waiting for deletion are destroyed while the modules are still loaded, since their
  // destructors may live in them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (sandbox) {
    if (sorrel::Ref<sorrel::IServiceHost> host = sandbox->Host()) host->FreeServiceModules();
  }
  veyra::SetCurSubAppCode("");
  delete peer;
  peer = nullptr;
  delete sandbox;
  sandbox = nullptr;
  // The handle is withdrawn before the window is destroyed, so nobody picks up a handle to a
  // window that is gone.
  brantle::SetMainFrameHandle(0);
  if (mainFrame) win::DestroyWindow(mainFrame);
  mainFrame = 0;
  win::SetUserConfigDir("");
  std::error_code ec;
  // The error code form does not throw, so a folder that cannot be removed does not stop the rest
  // of the clean-up.
  fs::remove_all(configDir, ec);
  delete app_;
  app_ = nullptr;
}

// ---- The fixture ----

void TViewsTest::SetUp() {
  ASSERT_TRUE(g_bed && g_bed->sandbox && g_bed->sandbox->ok() && g_bed->peer) << "the bed did not start";
  // Nothing pending or declared.
  for (const char* table :
       {"sb_jfgzsbjlmxxzb", "sb_jfgzsbjlmxb", "sb_jfgzsbjlb", "sb_jfgzsbxzb", "sb_jfgzsbb"})
    Exec(std::string("DELETE FROM ") + table);
  Peer().ClearScripts();
  Peer().ClearReceived();
  g_bed->mainFrameMessages.clear();
  g_bed->mainFrameTexts.clear();
  // The user's settings (page size, column widths) of the case's own.
  std::error_code ec;
  // Only the contents go. The folder itself stays, because its path was handed to SetUserConfigDir
  // once for the whole run.
  for (const auto& entry : fs::directory_iterator(g_bed->configDir, ec)) fs::remove_all(entry.path(), ec);
  fs::remove(g_bed->m7 / "UserConfig.ini", ec);
  SetAreaCode("33");
  SetJgsydw(false);
  // An empty map writes the unedited switch file back, so switches set by the previous case do not
  // carry over.
  SetSwitches({});
  sorrel::Ref<baseservice::IKjywrInfo> payer;
  // Fetched after SetSwitches, which resets the getters. The company number and office are set
  // again in case an earlier case moved the payer elsewhere.
  baseservice::GetKjywrInfo(payer);
  ASSERT_TRUE(payer);
  payer->SetDJXH(kUnit);
  payer->SetZGSWJG(kOfficeA);

  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  seam_ = sorrel::QueryAs<sorrel::IUIServiceSeam>(ui);
  ASSERT_TRUE(seam_);
  // Answer is static and gets this fixture as its data pointer. TearDown has to take it out again,
  // or the next box would call into a destroyed fixture.
  seam_->SetAnswerer(&TViewsTest::Answer, this);
  waitWatcher_ = std::make_unique<TWaitWatcher>(waits);
}

void TViewsTest::TearDown() {
  // The case frees the windows it made (controls own pop-up windows without a parent, so
  // the bed cannot tell whose a window is); what they left for later goes now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  waitWatcher_.reset();
  if (seam_) seam_->SetAnswerer(nullptr, nullptr);
  seam_ = nullptr;
  // The database lives as long as the bed, so a trigger left behind would refuse writes in later
  // cases, and one on DELETE could block the clearing in SetUp.
  for (const std::string& name : triggers_) Exec("DROP TRIGGER IF EXISTS " + name);
  triggers_.clear();
  ForgetSwitches();
}

// Records each box, then answers: 1 for yes or a plain box, 2 for no. Only Question and
// YesNoCancel boxes use up an entry of answers, and once it is empty they get yes. With {false,
// true} three questions receive 2, 1 and 1.
int32_t TViewsTest::Answer(void* data, const sorrel::TUIBox& box) {
  auto* self = static_cast<TViewsTest*>(data);
  self->boxes.push_back({box.kind, std::string(box.text)});
  if (box.kind != sorrel::TUIBoxKind::Question && box.kind != sorrel::TUIBoxKind::YesNoCancel) return 1;
  if (self->answers.empty()) return 1;
  const bool yes = self->answers.front();
  self->answers.pop_front();
  return yes ? 1 : 2;
}

std::vector<std::string> TViewsTest::BoxTexts(sorrel::TUIBoxKind kind) const {
  std::vector<std::string> out;
  for (const TBox& b : boxes)
    if (b.kind == kind) out.push_back(b.text);
  return out;
}

// Starts from the copy kept by the bed, so calls replace each other: setting A and then only B
// leaves A at its stock value.
void TViewsTest::SetSwitches(const std::map<std::string, std::string>& switches) {
  json file = json::parse(g_bed->differ);
  json& list = file["differs"];
  for (const auto& [code, value] : switches) {
    // Removes each existing entry with this code before adding one, so the new default is the only
    // one found. The empty areas list leaves no exceptions by area.
    for (auto it = list.begin(); it != list.end();) it = (*it)["code"] == code ? list.erase(it) : it + 1;
    list.push_back({{"code", code}, {"type", "1"}, {"default", value}, {"areas", json::array()}});
  }
  WriteBytes(g_bed->m7 / "AppComs/Difference/Differ.json", file.dump());
  // After the write, so that the next reader loads the new file and not the old one again.
  ForgetSwitches();
}

void TViewsTest::SetAreaCode(const std::string& area) { g_bed->sandbox->Host()->SetAreaCode(area); }

// Rewrites the GBK code list. With yes it names the zsxmDm of kItemsA[0], an item the seeded
// employer is registered for; otherwise it holds a fixed list.
void TViewsTest::SetJgsydw(bool yes) {
  const std::string text = yes ? std::string("zsxmdm=") + kItemsA[0].zsxmDm + "\r\nzspmdm=\r\n"
                               : std::string("zsxmdm=10401..10409,10501\r\nzspmdm=104011000\r\n");
  WriteBytes(g_bed->m7 / "Dictionary" / "机关事业单位险种代码列表.dat", *win::Utf8ToGbk(text));
}

sorrel::Ref<sorrel::IDBObject> TViewsTest::Db() {
  sorrel::Ref<sorrel::IDBObject> db;
  sorrel::Ref<sorrel::IPlatformManager> pm = g_bed->sandbox->PlatformManager();
  // EXPECT, because ASSERT cannot be used in a function that returns a value. On failure the
  // caller may get a null reference and has to test for it.
  EXPECT_TRUE(pm && pm->GetConnection("DunlinMainCon", db));
  return db;
}

void TViewsTest::Exec(const std::string& sql, const sorrel::TDBValues& values) {
  sorrel::Ref<sorrel::IDBObject> db = Db();
  ASSERT_TRUE(db);
  // A failure returns from Exec only. The calling case is marked as failed but runs on unless it
  // checks for that itself.
  ASSERT_TRUE(db->ExecSQL(sql, values)) << sql << ": " << db->LastError();
}

// The query must name its result column v, as Count does with "AS v". A failed query records a
// failure and gives an empty list, which looks like no rows to the caller.
std::vector<std::string> TViewsTest::Column(const std::string& sql, const sorrel::TDBValues& values) {
  std::vector<std::string> out;
  sorrel::Ref<sorrel::IDBObject> db = Db();
  if (!db) return out;
  sorrel::Ref<sorrel::IDBRecordSet> rows;
  EXPECT_TRUE(db->OpenQuery(sql, values, rows)) << sql << ": " << db->LastError();
  if (!rows) return out;
  sorrel::Ref<sorrel::IDBFields> fields;
  rows->Fields(fields);
  sorrel::Ref<sorrel::IDBField> v;
  fields->FieldByName("v", v);
  // The field object is fetched once and follows the record set, so it gives the current row's
  // value after each Next().
  for (; !rows->Eof(); rows->Next()) out.push_back(v->AsString());
  return out;
}

int TViewsTest::Count(const std::string& table) {
  const std::vector<std::string> v = Column("SELECT count(*) AS v FROM " + table);
  // -1 marks a query that gave no row, which keeps it apart from an empty table's 0.
  return v.empty() ? -1 : std::stoi(v[0]);
}

void TViewsTest::RefuseWrites(const std::string& table, const std::string& kind, const std::string& message) {
  // Numbered by the triggers made so far in this case: viewsbed_refuse_0, then _1. The names can
  // be used again because TearDown drops them.
  const std::string name = "viewsbed_refuse_" + std::to_string(triggers_.size());
  std::string quoted;
  // A quote inside the message is doubled for the SQL literal, so "can't" is written as 'can''t'.
  for (char c : message) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  Exec("CREATE TRIGGER " + name + " BEFORE " + kind + " ON " + table + " BEGIN SELECT RAISE(ABORT, '" + quoted +
       "'); END");
  // Noted even if the creation failed, as Exec returns only from itself; DROP TRIGGER IF EXISTS
  // copes with a name that was never created.
  triggers_.push_back(name);
}

sorrel::Ref<declservice::IJfgzsbService> TViewsTest::JfgzsbService() {
  sorrel::Ref<declservice::IJfgzsbService> service;
  GetJfgzsbService(service);
  return service;
}

void TViewsTest::AddZczg(int32_t sbtype, int32_t sbly) {
  sorrel::Ref<declservice::IJfgzsbService> service = JfgzsbService();
  ASSERT_TRUE(service);
  std::string error;
  ASSERT_TRUE(service->addZczg(kUnit, sbtype, sbly, error, "")) << error;
}

void TViewsTest::AddEmployee(const std::string& id, int32_t sbtype, int32_t sbly, const std::string& wage,
                             const std::string& sxny) {
  const TSeedEmployee& e = Employee(id);
  declservice::TJfgzsbEntity row;
  row.djxh = kUnit;
  row.rydjxh = e.rydjxh;
  row.swjgdm = kOfficeA;
  row.xm = e.xm;
  row.zjlx = "201";
  row.zjhm = e.zjhm;
  row.sbtype = sbtype;
  row.sbly = sbly;
  row.yjfgz = *win::Currency::Parse(e.wage);
  row.xjfgz = *win::Currency::Parse(wage);
  row.sxny = sxny;
  declservice::TOwningList<declservice::TJfgzsbzszmEntity> items;
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_unique<declservice::TJfgzsbzszmEntity>();
    item->cbxzId = e.cbxzIdsA[i];
    item->zsxmdm = kItemsA[i].zsxmDm;
    item->zspmdm = kItemsA[i].zspmDm;
    item->zszmdm = kItemsA[i].zszmDm;
    item->yjfgz = *win::Currency::Parse(e.wage);
    item->xjfgz = *win::Currency::Parse(wage);
    item->sxny = sxny;
    items.push_back(std::move(item));
  }
  sorrel::Ref<declservice::IJfgzsbService> service = JfgzsbService();
  ASSERT_TRUE(service);
  std::string error;
  ASSERT_TRUE(service->addData(kUnit, row, items, error, true)) << error;
}

// Has the service create the pending rows, then reads them back, gives each the same wage and
// month and stores them. The refusal test calls it with "7000" and "2026-12" and then expects 26
// rows to be submitted.
void TViewsTest::FillPending(int32_t sbtype, int32_t sbly, const std::string& wage, const std::string& sxny) {
  AddZczg(sbtype, sbly);
  sorrel::Ref<declservice::IJfgzsbService> service = JfgzsbService();
  ASSERT_TRUE(service);
  declservice::TOwningList<declservice::TJfgzsbEntity> rows;
  std::string error;
  ASSERT_TRUE(service->getData(kUnit, sbtype, sbly, rows, error, -1, 0, "", "", "", "")) << error;
  for (auto& row : rows) {
    row->xjfgz = *win::Currency::Parse(wage);
    row->sxny = sxny;
  }
  ASSERT_TRUE(service->updateData(sbly, rows, error)) << error;
}

bool TViewsTest::Submit(int32_t sbtype, int32_t sbly, int32_t& total, int32_t& submitted, std::string& error) {
  sorrel::Ref<declservice::IJfgzsbService> service = JfgzsbService();
  // Without the service it returns false and leaves total, submitted and error as they were. The
  // result is returned and not asserted, so a case can also expect a refusal.
  if (!service) return false;
  return service->submitData(kUnit, sbtype, sbly, total, submitted, error);
}

void TViewsTest::StorePageSize(int size) {
  struct TStore : declview::TPageTable {
  } store;
  // Goes through the page table's own code, so the setting is stored just as a view stores it.
  // SetUp removes the user's settings, so the size has to be set in each case that needs it.
  ASSERT_TRUE(store.ApplyPageSize(std::to_string(size)));
}

std::vector<std::unique_ptr<declservice::TJfgzsbEntity>> TViewsTest::PendingRows(int32_t sbtype, int32_t sbly) {
  std::vector<std::unique_ptr<declservice::TJfgzsbEntity>> out;
  sorrel::Ref<declservice::IJfgzsbService> service = JfgzsbService();
  if (!service) return out;
  declservice::TOwningList<declservice::TJfgzsbEntity> rows;
  std::string error;
  EXPECT_TRUE(service->getData(kUnit, sbtype, sbly, rows, error, -1, 0, "", "", "", "")) << error;
  // Ownership of each row moves to the result, so the rows stay valid after the service's list is
  // destroyed at the end of this function.
  for (auto& row : rows) out.push_back(std::move(row));
  return out;
}

}  // namespace dunmere::testing
