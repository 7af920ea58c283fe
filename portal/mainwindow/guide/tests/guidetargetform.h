/*
 * Sets up a real, shown widget tree and a temporary install folder with pictures, so that a guide
 * step can be run against controls whose place and size are known. A test builds a step with Step,
 * lets a guide locate the control, waits with WaitFor and compares the result with AreaOf. The
 * fixtures touch process-wide state (install folder, debug flag, main frame handle, trigger
 * switch), which TearDown resets for the next test. The menu fixture builds on the plain one and
 * must run its SetUp first, because the bar needs the form as parent.
 */
#pragma once
// The test form of the guide's target tests: "frmMain" with panel "pnlA" holding button
// "btnOk" and, elsewhere, edit "edtX"; and the same form with a menu bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "brantle/frame.h"
#include "guide/funnavigation.h"
#include "guide/triggerswitch.h"
#include "menubar/MenuBar.h"
#include "qtapp.h"
#include "tempdir.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace corvell::guidetest {


using platform_test::TempDir;

// The condition is tested before the deadline, so one that already holds returns true without
// handling events. Otherwise events are pumped in slices of at most 20 ms until it holds or 10
// seconds have passed.
inline bool WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The parent folders come first because an ofstream does not create them. Binary mode keeps line
// ends as given; an existing file is replaced.
inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The guide with its locate operation at hand.
template <typename Base>
struct TLocating : Base {
  using Base::Base;
  using Base::LocateTarget;
};
using TGuide = TLocating<TFunNavigation>;
using TGuideEx = TLocating<TFunNavigationEx>;

// ID and FormID are fixed, so a test that needs two distinct steps has to change them afterwards.
inline TStepsCfg Step(const std::string& findPath, const std::string& menuPath = {}, const std::string& showParams = {}) {
  TStepsCfg s;
  s.ID = "s1";
  s.FormID = "f1";
  s.FindPath = findPath;
  s.MenuPath = menuPath;
  s.ShowParams = showParams;
  return s;
}

// A form "frmMain" with panel "pnlA" holding button "btnOk", and elsewhere edit "edtX".
class GuideTargetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    win::SetInstallDir(program.path());
    std::filesystem::create_directories(program / "Guide/Image");
    for (const char* pic : {"maskBackground.png", "HighLight.png", "Pointer.png", "MessageBox.png", "button.png",
                            "scrollBtn.png", "scrollMid.png"}) {
      QImage image(30, 90, QImage::Format_ARGB32);
      image.fill(Qt::white);
      // A failed assertion leaves SetUp at once with form still null; the test body is then
      // skipped, but TearDown still runs, and deleting a null form does nothing.
      ASSERT_TRUE(image.save(QString::fromStdString(program / (std::string("Guide/Image/") + pic))));
    }
    // The switch outlives a single test, so it starts here from its defaults: not armed, not busy,
    // Count 1.
    TriggerSwitch() = TTriggerSwitch{};
    form = new QWidget;
    form->setObjectName("frmMain");
    form->setGeometry(100, 120, 400, 300);
    panel = new QWidget(form);
    panel->setObjectName("pnlA");
    panel->setGeometry(20, 20, 200, 100);
    button = new QPushButton("ok", panel);
    button->setObjectName("btnOk");
    button->setGeometry(10, 10, 80, 30);
    edit = new QLineEdit(form);
    edit->setObjectName("edtX");
    edit->setGeometry(20, 150, 100, 24);
    form->show();
    ASSERT_TRUE(WaitFor([this] { return form->isVisible(); }));
  }
  void TearDown() override {
    // The form owns its child widgets, so this one delete also frees panel, button, edit and, in
    // the menu fixture, the bar.
    delete form;
    brantle::SetDebug(false);
    brantle::SetMainFrameHandle(0);
    TriggerSwitch() = TTriggerSwitch{};
    win::SetInstallDir("");
  }

  // The highlighted area a control gives: its rectangle relative to the guide area, + 1.
  static TGuideRect AreaOf(const TFunNavigation& guide, const QWidget* control) {
    // Example: the button's global position is (100+20+10, 120+20+10) = (130, 150). With the guide
    // at (100, 120) and its area at (0, 0) the result is left 31, top 31, width 80, height 30.
    const QPoint p = control->mapToGlobal(QPoint(0, 0)) - guide.geometry().topLeft() -
                     QPoint(guide.GuideArea().X, guide.GuideArea().Y);
    return TGuideRect{p.x() + 1, p.y() + 1, control->width(), control->height()};
  }
  // The sink writes into this fixture's log, so the guide must not log after the fixture is gone.
  void CaptureLog(TFunNavigation& guide) {
    brantle::SetDebug(true);
    guide.GuideFile().SetLogSink([this](const std::string& t) { log.push_back(t); });
  }
  bool Logged(const std::string& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }

  TempDir program;
  QWidget* form = nullptr;
  QWidget* panel = nullptr;
  QPushButton* button = nullptr;
  QLineEdit* edit = nullptr;
  std::vector<std::string> log;
};

// The form with a bar "mnbrMain": item "文件" whose sub-menus ("打开", "保存") pop up, and
// item "帮助" without sub-menus.
class GuideMenuTest : public GuideTargetTest {
 protected:
  void SetUp() override {
    GuideTargetTest::SetUp();
    bar = new TMenuBar(form);
    bar->setObjectName("mnbrMain");
    bar->SetAlign(alNone);
    bar->move(240, 10);
    TTvMenus& m = bar->Menus();
    file = m.Add();
    file->SetTitle("文件");
    help = m.Add();
    help->SetTitle("帮助");
    TTvMenus& sub = file->SubMenus();
    sub.MenuContainer().SetDisplayStyle(dsPopup);
    sub.MenuContainer().SetAutoWidth(false);
    sub.MenuContainer().SetWidth(120);
    open = sub.Add();
    open->SetTitle("打开");
    save = sub.Add();
    save->SetTitle("保存");
    bar->show();
    // A width above 0 shows that the bar has laid out its items, which tests aiming at an item
    // rectangle rely on.
    ASSERT_GT(file->BodyRect().Width(), 0);
  }
  // Gives null both when there is no pop-up panel and when the panel is not a QWidget; PopupOpen
  // counts either as closed.
  QWidget* Panel(TTvMenuItem* item) const {
    return dynamic_cast<QWidget*>(item->SubMenus().PopupPanel());
  }
  bool PopupOpen(TTvMenuItem* item) const {
    QWidget* p = Panel(item);
    return p && p->isVisible();
  }

  TMenuBar* bar = nullptr;
  TTvMenuItem *file = nullptr, *help = nullptr, *open = nullptr, *save = nullptr;
};

}  // namespace corvell::guidetest
