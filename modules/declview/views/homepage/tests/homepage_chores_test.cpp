// The home page's start-up chores over recording services: the employer refresh with its
// progress, errors and guard against re-entry, the hidden menus, the newest notice and the
// promotion program (offscreen).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/kjywrinfo.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "declview/viewprotocol.h"
#include "fake_host.h"
#include "views/homepage/ViewHomepage.h"
#include "win/window.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Builds the one QApplication on the first call and returns that same object afterwards.
// QApplication keeps a reference to argc and uses argv for its lifetime, so argc, name and argv
// are static too. The object is not deleted.
QApplication& App() {
  static int argc = 1;
  static char name[] = "homepage_chores_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// What the services were asked, in order, across all of them.
std::vector<std::string> g_events;

class FakePlatformManager final : public runtime_test::TObject<sorrel::IPlatformManager> {
 public:
  std::string area = "4403";
  std::string platformFolder;  // ends in "/"
  // The final "/" is required: GetSubAppUserConfigFile and ConfigKey append "UserConfig.ini"
  // directly, and both must give the same text for the INI lookups to match.
  std::string subAppFolder;    // ends in "/"
  std::vector<std::string> hidden;  // "codes|flag" per call
  std::vector<std::string> configAsked;

  bool GetConnection(std::string_view, sorrel::Ref<sorrel::IDBObject>&) override { return false; }
  std::string GetAreaCode() override { return area; }
  void GetProxyParams(std::string_view, int32_t, sorrel::Ref<sorrel::IProxyParams>& p) override { p.Reset(); }
  std::string GetSubAppPath(std::string_view code) override { return code == "M7" ? subAppFolder : ""; }
  std::string GetSubAppVersion(std::string_view) override { return ""; }
  std::string GetSubAppCode() override { return "M7"; }
  std::string PasswordDigest(std::string_view) override { return ""; }
  std::string GetRunEnvCode() override { return ""; }
  std::string GetCompanyNsrsbh() override { return ""; }
  std::string GetCompanyName() override { return ""; }
  std::string GetPlatformPath() override { return platformFolder; }
  // The path returned does not depend on the code, so a wrong code would go unnoticed in the INI
  // data. configAsked keeps the codes so that a test can check them.
  std::string GetSubAppUserConfigFile(std::string_view code) override {
    configAsked.emplace_back(code);
    return subAppFolder + "UserConfig.ini";
  }
  // Recorded twice: hidden keeps codes and flag, for example "A,B|0", while g_events gets just the
  // name. A menu call therefore also breaks a test that expects an exact event list or an empty
  // one.
  void HidePortalMenus(std::string_view codes, int32_t flag) override {
    hidden.push_back(std::string(codes) + "|" + std::to_string(flag));
    g_events.push_back("HidePortalMenus");
  }
  int64_t RunPortalFunction(int32_t, std::string_view, std::string_view) override { return 0; }
  int32_t GetPortalCompanyId(std::string_view) override { return -1; }
  bool SetPortalCurCompany(int32_t, int32_t) override { return false; }
  bool FindPortalUser(std::string_view, int32_t& id) override {
    id = -1;
    return false;
  }
  int32_t AddPortalUser(std::string_view) override { return -1; }
  int32_t RegisterPortalCompany(std::string_view) override { return -1; }
  int32_t RemovePortalCompany(std::string_view) override { return -1; }
  bool ShowNetSetting() override { return false; }
  void ShowWaitBox(std::string_view) override {}
  void CloseWaitBox() override {}
  bool DecryptStoredText(std::string_view, std::string& plain) override {
    plain.clear();
    return false;
  }
};

// INI values in memory, keyed "file|section|key".
class FakeBaseFuncs final : public runtime_test::TObject<sorrel::IBaseFuncs> {
 public:
  std::map<std::string, std::string> ini;
  std::vector<std::string> writes;  // "file|section|key=value"

  // The one place that builds the key format. ReadIniValue, WriteIniValue and the fixture's
  // ConfigKey go through it, so a seeded value, a stored value and an expected write compare
  // equal.
  static std::string Key(std::string_view f, std::string_view s, std::string_view k) {
    return std::string(f) + "|" + std::string(s) + "|" + std::string(k);
  }
  std::string NewSerial() override { return "1"; }
  std::string ReadIniValue(std::string_view file, std::string_view section, std::string_view key,
                           std::string_view defaultValue) override {
    auto it = ini.find(Key(file, section, key));
    return it == ini.end() ? std::string(defaultValue) : it->second;
  }
  bool TextToBool(std::string_view t) override { return t == "1"; }
  int32_t BoolToInt(bool v) override { return v ? 1 : 0; }
  std::string NewFileTag() override { return "1"; }
  bool EncryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  bool DecryptFile(std::string_view, std::string_view, std::string_view, int32_t) override { return false; }
  std::string Digest(std::string_view) override { return ""; }
  void SetParamValue(std::string&, std::string_view, std::string_view) override {}
  std::string GetParamValue(std::string_view, std::string_view) override { return ""; }
  std::string NewTempFileName(std::string_view) override { return ""; }
  // Updates ini, so a page made later reads the value back, and also appends to writes, which
  // shows how often something was written even when the value stays the same.
  bool WriteIniValue(std::string_view file, std::string_view section, std::string_view key,
                     std::string_view value) override {
    ini[Key(file, section, key)] = std::string(value);
    writes.push_back(Key(file, section, key) + "=" + std::string(value));
    return true;
  }
  std::string AmountToCapital(double) override { return ""; }
};

class FakeSysDiffer final : public runtime_test::TObject<baseservice::ISysDiffer> {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> asked;  // "code|area"
  // The question is recorded before the lookup, so codes without a value show up in asked as well.
  // The area is recorded but does not affect the answer, and an unknown code gives "".
  std::string GetValue(std::string_view code, std::string_view area) override {
    asked.push_back(std::string(code) + "|" + std::string(area));
    auto it = values.find(std::string(code));
    return it == values.end() ? "" : it->second;
  }
};

class FakeCskzGz final : public runtime_test::TObject<baseservice::ICskzGz> {
 public:
  std::map<std::string, std::string> rules;
  bool UpdateCskzGz(std::string&, sorrel::IInterface*, int32_t) override { return false; }
  // A rule that the test did not set yields the caller's default, so the page's own default
  // applies in tests that leave rules empty.
  std::string GetRule(std::string_view name, std::string_view defaultValue) override {
    auto it = rules.find(std::string(name));
    return it == rules.end() ? std::string(defaultValue) : it->second;
  }
};

class FakeKjywrInfo final : public runtime_test::TObject<baseservice::IKjywrInfo> {
 public:
  baseservice::TKjywrFields f;
// Expands to a getter and setter pair for one text field. KJYWR_TEXT_FIELDS applies it to its list
// of names, so DJXH becomes GetDJXH and SetDJXH over f.DJXH. SFSSGS is an int32_t, so its pair is
// written out by hand below.
#define FAKE_KJYWR_ACCESSORS(F)                    \
  std::string Get##F() override { return f.F; }    \
  void Set##F(std::string_view v) override { f.F = std::string(v); }
  KJYWR_TEXT_FIELDS(FAKE_KJYWR_ACCESSORS)
#undef FAKE_KJYWR_ACCESSORS
  int32_t GetSFSSGS() override { return f.SFSSGS; }
  void SetSFSSGS(int32_t v) override { f.SFSSGS = v; }
  std::string ToJson() override { return "{}"; }
  bool LoadFromJson(std::string_view) override { return false; }
};

class FakeSysParam final : public runtime_test::TObject<declservice::ISysParamIntf> {
 public:
  void SetDjxh(std::string_view djxh) override { g_events.push_back("SetDjxh:" + std::string(djxh)); }
  void GetGlobalParams(sorrel::Ref<baseservice::IDataVO>& bag) override { bag.Reset(); }
  void GetValue(std::string_view, std::string& value) override { value.clear(); }
  void GetValueDef(std::string_view, std::string_view d, std::string& value) override { value = std::string(d); }
  void SetValue(std::string_view, std::string_view) override {}
  void SetDjxhValue(std::string_view, std::string_view, std::string_view) override {}
  void GetPublicIp(std::string& text) override { text.clear(); }
  void GetMacAddr(std::string& text) override { text.clear(); }
};

// The rule file service. A test picks one of three outcomes for Update: a result of 0 or more, a
// negative result whose text comes from error, or an exception.
class FakeDictMgr final : public runtime_test::TObject<declservice::IDictMgr> {
 public:
  int32_t result = 0;
  bool throws = false;
  std::string error;
  std::string GetErrorMsg() override { return error; }
  void SetErrorMsg(std::string_view t) override { error = std::string(t); }
  void LoadGzwj(std::string_view swjgdm) override { g_events.push_back("LoadGzwj:" + std::string(swjgdm)); }
  // Logs the call before it may throw, so the event list shows the attempt in both cases. The
  // progress object is reduced to "progress" or "none", giving entries such as
  // "Update:50|false|progress".
  int32_t Update(sorrel::ICustomProgress* progress, int32_t share, bool force) override {
    g_events.push_back("Update:" + std::to_string(share) + "|" + (force ? "true" : "false") + "|" +
                       (progress ? "progress" : "none"));
    if (throws) throw std::runtime_error("rule update broke");
    return result;
  }
  void GetDictionary(std::string_view, sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
  void GetXzGz(sorrel::Ref<declservice::ICbxmIntf>& t) override { t.Reset(); }
  void GetJfjsfwGz(sorrel::Ref<declservice::IJfjsqrsjIntf>& r) override { r.Reset(); }
  void GetDqdmmc(sorrel::Ref<declservice::IDictionary>& d) override { d.Reset(); }
};

// The registration download, with the same choices as the rule service: success, false with a text
// in error, or an exception.
class FakeCompanyService final : public runtime_test::TObject<declservice::ICompanyService> {
 public:
  bool result = true;
  bool throws = false;
  std::string error;
  std::string GetErrorMsg() override { return error; }
  void SetErrorMsg(std::string_view t) override { error = std::string(t); }
  // As in Update, the event is logged ahead of the throw. The order inside the entry follows the
  // parameters without the progress, which comes last: "DownLoadCbxx:false|50|progress".
  bool DownLoadCbxx(bool force, sorrel::ICustomProgress* progress, int32_t share) override {
    g_events.push_back(std::string("DownLoadCbxx:") + (force ? "true" : "false") + "|" + std::to_string(share) +
                       "|" + (progress ? "progress" : "none"));
    if (throws) throw std::runtime_error("download broke");
    return result;
  }
  bool getSwjgData(std::string_view, declservice::TCodeList&) override { return false; }
  bool getSbjbjgData(std::string_view, declservice::TCodeList&) override { return false; }
  bool getDwsbbmData(std::string_view, std::string_view, declservice::TCodeList&) override { return false; }
  bool getZsxmData(std::string_view, declservice::TCodeList&, std::string_view, std::string_view) override {
    return false;
  }
  bool getZspmData(std::string_view, declservice::TCodeList&, std::string_view, std::string_view,
                   std::string_view) override {
    return false;
  }
  bool getZszmData(std::string_view, declservice::TCodeList&, std::string_view, std::string_view, std::string_view,
                   std::string_view) override {
    return false;
  }
  bool getZgswksDmLb(std::string_view, std::string&) override { return false; }
  bool IsJgsydw(std::string_view) override { return false; }
};

// Writes into the same g_events as the services, which is what lets a test check that the bar
// opens, moves and closes at the right points between the service calls.
class FakeProgress final : public runtime_test::TObject<sorrel::ICustomProgress> {
 public:
  int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t p) override { g_events.push_back("progress.SetPosition:" + std::to_string(p)); }
  void SetText(std::string_view t) override { g_events.push_back("progress.SetText:" + std::string(t)); }
  void Show(std::string_view text, int32_t maximum, std::string_view caption) override {
    g_events.push_back("progress.Show:" + std::string(text) + "|" + std::to_string(maximum) + "|" +
                       std::string(caption));
  }
  void Close() override { g_events.push_back("progress.Close"); }
};

class FakeUIService final : public runtime_test::TObject<sorrel::IUIService> {
 public:
  // One progress object serves all GetProgress calls of a test. The Ref member keeps it alive
  // after a caller drops its own reference.
  sorrel::Ref<FakeProgress> progress{new FakeProgress()};
  void ShowInformation(std::string_view, int32_t) override {}
  void ShowError(std::string_view text, int32_t flags) override {
    g_events.push_back("ShowError:" + std::string(text) + "|" + std::to_string(flags));
  }
  bool AskQuestion(std::string_view, int32_t) override { return false; }
  int32_t AskYesNoCancel(std::string_view) override { return 3; }
  void ShowMessageBox(std::string_view, std::string_view, std::string_view) override {}
  void GetProgress(sorrel::Ref<sorrel::ICustomProgress>& p) override { p = progress; }
};

class FakeTzggService final : public runtime_test::TObject<baseservice::ITzggService> {
 public:
  std::optional<baseservice::TTzggEntity> latest;
  std::vector<std::vector<baseservice::TTzggEntity>> stored;
  bool getData(std::vector<baseservice::TTzggEntity>&, std::string&, int32_t, int32_t) override { return false; }
  // Keeps what the page stored and, when the list is a single notice with the xxId of latest,
  // makes it the new latest. That write-back lets a second ShowLatestNotice see the notice with
  // sfyd set to 1.
  bool addOrUpdateData(const std::vector<baseservice::TTzggEntity>& list, std::string&) override {
    stored.push_back(list);
    if (latest && list.size() == 1 && list[0].xxId == latest->xxId) latest = list[0];
    return true;
  }
  // With no notice it returns false and an empty error, so the page meets "nothing there" without
  // an error text.
  bool getLatestData(baseservice::TTzggEntity& entity, std::string& error) override {
    error.clear();
    if (!latest) return false;
    entity = *latest;
    return true;
  }
  bool updateData(std::string&) override { return false; }
  void updateDataAsync() override {}
};

// Recorded program starts: the program and its arguments.
struct TStart {
  std::string program;
  std::vector<std::string> args;
  // The defaulted comparison works member by member, which lets EXPECT_EQ compare whole vectors of
  // starts, arguments included.
  bool operator==(const TStart&) const = default;
};

// Fixture that registers the fakes with a FakeHost, points the portal at a temporary folder and
// builds pages on demand. A test sets fields on the fakes, calls NewPage, runs a chore and then
// compares g_events or the recorded lists.
class HomepageChores : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // g_events is a global that outlives the fixture, so entries of the previous test would
    // otherwise spoil the exact comparisons.
    g_events.clear();
    ResetGetters();
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/homepage_chores_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    pm->platformFolder = (folder / "platform").string() + "/";
    pm->subAppFolder = (folder / "platform/M7").string() + "/";
    fs::create_directories(pm->subAppFolder);
    // The default employer. D1 and S1 reappear in kRefreshSteps and the third value in the
    // promotion's argument text, so a change here must be made there too.
    kjywr->f.DJXH = "D1";
    kjywr->f.ZGSWJG = "S1";
    kjywr->f.KJYWRBM = "91440300MA5XXXXX1";
    Offer(sorrel::IPlatformManager::IID, static_cast<sorrel::IPlatformManager*>(pm.get()), true);
    Offer(sorrel::IBaseFuncs::IID, static_cast<sorrel::IBaseFuncs*>(funcs.get()), true);
    Offer(sorrel::IUIService::IID, static_cast<sorrel::IUIService*>(ui.get()), true);
    Offer(baseservice::ISysDiffer::IID, static_cast<baseservice::ISysDiffer*>(differ.get()), false);
    Offer(baseservice::ICskzGz::IID, static_cast<baseservice::ICskzGz*>(rules.get()), false);
    Offer(baseservice::IKjywrInfo::IID, static_cast<baseservice::IKjywrInfo*>(kjywr.get()), false);
    Offer(baseservice::ITzggService::IID, static_cast<baseservice::ITzggService*>(notices.get()), false);
    Offer(declservice::ISysParamIntf::IID, static_cast<declservice::ISysParamIntf*>(params.get()), false);
    Offer(declservice::IDictMgr::IID, static_cast<declservice::IDictMgr*>(dict.get()), false);
    Offer(declservice::ICompanyService::IID, static_cast<declservice::ICompanyService*>(company.get()), false);
    // Installed before a page exists because the promotion runs during page creation, too early
    // for a hook on the page itself. The start is recorded before startSucceeds is returned, so a
    // failed start counts in starts as well.
    TfrmHomepage::SetProgramStart([this](const std::string& program, const std::vector<std::string>& args) {
      starts.push_back({program, args});
      return startSucceeds;
    });
  }
  // The page goes first, while the fakes and the members its hooks capture are still alive. The
  // program start is static and captures this fixture, so it has to be cleared before the fixture
  // ends. The error code overload keeps a failed clean-up from throwing.
  void TearDown() override {
    page.reset();
    TfrmHomepage::SetProgramStart(nullptr);
    ResetGetters();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  static void ResetGetters() {
    baseservice::ResetServiceGetters();
    declservice::ResetDeclServiceGetters();
    declview::ResetFrameGetters();
  }
  // Registers under the name "Default" when named is true and without a name otherwise. SetUp uses
  // the named form for the three sorrel services and the plain form for the baseservice and
  // declservice ones.
  void Offer(const sorrel::TGUID& iid, sorrel::IInterface* object, bool named) {
    if (named)
      host.factory->RegisterNamedSingleton(iid, "Default", object);
    else
      host.factory->RegisterSingleton(iid, object);
  }

  // A page whose start-up timer is held, so that each test runs the chores itself; the
  // employees' popup and the notice dialog are recorded.
  TfrmHomepage& NewPage() {
    // The new page is fully built before the assignment destroys the previous one, so both exist
    // for a moment. It starts with an empty LastDjxh, so the same employer is refreshed again on
    // it.
    page = std::make_unique<TfrmHomepage>(nullptr, "");
    page->tmrSysInit->stop();
    HookPage();
    return *page;
  }
  void HookPage() {
    // Records the call and then runs duringEmployees, if set, so a test can act while the refresh
    // is still inside the popup. The false returned does not stop the refresh from completing:
    // LastDjxh is still set in the tests.
    page->UpdateEmployees = [this](int mode, const std::string& caption) {
      g_events.push_back("UpdateEmployees:" + std::to_string(mode) + "|" + caption);
      if (duringEmployees) duringEmployees();
      return false;
    };
    page->ShowNotice = [this](const baseservice::TTzggEntity& n) { shownNotices.push_back(n.xxId); };
  }
  // Sends the activation message to the page's handle. The tests read the results on the next
  // line, so they depend on the message being handled before this returns.
  void Activate() { win::SendMessage(page->Handle(), declview::WM_VIEW_ACTIVATED, 0, 0); }
  // rfind with position 0 can match at the start only, so this is a prefix test. "SetDjxh:" counts
  // refreshes of any employer, "SetDjxh:D2" those whose number begins with D2.
  static int Count(const std::string& prefix) {
    int n = 0;
    for (const std::string& e : g_events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  // Filters the host's recorded calls down to those starting with "Error", such as
  // "ErrorW:[TfrmHomepage.StartPromotionOnce]". It returns a new vector at each call, so iterators
  // from two calls must not be mixed.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    for (const std::string& call : host.Calls())
      if (call.rfind("Error", 0) == 0) lines.push_back(call);
    return lines;
  }
  fs::path Program() const { return fs::path(pm->platformFolder) / "Lurewell/Lurewell"; }
  // An empty file is enough while program starts are recorded, because the page then needs the
  // program merely to exist. The test of the real start passes a script as text.
  void MakeProgram(const std::string& text = "") {
    fs::create_directories(Program().parent_path());
    std::ofstream(Program(), std::ios::binary) << text;
  }
  std::string ConfigKey() const { return FakeBaseFuncs::Key(pm->subAppFolder + "UserConfig.ini", "sys", "bsxzsCalled"); }

  // Declared ahead of the fakes and the page, and therefore destroyed after them.
  runtime_test::FakeHost host;
  sorrel::Ref<FakePlatformManager> pm{new FakePlatformManager()};
  sorrel::Ref<FakeBaseFuncs> funcs{new FakeBaseFuncs()};
  sorrel::Ref<FakeUIService> ui{new FakeUIService()};
  sorrel::Ref<FakeSysDiffer> differ{new FakeSysDiffer()};
  sorrel::Ref<FakeCskzGz> rules{new FakeCskzGz()};
  sorrel::Ref<FakeKjywrInfo> kjywr{new FakeKjywrInfo()};
  sorrel::Ref<FakeTzggService> notices{new FakeTzggService()};
  sorrel::Ref<FakeSysParam> params{new FakeSysParam()};
  sorrel::Ref<FakeDictMgr> dict{new FakeDictMgr()};
  sorrel::Ref<FakeCompanyService> company{new FakeCompanyService()};
  fs::path folder;
  std::unique_ptr<TfrmHomepage> page;
  // Empty unless a test sets it; it runs inside the employees' popup hook, which means in the
  // middle of a refresh.
  std::function<void()> duringEmployees;
  std::vector<std::string> shownNotices;
  std::vector<TStart> starts;
  bool startSucceeds = true;
};

// The exact events of one refresh with the default employer and no failure. The download and the
// rule update each get a share of 50, so the bar goes to 50 and then 100. The progress closes
// before the employees' popup opens. Tests append to a copy when they expect an error.
const std::vector<std::string> kRefreshSteps = {
    "SetDjxh:D1",
    "LoadGzwj:S1",
    "progress.Show:参保登记信息更新中|100|进度",
    "DownLoadCbxx:false|50|progress",
    "progress.SetPosition:50",
    "progress.SetText:规则文件更新中",
    "Update:50|false|progress",
    "progress.SetPosition:100",
    "progress.Close",
    "UpdateEmployees:0|职工参保登记信息更新中",
};

TEST_F(HomepageChores, RefreshRunsOncePerEmployer) {
  NewPage();
  page->RefreshRegistrationData();
  EXPECT_THAT(g_events, ElementsAreArray(kRefreshSteps));
  EXPECT_EQ(page->LastDjxh, "D1");

  // A later activation with the same employer asks nothing of the services.
  g_events.clear();
  // The empty list covers the menu step too: with no hide list and no jkfs value, an activation
  // asks the portal to hide nothing.
  Activate();
  EXPECT_THAT(g_events, IsEmpty());

  // Another employer is refreshed.
  kjywr->f.DJXH = "D2";
  // The log was cleared and the previous activation added nothing, so the counts of 1 below belong
  // to this activation alone.
  Activate();
  EXPECT_EQ(Count("SetDjxh:D2"), 1);
  EXPECT_EQ(Count("DownLoadCbxx:"), 1);
  EXPECT_EQ(page->LastDjxh, "D2");
  EXPECT_FALSE(page->RefreshRunning());
}

// A step that reports failure does not stop the later ones: the event list is the full refresh,
// with one ShowError at its end. The employer also counts as done afterwards, unlike when a step
// throws.
TEST_F(HomepageChores, FailuresAreCollectedIntoOneErrorAfterTheEmployees) {
  struct Case {
    bool downloadOk;
    int32_t ruleResult;
    std::optional<std::string> error;
  };
  // Rule results 1 and 0 both pass without an error, while -1 is a failure. When both steps fail,
  // their lines are joined by a line break in step order, so the last case shows E1 and then E2 in
  // a single message.
  const Case cases[] = {
      {true, 1, std::nullopt},
      {true, 0, std::nullopt},
      {false, 0, "参保登记信息下载失败：E1"},
      {true, -1, "规则文件下载失败：E2"},
      {false, -1, "参保登记信息下载失败：E1\n规则文件下载失败：E2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.value_or("no error"));
    g_events.clear();
    company->result = c.downloadOk;
    // Both error texts are set in every case, which proves that the page decides by the result and
    // not by whether a text is present.
    company->error = "E1";
    dict->result = c.ruleResult;
    dict->error = "E2";
    NewPage();
    page->RefreshRegistrationData();
    std::vector<std::string> want = kRefreshSteps;
    if (c.error) want.push_back("ShowError:" + *c.error + "|0");
    EXPECT_THAT(g_events, ElementsAreArray(want));
    EXPECT_EQ(page->LastDjxh, "D1");
  }
}

// An exception ends the refresh early: the progress is closed, no popup or error box follows, the
// reason goes to the log and LastDjxh stays empty. That empty value is what makes the next
// activation repeat the refresh.
TEST_F(HomepageChores, ThrowingStepStillClosesTheProgressAndIsTriedAgain) {
  for (const bool downloadThrows : {true, false}) {
    SCOPED_TRACE(downloadThrows ? "download throws" : "rule update throws");
    g_events.clear();
    company->throws = downloadThrows;
    dict->throws = !downloadThrows;
    NewPage();
    page->RefreshRegistrationData();
    EXPECT_EQ(Count("progress.Close"), 1);
    EXPECT_EQ(g_events.back(), "progress.Close");
    EXPECT_EQ(Count("UpdateEmployees:"), 0);
    EXPECT_EQ(Count("ShowError:"), 0);
    EXPECT_EQ(page->LastDjxh, "");
    EXPECT_FALSE(page->RefreshRunning());
    const std::string why = downloadThrows ? "download broke" : "rule update broke";
    // The text differs between the two passes, so a line logged by the first pass cannot satisfy
    // the check in the second.
    EXPECT_THAT(Logged(), ::testing::Contains("ErrorW:[TfrmHomepage.RefreshRegistrationData]" + why));

    // The employer was not marked done: the next activation tries again.
    company->throws = dict->throws = false;
    g_events.clear();
    Activate();
    // The retry runs from the first step again. In the rule update case this repeats a download
    // that had already succeeded.
    EXPECT_THAT(g_events, ElementsAreArray(kRefreshSteps));
  }
}

TEST_F(HomepageChores, ActivationWhileARefreshRunsDoesNotStartAnother) {
  differ->values["hide_menu_code"] = "A,B";
  NewPage();
  bool sawRunning = false;
  // Tries both ways into a refresh while one is running: an activation and a direct call. If the
  // guard failed, the popup hook would call itself again through them. The lambda refers to locals
  // of this test, so it must not run after the test body ends.
  duringEmployees = [&] {
    sawRunning = page->RefreshRunning();
    // The host is activated again when the employees' popup closes.
    Activate();
    page->RefreshRegistrationData();
  };
  page->RefreshRegistrationData();
  EXPECT_TRUE(sawRunning);
  // One of each event although three refreshes were asked for: the outer one, the activation's and
  // the direct one.
  EXPECT_EQ(Count("SetDjxh:"), 1);
  EXPECT_EQ(Count("DownLoadCbxx:"), 1);
  EXPECT_EQ(Count("UpdateEmployees:"), 1);
  // The activation's menu step still ran.
  EXPECT_EQ(pm->hidden, (std::vector<std::string>{"A,B|0"}));
  EXPECT_FALSE(page->RefreshRunning());
  EXPECT_EQ(page->LastDjxh, "D1");
}

TEST_F(HomepageChores, HideMenusAsksThePortalForWhatTheRegionDoesNotOffer) {
  struct Case {
    const char* name;
    std::optional<std::string> jkfs;
    std::string hideMenuCode;
    std::string zsms;
    std::string dzHideMenuCode;
    std::vector<std::string> calls;
  };
  // Three sources feed the menus, each with its own portal call: the hide list, then the second
  // list if zsms is "01", then the codes chosen by jkfs. Values 0 and 2 hide both codes, 4 the
  // first, 1 the second; 5, 7, x and a missing value hide none. Empty lists make no call.
  const Case cases[] = {
      {"jkfs 5", "5", "", "00", "", {}},
      {"jkfs 7", "7", "", "00", "", {}},
      {"jkfs x", "x", "", "00", "", {}},
      {"jkfs missing", std::nullopt, "", "00", "", {}},
      {"jkfs 2", "2", "", "00", "", {"M7300-01-06-05-00,M7300-01-05-02-00|0"}},
      {"jkfs 4", "4", "", "00", "", {"M7300-01-06-05-00|0"}},
      {"jkfs 1", "1", "", "00", "", {"M7300-01-05-02-00|0"}},
      {"hide list", "7", "A,B", "00", "C", {"A,B|0"}},
      {"zsms 01 adds its list", "7", "A,B", "01", "C", {"A,B|0", "C|0"}},
      {"zsms 01 empty list", "7", "", "01", "", {}},
      {"all three", "0", "A", "01", "C",
       {"A|0", "C|0", "M7300-01-06-05-00,M7300-01-05-02-00|0"}},
  };
  // One page serves all cases, because HideMenus works from the current values at each call and
  // does not skip a request it made before.
  NewPage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    differ->values.clear();
    differ->asked.clear();
    pm->hidden.clear();
    // A missing jkfs is left out of the map, while the two lists are entered even when empty. The
    // fake answers "" in either situation.
    if (c.jkfs) differ->values["jkfs"] = *c.jkfs;
    differ->values["hide_menu_code"] = c.hideMenuCode;
    differ->values["dz_hide_menu_code"] = c.dzHideMenuCode;
    rules->rules["zsms"] = c.zsms;
    page->HideMenus();
    EXPECT_EQ(pm->hidden, c.calls);
    // The hide list is asked for with an empty area, jkfs with the portal's area code.
    EXPECT_THAT(differ->asked, ::testing::Contains("hide_menu_code|"));
    EXPECT_THAT(differ->asked, ::testing::Contains("jkfs|4403"));
  }
}

TEST_F(HomepageChores, TheNewestUnreadNoticeIsShownOnce) {
  baseservice::TTzggEntity notice;
  notice.xxId = "N1";
  notice.bt = "标题";
  notice.nr = "5YaF5a65";
  notice.id = 7;
  notices->latest = notice;
  NewPage();
  page->ShowLatestNotice();
  EXPECT_EQ(shownNotices, (std::vector<std::string>{"N1"}));
  // The sizes are asserted, not just expected, because the lines below index into both vectors and
  // must not run if nothing was stored.
  ASSERT_EQ(notices->stored.size(), 1u);
  ASSERT_EQ(notices->stored[0].size(), 1u);
  const baseservice::TTzggEntity& copy = notices->stored[0][0];
  // Showing a notice stores it back with sfyd set to 1, and its other fields have to survive that,
  // since the whole entity is written.
  EXPECT_EQ(copy.sfyd, 1);
  EXPECT_EQ(copy.xxId, "N1");
  EXPECT_EQ(copy.bt, "标题");
  EXPECT_EQ(copy.nr, "5YaF5a65");

  // Now read: the next page shows nothing.
  page->ShowLatestNotice();
  EXPECT_EQ(shownNotices.size(), 1u);
  EXPECT_EQ(notices->stored.size(), 1u);

  // No notice at all: nothing either.
  notices->latest.reset();
  page->ShowLatestNotice();
  EXPECT_EQ(shownNotices.size(), 1u);
}

TEST_F(HomepageChores, TheStartUpTimerRunsTheChoresOnce) {
  baseservice::TTzggEntity notice;
  notice.xxId = "N2";
  notices->latest = notice;
  differ->values["hide_menu_code"] = "A";
  page = std::make_unique<TfrmHomepage>(nullptr, "");
  // The hooks go in before the event loop runs, so the timer cannot reach the chores while the
  // default popup and notice dialog are still in place.
  HookPage();
  ASSERT_TRUE(page->tmrSysInit->isActive());
  QElapsedTimer waited;
  // The loop below ends as soon as the notice appears, and the 60 seconds are just a ceiling for a
  // failing run. The checks after it need the refresh and the menu step to be finished by the time
  // the notice is shown.
  waited.start();
  while (shownNotices.empty() && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(shownNotices, (std::vector<std::string>{"N2"}));
  EXPECT_FALSE(page->tmrSysInit->isActive());
  EXPECT_EQ(Count("DownLoadCbxx:"), 1);
  EXPECT_EQ(pm->hidden, (std::vector<std::string>{"A|0"}));
  EXPECT_EQ(page->LastDjxh, "D1");
}

TEST_F(HomepageChores, PromotionStartsOncePerUser) {
  struct Case {
    std::string area;
    std::string areaText;
  };
  // The area code is filled with zeros to six digits: "4403" becomes "440300" and an empty code
  // "000000". A longer code such as "44030012" is passed on uncut.
  const Case cases[] = {{"4403", "440300"}, {"44030012", "44030012"}, {"", "000000"}};
  MakeProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    // Clearing the stored value makes the user new again for this case; otherwise the "y" written
    // in the previous case would stop the start.
    funcs->ini.clear();
    funcs->writes.clear();
    starts.clear();
    pm->area = c.area;
    NewPage();  // the promotion starts while the page is made
    const std::string args = "ChannelId=dkdj;AreaCode=" + c.areaText + ";Mode=start;RegNsrsbh=91440300MA5XXXXX1";
    EXPECT_EQ(starts, (std::vector<TStart>{{Program().string(), {args}}}));
    EXPECT_EQ(funcs->writes, (std::vector<std::string>{ConfigKey() + "=y"}));
    // configAsked is not cleared between cases, so the last entry is the one to check.
    EXPECT_EQ(pm->configAsked.back(), "M7");

    // A second page starts nothing.
    NewPage();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(funcs->writes.size(), 1u);
  }
}

TEST_F(HomepageChores, PromotionIsSkippedWhenDoneMissingOrNotStarted) {
  // Stored "Y" (any case) starts nothing.
  MakeProgram();
  // The page itself writes a lower-case "y", so an upper-case value shows that the comparison
  // ignores case.
  funcs->ini[ConfigKey()] = "Y";
  NewPage();
  EXPECT_THAT(starts, IsEmpty());
  EXPECT_THAT(funcs->writes, IsEmpty());

  // A start that fails writes nothing, so the next page tries again.
  funcs->ini.clear();
  startSucceeds = false;
  NewPage();
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_THAT(funcs->writes, IsEmpty());
  EXPECT_THAT(Logged(), ::testing::Contains("ErrorW:[TfrmHomepage.StartPromotionOnce]" + Program().string()));
  startSucceeds = true;
  NewPage();
  // The count is 2 because the failed attempt was recorded too. The mark is written after a
  // successful start, which is why the failure left the way open for this one.
  EXPECT_EQ(starts.size(), 2u);
  EXPECT_EQ(funcs->writes, (std::vector<std::string>{ConfigKey() + "=y"}));

  // No program: nothing is started and nothing written.
  funcs->ini.clear();
  funcs->writes.clear();
  starts.clear();
  fs::remove(Program());
  // The failed start above is still in the log, so its length is noted here and just the lines
  // added after it are checked. A missing program is skipped without a log line.
  const size_t before = Logged().size();
  NewPage();
  EXPECT_THAT(starts, IsEmpty());
  EXPECT_THAT(funcs->writes, IsEmpty());
  const std::vector<std::string> after = Logged();
  EXPECT_THAT(std::vector<std::string>(after.begin() + before, after.end()),
              ::testing::Not(::testing::Contains(::testing::HasSubstr("StartPromotionOnce"))));
}

// The real process start: the argument text reaches the program as one argument, no shell
// splitting it at its ";".
TEST_F(HomepageChores, PromotionProgramReceivesOneArgument) {
  // Removes the recorder from SetUp so that the page uses the platform layer's real process start.
  TfrmHomepage::SetProgramStart(nullptr);
  const fs::path out = folder / "args.txt";
  // The script writes its argument count and first argument to a temporary name and then renames
  // it. The test waits for the final name, so it cannot read a half-written file.
  MakeProgram("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out.string() + ".tmp' && mv '" + out.string() +
              ".tmp' '" + out.string() + "'\n");
  // A file made by ofstream is not executable, and without this the start would fail.
  fs::permissions(Program(), fs::perms::owner_all);
  NewPage();
  QElapsedTimer waited;
  waited.start();
  while (!fs::exists(out) && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // If the script did not run in time, the file cannot be opened, both strings stay empty and the
  // checks below fail instead of the test hanging.
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, "ChannelId=dkdj;AreaCode=440300;Mode=start;RegNsrsbh=91440300MA5XXXXX1");
  EXPECT_EQ(funcs->writes, (std::vector<std::string>{ConfigKey() + "=y"}));
}

}  // namespace
