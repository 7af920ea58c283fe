// The records view opened as the portal opens it after a submit with automatic feedback:
// the staged bridge's showJfgzsbjl with "funcode=M7300-01-03-02-00;autoresponse=1", the view
// centre and the staged view module over the real services. The count-down prompt of the
// module is driven as the user would (its timer shortened, its buttons clicked); "查看" then
// sends the results function to the main window, whose text opens the results view through
// the staged bridge's showJfgzsbjlmx.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <memory>
#include <string>

#include "brantle/moduleabi.h"
#include "brantle/params.h"
#include "declview/testing/viewsbed.h"
#include "win/widgets.h"
#include "win/window.h"

namespace {

using namespace dunmere::testing;

TBedOptions PortalOptions() {
  TBedOptions options;
  options.programName = "declview_jfgzsbjl_portal_tests";
  options.loadViewModule = true;
  return options;
}
const auto* g_bed = AddViewsEnvironment(PortalOptions());

using TViewOpener = bool (*)(std::intptr_t, win::HWND, char**);

QWidget* FindByClass(QWidget& parent, const char* className) {
  for (QWidget* w : parent.findChildren<QWidget*>())
    if (std::string(w->metaObject()->className()) == className) return w;
  return nullptr;
}

// The module's count-down prompt while it is shown, or nullptr.
QWidget* CountDownPrompt() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FrmCountDown" && w->isVisible()) return w;
  return nullptr;
}

struct TCase {
  const char* name;
  const char* seconds;  // the regional switch; nullptr: none
  int shown;
  const char* button;  // clicked on the prompt; nullptr: it runs out
};

class JfgzsbjlPortalTest : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    bridge_ = dlopen((std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/Fenbrook.so").c_str(),
                     RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bridge_, nullptr) << dlerror();
    workArea = std::make_unique<QWidget>();
    workArea->resize(1200, 760);
    workArea->show();
  }
  void TearDown() override {
    workArea.reset();
    TViewsTest::TearDown();
  }
  bool Open(const char* opener, const std::string& params) {
    auto open = reinterpret_cast<TViewOpener>(dlsym(bridge_, opener));
    if (!open) return false;
    char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
    brantle::PutModuleText(&buffer, params);
    const bool ok = open(0, win::HandleOf(workArea.get()), &buffer);
    VuskFreeMem(buffer);
    return ok;
  }
  int ResultQueries() {
    int n = 0;
    for (const auto& r : Peer().Received()) {
      std::string code;
      bool poll = false;
      if (Peer().RouteOf(r.path, code, poll) && code == "0005") ++n;
    }
    return n;
  }

  std::unique_ptr<QWidget> workArea;

 private:
  void* bridge_ = nullptr;
};

class JfgzsbjlPortal : public JfgzsbjlPortalTest, public ::testing::WithParamInterface<TCase> {};

TEST_P(JfgzsbjlPortal, TheCountDownDecidesTheAutomaticFeedback) {
  const TCase& c = GetParam();
  if (c.seconds) SetSwitches({{"zdfk_jfgzsb_ddms", c.seconds}});
  FillPending(0, 0);
  int32_t total = 0, submitted = 0;
  std::string error;
  ASSERT_TRUE(Submit(0, 0, total, submitted, error)) << error;
  Peer().ClearReceived();

  // The prompt runs in the view's load: a watcher acts on it from inside its modal loop.
  std::string text, title;
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* prompt = CountDownPrompt();
    if (!prompt || !text.empty()) return;
    text = prompt->findChild<QTextEdit*>("mmoText")->toPlainText().toStdString();
    title = prompt->findChild<QLabel*>("lblSysTitle")->text().toStdString();
    if (c.button) {
      QWidget* button = prompt->findChild<QWidget*>(c.button);
      QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    } else {
      prompt->findChild<QTimer*>("tmrCountDown")->setInterval(20);
    }
  });
  watcher.start();
  ASSERT_TRUE(Open("showJfgzsbjl", "funcode=M7300-01-03-02-00;autoresponse=1"));
  QWidget* view = FindByClass(*workArea, "TfrmJfgzsbjl");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle().toStdString(), "缴费工资申报记录");
  auto* tree = view->findChild<QTreeView*>("vtMain");
  ASSERT_NE(tree, nullptr);
  const bool fetched = std::string(c.button ? c.button : "") != "btnCancel";
  const std::string state = fetched ? "全部申报成功" : "待反馈";
  // Done once the list shows the states after the prompt.
  ASSERT_TRUE(WaitUntil([&] {
    return !text.empty() && !CountDownPrompt() && tree->model()->rowCount() == 2 &&
           tree->model()->index(0, 5).data().toString().toStdString() == state;
  }));
  watcher.stop();
  EXPECT_EQ(text, "系统将在 " + std::to_string(c.shown) +
                      " 秒后自动获取申报结果，您也可以通过【申报记录】菜单界面的【获取反馈】按钮手动获取申报结果。");
  EXPECT_EQ(title, "反馈提示");
  EXPECT_EQ(ResultQueries(), fetched ? 2 : 0);
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Question).empty());
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
}

// The view module keeps the switch object it was first given for the process, so every
// case here has the same switch (the other values are the in-process cases of
// jfgzsbjl_services_test.cpp).
INSTANTIATE_TEST_SUITE_P(Table, JfgzsbjlPortal,
                         ::testing::Values(TCase{"ThreeSecondsRunOut", "3", 3, nullptr},
                                           TCase{"ThreeSecondsAtOnce", "3", 3, "btnOk"},
                                           TCase{"ThreeSecondsCancelled", "3", 3, "btnCancel"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JfgzsbjlPortalTest, OpeningARecordReachesTheResultsViewThroughTheMainWindow) {
  FillPending(0, 0);
  int32_t total = 0, submitted = 0;
  std::string error;
  ASSERT_TRUE(Submit(0, 0, total, submitted, error)) << error;
  ASSERT_TRUE(Open("showJfgzsbjl", "funcode=M7300-01-03-02-00"));
  QWidget* view = FindByClass(*workArea, "TfrmJfgzsbjl");
  ASSERT_NE(view, nullptr);
  auto* tree = view->findChild<QTreeView*>("vtMain");
  ASSERT_TRUE(WaitUntil([&] { return tree->model()->rowCount() == 2; }));

  // "查看" of office A's record (the older one, row 1).
  Bed().mainFrameTexts.clear();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(1, 6)).center());
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& t : Bed().mainFrameTexts)
      if (t.find("M7300-01-03-03-00") != std::string::npos) return true;
    return false;
  }));
  std::string sent;
  for (const auto& t : Bed().mainFrameTexts)
    if (t.find("M7300-01-03-03-00") != std::string::npos) sent = t.substr(t.find(' ') + 1);
  EXPECT_EQ(brantle::GetFuncParamsValue(sent, "swjgdm"), kOfficeA);
  EXPECT_EQ(brantle::GetFuncParamsValue(sent, "PrevFuncCode"), "M7300-01-03-02-00");
  EXPECT_EQ(brantle::GetFuncParamsValue(sent, "sbtype"), "0");
  EXPECT_EQ(brantle::GetFuncParamsValue(sent, "sbly"), "0");
  EXPECT_NE(brantle::GetFuncParamsValue(sent, "zbid"), "");

  // The text with the code the function controller adds opens the results view.
  ASSERT_TRUE(Open("showJfgzsbjlmx", brantle::SetFuncParamsValue(sent, "funccode", "M7300-01-03-03-00")));
  QWidget* results = FindByClass(*workArea, "TfrmJfgzsbjlmx");
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->windowTitle().toStdString(), "员工缴费工资申报");
  EXPECT_EQ(results->findChild<QLabel*>("lblswjg")->text().toStdString(), kOfficeAName);
  auto* employees = results->findChild<QTreeView*>("vtMain");
  ASSERT_TRUE(WaitUntil([&] { return employees->model()->rowCount() == 25; }));
  EXPECT_TRUE(BoxTexts(sorrel::TUIBoxKind::Error).empty());
}

}  // namespace
