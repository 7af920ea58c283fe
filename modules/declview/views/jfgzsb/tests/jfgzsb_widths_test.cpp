// The contribution-wage view keeps its column widths in the user configuration of "M7"
// (section "jfgzsb"): a reopened view finds them. Offscreen, over the service library's
// sandbox.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "baseservice/services.h"
#include "declview/frame.h"
#include "fake_jfgzsb.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "views/jfgzsb/ViewJfgzsb.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;

// A plain pointer, so that the environment decides when the sandbox is deleted and not the end of
// the program.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
std::string g_configDir;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Set before the QApplication is built, which reads it then. A platform chosen by the caller
    // is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    argv_[0] = name_;
    app_ = new QApplication(argc_, argv_);
    // The process id keeps runs at the same time from sharing a folder, and a leftover folder is
    // removed so that no old widths are found.
    g_configDir = (fs::temp_directory_path() / ("jfgzsb_widths_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    fs::create_directories(g_sandbox->Folder() + "M7");
    g_sandbox->Host()->SetSubAppPath("M7", g_sandbox->Folder() + "M7/");
    veyra::SetCurSubAppCode("M7");
  }
  void TearDown() override {
    // The getters are reset while the sandbox still exists, so no service reference is held past
    // its deletion.
    baseservice::ResetServiceGetters();
    declview::ResetFrameGetters();
    veyra::SetCurSubAppCode("");
    delete g_sandbox;
    g_sandbox = nullptr;
    win::SetUserConfigDir("");
    fs::remove_all(g_configDir);
    delete app_;
  }

 private:
  // QApplication keeps references to argc and argv, so they are members that live as long as it
  // does.
  char name_[16] = "jfgzsb_widths";
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};
// GoogleTest takes ownership of the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

std::unique_ptr<TfrmJfgzsb> OpenView() {
  auto env = std::make_unique<jfgzsb_test::FakeEnv>();
  // One row is enough for CurrentPage to leave 0, which ends the wait below; 20 seconds is its
  // limit.
  env->service->Add(0, 0, "张三");
  auto form = std::make_unique<TfrmJfgzsb>(nullptr, "sbtype=0", std::move(env));
  form->resize(1200, 700);
  form->show();
  QElapsedTimer t;
  t.start();
  while (form->CurrentPage == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return form;
}

TEST(JfgzsbWidths, AReopenedViewFindsItsColumnWidths) {
  auto first = OpenView();
  EXPECT_EQ(first->vtMain->header()->sectionSize(2), 100);  // the column's own width
  first->vtMain->header()->resizeSection(2, 177);
  first->vtMain->header()->resizeSection(8, 163);
  // The first view must be gone before the second opens, so the widths can only come from the
  // configuration.
  first.reset();

  auto second = OpenView();
  EXPECT_EQ(second->vtMain->header()->sectionSize(2), 177);
  EXPECT_EQ(second->vtMain->header()->sectionSize(8), 163);
  // A column that was not resized keeps its own width.
  EXPECT_EQ(second->vtMain->header()->sectionSize(4), 200);
}

}  // namespace
