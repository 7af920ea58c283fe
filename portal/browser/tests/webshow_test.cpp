#include "browser/webshow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tempdir.h"
#include "win/paths.h"

namespace {

class Recorder final : public corvell::IWebShowService {
 public:
  void ShowModuleWeb(win::HWND parent, const std::string& url, const std::string& second, void* module,
                     const std::string& params) override {
    if (url == "throw") throw std::runtime_error("no page");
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
  ModuleWebShowProc(0, nullptr, nullptr, nullptr, nullptr);
  ModuleWebShowProc(1, "throw", "", nullptr, "");  // the service's exception stays inside
  IncMultiProcWebBrowser(0, "https://example.invalid/b", 1, "OpenMode=2;HideToolBar=1", "", "");
  EXPECT_EQ(rec->calls, (std::vector<std::string>{
                            "show 42 https://example.invalid/a||0|MuliTab=1;openMode=tab",
                            "show 0 ||0|",
                            "open 0 https://example.invalid/b|ie|OpenMode=2;HideToolBar=1||",
                        }));
  corvell::SetWebShowService(nullptr);
  EXPECT_NE(corvell::WebShowService(), rec);
}

TEST(WebShow, TheDefaultLogsAndShowsNothing) {
  platform_test::TempDir dir;
  win::SetInstallDir(dir.path());
  corvell::SetWebShowService(nullptr);
  ModuleWebShowProc(0, "https://example.invalid/c", "", nullptr, "openMode=tab");
  IncMultiProcWebBrowser(0, "https://example.invalid/d", 0, "", "", "");
  corvell::CefLoadLibDefault();
  corvell::ModuleWebReLoadProc(0);
  EXPECT_EQ(corvell::GetIEMajorVersion(), 8);
  bool logged = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    if (e.path().extension() == ".log") logged = true;
  EXPECT_TRUE(logged);
  win::SetInstallDir("");
}

}  // namespace
