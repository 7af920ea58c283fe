/*
 * Checks the exported web-show functions against the replaceable service behind them. Each
 * forwarding test installs an IWebShowService that records its calls, invokes exports with known
 * arguments, and compares what arrived. Other tests leave the slot empty to see the fallback, or
 * fill the default and the installed slot in turn to see which one answers. Services, the
 * installation folder and the common root are process-wide settings, so the tests set them back to
 * null or empty at their end; otherwise a later test would start from them.
 */
#include "browser/webshow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win/paths.h"

namespace {

// Keeps one string per call with the fields split by bars, so an empty field still shows up in a
// comparison.
class Recorder final : public corvell::IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& second, void* module,
                     const std::string& params) override {
    // Thrown before anything is recorded, so a failed call leaves no entry in calls.
    if (url == "throw") throw std::runtime_error("no page");
    // The module pointer is reduced to "m" or "0", as an address would differ from run to run.
    calls.push_back("show " + std::to_string(parent) + " " + url + "|" + second + "|" +
                    (module ? "m" : "0") + "|" + params);
  }
  void OpenMultiProcBrowser(win::HWND owner, const std::string& url, bool useIE, const std::string& options,
                            const std::string& a4, const std::string& a5) override {
    calls.push_back("open " + std::to_string(owner) + " " + url + "|" + (useIE ? "ie" : "-") + "|" + options +
                    "|" + a4 + "|" + a5);
  }
  std::vector<std::string> calls;
};

TEST(WebShow, TheExportsForwardToTheInstalledService) {
  auto rec = std::make_shared<Recorder>();
  corvell::SetWebShowService(rec);
  ModuleWebShowProc(42, "https://example.invalid/a", "", nullptr, "MuliTab=1;openMode=tab");
  // Null strings must arrive as empty ones: the entry expected for this call is "show 0 ||0|".
  ModuleWebShowProc(0, nullptr, nullptr, nullptr, nullptr);
  ModuleWebShowProc(1, "throw", "", nullptr, "");  // the service's exception stays inside
  IncMultiProcWebBrowser(0, "https://example.invalid/b", 1, "OpenMode=2;HideToolBar=1", "", "");
  // Four calls give three entries; the "throw" call ended before it could record itself.
  EXPECT_EQ(rec->calls, (std::vector<std::string>{
                            "show 42 https://example.invalid/a||0|MuliTab=1;openMode=tab",
                            "show 0 ||0|",
                            "open 0 https://example.invalid/b|ie|OpenMode=2;HideToolBar=1||",
                        }));
  corvell::SetWebShowService(nullptr);
  EXPECT_NE(corvell::WebShowService(), rec);
}

// Without a manager (a program or test that links none) the calls are logged only.
TEST(WebShow, WithoutAManagerTheDefaultLogsAndShowsNothing) {
  // A fresh folder as installation folder means that a log found below it was written during this
  // test.
  platform_test::TempDir dir;
  win::SetInstallDir(dir.path());
  corvell::SetWebShowService(nullptr);
  ModuleWebShowProc(0, "https://example.invalid/c", "", nullptr, "openMode=tab");
  IncMultiProcWebBrowser(0, "https://example.invalid/d", 0, "", "", "");
  EXPECT_TRUE(corvell::CefLoadLibDefault());  // the engine is part of the program
  corvell::ModuleWebReLoadProc(0);
  bool logged = false;
  // The search is recursive and goes by extension, so the test depends on neither the log's name
  // nor its subfolder.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.path().extension() == ".log") logged = true;
  EXPECT_TRUE(logged);
  win::SetInstallDir("");
}

// A docked web form by window handle: forwarded with its three arguments; the service's
// exception reaches the caller.
TEST(WebShow, WebFormInAWindowGoesToTheService) {
  // Only the first two overrides are required of a service. ShowWebCS has a default in the
  // interface, which is why Recorder can do without it.
  struct WebCS final : corvell::IWebShowService {
    void ShowModuleWeb(win::HWND, const std::string&, const std::string&, void*, const std::string&) override {}
    void OpenMultiProcBrowser(win::HWND, const std::string&, bool, const std::string&, const std::string&,
                              const std::string&) override {}
    void ShowWebCS(win::HWND window, const std::string& url, const std::string& params) override {
      if (url == "throw") throw std::runtime_error("no form");
      calls.push_back("webcs " + std::to_string(window) + " " + url + "|" + params);
    }
    std::vector<std::string> calls;
  };
  auto rec = std::make_shared<WebCS>();
  corvell::SetWebShowService(rec);
  corvell::ModuleWebShowProcWebCS(77, "https://example.invalid/e", "FuncURL=x;showModal=1");
  // Unlike ModuleWebShowProc, which keeps the same kind of exception inside, this export lets it
  // through.
  EXPECT_THROW(corvell::ModuleWebShowProcWebCS(0, "throw", ""), std::runtime_error);
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"webcs 77 https://example.invalid/e|FuncURL=x;showModal=1"}));
  // The default service logs and shows nothing.
  corvell::SetWebShowService(nullptr);
  EXPECT_NO_THROW(corvell::ModuleWebShowProcWebCS(0, "https://example.invalid/f", ""));
}

// The default service is the one installed as default (the program's manager); an
// installed service takes its place until it is removed. Reloading asks the service.
TEST(WebShow, DefaultServiceAndReload) {
  struct Reloads final : corvell::IWebShowService {
    void ShowModuleWeb(win::HWND, const std::string&, const std::string&, void*, const std::string&) override {}
    void OpenMultiProcBrowser(win::HWND, const std::string&, bool, const std::string&, const std::string&,
                              const std::string&) override {}
    void RefreshModuleWeb() override { ++refreshes; }
    int refreshes = 0;
  };
  // Two objects of one type, so the separate counters tell which of them a reload reached.
  auto byDefault = std::make_shared<Reloads>();
  auto installed = std::make_shared<Reloads>();
  corvell::SetDefaultWebShowService(byDefault);
  EXPECT_EQ(corvell::WebShowService(), byDefault);
  corvell::ModuleWebReLoadProc(0);
  corvell::SetWebShowService(installed);
  corvell::ModuleWebReLoadProc(1);
  corvell::SetWebShowService(nullptr);
  EXPECT_EQ(corvell::WebShowService(), byDefault);
  // One refresh each: the first reload ran with only the default set, the second while the
  // installed service covered it.
  EXPECT_EQ(byDefault->refreshes, 1);
  EXPECT_EQ(installed->refreshes, 1);
  corvell::SetDefaultWebShowService(nullptr);
  EXPECT_NE(corvell::WebShowService(), byDefault);
}

TEST(WebShow, CommonBrowserFolderLiesUnderTheCommonRoot) {
  platform_test::TempDir dir;
  win::SetCommonRoot(dir.path());
  EXPECT_EQ(corvell::GetCommonBrowserDir(), dir.path() + "TavRin/CommonFiles/Ceflib/Browser/");
  // A folder already there in another spelling is the one used.
  std::filesystem::create_directories(dir.path() + "Tavrin/commonfiles");
  // The two levels found on disk keep their spelling there, and the missing rest is appended as
  // usual. The folder was made after the first call, so the lookup has to look at the disk again.
  EXPECT_EQ(corvell::GetCommonBrowserDir(), dir.path() + "Tavrin/commonfiles/Ceflib/Browser/");
  win::SetCommonRoot("");
}

}  // namespace
