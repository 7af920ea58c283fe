// The view modules as the service library loads them: Dunmere itself, and a probe module
// with sample views built from the same entry pattern, after the base service module (whose
// class repository keeps the views) and before it.
#include "win/qtestenvironment.h"
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../baseservice/tests/staged_sorrel.h"
#include "declview/viewprotocol.h"
#include "sorrel/host.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace {

const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("dunmere_module_tests");

// How often the text stands in the service library's logs.
// Lines of this process only: the other cases of this program run at the same time and
// write to the same log folder.
int LogCount(const std::string& text) {
  const std::string own = "[" + std::to_string(::getpid()) + "]";
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(win::NativePath("Log"), ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos && line.find(own) != std::string::npos) ++count;
  }
  return count;
}

class DunmereTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { baseservice::testing::LoadStagedSorrel(); }

  void SetUp() override {
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    host = sorrel::QueryAs<sorrel::IServiceHost>(factory);
    ASSERT_TRUE(host);
  }
  void TearDown() override {
    for (win::HWND view : views_) win::SendMessage(view, declview::CM_RELEASE, 0, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    views_.clear();
    for (void* handle : handles_) dlclose(handle);
    handles_.clear();
    if (host) host->FreeServiceModules();
  }

  void Load(const std::string& file) {
    std::string error;
    ASSERT_TRUE(host->LoadServiceModule(file, error)) << error;
  }
  void LoadAshmeld() { Load(baseservice::testing::kStagedCommon + "Ashmeld.so"); }
  // Loads the view module through the service library; its InternalViewCenter.
  declview::TInternalViewCenter LoadViewModule(const std::string& file) {
    Load(file);
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (!handle) return nullptr;
    handles_.push_back(handle);
    auto center = reinterpret_cast<declview::TInternalViewCenter>(dlsym(handle, declview::InternalViewCenterExport));
    EXPECT_NE(center, nullptr);
    return center;
  }
  static std::string ProbeFile() { return win::ProgramDir() + "DunmereProbe.so"; }

  // The view's handle (kept to be released), or -1.
  std::intptr_t View(declview::TInternalViewCenter center, const char* code, const char* params = "") {
    const std::intptr_t handle = center(0, code, params);
    if (handle != -1) views_.push_back(static_cast<win::HWND>(handle));
    return handle;
  }
  static std::string ClassOf(std::intptr_t handle) { return win::GetClassName(static_cast<win::HWND>(handle)); }

  sorrel::Ref<sorrel::IServiceFactory> factory;
  sorrel::Ref<sorrel::IServiceHost> host;

 private:
  std::vector<void*> handles_;
  std::vector<win::HWND> views_;
};

TEST_F(DunmereTest, LoadsAfterTheBaseServiceModuleAndServesTheHomePage) {
  LoadAshmeld();
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  const auto widgets = QApplication::allWidgets().size();
  EXPECT_EQ(center(0, "99-99-99-99", ""), -1);
  EXPECT_EQ(center(0, nullptr, nullptr), -1);
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);
  const std::intptr_t home = View(center, "01-01-01-00");
  ASSERT_NE(home, -1);
  EXPECT_EQ(ClassOf(home), "TfrmHomepage");
}

TEST_F(DunmereTest, ContributionWageViewsAreRegisteredAndTheirCreationFailsWithoutTheServices) {
  LoadAshmeld();  // no declaration service module
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  // An unregistered code gives -1 without a log line; a registered view whose creation
  // fails is logged.
  int logged = LogCount("[InternalViewCenter]");
  EXPECT_EQ(View(center, "01-03-01-03", "sbtype=0"), -1);
  EXPECT_EQ(LogCount("[InternalViewCenter]"), logged);
  EXPECT_EQ(View(center, "01-03-01-01", "sbtype=0"), -1);
  EXPECT_EQ(View(center, "01-03-01-02", "sbtype=1"), -1);
  EXPECT_EQ(LogCount("[InternalViewCenter]"), logged + 2);
}

TEST_F(DunmereTest, DeclarationRecordViewsAreRegistered) {
  LoadAshmeld();  // no declaration service module
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  // The records view asks the services only when it loads.
  const std::intptr_t records = View(center, "01-03-02-00", "autoresponse=1");
  ASSERT_NE(records, -1);
  EXPECT_EQ(ClassOf(records), "TfrmJfgzsbjl");
  // The results view names its office at creation, which needs the declaration services.
  const int logged = LogCount("[InternalViewCenter]");
  EXPECT_EQ(View(center, "01-03-03-00", "zbid=1;swjgdm=A"), -1);
  EXPECT_EQ(LogCount("[InternalViewCenter]"), logged + 1);
}

TEST_F(DunmereTest, SettlementViewsAreRegistered) {
  LoadAshmeld();  // no declaration service module
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  // Both ask the settlement service only when they are shown.
  const std::intptr_t form = View(center, "01-08-01-00", "");
  ASSERT_NE(form, -1);
  EXPECT_EQ(ClassOf(form), "TFrmJssbBbtx");
  const std::intptr_t records = View(center, "01-08-02-00", "");
  ASSERT_NE(records, -1);
  EXPECT_EQ(ClassOf(records), "TFrmJssbSbjl");
}

TEST_F(DunmereTest, VoidViewsAreRegistered) {
  LoadAshmeld();  // no declaration service module
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  // Neither asks a service before its first download.
  const std::intptr_t daily = View(center, "01-09-01-00", "");
  ASSERT_NE(daily, -1);
  EXPECT_EQ(ClassOf(daily), "TFrmRcsbSbzf");
  const std::intptr_t settlement = View(center, "01-09-02-00", "");
  ASSERT_NE(settlement, -1);
  EXPECT_EQ(ClassOf(settlement), "TFrmJssbSbzf");
}

TEST_F(DunmereTest, AssessedRecordViewsAreRegistered) {
  LoadAshmeld();  // no declaration service module
  declview::TInternalViewCenter center = LoadViewModule(baseservice::testing::kStagedCommon + "Dunmere.so");
  ASSERT_NE(center, nullptr);
  for (const char* code : {"01-04-02-00", "01-06-03-00"}) {
    const std::intptr_t records = View(center, code, "");
    ASSERT_NE(records, -1) << code;
    EXPECT_EQ(ClassOf(records), "TFrmHdsbsbjl");
  }
  const std::intptr_t detail = View(center, "01-04-03-00", "");
  ASSERT_NE(detail, -1);
  EXPECT_EQ(ClassOf(detail), "TfrmHdsbryxx");
}

TEST_F(DunmereTest, ViewsOfAModuleLoadedAfterTheRepositoryAreCreatedByCode) {
  LoadAshmeld();
  declview::TInternalViewCenter center = LoadViewModule(ProbeFile());
  ASSERT_NE(center, nullptr);

  const auto widgets = QApplication::allWidgets().size();
  EXPECT_EQ(View(center, "03-00-00-00"), -1);  // no class under the code: nothing created
  EXPECT_EQ(QApplication::allWidgets().size(), widgets);

  const std::intptr_t first = View(center, "01-01-01-00", "djxh=1;");
  const std::intptr_t second = View(center, "01-01-01-00", "djxh=2;");
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  EXPECT_NE(first, second);
  EXPECT_EQ(ClassOf(first), "Tfrm_ProbeView");  // the first class of the key stayed
  QWidget* widget = win::WidgetOf(static_cast<win::HWND>(first));
  ASSERT_NE(widget, nullptr);
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), "frm_ViewBase");

  EXPECT_EQ(ClassOf(View(center, "02-01-00-00")), "Tfrm_OtherView");
  EXPECT_EQ(ClassOf(View(center, "02-02-00-00")), "Tfrm_OtherView");

  const int logged = LogCount("[InternalViewCenter]界面初始化失败");
  EXPECT_EQ(View(center, "09-00-00-01"), -1);
  EXPECT_EQ(LogCount("[InternalViewCenter]界面初始化失败"), logged + 1);
}

TEST_F(DunmereTest, ViewsOfAModuleLoadedBeforeTheRepositoryAreFoundOnceItExists) {
  const std::string refused = "[RegisterViewClass]创建ClassRepositoryService接口失败！";
  const int before = LogCount(refused);
  declview::TInternalViewCenter center = LoadViewModule(ProbeFile());
  ASSERT_NE(center, nullptr);
  EXPECT_EQ(LogCount(refused), before + 1);
  EXPECT_EQ(View(center, "01-01-01-00"), -1);  // no class repository

  LoadAshmeld();
  const std::intptr_t view = View(center, "01-01-01-00");
  ASSERT_NE(view, -1);
  EXPECT_EQ(ClassOf(view), "Tfrm_ProbeView");
  EXPECT_EQ(LogCount(refused), before + 1);
  // Freeing frees the base service module first: the probe has let go of its repository.
}

}  // namespace
