// The platform manager's folders, codes and company values from the host, the setters and
// the settings, and its two requests to the portal's main window.
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "library_env.h"
#include "win/files.h"
#include "win/values.h"
#include "win/window.h"

namespace {

using namespace sorrel;
using namespace sorrel_test;

// A host that knows the values of its map (keys: operation name, "+code" for those that
// take one) and nothing else.
class TTestHost final : public IPlatformHost {
 public:
  // Answers for two interfaces only; for others the caller's pointer is left null. On success the
  // caller owns one reference and has to release it.
  HRESULT QueryInterface(const TGUID& iid, void** object) noexcept override {
    *object = nullptr;
    if (iid != IInterface::IID && iid != IPlatformHost::IID) return E_NOINTERFACE;
    *object = static_cast<IPlatformHost*>(this);
    AddRef();
    return S_OK;
  }
  int32_t AddRef() noexcept override { return ++refs; }
  int32_t Release() noexcept override {
    // The result of the atomic decrement is kept, because the object's members must not be touched
    // once it is deleted.
    const int32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  bool GetAreaCode(std::string& v) override { return Find("AreaCode", v); }
  bool GetRunEnvCode(std::string& v) override { return Find("RunEnvCode", v); }
  bool GetCompanyNsrsbh(std::string& v) override { return Find("CompanyNsrsbh", v); }
  bool GetCompanyName(std::string& v) override { return Find("CompanyName", v); }
  bool GetPlatformPath(std::string& v) override { return Find("PlatformPath", v); }
  // The code becomes part of the key, so "M7" is looked up as "SubAppPath+M7" and each module can
  // have its own answer.
  bool GetSubAppPath(std::string_view code, std::string& v) override { return Find("SubAppPath+" + std::string(code), v); }
  bool GetSubAppVersion(std::string_view code, std::string& v) override {
    return Find("SubAppVersion+" + std::string(code), v);
  }
  bool GetSubAppUserConfigFile(std::string_view code, std::string& v) override {
    return Find("UserConfig+" + std::string(code), v);
  }
  bool GetProxyParams(TProxySettings& v) override {
    if (!proxy) return false;
    v = *proxy;
    return true;
  }
  uint64_t GetMainWindow() override { return mainWindow; }
  // The portal entries answer when portal is set: ids and results from it, texts echoed.
  bool GetPortalCompanyId(std::string_view key, int32_t& id) override {
    calls.push_back("GetPortalCompanyId:" + std::string(key));
    // Filled in even when the entry then returns false. This shows that the manager goes by the
    // return value: with portal off it still reports -1 and not this 0.
    id = portalAnswer;
    return portal;
  }
  bool SetPortalCurCompany(int32_t id, int32_t, bool& done) override {
    calls.push_back("SetPortalCurCompany:" + std::to_string(id));
    done = portalAnswer == 0;
    return portal;
  }
  bool FindPortalUser(std::string_view params, bool& found, int32_t& id) override {
    calls.push_back("FindPortalUser:" + std::string(params));
    found = portalAnswer >= 0;
    id = portalAnswer;
    return portal;
  }
  bool AddPortalUser(std::string_view params, int32_t& result) override {
    calls.push_back("AddPortalUser:" + std::string(params));
    result = portalAnswer;
    return portal;
  }
  bool RegisterPortalCompany(std::string_view params, int32_t& result) override {
    calls.push_back("RegisterPortalCompany:" + std::string(params));
    result = portalAnswer;
    return portal;
  }
  bool RemovePortalCompany(std::string_view params, int32_t& result) override {
    calls.push_back("RemovePortalCompany:" + std::string(params));
    result = portalAnswer;
    return portal;
  }
  bool ShowNetSetting(bool& shown) override {
    calls.push_back("ShowNetSetting");
    shown = portalAnswer == 0;
    return portal;
  }
  bool DecryptStoredText(std::string_view text, bool& done, std::string& plain) override {
    calls.push_back("DecryptStoredText:" + std::string(text));
    done = portalAnswer == 0;
    // Also set when done is false, so a test can see that the manager drops the text of a failed
    // call.
    plain = "plain:" + std::string(text);
    return portal;
  }

  bool portal = false;
  // One number drives all portal entries: 0 means done for the yes-or-no entries, any value from 0
  // up means a user was found, and the others return it as it is.
  int32_t portalAnswer = 0;
  // One entry per call in order, recorded even when portal is off.
  std::vector<std::string> calls;

  std::map<std::string, std::string> values;
  std::optional<TProxySettings> proxy;
  uint64_t mainWindow = 0;
  // Starts at 0, so whoever creates a host has to take a Ref before passing it on; otherwise the
  // first Release would delete it.
  std::atomic<int32_t> refs{0};

 private:
  // An unknown key returns false and leaves v as it was, which is how this host says that it does
  // not know a value.
  bool Find(const std::string& key, std::string& v) {
    auto it = values.find(key);
    if (it == values.end()) return false;
    v = it->second;
    return true;
  }
};

class PlatformManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows of other test programs stay out of sight: a runtime folder of this test's own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvell-pm-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    runtime_ = tmpl;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    pm_ = Create<IPlatformManager>(IPlatformManager::IID, "Default");
    ASSERT_TRUE(pm_);
  }
  void TearDown() override {
    // The library and its host setting outlive the test, so a host left here would answer in the
    // next one.
    Host()->SetPlatformHost(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(runtime_, ec);
  }
  std::string runtime_;
  Ref<IPlatformManager> pm_;
};

TEST_F(PlatformManagerTest, FoldersEndInASeparator) {
  // The setting is a relative path with backslashes; the manager returns it below the installation
  // folder, with forward slashes and one at the end.
  WriteConfig("SubAppPath_M7=AppModules\\DUNLIN\\M7\n");
  EXPECT_EQ(pm_->GetPlatformPath(), g_folder);
  EXPECT_EQ(pm_->GetSubAppPath("M7"), g_folder + "AppModules/DUNLIN/M7/");
  EXPECT_EQ(pm_->GetSubAppUserConfigFile("M7"), g_folder + "AppModules/DUNLIN/M7/UserConfig.ini");
  EXPECT_EQ(pm_->GetSubAppUserConfigFile("X9"), "");  // no folder known
  // Without a host the company values and the run-environment code are empty.
  EXPECT_EQ(pm_->GetRunEnvCode(), "");
  EXPECT_EQ(pm_->GetCompanyNsrsbh(), "");
  EXPECT_EQ(pm_->GetCompanyName(), "");
}

TEST_F(PlatformManagerTest, TheHostsValuesWinOverTheSettersAndTheSettings) {
  // The same values are given by settings, setters and host, each different, so every answer tells
  // which source it came from.
  WriteConfig("SubAppPath_M7=AppModules\\DUNLIN\nSubAppVersion_M7=1.0.3\nAreaCode=440000\n");
  Host()->SetAreaCode("310000");
  Host()->SetSubAppVersion("M7", "2.0.0");
  TProxySettings set;
  set.useProxy = true;
  set.server = "setter.local";
  Host()->SetProxyParams(set);

  auto* host = new TTestHost();
  // This reference keeps the host alive after the library has released it, so the test can still
  // change it and read its count.
  Ref<IPlatformHost> keep(host);
  host->values = {{"AreaCode", "120000"},
                  {"RunEnvCode", "test"},
                  {"CompanyNsrsbh", "91440300MA5ABCDE1X"},
                  {"CompanyName", "示例公司"},
                  {"PlatformPath", "/opt/portal"},
                  {"SubAppPath+M7", "/data/m7"},
                  {"SubAppVersion+M7", "3.1.0"},
                  {"UserConfig+M7", "/home/u/m7.ini"}};
  TProxySettings hostProxy;
  hostProxy.useProxy = true;
  hostProxy.server = "host.local";
  hostProxy.port = 8080;
  host->proxy = hostProxy;
  Host()->SetPlatformHost(host);

  EXPECT_EQ(pm_->GetAreaCode(), "120000");
  EXPECT_EQ(pm_->GetRunEnvCode(), "test");
  EXPECT_EQ(pm_->GetCompanyNsrsbh(), "91440300MA5ABCDE1X");
  EXPECT_EQ(pm_->GetCompanyName(), "示例公司");
  // The host gave the path without a final slash; the manager adds it to host values as well.
  EXPECT_EQ(pm_->GetPlatformPath(), "/opt/portal/");
  EXPECT_EQ(pm_->GetSubAppPath("M7"), "/data/m7/");
  EXPECT_EQ(pm_->GetSubAppVersion("M7"), "3.1.0");
  EXPECT_EQ(pm_->GetSubAppUserConfigFile("M7"), "/home/u/m7.ini");
  Ref<IProxyParams> proxy;
  pm_->GetProxyParams("", 0, proxy);
  EXPECT_EQ(proxy->ProxyServer(), "host.local");
  EXPECT_EQ(proxy->ProxyPort(), 8080);

  // What the host does not know, the setters and then the settings answer.
  host->values.erase("AreaCode");
  host->values.erase("SubAppVersion+M7");
  host->values.erase("SubAppPath+M7");
  host->values.erase("UserConfig+M7");
  host->proxy.reset();
  EXPECT_EQ(pm_->GetAreaCode(), "310000");
  EXPECT_EQ(pm_->GetSubAppVersion("M7"), "2.0.0");
  // No setter was used for the folder, so the setting is next in line, and the user configuration
  // file is derived from that folder.
  EXPECT_EQ(pm_->GetSubAppPath("M7"), g_folder + "AppModules/DUNLIN/");
  EXPECT_EQ(pm_->GetSubAppUserConfigFile("M7"), g_folder + "AppModules/DUNLIN/UserConfig.ini");
  pm_->GetProxyParams("", 0, proxy);
  EXPECT_EQ(proxy->ProxyServer(), "setter.local");

  Host()->SetPlatformHost(nullptr);
  // The one reference left is keep; a higher count would mean that the library still held the
  // host.
  EXPECT_EQ(host->refs, 1);  // the library let go of it
  // An empty value withdraws the setter's answer, and the setting shows through again.
  Host()->SetAreaCode("");
  EXPECT_EQ(pm_->GetAreaCode(), "440000");
  EXPECT_EQ(pm_->GetCompanyName(), "");
  // Setter values live in the library and not in the fixture, so they are taken back here for the
  // tests that follow.
  Host()->SetSubAppVersion("M7", "");
  Host()->SetProxyParams(TProxySettings{});
}

// A window of the main window's class that records the commands it is sent.
struct TRecordingWindow {
  struct Command {
    uintptr_t number;
    std::string text;
  };
  std::vector<Command> commands;
  win::HWND hwnd = 0;
  TRecordingWindow() {
    // The class name is what the manager searches for. The handler keeps a pointer to this object,
    // so the object must stay where it is while the window exists.
    hwnd = win::CreateWindowHandle("Tfrm_MainFrame", "", [this](win::HWND, win::UINT msg, win::WPARAM,
                                                                 win::LPARAM lParam) -> win::LRESULT {
      // Other messages are answered with 0 and not recorded, so the command counts in the tests
      // stay exact.
      if (msg != win::WM_COPYDATA) return 0;
      const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lParam);
      // The text is copied, because the sender's data may be used only while the message is being
      // handled.
      std::string text(static_cast<const char*>(data->lpData), data->cbData);
      // Cuts at the terminating zero if one was sent; without one, find returns npos and the whole
      // text stays.
      text = text.substr(0, text.find('\0'));
      commands.push_back({data->dwData, text});
      // A reply that no default would give, so a test can see that it travels back as the result
      // of RunPortalFunction.
      return data->dwData == 1360 ? 77 : 0;
    });
  }
  ~TRecordingWindow() { win::DestroyWindow(hwnd); }
};

TEST_F(PlatformManagerTest, MenusAndFunctionsReachTheMainWindow) {
  EXPECT_EQ(pm_->RunPortalFunction(0, "M7300-01", "a=1"), -1);  // no main window
  pm_->HidePortalMenus("m1", 0);                                 // nothing to do

  TRecordingWindow window;
  // Spaces are trimmed and the empty entry is dropped, so three menus arrive, each with "=2"
  // added.
  pm_->HidePortalMenus("m1, m2,,m3", 0);
  // The FunCode in the parameters is replaced by the function passed as an argument, while ViewID
  // stays.
  EXPECT_EQ(pm_->RunPortalFunction(0, "M7300-01-01-01-00", "ViewID=5;FunCode=old"), 77);
  EXPECT_EQ(pm_->RunPortalFunction(0, "M7300-02", ""), 77);
  // Exactly three: the calls made before the window existed were not held back and sent later.
  ASSERT_EQ(window.commands.size(), 3u);
  EXPECT_EQ(window.commands[0].number, 1314u);
  EXPECT_EQ(window.commands[0].text, "m1=2;m2=2;m3=2");
  EXPECT_EQ(window.commands[1].number, 1360u);
  EXPECT_EQ(window.commands[1].text, "ViewID=5;FunCode=M7300-01-01-01-00");
  // With empty parameters there is no leading semicolon.
  EXPECT_EQ(window.commands[2].text, "FunCode=M7300-02");

  // The host's main window is preferred to the one found by its class.
  TRecordingWindow other;
  auto* host = new TTestHost();
  Ref<IPlatformHost> keep(host);
  // Both windows have the same class, so only this handle can lead the manager to the second one.
  host->mainWindow = other.hwnd;
  Host()->SetPlatformHost(host);
  pm_->HidePortalMenus("x", 0);
  ASSERT_EQ(other.commands.size(), 1u);
  EXPECT_EQ(other.commands[0].text, "x=2");
  EXPECT_EQ(window.commands.size(), 3u);
}

std::string LogFile() {
  return g_folder + "Log/Sorrel_" + win::FormatDateTime("yyyymmdd", win::Now()) + ".log";
}
// Counts the occurrences in today's log; a missing file counts as 0. The search goes on one
// character after each hit, so the text must not be empty.
size_t LogCount(const std::string& text) {
  auto bytes = win::ReadFileBytes(LogFile());
  if (!bytes) return 0;
  size_t count = 0;
  for (size_t at = bytes->find(text); at != std::string::npos; at = bytes->find(text, at + 1)) ++count;
  return count;
}

// Every portal operation, called once: the answers in one text.
std::string CallPortal(IPlatformManager& pm) {
  // Both start with values that no expected answer contains, so the result shows that a failing
  // call overwrites them too, with -1 and an empty text.
  int32_t id = 99;
  std::string plain = "old";
  const int32_t companyId = pm.GetPortalCompanyId("nsrsbh=1;");
  const bool current = pm.SetPortalCurCompany(7, 0);
  const bool found = pm.FindPortalUser("user=a;", id);
  const int32_t added = pm.AddPortalUser("user=a;");
  const int32_t registered = pm.RegisterPortalCompany("nsrsbh=1;");
  const int32_t removed = pm.RemovePortalCompany("nsrsbh=1;");
  const bool shown = pm.ShowNetSetting();
  const bool deciphered = pm.DecryptStoredText("x", plain);
  return std::to_string(companyId) + " " + std::to_string(current) + " " + std::to_string(found) + ":" +
         std::to_string(id) + " " + std::to_string(added) + " " + std::to_string(registered) + " " +
         std::to_string(removed) + " " + std::to_string(shown) + " " + std::to_string(deciphered) + ":" + plain;
}

TEST_F(PlatformManagerTest, PortalOperationsFailWithoutAHostAndLogOnce) {
  const char* operations[] = {"GetPortalCompanyId", "SetPortalCurCompany", "FindPortalUser",
                              "AddPortalUser",      "RegisterPortalCompany", "RemovePortalCompany",
                              "ShowNetSetting",     "DecryptStoredText"};
  // Reads as company id -1, current company not set, no user found with id -1, three results of
  // -1, settings not shown, and nothing deciphered.
  EXPECT_EQ(CallPortal(*pm_), "-1 0 0:-1 -1 -1 -1 0 0:");
  EXPECT_EQ(CallPortal(*pm_), "-1 0 0:-1 -1 -1 -1 0 0:");
  // A host without the entries answers the same, and nothing more is logged.
  auto* host = new TTestHost();
  Ref<IPlatformHost> keep(host);
  Host()->SetPlatformHost(host);
  EXPECT_EQ(CallPortal(*pm_), "-1 0 0:-1 -1 -1 -1 0 0:");
  // Three rounds of calls were made, two without a host and one with a host that declines, yet
  // each operation is logged once.
  for (const char* operation : operations)
    EXPECT_EQ(LogCount("[TPlatformManager." + std::string(operation) + "]"), 1u) << operation;
}

TEST_F(PlatformManagerTest, PortalOperationsAnswerWhatTheHostAnswers) {
  auto* host = new TTestHost();
  Ref<IPlatformHost> keep(host);
  host->portal = true;
  Host()->SetPlatformHost(host);
  EXPECT_EQ(CallPortal(*pm_), "0 1 1:0 0 0 0 1 1:plain:x");
  host->portalAnswer = 12;
  // With 12, the number comes through as id and result and the user counts as found, but the three
  // yes-or-no operations report failure, and the host's "plain:x" is dropped.
  EXPECT_EQ(CallPortal(*pm_), "12 0 1:12 12 12 12 0 0:");
  host->portalAnswer = -1;
  // The host does answer here, but with -1, which gives the same text as having no host at all.
  EXPECT_EQ(CallPortal(*pm_), "-1 0 0:-1 -1 -1 -1 0 0:");
  EXPECT_EQ(host->calls.front(), "GetPortalCompanyId:nsrsbh=1;");
  EXPECT_EQ(host->calls[2], "FindPortalUser:user=a;");
  EXPECT_EQ(host->calls[7], "DecryptStoredText:x");
  // Eight operations in three rounds; the positions checked above belong to the first round.
  EXPECT_EQ(host->calls.size(), 24u);
}

}  // namespace
