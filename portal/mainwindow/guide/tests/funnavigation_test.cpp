// The overlay window: its window kind, lifetime, target, clicks and presses (offscreen).
#include "guide/funnavigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QScreen>

#include <filesystem>
#include <fstream>
#include <functional>

#include "qtapp.h"
#include "tempdir.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace corvell {
namespace {

using platform_test::TempDir;

// Runs the event loop until the condition holds (wide margin for a loaded machine).
bool WaitFor(const std::function<bool()>& done) {
  // The condition is tested before the deadline, so one that already holds returns true without
  // processing any events. Each pass handles events for up to about 20 ms.
  QDeadlineTimer deadline(10000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void WriteText(const std::string& path, const std::string& text) {
  // The folder is created first because opening the stream would not create it. Binary mode keeps
  // the line ends exactly as given.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test its own install folder with plain pictures, and a visible target window holding
// one button whose clicks are counted. Guides made in the tests find their pictures through the
// install folder, so it is set before any of them exists.
class FunNavigationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    win::SetInstallDir(program.path());
    std::filesystem::create_directories(program / "Guide/Image");
    for (const char* pic : {"maskBackground.png", "HighLight.png", "Pointer.png", "MessageBox.png", "button.png",
                            "scrollBtn.png", "scrollMid.png"}) {
      // Every picture is 30 by 90, and the width of 30 is what the first test reads back from the
      // loaded mask.
      QImage image(30, 90, QImage::Format_ARGB32);
      image.fill(Qt::white);
      ASSERT_TRUE(image.save(QString::fromStdString(program / (std::string("Guide/Image/") + pic))));
    }
    target = new QWidget;
    target->setObjectName("frmTarget");
    target->setGeometry(100, 120, 400, 300);
    button = new QPushButton("go", target);
    button->setGeometry(40, 50, 80, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    target->show();
    // The tests read the target's frame and activate it, so it has to be visible before they
    // begin.
    ASSERT_TRUE(WaitFor([this] { return target->isVisible(); }));
  }
  void TearDown() override {
    // A test that ends the target early must set the pointer to null, which makes this delete do
    // nothing.
    delete target;
    win::SetInstallDir("");
  }

  // A guide over the target whose first step highlights the button.
  std::string WriteGuide(const std::string& firstStepExtra = {}) {
    // LightArea is measured from the corner of the target's frame, not of its client area. With no
    // window frame the button gives "40,50,80,30"; a title bar or border adds to the first two
    // numbers.
    const QPoint b = button->mapToGlobal(QPoint(0, 0)) - target->frameGeometry().topLeft();
    const std::string area = std::to_string(b.x()) + "," + std::to_string(b.y()) + ",80,30";
    // The first step takes further attributes as raw text, and the second has no highlighted area.
    // The title names a face that is not installed, so that loading has to replace it.
    WriteText(program / "Guide/g.xml",
              R"(<Guide ID="G1"><Forms><Form ID="f1"><MessageBox><Title FontName="NoSuchFace"/></MessageBox></Form></Forms><GuideSteps>
      <Step ID="s1" FormID="f1" VerAlign="VATop" HorAlign="HALeft" LightArea=")" + area + "\" " + firstStepExtra + R"(/>
      <Step ID="s2" FormID="f1"/></GuideSteps></Guide>)");
    return program / "Guide";
  }

  TempDir program;
  QWidget* target = nullptr;
  QPushButton* button = nullptr;
  int clicks = 0;
};

TEST_F(FunNavigationTest, TheOverlayIsANeverActiveToolWindowThatCannotBeClosed) {
  QWidget owner;
  // The owner on the stack deletes the guide when the test ends.
  auto* guide = new TFunNavigation(&owner);
  EXPECT_TRUE(guide->isWindow());
  const Qt::WindowFlags flags = guide->windowFlags();
  // The mask separates the window type from the hint bits that share the same flags value.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(guide->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(guide->testAttribute(Qt::WA_ShowWithoutActivating));
  // Neither timer runs before a guide is shown; the intervals checked here are those set at
  // construction.
  EXPECT_FALSE(guide->TrackingTimer().isActive());
  EXPECT_EQ(guide->TrackingTimer().interval(), 50);
  EXPECT_FALSE(guide->ScrollTimer().isActive());
  EXPECT_EQ(guide->ScrollTimer().interval(), 1000);
  EXPECT_EQ(guide->Buttons().size(), 3u);
  EXPECT_EQ(guide->Picture(TGuideCore::kMask)->Width(), 30);

  ASSERT_TRUE(guide->LoadGuide(WriteGuide(), "g.xml")) << guide->GetLastMsg();
  // A face that is not installed is taken as the default face.
  EXPECT_EQ(guide->GuideFile().Forms()[0].Look.TitleStyle.Font.Name, "宋体");
  // The target is made active before the start, so the checks below show that the overlay appears
  // without taking activation from it.
  target->activateWindow();
  guide->StartOn(target);
  ASSERT_TRUE(guide->IsActive());
  ASSERT_TRUE(WaitFor([&] { return guide->isVisible() && QApplication::activeWindow() == target; }));
  EXPECT_EQ(guide->geometry(), QGuiApplication::primaryScreen()->geometry());
  EXPECT_NE(QApplication::activeWindow(), guide);

  // Closing is tried in three ways: the widget's own close(), a close event sent directly, and the
  // window message WM_CLOSE. After all of them the overlay must still be visible and its guide
  // active.
  EXPECT_FALSE(guide->close());
  QCloseEvent closing;
  QApplication::sendEvent(guide, &closing);
  EXPECT_FALSE(closing.isAccepted());
  win::SendMessage(guide->Handle(), win::WM_CLOSE, 0, 0);
  QApplication::processEvents();
  EXPECT_TRUE(guide->isVisible());
  EXPECT_TRUE(guide->IsActive());
  EXPECT_NE(QApplication::activeWindow(), guide);
}

TEST_F(FunNavigationTest, LifetimeFollowsTheOwnerOrTheLastReference) {
  QPointer<TFunNavigation> owned;
  {
    QWidget owner;
    owned = new TFunNavigation(&owner);
    // QueryAs hands out a counted reference. Dropping it with Reset must not end a guide that has
    // an owner.
    auto intf = sorrel::QueryAs<IFunctionNavInterface>(static_cast<IFunctionNavInterface*>(owned.data()));
    ASSERT_TRUE(intf);
    intf.Reset();
    // With an owner, Release reports 1 and leaves the object alone; the end of this scope destroys
    // the owner, and the guide with it.
    EXPECT_EQ(owned->Release(), 1);
    EXPECT_FALSE(owned.isNull());  // the owner ends it
    // The plain class does not offer the extended interface, while the derived class used below
    // does.
    EXPECT_FALSE(sorrel::QueryAs<IFunctionNavInterfaceEx>(static_cast<IFunctionNavInterface*>(owned.data())));
  }
  EXPECT_TRUE(owned.isNull());

  QPointer<TFunNavigation> loose = new TFunNavigationEx(nullptr);
  IFunctionNavInterface* intf = loose.data();
  // Without an owner the count decides. This reference keeps the guide alive while the extended
  // interface is fetched and dropped, and the matching Release below brings the count to 0 and
  // deletes the object.
  intf->AddRef();
  auto ex = sorrel::QueryAs<IFunctionNavInterfaceEx>(intf);
  ASSERT_TRUE(ex);
  ex->SetAgentFilter([](const std::string&) { return true; });
  EXPECT_TRUE(ex->GetAgentFilter());
  ex.Reset();
  EXPECT_FALSE(loose.isNull());
  EXPECT_EQ(intf->Release(), 0);
  EXPECT_TRUE(loose.isNull());
}

TEST_F(FunNavigationTest, TheTargetGivesTheAreaTakesClicksAndEndsTheGuide) {
  TFunNavigation guide;
  guide.StartOn(nullptr);  // nothing loaded: nothing to show, no error
  EXPECT_EQ(guide.GetLastMsg(), "未找到可展示的向导步骤");
  ASSERT_TRUE(guide.LoadGuide(WriteGuide("ExecuteTime=\"EWhenNext\""), "g.xml")) << guide.GetLastMsg();
  // A loaded guide without a target throws on Start, whereas the empty guide above just recorded a
  // message. The exception is checked by type, and the text through the constant on its own.
  EXPECT_THROW(guide.Start(), std::runtime_error);
  EXPECT_EQ(std::string("向导中未设置目标窗口"), TGuideCore::kNoTarget);

  guide.SetTarget(target);
  guide.Start();
  ASSERT_TRUE(guide.IsActive());
  // The overlay has its own origin, so the target's screen frame is moved into overlay coordinates
  // before it is compared.
  const QRect frame = target->frameGeometry().translated(-guide.geometry().topLeft());
  EXPECT_EQ(guide.GuideArea(), (TGuideRect{frame.x(), frame.y(), frame.width(), frame.height()}));
  EXPECT_EQ(guide.HighlightArea().Width, 80);

  // Leaving a step that asks for it clicks the control under the highlight's centre.
  guide.NextStep();
  // The click may arrive through the event loop after NextStep has returned, so the count is
  // waited for.
  EXPECT_TRUE(WaitFor([this] { return clicks == 1; }));
  EXPECT_EQ(guide.CurrentStep()->ID, "s2");
  // Leaving the step is recorded in the history file under the guide's ID as section and the
  // step's ID as key.
  EXPECT_EQ(win::GetPrivateProfileString("G1", "s1", "", program / "Guide/g.His"), "1");

  // The control found for a step gives the highlighted area.
  guide.HighlightControl(button);
  EXPECT_EQ(guide.FoundControl(), button);
  const QPoint b = button->mapToGlobal(QPoint(0, 0)) - guide.geometry().topLeft() - frame.topLeft();
  // The area is relative to the guide area. The expected corner lies one pixel right of and below
  // the button's, while the size stays 80 by 30.
  EXPECT_EQ(guide.HighlightArea(), (TGuideRect{b.x() + 1, b.y() + 1, 80, 30}));

  // The guide is on the stack and outlives the target, so it can still be asked: it must have
  // stopped, hidden itself and forgotten the pointer.
  delete target;
  target = nullptr;
  EXPECT_FALSE(guide.IsActive());
  EXPECT_FALSE(guide.isVisible());
  EXPECT_EQ(guide.Target(), nullptr);
}

TEST_F(FunNavigationTest, AGuideOwnedByItsTargetEndsWithIt) {
  // The target is both the owner and the window being guided, so its deletion reaches the guide in
  // both roles at once.
  QPointer<TFunNavigation> guide = new TFunNavigation(target);
  ASSERT_TRUE(guide->LoadGuide(WriteGuide(), "g.xml"));
  guide->StartOn(target);
  ASSERT_TRUE(guide->IsActive());
  delete target;
  target = nullptr;
  EXPECT_TRUE(guide.isNull());
}

TEST_F(FunNavigationTest, APressOutsideTheButtonsActivatesTheTarget) {
  QWidget other;
  other.setGeometry(600, 120, 100, 100);
  other.show();
  TFunNavigation guide;
  // ShowCustom starts the overlay without a guide file.
  guide.ShowCustom(target);
  ASSERT_TRUE(guide.IsActive());
  // Another window is made active first; otherwise the activation of the target by the press could
  // not be told from the state before it.
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &other; }));

  // The lambda works on the same guide both times, so the one press is tried with a target and
  // without. The point 5,5 lies near the overlay's corner.
  auto press = [&] {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(guide.mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&guide, &e);
  };
  press();
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == target; }));
  EXPECT_TRUE(guide.IsActive());

  // Without a target the request stops the guide.
  guide.SetTarget(nullptr);
  press();
  // Waited for, as the guide may stop some time after the press has been handled.
  EXPECT_TRUE(WaitFor([&] { return !guide.IsActive(); }));
  EXPECT_FALSE(guide.isVisible());
}

TEST_F(FunNavigationTest, WheelAndScrollPartsScrollTheMessage) {
  QWidget other;
  other.setGeometry(600, 120, 100, 100);
  other.show();
  TFunNavigation guide;
  guide.ShowCustom(target);
  ASSERT_TRUE(guide.isVisible());
  std::vector<std::string> lines(10, "text");
  // Ten lines with four shown at a time leave room to scroll.
  guide.SetMessageLines(lines, 4);
  // A delta of 120 is one notch of a usual wheel, and each notch is expected to move the text by
  // one line.
  auto wheel = [](QWidget* to, int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(to->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &e);
  };
  wheel(&guide, -120);  // a negative delta scrolls towards the end
  EXPECT_EQ(guide.TopLine(), 1);
  wheel(&other, -120);  // over another widget: nothing
  EXPECT_EQ(guide.TopLine(), 1);
  wheel(&guide, 120);
  EXPECT_EQ(guide.TopLine(), 0);

  // Holding "PageDown" repeats at 500 ms, then every 200 ms; the release stops it.
  const TGuideRect area = guide.GuideArea();
  // Taken by reference, because the new bounds must reach the guide's own button and not a copy.
  auto& down = guide.Buttons()[0];
  ASSERT_EQ(down.Action, "PageDown");
  down.Bounds = {370, 260, 30, 30};
  // Button bounds are relative to the guide area while the mouse position is in overlay
  // coordinates, so the area's origin is added. The point 380,270 lies inside the bounds 370,260
  // with size 30 by 30.
  const QPoint at(area.X + 380, area.Y + 270);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(guide.mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&guide, &press);
  // The press itself scrolls one line from 0 to 1 before the timer has fired, and changes its
  // interval from 1000 to 500.
  EXPECT_EQ(guide.TopLine(), 1);
  EXPECT_TRUE(guide.ScrollTimer().isActive());
  EXPECT_EQ(guide.ScrollTimer().interval(), 500);
  ASSERT_TRUE(WaitFor([&] { return guide.TopLine() >= 3; }));
  EXPECT_EQ(guide.ScrollTimer().interval(), 200);
  // The release comes at the same point as the press, so the pointer is still over the button when
  // its State is checked.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(guide.mapToGlobal(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&guide, &release);
  EXPECT_FALSE(guide.ScrollTimer().isActive());
  EXPECT_EQ(guide.Buttons()[0].State, 1);
}

// A guide whose Paint can be called directly.
struct TPaintableGuide : TFunNavigation {
  using TFunNavigation::Paint;
};

TEST_F(FunNavigationTest, PaintComposesTheDimmedMaskWithItsHole) {
  TPaintableGuide guide;
  guide.ShowCustom(target);
  ASSERT_TRUE(guide.isVisible());
  QImage mask(4, 4, QImage::Format_ARGB32);
  // The mask is opaque black, so the alpha found in the frame comes from the style's AlphaBlend of
  // 100.
  mask.fill(0xff000000);
  const std::string maskPath = program / "mask.png";
  ASSERT_TRUE(mask.save(QString::fromStdString(maskPath)));
  QImage high(8, 8, QImage::Format_ARGB32);
  high.fill(0xffff0000);
  // The white square covers pixels 2 to 5 both ways inside a red border. The "TextRect" text names
  // the same square with its right and bottom edges exclusive: 2,2,6,6.
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) high.setPixel(x, y, 0xffffffff);
  high.setText("TextRect", "2,2,6,6");
  const std::string highPath = program / "high.png";
  ASSERT_TRUE(high.save(QString::fromStdString(highPath)));
  TNavLayerStyle maskStyle;
  maskStyle.AlphaBlend = 100;
  ASSERT_TRUE(guide.SetMaskLayer(maskPath, maskStyle));
  TNavLayerStyle highStyle;
  // The key colour matches the white centre, so the centre is what opens the hole in the mask.
  highStyle.KeyColor = 0x00FFFFFF;
  highStyle.AlphaBlend = 0;
  ASSERT_TRUE(guide.SetHighLight(highPath, highStyle));
  // Relative to the guide area this covers x from 10 to 29 and y from 10 to 25. The point 29,25
  // tested below is therefore the last pixel of the hole, and 15,15 lies well inside it.
  guide.SetHighlightArea(TGuideRect{10, 10, 20, 16});
  // Called directly so that the frame holds the new layers without waiting for the event loop.
  guide.Paint();

  const QImage& frame = guide.Frame();
  ASSERT_EQ(frame.size(), guide.size());
  const TGuideRect area = guide.GuideArea();
  // The points tested below must lie within the guide area, so a smaller area ends the test here.
  ASSERT_GT(area.Width, 40);
  ASSERT_GT(area.Height, 30);
  auto alphaAt = [&](int x, int y) { return qAlpha(frame.pixel(x, y)); };
  EXPECT_EQ(alphaAt(area.X + 15, area.Y + 15), 0) << "inside the hole";
  EXPECT_EQ(alphaAt(area.X + 29, area.Y + 25), 0) << "inside the hole";
  // One step of tolerance allows for rounding in the blending.
  EXPECT_NEAR(alphaAt(area.X + 2, area.Y + 2), 100, 1) << "the dimmed mask";
  EXPECT_NEAR(alphaAt(area.X + area.Width - 1, area.Y + area.Height - 1), 100, 1) << "the dimmed mask";
  // The pixels just outside are tested only where the overlay extends past the area on that side;
  // otherwise they would lie beyond the frame image.
  if (area.X > 0) EXPECT_EQ(alphaAt(area.X - 1, area.Y), 0) << "outside the guide area";
  if (area.Y + area.Height < frame.height()) EXPECT_EQ(alphaAt(area.X, area.Y + area.Height), 0) << "outside";
}

}  // namespace
}  // namespace corvell
