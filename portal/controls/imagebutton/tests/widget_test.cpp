// The PNG image button widgets, offscreen: Qt events in, pictures and events out.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "imagebutton/PngImageButton.h"
#include "win/debugout.h"

namespace corvell {
namespace {

// Format_ARGB32 stores colour and alpha unmultiplied, so a half transparent colour reads back as
// it was given and pixels can be compared with qRgba values directly.
QImage Solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TPNGObject Png(int w, int h, QColor colour) { return TPNGObject(Solid(w, h, colour)); }

// sendEvent delivers before it returns, so the event can live on the stack and a test can check
// the results on the next line. The real mouse pointer plays no part.
void SendEnter(QWidget* w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(w, &e);
}

void SendLeave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

// What a control raised, in order.
struct Recorder {
  // Grows until Take empties it. The buttons list is not emptied there, so its front and back span
  // everything recorded since Attach.
  std::vector<std::string> events;
  std::vector<TMouseButton> buttons;
  QPoint lastAt;

  // Each handler keeps a pointer to this recorder, so the recorder must stay alive and in place
  // while the control can raise events. Attaching replaces any handlers that were set before.
  void Attach(TPngControlBase& c) {
    c.OnClick = [this](TObject*) { events.push_back("click"); };
    c.OnDblClick = [this](TObject*) { events.push_back("dblclick"); };
    c.OnMouseEnter = [this](TObject*) { events.push_back("enter"); };
    c.OnMouseLeave = [this](TObject*) { events.push_back("leave"); };
    c.OnPictureChange = [this](TObject*) { events.push_back("picture"); };
    c.OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
      events.push_back("down");
      buttons.push_back(b);
      lastAt = QPoint(x, y);
    };
    c.OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int, int) {
      events.push_back("up");
      buttons.push_back(b);
    };
  }
  // Joins the names with single spaces and clears the list, so each call returns only what came
  // since the previous one. An empty string means that nothing was raised.
  std::string Take() {
    std::string all;
    for (const std::string& e : events) all += (all.empty() ? "" : " ") + e;
    events.clear();
    return all;
  }
};

class PngImageButtonWidget : public ::testing::Test {
 protected:
  // Auto size goes off before the first picture is set, otherwise the button would shrink to 20 by
  // 20 and the points used by the tests would fall elsewhere. The recorder is attached last so
  // that the picture changes made here are not recorded.
  void SetUp() override {
    parent.resize(300, 200);
    button = new TPNGImageButton(&parent);
    button->SetAutoSize(false);
    button->SetPngImg(Png(20, 20, Qt::red));
    button->SetPngOver(Png(20, 20, Qt::green));
    button->SetPngDown(Png(20, 20, Qt::blue));
    button->SetPngUp(Png(20, 20, Qt::yellow));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    rec.Attach(*button);
  }

  QWidget parent;
  // The parent widget owns the button and deletes it with its other children.
  TPNGImageButton* button = nullptr;
  Recorder rec;
};

TEST(PngImageButtonCreation, InitialState) {
  TPNGImageButton button;
  EXPECT_EQ(button.size(), QSize(50, 50));
  EXPECT_FALSE(button.autoFillBackground());
  EXPECT_TRUE(button.AutoSize());
  EXPECT_FALSE(button.ShowHint());
  EXPECT_TRUE(button.ParentShowHint());
  EXPECT_TRUE(button.PngImg().Empty());
  // With an empty normal picture the result is a null pointer, not the address of the empty
  // picture, so callers have to check it.
  EXPECT_EQ(button.CurrentPicture(), nullptr);
  EXPECT_FALSE(button.Stretch() || button.Tile());

  TPNGImageButtonEx ex;
  EXPECT_EQ(ex.size(), QSize(50, 50));
  EXPECT_EQ(ex.Alignment(), taCenter);
  EXPECT_EQ(ex.GroupIndex(), 0);
  EXPECT_FALSE(ex.Down());
  EXPECT_TRUE(ex.Caption().empty());

  TPNGImageState state;
  EXPECT_EQ(state.size(), QSize(50, 50));
  EXPECT_EQ(state.StateIndex(), 1);
  EXPECT_TRUE(state.ShowHint());
}

TEST_F(PngImageButtonWidget, StateTableThroughEvents) {
  SendEnter(button);
  EXPECT_EQ(button->CurrentPicture(), &button->PngOver());
  EXPECT_EQ(rec.Take(), "enter");

  // For this control the right button changes no picture and raises neither down nor up. The state
  // picture further down does report it.
  QTest::mousePress(button, Qt::RightButton, {}, QPoint(7, 8));
  EXPECT_EQ(button->CurrentPicture(), &button->PngOver());
  QTest::mouseRelease(button, Qt::RightButton, {}, QPoint(7, 8));
  EXPECT_EQ(rec.Take(), "");

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(7, 8));
  EXPECT_EQ(button->CurrentPicture(), &button->PngDown());
  EXPECT_EQ(rec.Take(), "down");
  EXPECT_EQ(rec.lastAt, QPoint(7, 8));
  EXPECT_EQ(rec.buttons.back(), mbLeft);

  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(7, 8));
  EXPECT_EQ(button->CurrentPicture(), &button->PngUp());
  EXPECT_EQ(rec.Take(), "click up");  // the click comes before the release's rules

  // A second release while PngUp is current (no press between).
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(7, 8));
  EXPECT_EQ(button->CurrentPicture(), &button->PngOver());

  SendLeave(button);
  EXPECT_EQ(button->CurrentPicture(), &button->PngImg());
  // The "up" belongs to the second release, which had not been taken yet. It comes without a
  // "click" because no press preceded it.
  EXPECT_EQ(rec.Take(), "up leave");
}

TEST_F(PngImageButtonWidget, ClickNeedsPressAndReleaseInside) {
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  // The point lies outside the 50 by 50 button. The release still reaches the control that took
  // the press, so "up" is raised, but no click.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(70, 70));
  EXPECT_EQ(rec.Take(), "down up");
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(rec.Take(), "down click up");
  // The second press of a double click: OnDblClick, then the press rules; its release
  // is no click.
  QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(rec.Take(), "dblclick down up");
}

TEST_F(PngImageButtonWidget, DisabledButton) {
  button->setEnabled(false);
  ASSERT_EQ(button->CurrentPicture(), &button->PngDisabled());
  // Disabling keeps the colour and divides the alpha by three: opaque red with alpha 255 becomes
  // red with alpha 85.
  EXPECT_EQ(button->PngDisabled().Image().pixel(4, 4), qRgba(255, 0, 0, 85));
  // Drops whatever disabling the button raised, so the next check sees only the effect of the
  // enter event.
  rec.Take();
  SendEnter(button);
  EXPECT_EQ(rec.Take(), "");
  EXPECT_EQ(button->CurrentPicture(), &button->PngDisabled());

  button->setEnabled(true);
  EXPECT_EQ(button->CurrentPicture(), &button->PngImg());

  // A disabled parent leaves the button's own Enabled and its picture alone.
  parent.setEnabled(false);
  // Enabled() reports the button's own setting. Qt's isEnabled() would be false here, since a
  // disabled parent disables its children too.
  EXPECT_TRUE(button->Enabled());
  EXPECT_EQ(button->CurrentPicture(), &button->PngImg());
  parent.setEnabled(true);
}

TEST_F(PngImageButtonWidget, AutoSizeTakesTheNormalPicture) {
  button->SetAutoSize(true);
  rec.Take();
  button->SetPngImg(Png(30, 20, Qt::red));
  EXPECT_EQ(button->size(), QSize(30, 20));
  EXPECT_EQ(rec.Take(), "picture");
  // Changes the button's picture in place, without the setter. The button has to notice this by
  // itself and take the new size.
  button->PngImg().Assign(Png(12, 14, Qt::red));
  EXPECT_EQ(button->size(), QSize(12, 14));
}

TEST_F(PngImageButtonWidget, PopupMenuAndFocusControlAreForgottenWhenFreed) {
  auto* menu = new QMenu(&parent);
  menu->addAction("item");
  button->SetPopupMenu(menu);
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(button, &e);
  // Reached while the menu is still open, so showing it must not block the event handler.
  EXPECT_TRUE(e.isAccepted());
  EXPECT_TRUE(menu->isVisible());
  menu->hide();
  // The button still refers to the menu at this point. It must drop the pointer when the menu
  // dies, or the next use would touch freed memory.
  delete menu;
  EXPECT_EQ(button->PopupMenu(), nullptr);

  auto* edit = new QWidget(&parent);
  button->SetFocusControl(edit);
  EXPECT_EQ(button->FocusControl(), edit);
  delete edit;
  EXPECT_EQ(button->FocusControl(), nullptr);
}

TEST_F(PngImageButtonWidget, ExceptionsOfHandlersGoToTheDebugOutput) {
  std::vector<std::string> lines;
  win::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
  button->OnClick = [](TObject*) { throw std::runtime_error("boom"); };
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  // The sink refers to the local vector, so it is removed before the first check that can leave
  // the test.
  win::SetDebugOutputSink({});
  ASSERT_EQ(lines.size(), 1u);
  // The line is the class and method in brackets, followed directly by the exception's text.
  EXPECT_EQ(lines[0], "[TPNGImageButton.Click]boom");
}

// ---- Groups ----

class PngImageButtonGroup : public ::testing::Test {
 protected:
  // Three buttons share one parent and a fourth sits on another widget with the same group index,
  // so only the parent tells the two groups apart.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) group[i] = Make(&parent, i * 60);
    stranger = Make(&other, 0);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  TPNGImageButtonEx* Make(QWidget* owner, int x) {
    auto* b = new TPNGImageButtonEx(owner);
    b->SetPngImg(Png(20, 20, Qt::red));
    b->SetPngOver(Png(20, 20, Qt::green));
    b->SetPngDown(Png(20, 20, Qt::blue));
    b->SetGroupIndex(1);
    b->move(x, 0);
    return b;
  }
  QWidget parent, other;
  TPNGImageButtonEx* group[3] = {};
  TPNGImageButtonEx* stranger = nullptr;
};

TEST_F(PngImageButtonGroup, PressLatchesAndReleasesTheOthers) {
  // Latched first, so the later checks can show that neither a press nor SetDown under the other
  // parent releases it.
  stranger->SetDown(true);
  QTest::mousePress(group[0], Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(group[0], Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(group[0]->Down());

  SendEnter(group[1]);
  QTest::mousePress(group[1], Qt::LeftButton, {}, QPoint(5, 5));
  // The latch changes on the press already, before the button is released, and the previously
  // latched button returns to its normal picture at once.
  EXPECT_TRUE(group[1]->Down());
  EXPECT_FALSE(group[0]->Down());
  EXPECT_EQ(group[0]->CurrentPicture(), &group[0]->PngImg());
  EXPECT_EQ(group[2]->CurrentPicture(), &group[2]->PngImg());

  QTest::mouseRelease(group[1], Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(group[1]->Down());
  // A latched button stays on its down picture after the release.
  EXPECT_EQ(group[1]->CurrentPicture(), &group[1]->PngDown());

  // Another parent is another group.
  EXPECT_TRUE(stranger->Down());

  // Down from code releases the group and keeps the button's own picture.
  SendEnter(group[2]);
  // The hover picture has to be current first, otherwise the check that SetDown leaves it alone
  // would prove nothing.
  ASSERT_EQ(group[2]->CurrentPicture(), &group[2]->PngOver());
  group[2]->SetDown(true);
  EXPECT_FALSE(group[1]->Down());
  EXPECT_EQ(group[1]->CurrentPicture(), &group[1]->PngImg());
  EXPECT_EQ(group[2]->CurrentPicture(), &group[2]->PngOver());
  EXPECT_TRUE(stranger->Down());
}

// ---- State picture ----

TEST(PngImageStateWidget, EventsWhetherEnabledOrNot) {
  QWidget parent;
  auto* state = new TPNGImageState(&parent);
  state->SetPngState1(Png(20, 20, Qt::red));
  state->SetPngState2(Png(20, 20, Qt::green));
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  Recorder rec;
  rec.Attach(*state);

  state->SetStateIndex(2);
  SendEnter(state);
  SendLeave(state);
  EXPECT_EQ(state->CurrentPicture(), &state->PngState2());
  QTest::mouseClick(state, Qt::RightButton, {}, QPoint(3, 3));
  QTest::mouseClick(state, Qt::LeftButton, {}, QPoint(3, 3));
  // Both buttons give "down" and "up", but only the left one adds "click". Entering and leaving
  // raise events without changing the picture, which follows the state index.
  EXPECT_EQ(rec.Take(), "enter leave down up down click up");
  EXPECT_EQ(rec.buttons.front(), mbRight);

  state->setEnabled(false);
  SendEnter(state);
  SendLeave(state);
  // Unlike the image button, a disabled state picture still reports enter and leave.
  EXPECT_EQ(rec.Take(), "enter leave");
  EXPECT_EQ(state->CurrentPicture(), &state->PngState2());
}

// ---- Screenshot ----

TEST(PngImageButtonScreenshot, ParentShowsThrough) {
  QWidget parent;
  parent.resize(180, 50);
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(0, 255, 0));
  parent.setPalette(palette);
  parent.setAutoFillBackground(true);

  auto* half = new TPNGImageButton(&parent);
  half->SetAutoSize(false);
  half->SetPngImg(Png(20, 20, QColor(255, 0, 0, 128)));

  auto* disabled = new TPNGImageButton(&parent);
  disabled->SetAutoSize(false);
  disabled->SetPngImg(Png(20, 20, QColor(255, 0, 0)));
  disabled->move(60, 0);
  disabled->setEnabled(false);

  auto* ex = new TPNGImageButtonEx(&parent);
  ex->SetAutoSize(false);
  // A blank picture the size of the button, so that the caption is the only thing that can leave
  // ink on the parent's green.
  ex->SetPngImg(TPNGObject::CreateBlank(tessel::COLOR_RGBALPHA, 8, 50, 50));
  ex->Font().SetName("Arial");
  ex->Font().SetHeight(-13);
  ex->Font().SetColor(clBlack);
  ex->SetCaption("Go");
  ex->move(120, 0);

  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  const QString file = "imagebutton_screenshot.png";
  ASSERT_TRUE(parent.grab().save(file, "PNG"));
  QImage shot(file);
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  // Also guards the coordinates below: with a device pixel ratio of 2 the grab would be 360 by 100
  // and each position would be off.
  ASSERT_EQ(shot.size(), QSize(180, 50));

  // Allows 2 steps per channel for rounding in the blending.
  const auto near = [](QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 2 && std::abs(qGreen(p) - g) <= 2 &&
           std::abs(qBlue(p) - b) <= 2;
  };
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) {
      const QRgb p = shot.pixel(x, y);
      // The picture is centred: (50 - 20) / 2 = 15, so it covers 15 to 34 both ways. Red with
      // alpha 128 over green gives red 128 and green 255 - 128 = 127.
      if (x >= 15 && x < 35 && y >= 15 && y < 35)
        ASSERT_TRUE(near(p, 128, 127, 0)) << x << "," << y << " " << std::hex << p;
      else
        ASSERT_TRUE(near(p, 0, 255, 0)) << x << "," << y << " " << std::hex << p;
    }
  // A third of the alpha: 85 of red over green.
  EXPECT_TRUE(near(shot.pixel(60 + 20, 20), 85, 170, 0)) << std::hex << shot.pixel(80, 20);
  // Outside the centred picture the disabled button must paint nothing of its own.
  EXPECT_TRUE(near(shot.pixel(60 + 5, 5), 0, 255, 0));

  // CaptionRect is relative to the button, so it is shifted by the button's x of 120 to match the
  // screenshot.
  const QRect text = ex->CaptionRect().translated(120, 0);
  int inked = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 120; x < 170; ++x) {
      if (near(shot.pixel(x, y), 0, 255, 0)) continue;
      ++inked;
      ASSERT_TRUE(text.contains(x, y)) << x << "," << y;
    }
  // Without this check the loop would also pass if no caption were drawn at all.
  EXPECT_GT(inked, 10);
}

}  // namespace
}  // namespace corvell
