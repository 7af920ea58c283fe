// Pop-ups of the list menu, offscreen: the modal loop (returning only after the pop-up
// closed, closing nested levels, presses outside delivered again afterwards), sub-menu
// placement, panels freed by their forms, and a screenshot of the pop-up menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/QtPaint.h"
#include "common/tests/paint_test_util.h"
#include "listmenu/ListMenu.h"

namespace corvell {
namespace {

using test::At;
using test::Rgb;
using Log = std::vector<std::string>;

// Three colours that differ from each other and from the form, so that a pixel identifies the item
// state or band behind it. Some tests use kSelected and kDivider simply as a second and third
// colour for other looks.
constexpr TColor kNormal = 0xE0C0A0;
constexpr TColor kSelected = 0x2060C0;
constexpr TColor kDivider = 0x30A030;
const QColor kFormColour(250, 250, 120);

// The object the pending calls of Later belong to: freed at the end of each test, so that a
// call left over by a failed test never runs in the next one.
QObject*& LaterContext() {
  // Returned by reference so that LaterScope can set and clear it. It is null while no scope is
  // alive.
  static QObject* context = nullptr;
  return context;
}

// Runs f from the event loop that is running then (0 ms: the next pass).
void Later(std::function<void()> f, int ms = 0) {
  // The tests call this before a blocking Popup, so f runs inside the pop-up's own loop. The
  // context object ties the timer to the test: once that object is destroyed Qt drops the call.
  // Without a scope the application is the context, and the call would outlive the test.
  QTimer::singleShot(ms, LaterContext() ? LaterContext() : qApp, std::move(f));
}

// Scopes must not be nested: the destructor sets the context to null and does not restore an
// earlier one. The pending calls are dropped just after that, when context_ is destroyed.
class LaterScope {
 public:
  LaterScope() : context_(std::make_unique<QObject>()) { LaterContext() = context_.get(); }
  ~LaterScope() { LaterContext() = nullptr; }

 private:
  std::unique_ptr<QObject> context_;
};

// Box() is in the coordinates of the panel, so the result can be used directly as a click position
// there. A box (0, 32, 50, 64) gives (25, 48).
QPoint Centre(const TTavrinMenuItem& item) {
  const TRect& b = item.Box();
  return QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
}

// The assertion guards against a panel that was not created because its pop-up did not open. In a
// helper it leaves only the helper, so the calling test goes on and can still close its menu.
void Click(QWidget* w, QPoint p) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, p);
}

// A sub-menu that has not been opened may have no panel yet, which counts as not visible.
bool Visible(TTavrinMenus& menus) { return menus.Panel() && menus.Panel()->isVisible(); }

// Keeps a broken test from hanging: after a while every pop-up panel is hidden, which
// ends every loop.
class Watchdog {
 public:
  // The timer fires from whichever event loop is running, so it also works inside nested pop-up
  // loops. It is destroyed with the test, which cancels it when the test ends in time.
  Watchdog() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "a pop-up was still open after 5 s";
      for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<TTavrinPopupPanel*>(w)) w->hide();
    });
    timer_.start(5000);
  }

 private:
  QTimer timer_;
};

struct PopupTest : ::testing::Test {
  PopupTest() {
    form.resize(400, 300);
    form.show();
  }
  // Panels released with deleteLater would otherwise wait for an event loop and reach into the
  // next test. Members of derived fixtures, such as their menus, are already gone here, while the
  // form and the Later context still exist.
  ~PopupTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  QPoint Global(int x, int y) const { return form.mapToGlobal(QPoint(x, y)); }
  LaterScope later;
  QWidget form;
  Watchdog watchdog;
};

// ---- The pop-up menu ----

TEST_F(PopupTest, PopupReturnsOnlyAfterThePopupCloses) {
  TTavrinPopupMenu menu(&form);
  EXPECT_TRUE(menu.Menus().MayShow());
  EXPECT_EQ(menu.Menus().Panel(), menu.Panel());
  EXPECT_EQ(menu.Menus().Owner(), &menu);
  menu.Menus().Add().SetCaption("One");
  menu.Menus().Add().SetCaption("Two");
  bool returned = false;
  bool seenOpen = false;
  int depth = 0;
  // This has to be queued before Popup, which blocks. The flag returned is set after Popup, so the
  // lambda finds it false only if it runs while Popup is still waiting.
  Later([&] {
    seenOpen = !returned && Visible(menu.Menus()) && menu.Menus().Shown();
    depth = TPopupLoop::Depth();
    menu.Menus().CloseMenu();
  });
  const QPoint at = Global(20, 30);
  menu.Popup(at.x(), at.y());
  returned = true;
  EXPECT_TRUE(seenOpen);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  EXPECT_EQ(menu.Panel()->parentWidget(), &form);
  EXPECT_EQ(menu.Panel()->pos(), QPoint(20, 30));
  EXPECT_FALSE(menu.Panel()->isVisible());
  EXPECT_FALSE(menu.Menus().Shown());
  EXPECT_FALSE(menu.Menus().Popped());
  EXPECT_FALSE(menu.Menus().MayShow());

  // It pops up again.
  seenOpen = returned = false;
  // MayShow is false at this point, as just checked, and the second Popup must open all the same.
  Later([&] {
    seenOpen = Visible(menu.Menus());
    menu.Menus().CloseMenu();
  });
  menu.Popup(at.x(), at.y());
  EXPECT_TRUE(seenOpen);
}

TEST_F(PopupTest, PopupMenuSizesAndOptions) {
  TTavrinPopupMenu menu(&form);
  EXPECT_TRUE(menu.AutoWidth());
  EXPECT_TRUE(menu.AutoHeight());
  EXPECT_EQ(menu.Width(), 200);
  EXPECT_EQ(menu.Height(), 200);
  menu.SetAutoWidth(false);
  // Width and height of the menu are kept as the panel's minimum size, which the checks below read
  // back from the panel.
  menu.SetWidth(150);
  menu.SetHeight(90);
  EXPECT_EQ(menu.Panel()->MinWidth(), 150);
  EXPECT_EQ(menu.Panel()->MinHeight(), 90);
  EXPECT_EQ(menu.Width(), 150);
  EXPECT_FALSE(menu.Panel()->AutoWidth());
  TMenuOptions options;
  options.SetSize(44);
  menu.SetMenuOptions(options);
  EXPECT_EQ(menu.MenuOptions().Size(), 44);
  TScrollBarOptions bar;
  bar.SetIncrement(3);
  menu.SetScrollBarOptions(bar);
  EXPECT_EQ(menu.ScrollBarOptions().Increment(), 3);
  EXPECT_EQ(menu.Panel()->ScrollBarOptions(), nullptr);  // not attached
}

TEST_F(PopupTest, DestroyingThePopupMenuFreesPanelAndCollection) {
  auto menu = std::make_unique<TTavrinPopupMenu>(&form);
  // QPointer turns null when the widget is destroyed. No event is processed between reset() and
  // the check, so here the panel must go at once and not through a deferred delete.
  QPointer<QWidget> panel = menu->Panel();
  menu.reset();
  EXPECT_TRUE(panel.isNull());

  // A panel destroyed by someone else is forgotten by both.
  TTavrinPopupMenu other(&form);
  // The menu has to notice that its panel is gone. Afterwards the width is still answered with
  // 200, and setting it must not touch the freed panel.
  delete other.Panel();
  EXPECT_EQ(other.Panel(), nullptr);
  EXPECT_EQ(other.Menus().Panel(), nullptr);
  EXPECT_EQ(other.Width(), 200);
  other.SetWidth(10);  // nothing to set
}

TEST_F(PopupTest, APopupMenuFreedFromItsOwnItemEndsItsLoop) {
  // A raw pointer, because the click handler deletes the menu while its Popup call is still on the
  // stack. Popup must then return without using the object again.
  auto* menu = new TTavrinPopupMenu(&form);
  TTavrinMenuItem& item = menu->Menus().Add();
  QPointer<QWidget> panel = menu->Panel();
  item.OnClick = [&menu](TObject*) {
    // Nothing of the handler is used after the delete: it goes with the item.
    TTavrinPopupMenu* doomed = menu;
    // Cleared before the delete because the captured reference is stored in the handler, which
    // dies with the item. The local copy is what the delete works on.
    menu = nullptr;
    delete doomed;
  };
  Later([&] { Click(panel, QPoint(10, 10)); });
  const QPoint at = Global(10, 10);
  menu->Popup(at.x(), at.y());
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  // The panel was in the middle of delivering the click when the menu went away, so it may be
  // freed by a deferred delete. This runs it before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(panel.isNull());
}

// ---- Nested pop-ups ----

// A menu A (sub-menu B1, B2; B1 has C1, C2) and X, all pop-up sub-menus opened on click.
struct NestedTest : PopupTest {
  // The handlers only log, so opening and closing is left to the menu itself. The name is copied
  // into each lambda because the handlers outlive the loop variables.
  NestedTest() : menu(&form) {
    menu.MenuOptions().SetShowStyle(ssPopup);
    a = &menu.Menus().Add();
    a->SetCaption("A");
    x = &menu.Menus().Add();
    x->SetCaption("X");
    b1 = &a->SubMenus().Add();
    a->SubMenus().Add();
    c1 = &b1->SubMenus().Add();
    b1->SubMenus().Add();
    for (auto [item, name] : {std::pair{a, "a"}, {x, "x"}, {b1, "b1"}, {c1, "c1"}})
      item->OnClick = [this, name = std::string(name)](TObject*) { log.push_back("click " + name); };
  }
  // Blocks until the top-level pop-up closes, so each test queues its steps with Later first, and
  // one of these steps must close the menu.
  void Popup() {
    const QPoint at = Global(20, 20);
    menu.Popup(at.x(), at.y());
  }
  TTavrinPopupMenu menu;
  TTavrinMenuItem* a = nullptr;
  TTavrinMenuItem* x = nullptr;
  TTavrinMenuItem* b1 = nullptr;
  TTavrinMenuItem* c1 = nullptr;
  Log log;
};

TEST_F(NestedTest, ClickingAThirdLevelItemClosesTheLevelsBelowTheTopList) {
  bool second = false, third = false, after = false, afterTopItem = false;
  int depth = 0;
  // A click that opens a sub-menu does not return until that sub-menu's loop ends. Each step
  // therefore queues the next one before it clicks; queued after the click, it would run too late.
  // Clicking a takes the depth from 1 to 2, and clicking b1 takes it to 3.
  Later([&] {
    Later([&] {
      second = Visible(a->SubMenus()) && a->State() == TTavrinMenuItem::StateFocused;
      Later([&] {
        third = Visible(b1->SubMenus()) && TPopupLoop::Depth() == 3;
        // Queued before the click on c1 but run on a later pass. By then both nested loops have
        // ended, so the depth is back to 1 and only the top list is left open.
        Later([&] {
          depth = TPopupLoop::Depth();
          after = !Visible(a->SubMenus()) && !Visible(b1->SubMenus()) &&
                  Visible(menu.Menus()) && c1->Selected() &&
                  a->State() == TTavrinMenuItem::StateNormal;
          Click(menu.Panel(), Centre(*x));  // a top-level item closes nothing
          afterTopItem = Visible(menu.Menus()) && x->Selected();
          // Clicking x leaves the top list open, so without this call Popup would return only when
          // the watchdog hides the panel.
          menu.Menus().CloseMenu();
        });
        Click(b1->SubMenus().Panel(), Centre(*c1));
      });
      Click(a->SubMenus().Panel(), Centre(*b1));
    });
    Click(menu.Panel(), Centre(*a));
  });
  Popup();
  EXPECT_TRUE(second);
  EXPECT_TRUE(third);
  EXPECT_TRUE(after);
  EXPECT_EQ(depth, 1);
  EXPECT_TRUE(afterTopItem);
  EXPECT_EQ(log, (Log{"click a", "click b1", "click c1", "click x"}));
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  EXPECT_FALSE(menu.Panel()->isVisible());
}

TEST_F(NestedTest, APressInTheParentPanelFirstEndsTheNestedPopup) {
  // Starts as true, so the test also fails if the click never arrives and the handler does not
  // run.
  bool nestedOpenAtClick = true;
  x->OnClick = [&](TObject*) {
    log.push_back("click x");
    nestedOpenAtClick = a->SubMenus().Shown() || Visible(a->SubMenus());
    menu.Menus().CloseMenu();  // the owner closes the menu, as PopMenuMore does
  };
  Later([&] {
    Later([&] {
      log.push_back("nested open " + std::to_string(Visible(a->SubMenus())));
      QWidget* top = menu.Panel();
      // The parent panel lies outside the nested pop-up, so the nested loop holds back the press
      // and release and closes first. Both calls return before x hears anything, which is why
      // "sent" comes before "click x" in the log.
      QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, Centre(*x));
      QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, Centre(*x));
      log.push_back("sent");
    });
    Click(menu.Panel(), Centre(*a));
  });
  Popup();
  EXPECT_EQ(log, (Log{"click a", "nested open 1", "sent", "click x"}));
  EXPECT_FALSE(nestedOpenAtClick);
  EXPECT_TRUE(x->Selected());
  EXPECT_EQ(TPopupLoop::Depth(), 0);
}

TEST_F(NestedTest, PopupOnFocusOpensOnEnter) {
  a->SubMenuOptions().SetPopupWay(pwFocus);
  bool open = false;
  Later([&] {
    // Queued first for the same reason as with clicks: with pwFocus the simulated move opens the
    // sub-menu and returns only after it has closed.
    Later([&] {
      open = Visible(a->SubMenus()) && a->State() == TTavrinMenuItem::StateFocused;
      menu.Menus().CloseMenu();  // closes the sub-menus as well
    });
    menu.Panel()->MouseMoveAt(Centre(*a).x(), Centre(*a).y());
  });
  Popup();
  EXPECT_TRUE(open);
  EXPECT_FALSE(Visible(a->SubMenus()));
  EXPECT_EQ(a->State(), TTavrinMenuItem::StateNormal);
}

// ---- Input during the loop ----

TEST_F(PopupTest, APressOutsideClosesThePopupAndStillReachesTheButton) {
  QPushButton button("Button", &form);
  button.setGeometry(250, 200, 100, 40);
  button.show();
  Log log;
  QObject::connect(&button, &QPushButton::pressed, [&] { log.push_back("pressed"); });
  QObject::connect(&button, &QPushButton::released, [&] { log.push_back("released"); });
  QObject::connect(&button, &QPushButton::clicked, [&] { log.push_back("clicked"); });
  TTavrinPopupMenu menu(&form);
  menu.Menus().Add();
  Later([&] {
    // The button is far from the pop-up at (20, 20), so this counts as a press outside. It closes
    // the pop-up and is kept back, so the button does not react yet.
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    log.push_back("sent press");
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    log.push_back("sent release");
  });
  const QPoint at = Global(20, 20);
  menu.Popup(at.x(), at.y());
  log.push_back("returned");
  EXPECT_FALSE(menu.Panel()->isVisible());
  // The kept events are delivered from the event queue and not by Popup itself, so "returned" is
  // logged before "pressed". Without this call the button would not have received them when the
  // log is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(log, (Log{"sent press", "sent release", "returned", "pressed", "released", "clicked"}));
}

// A widget that records the focus events it gets.
class FocusRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  Log events;

 protected:
  void focusOutEvent(QFocusEvent*) override { events.push_back("focus out"); }
};

TEST_F(PopupTest, FocusEventsAreDroppedWhileThePopupIsOpen) {
  FocusRecorder field(&form);
  TTavrinPopupMenu menu(&form);
  menu.Menus().Add();
  Later([&] {
    // The event is sent directly, so the field needs no real focus. The same kind of event is sent
    // again after Popup to show that the blocking ends with the loop.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&field, &out);
    menu.Menus().CloseMenu();
  });
  const QPoint at = Global(20, 20);
  menu.Popup(at.x(), at.y());
  EXPECT_TRUE(field.events.empty());
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(&field, &out);
  EXPECT_EQ(field.events, (Log{"focus out"}));
}

TEST_F(PopupTest, AnExceptionInAnItemHandlerStaysInTheHandler) {
  TTavrinPopupMenu menu(&form);
  TTavrinMenuItem& item = menu.Menus().Add();
  item.OnClick = [](TObject*) { throw std::runtime_error("handler failed"); };
  bool stillOpen = false;
  Later([&] {
    // The exception is thrown underneath this call and must not come out of it. The pop-up stays
    // open and has to be closed as usual.
    Click(menu.Panel(), Centre(item));
    stillOpen = Visible(menu.Menus());
    menu.Menus().CloseMenu();
  });
  const QPoint at = Global(20, 20);
  menu.Popup(at.x(), at.y());
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(TPopupLoop::Depth(), 0);
}

TEST_F(PopupTest, ItemsAddedWhileThePopupShowsAreLaidOut) {
  TTavrinPopupMenu menu(&form);
  menu.Menus().Add();
  TRect folded, afterEnd, single;
  Later([&] {
    menu.Menus().BeginUpdate();
    TTavrinMenuItem& a = menu.Menus().Add();
    // Copied by value, because the box changes when the update ends. The second item is then laid
    // out at 32, and the third, added outside an update, at 64 straight away.
    folded = a.Box();  // not yet: the update is folded
    menu.Menus().EndUpdate();
    afterEnd = a.Box();
    single = menu.Menus().Add().Box();
    menu.Menus().CloseMenu();
  });
  const QPoint at = Global(20, 20);
  menu.Popup(at.x(), at.y());
  EXPECT_TRUE(folded.IsEmpty());
  EXPECT_EQ(afterEnd.Top, 32);
  EXPECT_EQ(single.Top, 64);
}

// ---- Sub-menu placement ----

struct SubMenuPlacement : PopupTest {
  // The third item of the vertical list has its top at 64. Relayout is called by hand so that the
  // box is known before any placement is asked for.
  SubMenuPlacement() : parent(&form), panel(&parent, &form) {
    for (int i = 0; i < 3; ++i) parent.Add();
    item = parent.Items(2);
    panel.setGeometry(10, 20, 120, 200);
    parent.SetPanel(&panel);
    parent.SetShown(true);
    panel.Relayout();
    TTavrinMenus& sub = item->SubMenus();
    sub.Add();
    // Margin 2, padding 3 and border 1 put the first item of the sub-menu 6 pixels below the top
    // of its panel. The placement has to make up for these 6 pixels.
    sub.MenuOptions().Margins().SetTop(2);
    sub.MenuOptions().ContainerOptions().Padding().SetTop(3);
    sub.MenuOptions().ContainerOptions().BorderOptions().SetWidth(1);
  }
  // Where the sub-menu's panel lands on the form.
  QPoint PoppedAt() {
    TTavrinMenus& sub = item->SubMenus();
    // A finished pop-up leaves this flag off, so it is switched on again for each call. The
    // position (-1, -1) remains if no panel was created.
    sub.SetMayShow(true);
    QPoint at(-1, -1);
    Later([&] {
      if (sub.Panel()) at = sub.Panel()->pos();
      sub.CloseMenu();
    });
    sub.PopupSubMenu();
    return at;
  }
  TTavrinMenus parent;
  TTavrinMenuPanel panel;
  TTavrinMenuItem* item = nullptr;
};

TEST_F(SubMenuPlacement, BesideAVerticalParentList) {
  ASSERT_EQ(item->Box().Top, 64);
  int x = 0, y = 0;
  ASSERT_TRUE(item->SubMenus().SubMenuPopupPoint(x, y));
  // x is the panel's width, its right edge. y is 64 - 6 = 58, which brings the first sub-menu item
  // level with its parent item.
  EXPECT_EQ(QPoint(x, y), panel.mapToGlobal(QPoint(120, 58)));
  EXPECT_EQ(PoppedAt(), QPoint(10 + 120, 20 + 58));
  EXPECT_EQ(item->SubMenus().Panel()->parentWidget(), &form);
  // The sub-menu was given no panel, so it made one itself and is responsible for it.
  EXPECT_TRUE(item->SubMenus().OwnsPanel());

  item->SubMenus().MenuOptions().SetSize(40);  // another item Size: at the item's top
  ASSERT_TRUE(item->SubMenus().SubMenuPopupPoint(x, y));
  EXPECT_EQ(QPoint(x, y), panel.mapToGlobal(QPoint(120, 64)));
  EXPECT_EQ(PoppedAt(), QPoint(10 + 120, 20 + 64));
}

TEST_F(SubMenuPlacement, BelowAHorizontalParentList) {
  parent.MenuOptions().SetAlign(miaLeft);
  panel.setGeometry(10, 20, 200, 40);
  panel.Relayout();
  ASSERT_EQ(item->Box().Left, 64);
  item->SubMenus().MenuOptions().Margins().SetLeft(5);
  int x = 0, y = 0;
  ASSERT_TRUE(item->SubMenus().SubMenuPopupPoint(x, y));
  // The left edge is the item's 64 minus the left margin of 5, and y is the panel's height of 40.
  // The container's border of 1 is not subtracted in this direction.
  EXPECT_EQ(QPoint(x, y), panel.mapToGlobal(QPoint(59, 40)));
  parent.SetPanel(nullptr);
  // Without a panel for the parent list there is nothing to measure from, and the function reports
  // this with false.
  EXPECT_FALSE(item->SubMenus().SubMenuPopupPoint(x, y));
}

// ---- Items painting in panels that come and go ----

TEST_F(PopupTest, AnItemRepaintsOnlyIntoALivePanel) {
  TTavrinPopupMenu menu(&form);
  menu.MenuOptions().Styles().NormalStyle().SetColor(kNormal);
  TTavrinMenuItem& item = menu.Menus().Add();
  const QPoint at = Global(30, 30);
  QRgb first = 0;
  Later([&] {
    first = At(menu.Panel()->Buffer(), 5, 5);
    menu.Menus().CloseMenu();
  });
  menu.Popup(at.x(), at.y());
  EXPECT_EQ(first, Rgb(kNormal));

  // The form frees the panel: both references go, and a look setter paints nothing.
  delete menu.Panel();
  EXPECT_EQ(menu.Menus().Panel(), nullptr);
  // Each of these setters would normally repaint the item, and there is no panel left to paint
  // into. The colour must still be kept: the next pop-up starts with it.
  item.SetEnabled(false);
  item.Styles().NormalStyle().SetColor(kSelected);
  item.SetEnabled(true);

  // The next pop-up gets a new panel, and the item's own repaint reaches its buffer.
  QRgb before = 0, after = 0;
  bool owned = false;
  Later([&] {
    // Taken from the collection, which had to make a panel of its own after the first one was
    // deleted.
    TTavrinMenuPanel* panel = menu.Menus().Panel();
    owned = menu.Menus().OwnsPanel();
    before = At(panel->Buffer(), 5, 5);
    // The repaint goes into the buffer before the setter returns, so the pixel can be read on the
    // next line without an event loop pass.
    item.Styles().NormalStyle().SetColor(kDivider);
    after = At(panel->Buffer(), 5, 5);
    menu.Menus().CloseMenu();
  });
  menu.Popup(at.x(), at.y());
  EXPECT_TRUE(owned);
  EXPECT_EQ(before, Rgb(kSelected));
  EXPECT_EQ(after, Rgb(kDivider));
}

TEST_F(PopupTest, ATransparentLookDoesNotShowThePreviousState) {
  TTavrinPopupMenu menu(&form);
  TMenuOptions& o = menu.MenuOptions();
  o.ContainerOptions().SetColor(kNormal);
  o.Styles().NormalStyle().SetTransparent(true);
  o.Styles().FocusedStyle().SetColor(kSelected);
  TTavrinMenuItem& item = menu.Menus().Add();
  QRgb focused = 0, left = 0;
  Later([&] {
    item.MouseEnter();
    focused = At(menu.Panel()->Buffer(), 5, 5);
    // The normal look is transparent and paints no background of its own. The container's colour
    // has to be restored first, or the focused colour would remain at this pixel.
    item.MouseLeave();
    left = At(menu.Panel()->Buffer(), 5, 5);
    menu.Menus().CloseMenu();
  });
  const QPoint at = Global(30, 30);
  menu.Popup(at.x(), at.y());
  EXPECT_EQ(focused, Rgb(kSelected));
  EXPECT_EQ(left, Rgb(kNormal));
}

// ---- Screenshot ----

TEST(ListMenuPopupScreenshot, ThreeItemsOnAForm) {
  // Not a PopupTest, so it brings its own Later context and watchdog.
  LaterScope later;
  Watchdog watchdog;
  QWidget form;
  form.setAutoFillBackground(true);
  QPalette palette = form.palette();
  palette.setColor(QPalette::Window, kFormColour);
  form.setPalette(palette);
  form.resize(300, 200);
  form.show();

  TTavrinPopupMenu menu(&form);
  TMenuOptions& o = menu.MenuOptions();
  o.Styles().NormalStyle().SetColor(kNormal);
  o.Styles().SelectedStyle().SetColor(kSelected);
  for (int s = 0; s < 4; ++s) {
    TCaptionOptions& c = o.Styles().StyleOf(s).CaptionOptions();
    c.Font().SetColor(clBlack);
    c.Font().SetHeight(-14);
  }
  o.DividerOptions().SetColor(kDivider);
  TTavrinMenuItem& one = menu.Menus().Add();
  one.SetCaption("Open");
  TTavrinMenuItem& two = menu.Menus().Add();
  two.SetCaption("Save");
  TTavrinMenuItem& divider = menu.Menus().Add();
  divider.SetMenuType(mtDivider);
  two.SetSelected(true);

  const QString file = QDir::current().filePath(QStringLiteral("list_menu_popup_menu.png"));
  bool saved = false;
  QRect geometry;
  // The picture has to be taken inside the loop, since the panel is hidden once Popup returns. The
  // result goes into a flag because a failed ASSERT here would leave the lambda early and skip
  // CloseMenu.
  Later([&] {
    geometry = menu.Panel()->geometry();
    saved = form.grab().save(file, "PNG");
    menu.Menus().CloseMenu();
  });
  const QPoint at = form.mapToGlobal(QPoint(40, 30));
  menu.Popup(at.x(), at.y());
  ASSERT_TRUE(saved);

  QImage shot;
  ASSERT_TRUE(shot.load(file));
  shot = shot.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(300, 200));
  ASSERT_EQ(geometry.topLeft(), QPoint(40, 30));
  ASSERT_EQ(geometry.height(), 96);
  // right is exclusive and computed from the width, because QRect::right() gives the last column
  // inside, one less.
  const int left = geometry.left(), right = geometry.left() + geometry.width();

  // The form around the panel.
  EXPECT_EQ(At(shot, left - 1, 50), kFormColour.rgba());
  EXPECT_EQ(At(shot, right, 50), kFormColour.rgba());
  EXPECT_EQ(At(shot, 60, 29), kFormColour.rgba());
  EXPECT_EQ(At(shot, 60, 30 + 96), kFormColour.rgba());

  // Bands at 32-pixel steps; the icon column (no picture) shows the band's colour.
  const TColor bands[] = {kNormal, kSelected, kDivider};
  // The bands start at rows 30, 62 and 94. The first, middle and last row of each are sampled, so
  // a band shifted by one pixel is noticed.
  for (int i = 0; i < 3; ++i) {
    const int top = 30 + 32 * i;
    for (int y : {top, top + 16, top + 31})
      EXPECT_EQ(At(shot, left + 4, y), Rgb(bands[i])) << "band " << i << " y " << y;
  }
  // Row 110 is the middle of the divider, which must fill the whole width without a gap.
  for (int x = left; x < right; ++x) EXPECT_EQ(At(shot, x, 30 + 64 + 16), Rgb(kDivider)) << x;

  // Caption pixels only inside each caption rectangle.
  for (const TTavrinMenuItem* item : {&one, &two}) {
    const TRect c = item->CaptionRect();
    // CaptionRect is relative to the panel, so it is moved by the panel's position on the form,
    // left and 30.
    const QRect caption(left + c.Left, 30 + c.Top, c.Right - c.Left, c.Bottom - c.Top);
    const QRgb band = Rgb(item == &one ? kNormal : kSelected);
    const int top = 30 + item->Box().Top;
    // Counts the pixels that differ from the band, including the smoothed edges of the letters.
    // Without the count, a caption that was not painted at all would pass the position check.
    int text = 0;
    for (int y = top; y < top + 32; ++y)
      for (int x = left; x < right; ++x) {
        if (At(shot, x, y) == band) continue;
        ++text;
        EXPECT_TRUE(caption.contains(x, y)) << item->Caption() << " " << x << "," << y;
      }
    EXPECT_GT(text, 0) << item->Caption();
  }
}

}  // namespace
}  // namespace corvell
