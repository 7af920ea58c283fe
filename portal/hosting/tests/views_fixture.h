/*
 * Sets up an environment in which sub-application views can be loaded, shown and freed without the
 * real main window. ViewsTest installs fakes for the main window's services, the view host and the
 * message boxes, then registers one application, "01". AddApp and AddEntity write records to the
 * shared frame tables and place the test library where its record points. What happens is observed
 * from two sides: the fakes keep what they were asked, and the library logs its export calls to a
 * file that Calls and Count read. The fakes are members of the fixture, so TearDown unhooks them
 * before they are destroyed.
 */
#pragma once
// Sub-applications whose views are shown by the test view module: records and view
// entities put straight into the frame tables, a recording main window and host form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "brantle/funcctrl.h"
#include "brantle/msgbox.h"
#include "hosting/mainframeservices.h"
#include "hosting/subappview.h"
#include "hosting_fixture.h"
#include "menu/menumodel.h"
#include "win/window.h"

namespace corvell::testing {

// Stands in for the main window and keeps the requests as text in the order they came, such as
// "LeftMenu|1" or "SubAppLoaded|01".
class TRecordingServices : public IMainFrameServices {
 public:
  void CloseAllWorkForms() override {
    calls.push_back("CloseAllWorkForms");
    // Closing leaves at most the first tab. The minimum keeps an empty list empty, where a plain
    // resize to 1 would add an entry. With formsClose false the tabs stay, which plays forms that
    // refuse to close.
    if (formsClose) HostState().gsFormTabsList.resize(std::min<std::size_t>(HostState().gsFormTabsList.size(), 1));
  }
  void CloseAllWorkTabs() override { calls.push_back("CloseAllWorkTabs"); }
  void ShowFormAgain(const std::string& key, std::uintptr_t handle) override {
    calls.push_back("ShowFormAgain|" + key + "|" + std::to_string(handle));
  }
  void SubAppLoaded(const std::string& code) override { calls.push_back("SubAppLoaded|" + code); }
  void SetLeftMenuVisible(bool v) override { calls.push_back(std::string("LeftMenu|") + (v ? "1" : "0")); }
  void SetToolPanelVisible(bool v) override { calls.push_back(std::string("Tools|") + (v ? "1" : "0")); }
  std::vector<std::string> calls;
  bool formsClose = true;
};

// A host without a widget: it answers a fixed non-zero handle, so code that passes it on as a
// parent has something to pass, and counts how often it was shown.
class TFakeHost : public IFrmViewHost {
 public:
  win::HWND Handle() override { return 77; }
  QWidget* Widget() override { return nullptr; }
  void ShowHost() override { ++shown; }
  void FreeChildForms() override {}
  int shown = 0;
};

class TRecordingBoxes : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind kind, const std::string& text, const std::string&) override {
    texts.push_back(text);
    // Just confirmations follow the answer a test has set; other kinds of box always return true.
    return kind == brantle::TMsgBoxKind::Confirmation ? answer : true;
  }
  std::vector<std::string> texts;
  bool answer = true;
};

// The main window's handle: counts message 3074.
class ViewsTest : public HostingTest {
 protected:
  // The base set-up must come first, because dir_ is used for the log path and by AddApp. The
  // company cache and bag are emptied so that earlier tests leave no trace.
  void SetUp() override {
    HostingTest::SetUp();
    log_ = (dir_ / "calls.log").string();
    ::setenv("VIEWMODULE_LOG", log_.c_str(), 1);
    ::setenv("VIEWMODULE_CONTINUE", "0", 1);
    brantle::CompanyGlobalCache().Clear();
    brantle::GetCompanyInfoVO().clear();
    brantle::FrameTables().gbAgencyVerExist = false;
    SetMainFrameServices(&services_);
    SetFrmViewProvider([this](bool) { return &host_; });
    boxes_ = std::make_shared<TRecordingBoxes>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    window_ = win::CreateWindowHandle("TViewsTestMain", "", [this](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) {
      // lp is cast to a structure just after the message is known to be WM_COPYDATA; for other
      // messages it need not be a pointer.
      if (msg == win::WM_COPYDATA && reinterpret_cast<const win::COPYDATASTRUCT*>(lp)->dwData == 3074) ++leftMenuEnables_;
      return win::LRESULT{1};
    });
    brantle::SetMainFrameHandle(window_);
    AddApp("01", "Base");
  }
  void TearDown() override {
    // Comes first, while the window, the fakes and the log variable are still in place, since
    // freeing the container may call into them.
    FreeAppContainer();
    // The handle is withdrawn before the window is destroyed, so the shared state never names a
    // dead window.
    brantle::SetMainFrameHandle(0);
    win::DestroyWindow(window_);
    brantle::SetMsgBoxPresenter(oldBoxes_);
    SetFrmViewProvider({});
    SetMainFrameServices(nullptr);
    brantle::CompanyGlobalCache().Clear();
    HostState().gsFormTabsList.clear();
    ::unsetenv("VIEWMODULE_LOG");
    HostingTest::TearDown();
  }

  // A sub-application record with module code + "01" in library `dll` (the test module
  // copied there when `copy`) and its main view entity.
  brantle::TSubAppInfo* AddApp(const std::string& code, const std::string& name, const std::string& dll = "View.so",
                               bool copy = true) {
    // AddApp("02", "Tax") creates module "0201", the folder Apps/02 and an entity under the key
    // "02". Pass copy as false to get a record whose library this function does not put on disk.
    auto& t = brantle::FrameTables();
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->SubAppName = name;
    rec->Version = "1.0";
    rec->RootPath = "Apps\\" + code + "\\";
    // Needs the trailing slash, as RootPath is appended to it directly.
    const std::string base = dir_.string() + "/";
    rec->TagVO.setStringParameter("BaseAppPath", base);
    rec->TagVO.setStringParameter("InnerTag_AppRefFuncsLoaded", "load");
    auto m = std::make_unique<brantle::ModuleRec>();
    m->ModuleCode = code + "01";
    m->AppCode = code;
    m->DllName = dll;
    m->LibraryPath = base + rec->RootPath.str() + dll;
    rec->Modules.push_back(std::move(m));
    std::filesystem::create_directories(dir_ / "Apps" / code);
    if (copy)
      std::filesystem::copy_file(VIEW_TEST_MODULE, dir_ / "Apps" / code / "View.so",
                                 std::filesystem::copy_options::overwrite_existing);
    // Taken before the move, after which rec is empty. The frame tables own the record, so callers
    // must not delete it.
    brantle::TSubAppInfo* p = rec.get();
    t.gsSubAppInfoList.push_back(std::move(rec));
    // The code list and the record list are filled together, so an entry has the same position in
    // both.
    t.gsSubInfoIndexs.push_back(code);
    AddEntity(code, code, code + "01");
    return p;
  }
  brantle::TAppViewEntity* AddEntity(const std::string& code, const std::string& id, const std::string& module,
                                     const std::string& init = "InitSubApp") {
    auto e = std::make_unique<brantle::TAppViewEntity>();
    e->AppCode = code;
    e->ID = id;
    e->ViewModuleCode = module;
    e->ExportNameInit = init;
    e->ExportNameShow = "ShowView";
    e->ExportNameFree = "FreeView";
    e->ExportNameInitCompany = "InitCompany";
    e->ExportNameFreeCompany = "FreeCompany";
    // The main view, whose id equals the application code, is stored under the code alone: "01". A
    // child "02" of that application gets "01-02".
    const std::string key = id == code ? code : code + "-" + id;
    return brantle::FrameTables().gsAppMainViewCfgHash.Add(key, std::move(e));
  }
  // The export calls recorded so far ("<export>|<text in>..."), in order.
  std::vector<std::string> Calls() const {
    // Reads the whole file each time, so the result is current; before the first logged call it is
    // empty.
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // The '|' is part of the prefix, so counting "Init" does not also count "InitSubApp|...". The
  // exact match serves lines without arguments, such as "unloaded".
  int Count(const std::string& exportName) const {
    int n = 0;
    for (const auto& l : Calls())
      if (l.rfind(exportName + "|", 0) == 0 || l == exportName) ++n;
    return n;
  }
  void OpenTabs(int n) {
    auto& tabs = HostState().gsFormTabsList;
    // Cleared first, so there are exactly n tabs afterwards whatever was open before.
    tabs.clear();
    for (int i = 0; i < n; ++i) tabs.push_back(std::make_unique<TFormTabRec>());
  }

  std::string log_;
  TRecordingServices services_;
  TFakeHost host_;
  std::shared_ptr<TRecordingBoxes> boxes_;
  // The presenter that was active before SetUp, kept so that TearDown can put it back.
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  win::HWND window_ = 0;
  int leftMenuEnables_ = 0;
};

}  // namespace corvell::testing
