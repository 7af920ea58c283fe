// The declaration records view keeps its column widths in the user configuration of "M7"
// (section "jfgzsbjl"): a reopened view finds them. Offscreen, over the service library's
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
#include "fake_jfgzsbjl.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"
#include "win/paths.h"

namespace {

namespace fs = std::filesystem;

// Created in SetUp and deleted in TearDown; valid only while tests run.
sorrel::testdb::TSorrelSandbox* g_sandbox = nullptr;
std::string g_configDir;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A platform chosen from outside is kept. The variable must be set before QApplication is
    // constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv, so both are members that live as long as it
    // does.
    argv_[0] = name_;
    app_ = new QApplication(argc_, argv_);
    // The process id keeps runs that go on at the same time apart.
    g_configDir = (fs::temp_directory_path() / ("jfgzsbjl_widths_config_" + std::to_string(::getpid()))).string();
    fs::remove_all(g_configDir);
    fs::create_directories(g_configDir);
    win::SetUserConfigDir(g_configDir);
    g_sandbox = new sorrel::testdb::TSorrelSandbox("DebugActive=1\n");
    // On failure SetUp ends here, before "M7" gets its folder and path.
    ASSERT_TRUE(g_sandbox->ok()) << g_sandbox->error();
    fs::create_directories(g_sandbox->Folder() + "M7");
    g_sandbox->Host()->SetSubAppPath("M7", g_sandbox->Folder() + "M7/");
    veyra::SetCurSubAppCode("M7");
  }
  void TearDown() override {
    // The getters are reset while the sandbox still exists, and the application object goes last.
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
  // The text has 15 characters and with its closing zero fills the array exactly.
  char name_[16] = "jfgzsbjl_widths";
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};
// GoogleTest takes ownership of the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new Environment());

// Opens the view over a fake with one record and runs the event loop until the first page is set,
// for at most 20 seconds.
std::unique_ptr<TfrmJfgzsbjl> OpenView() {
  auto env = std::make_unique<jfgzsbjl_test::FakeEnv>();
  env->records->Add("A", 0, 0, "2026-12-01 10:00:00");
  auto form = std::make_unique<TfrmJfgzsbjl>(nullptr, "", std::move(env));
  form->resize(1200, 700);
  form->show();
  QElapsedTimer t;
  t.start();
  while (form->CurrentPage == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return form;
}

TEST(JfgzsbjlWidths, AReopenedRecordsViewFindsItsColumnWidths) {
  auto first = OpenView();
  EXPECT_EQ(first->vtMain->header()->sectionSize(3), 300);  // the column's own width
  first->vtMain->header()->resizeSection(3, 217);
  first->vtMain->header()->resizeSection(5, 133);
  // Closed before the files are searched and before a second view is opened.
  first.reset();

  // The widths stand under the view's own section.
  bool found = false;
  // Both folders are searched, so the test does not depend on which of them holds the file.
  for (const std::string& dir : {g_configDir, g_sandbox->Folder()})
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".ini") {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        found = found || text.str().find("[jfgzsbjl]") != std::string::npos;
      }
  EXPECT_TRUE(found);

  auto second = OpenView();
  EXPECT_EQ(second->vtMain->header()->sectionSize(3), 217);
  EXPECT_EQ(second->vtMain->header()->sectionSize(5), 133);
  // A column nobody resized keeps its own width.
  EXPECT_EQ(second->vtMain->header()->sectionSize(1), 100);
}

}  // namespace
