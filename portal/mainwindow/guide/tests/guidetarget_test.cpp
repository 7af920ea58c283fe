// Finding a step's target (control paths, the assistant's form, menu paths, desktop icons),
// following the target window and the process's trigger switch (offscreen).
#include <QWindow>

#include <memory>
#include <tuple>

#include "guide/guidesearch.h"
#include "guidetargetform.h"

namespace corvell {
namespace {

using namespace guidetest;

TEST_F(GuideTargetTest, FindPathHighlightsTheControlNamedLastThatExists) {
  TGuide guide;
  guide.SetTarget(form);
  struct Row {
    const char* path;
    const char* highlights;  // the name of the control highlighted; "" for none
  };
  const Row rows[] = {
      {"frmMain,pnlA,btnOk", "btnOk"}, {"frmMain,pnlA,nosuch", "pnlA"}, {"frmMain,edtX,btnOk", "btnOk"},
      {" frmMain , , btnOk ", "btnOk"}, {"frmMain,edtX", "edtX"},       {"frmMain", "frmMain"},
      {"frmMain,a,b", ""},              {"nosuch,btnOk", ""},           {"FRMMAIN,btnOk", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    TStepsCfg step = Step(row.path);
    const std::string name = row.highlights;
    QWidget* expected = name.empty() ? nullptr
                        : name == "frmMain" ? form
                                            : form->findChild<QWidget*>(QString::fromStdString(name));
    const bool found = guide.LocateTarget(step);
    EXPECT_EQ(found, expected != nullptr);
    EXPECT_EQ(guide.FoundControl(), expected);
    if (expected) {
      EXPECT_EQ(guide.HighlightArea(), AreaOf(guide, expected));
    } else {
      EXPECT_TRUE(guide.HighlightArea().IsEmpty());
      EXPECT_EQ(guide.GetLastMsg(), std::string("步骤:s1 无法按路径：") + row.path + " 找到对应控件！");
    }
  }
  // The interface's own path search.
  EXPECT_TRUE(guide.HighlightPath("frmMain,btnOk"));
  EXPECT_EQ(guide.HighlightArea(), AreaOf(guide, button));
  EXPECT_FALSE(guide.HighlightPath("frmMain,nosuch"));
}

TEST_F(GuideTargetTest, FormsAreListedInCreationOrder) {
  auto second = std::make_unique<QWidget>();
  second->setObjectName("frmMain");
  auto inner = new QPushButton(second.get());
  inner->setObjectName("btnOk");
  std::vector<std::unique_ptr<QWidget>> more;
  for (int i = 0; i < 20; ++i) more.push_back(std::make_unique<QWidget>());
  const QList<QWidget*> forms = GuideForms();
  ASSERT_GE(forms.indexOf(second.get()), 0);
  EXPECT_LT(forms.indexOf(form), forms.indexOf(second.get()));
  for (std::size_t i = 1; i < more.size(); ++i)
    EXPECT_LT(forms.indexOf(more[i - 1].get()), forms.indexOf(more[i].get())) << i;
  EXPECT_EQ(forms.indexOf(inner), -1) << "a control is no form";
  // The first form of that name wins.
  EXPECT_EQ(FindControlByPath("frmMain,btnOk"), button);
  EXPECT_EQ(FindNamedChild(second.get(), "btnOk"), inner);
}

TEST_F(GuideTargetTest, TheAssistantsGuideFindsItsFormByHandleAndAsksItsFilter) {
  TGuideEx guide;
  guide.SetTarget(form);
  auto agent = std::make_unique<QWidget>();
  agent->setGeometry(520, 100, 120, 90);
  agent->show();
  const std::string params = "IsAgent=1;AgentForm=" + std::to_string(win::HandleOf(agent.get())) + ";AgentHandle=7";
  TStepsCfg step = Step("anything", "", params);
  EXPECT_TRUE(guide.LocateTarget(step));
  EXPECT_EQ(guide.FoundControl(), agent.get());
  EXPECT_EQ(guide.HighlightArea(), AreaOf(guide, agent.get()));

  // A handle whose form is gone names nothing; so does a text that is no handle.
  agent.reset();
  EXPECT_FALSE(guide.LocateTarget(step));
  EXPECT_EQ(guide.FoundControl(), nullptr);
  for (const char* bad : {"IsAgent=1;AgentForm=abc", "IsAgent=1;AgentForm=", "IsAgent=1;AgentForm=12x"}) {
    TStepsCfg s = Step("frmMain,btnOk", "", bad);
    EXPECT_FALSE(guide.LocateTarget(s)) << bad;
  }

  // Otherwise the path search, each control found asked to the filter with the step's
  // ShowParams: refusing the first (edtX) makes the search try the next name.
  std::vector<std::string> asked;
  guide.SetAgentFilter([&](const std::string& p) {
    asked.push_back(p);
    return asked.size() > 1;
  });
  TStepsCfg byPath = Step("frmMain,btnOk,edtX", "", "Kind=2");
  EXPECT_TRUE(guide.LocateTarget(byPath));
  EXPECT_EQ(guide.FoundControl(), button);
  EXPECT_EQ(asked, (std::vector<std::string>{"Kind=2", "Kind=2"}));
  guide.SetAgentFilter([](const std::string&) { return false; });
  EXPECT_FALSE(guide.LocateTarget(byPath));
  guide.SetAgentFilter(nullptr);
  EXPECT_TRUE(guide.LocateTarget(byPath));
  EXPECT_EQ(guide.FoundControl(), edit);
}

TEST_F(GuideMenuTest, MenuPathsHighlightBarItemsAndPopupRows) {
  TGuide guide;
  CaptureLog(guide);
  guide.SetTarget(form);

  // One title: the item's bounds on the bar; nothing opens.
  TStepsCfg top = Step("frmMain,mnbrMain", "文件");
  ASSERT_TRUE(guide.LocateTarget(top)) << guide.GetLastMsg();
  const TRect body = file->BodyRect();
  const TGuideRect barArea = AreaOf(guide, bar);
  EXPECT_EQ(guide.HighlightArea(), (TGuideRect{barArea.X + body.Left, barArea.Y + body.Top, int(body.Width()),
                                               int(body.Height())}));
  EXPECT_FALSE(PopupOpen(file));
  EXPECT_EQ(guide.OpenedMenuItem(), nullptr);

  // Two titles: the pop-up opens, the overlay hears of the item's end, and the row of "打开"
  // across the pop-up's width is highlighted.
  TStepsCfg sub = Step("frmMain,mnbrMain", "文件 , 打开");
  ASSERT_TRUE(guide.LocateTarget(sub)) << guide.GetLastMsg();
  ASSERT_TRUE(PopupOpen(file));
  EXPECT_EQ(guide.OpenedMenuItem(), file);
  EXPECT_EQ(file->NotifyHandles(), (std::vector<win::HWND>{guide.Handle()}));
  QWidget* popup = Panel(file);
  const TGuideRect popupArea = AreaOf(guide, popup);
  const TRect row = open->BodyRect();
  EXPECT_EQ(guide.HighlightArea(), (TGuideRect{popupArea.X, popupArea.Y + row.Top, popup->width(), int(row.Height())}));
  EXPECT_GT(row.Height(), 0);

  // A step change closes the pop-up and unregisters.
  guide.NextStep();
  EXPECT_FALSE(PopupOpen(file));
  EXPECT_TRUE(file->NotifyHandles().empty());
  EXPECT_EQ(guide.OpenedMenuItem(), nullptr);

  // A title missing among the visible sub-items, a missing top item, a control that is no
  // bar: recorded, and the step's area is invalid.
  save->SetVisible(false);
  for (const auto& [find, menu, message] :
       {std::tuple{"frmMain,mnbrMain", "文件,关闭", "mnbrMain中没找到对应菜单文件,关闭"},
        std::tuple{"frmMain,mnbrMain", "文件,保存", "mnbrMain中没找到对应菜单文件,保存"},
        std::tuple{"frmMain,mnbrMain", "编辑", "mnbrMain中没找到对应菜单编辑"},
        std::tuple{"frmMain,pnlA", "文件", "pnlA不是一个TMenuBar控件，路径文件无法查找"}}) {
    SCOPED_TRACE(menu);
    log.clear();
    TStepsCfg s = Step(find, menu);
    EXPECT_FALSE(guide.LocateTarget(s));
    EXPECT_TRUE(Logged(message));
    EXPECT_EQ(guide.GetLastMsg(), std::string("步骤:s1 按菜单路径：") + menu + "找到了一个无效区域!");
    EXPECT_TRUE(guide.HighlightArea().IsEmpty());
  }

  // An item without sub-menus skips the titles below it and gives its own bounds.
  TStepsCfg skip = Step("frmMain,mnbrMain", "帮助,关于");
  EXPECT_TRUE(guide.LocateTarget(skip));
  EXPECT_EQ(guide.HighlightArea().Width, int(help->BodyRect().Width()));
  EXPECT_FALSE(PopupOpen(help));

  // Stop closes the pop-up and unregisters.
  ASSERT_TRUE(guide.LocateTarget(sub));
  ASSERT_TRUE(PopupOpen(file));
  guide.Stop();
  EXPECT_FALSE(PopupOpen(file));
  EXPECT_TRUE(file->NotifyHandles().empty());

  // The item's end reaches the overlay, which forgets it.
  ASSERT_TRUE(guide.LocateTarget(sub));
  ASSERT_EQ(guide.OpenedMenuItem(), file);
  log.clear();
  bar->Menus().Delete(0);
  file = nullptr;
  EXPECT_TRUE(Logged("菜单文件被释放!"));
  EXPECT_EQ(guide.OpenedMenuItem(), nullptr);
  guide.Stop();  // nothing left to release
}

TEST_F(GuideMenuTest, AGuideEndingWithAnOpenPopupLeavesTheItemClean) {
  {
    TGuide guide;
    guide.SetTarget(form);
    TStepsCfg sub = Step("frmMain,mnbrMain", "文件,打开");
    ASSERT_TRUE(guide.LocateTarget(sub));
    ASSERT_TRUE(PopupOpen(file));
  }
  EXPECT_FALSE(PopupOpen(file));
  EXPECT_TRUE(file->NotifyHandles().empty());
}

TEST_F(GuideTargetTest, ADesktopStepShowsNothing) {
  WriteText(program / "Guide/d.xml", R"(<Guide ID="G3"><Forms><Form ID="f1"/></Forms><GuideSteps>
    <Step ID="s1" FormID="f1" DesktopIcoNav="我的电脑"/><Step ID="s2" FormID="f1"/></GuideSteps></Guide>)");
  TFunNavigation guide;
  CaptureLog(guide);
  ASSERT_TRUE(guide.LoadGuide(program / "Guide", "d.xml")) << guide.GetLastMsg();
  guide.StartOn(form);
  EXPECT_TRUE(Logged("无法获取桌面图标：我的电脑"));
  EXPECT_EQ(guide.GetLastMsg(), "图标\"我的电脑\"导航失败！");
  EXPECT_FALSE(guide.IsActive());
  EXPECT_FALSE(guide.isVisible());
  EXPECT_FALSE(guide.TrackingTimer().isActive());
  // Without a target a tick does nothing.
  guide.TrackingTick();
  EXPECT_FALSE(guide.isVisible());
}

TEST(TriggerSwitch, ArmFireAndTheMainWindowsTrigger) {
  TTriggerSwitch s;
  EXPECT_EQ(s.Count, 1);
  EXPECT_FALSE(s.Armed);
  EXPECT_TRUE(s.Value);
  EXPECT_FALSE(s.Busy);
  EXPECT_FALSE(s.Fire()) << "not armed";
  s.Arm(false);
  EXPECT_FALSE(s.Value);
  EXPECT_TRUE(s.Fire());
  EXPECT_FALSE(s.Fire()) << "fired once";
  EXPECT_FALSE(s.Armed);

  TriggerSwitch() = TTriggerSwitch{};
  struct Row {
    bool busy, on;
    bool armed, value;
  };
  for (const Row& r : {Row{false, true, true, true}, Row{true, true, false, true}, Row{false, false, true, false},
                       Row{true, false, true, false}}) {
    SCOPED_TRACE(std::to_string(r.busy) + std::to_string(r.on));
    TriggerSwitch() = TTriggerSwitch{};
    TriggerSwitch().SetBusy(r.busy);
    GuideTrigger(r.on);
    EXPECT_EQ(TriggerSwitch().Armed, r.armed);
    EXPECT_EQ(TriggerSwitch().Value, r.value);
  }
  TriggerSwitch() = TTriggerSwitch{};
}

TEST_F(GuideTargetTest, TheGuideFollowsItsTargetsMovesAndSize) {
  TFunNavigation guide;
  guide.SetTrackingInterval(60 * 60 * 1000);  // the ticks are given by hand
  guide.ShowCustom(form);
  ASSERT_TRUE(guide.isVisible());
  // The overlay is a window of its target's window.
  ASSERT_TRUE(guide.windowHandle());
  EXPECT_EQ(guide.windowHandle()->transientParent(), form->windowHandle());

  auto frameArea = [&] {
    const QRect f = form->frameGeometry().translated(-guide.geometry().topLeft());
    return TGuideRect{f.x(), f.y(), f.width(), f.height()};
  };
  const TGuideRect before = guide.GuideArea();
  form->move(160, 170);
  ASSERT_TRUE(WaitFor([&] { return guide.TrackingFlags() & TFunNavigation::kReattachRequest; }));
  EXPECT_TRUE(guide.TrackingFlags() & TFunNavigation::kCheckRequest);
  EXPECT_TRUE(guide.TrackingTimer().isActive());
  EXPECT_EQ(guide.GuideArea(), before) << "nothing moves before the tick";
  guide.TrackingTick();
  EXPECT_EQ(guide.GuideArea(), frameArea());
  EXPECT_EQ(guide.TrackingFlags(), 0);
  EXPECT_TRUE(guide.isVisible());

  form->resize(420, 280);
  ASSERT_TRUE(WaitFor([&] { return guide.TrackingFlags() & TFunNavigation::kReattachRequest; }));
  guide.TrackingTick();
  EXPECT_EQ(guide.GuideArea(), frameArea());
  EXPECT_EQ(guide.GuideArea().Width, form->frameGeometry().width());
  EXPECT_NE(guide.GuideArea(), before);

  // Detached, the target's changes reach the guide no more.
  guide.SetTarget(nullptr);
  form->move(180, 190);
  QApplication::processEvents();
  EXPECT_EQ(guide.TrackingFlags(), 0);
}

TEST_F(GuideTargetTest, MinimisingHidesTheOverlayAndTheSwitchDecidesItsReturn) {
  brantle::SetMainFrameHandle(win::HandleOf(form));
  form->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form; }));
  TFunNavigation guide;
  guide.SetTrackingInterval(60 * 60 * 1000);
  guide.ShowCustom(form);
  ASSERT_TRUE(guide.isVisible());
  ASSERT_TRUE(guide.FirstShow());

  // Minimise (the state change is handled at the next tick) and restore.
  auto minimise = [&] {
    form->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return guide.TrackingFlags() & TFunNavigation::kCheckRequest; }));
    guide.TrackingTick();
  };
  auto restore = [&] {
    form->showNormal();
    form->activateWindow();
    ASSERT_TRUE(WaitFor([&] {
      return (guide.TrackingFlags() & TFunNavigation::kCheckRequest) && QApplication::activeWindow() == form;
    }));
    guide.TrackingTick();
  };
  minimise();
  EXPECT_FALSE(guide.isVisible());
  EXPECT_TRUE(guide.IsActive());

  // The first showing needs no switch; it ends the first-show flag.
  restore();
  EXPECT_TRUE(guide.isVisible());
  EXPECT_FALSE(guide.FirstShow());

  // Afterwards the overlay stays hidden until the switch is armed.
  minimise();
  EXPECT_FALSE(guide.isVisible());
  restore();
  EXPECT_FALSE(guide.isVisible());
  EXPECT_EQ(guide.TrackingFlags(), 0);

  minimise();
  GuideTrigger(true);
  restore();
  EXPECT_TRUE(guide.isVisible());
  EXPECT_FALSE(TriggerSwitch().Armed) << "fired";
  EXPECT_FALSE(TriggerSwitch().Busy);

  // A re-show while minimised fails and is retried by the timer.
  guide.SetTrackingInterval(20);
  form->showMinimized();
  EXPECT_FALSE(guide.ReShow());
  form->showNormal();
}

TEST_F(GuideTargetTest, TheTargetStillGetsEveryEvent) {
  struct TCounting : QWidget {
    int moves = 0, resizes = 0;
    void moveEvent(QMoveEvent*) override { ++moves; }
    void resizeEvent(QResizeEvent*) override { ++resizes; }
  } target;
  target.setGeometry(10, 10, 100, 100);
  target.show();
  ASSERT_TRUE(WaitFor([&] { return target.isVisible(); }));
  TFunNavigation guide;
  guide.ShowCustom(&target);
  const int moves = target.moves, resizes = target.resizes;
  target.move(30, 30);
  target.resize(120, 110);
  EXPECT_TRUE(WaitFor([&] { return target.moves > moves && target.resizes > resizes; }));
  // The real timer follows too.
  EXPECT_TRUE(WaitFor([&] { return guide.GuideArea().Width == target.frameGeometry().width(); }));
}

}  // namespace
}  // namespace corvell
