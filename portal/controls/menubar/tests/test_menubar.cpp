// The bar and its pop-up panels as widgets, offscreen: sizing, the modal loop (returning
// only after the pop-up closed, moves and presses outside ending it and handled
// afterwards), the busy guard, non-modal pop-ups, forms freeing panels, and a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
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
#include <string>
#include <vector>

#include "common/PopupLoop.h"
#include "common/tests/paint_test_util.h"
#include "menubar/MenuBar.h"
#include "menubar/tests/menus_test_util.h"
#include "win/debugout.h"

namespace corvell {
namespace {

using test::At;
using test::MakePlain;
using test::Rgb;
using win::Rect;

constexpr TColor kBar = 0x00A000;
constexpr TColor kPanel = 0xC08040;
const QColor kForm(250, 250, 120);
const char kBusyText[] = "TMenuControl.Can not response ... ";

// The object the pending calls of Later belong to, freed at the end of each test, so that
// a call left over by a failed test never runs in the next one.
QObject*& LaterContext() {
  static QObject* context = nullptr;
  return context;
}

// Runs f from whichever event loop runs next (a modal loop, when one is open).
void Later(std::function<void()> f) {
  QTimer::singleShot(0, LaterContext() ? LaterContext() : qApp, std::move(f));
}

// A move without buttons straight to a widget, as the window would deliver it.
void MoveTo(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Release(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)),
                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

QPoint Centre(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }

void NoSubMenuSign(TTvMenuItem* item) {
  TMenuStyles& s = item->Styles();
  for (TBarMenuStyle* st : {&s.NormalStyle(), &s.DisableStyle(), &s.FocusedStyle(),
                            &s.SelectedStyle(), &s.ExpandedStyle()})
    st->SubMenuSign().SetVisible(false);
}

TPopupPanel* PanelOf(TTvMenuItem* item) {
  return dynamic_cast<TPopupPanel*>(item->SubMenus().PopupPanel());
}

bool Open(TTvMenuItem* item) {
  TPopupPanel* p = PanelOf(item);
  return p && p->isVisible();
}

// A broken test must not hang: after a while every panel is hidden, which ends every loop.
class Watchdog {
 public:
  Watchdog() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "a pop-up was still open after 5 s";
      for (QWidget* w : QApplication::allWidgets())
        if (dynamic_cast<TPopupPanel*>(w)) w->hide();
    });
    timer_.start(5000);
  }

 private:
  QTimer timer_;
};

class DebugLines {
 public:
  DebugLines() {
    win::SetDebugOutputSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~DebugLines() { win::SetDebugOutputSink(nullptr); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l == text;
    return n;
  }
  std::vector<std::string> lines;
};

// A 400 x 300 form with a bar at (10, 100): three 48-pixel items A, B, C; B's sub-menus
// (two 48-pixel items) pop up at ppRightDown in a panel 150 wide.
struct BarForm : ::testing::Test {
  BarForm() {
    LaterContext() = context.get();
    form->resize(400, 300);
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, kForm);
    form->setPalette(pal);
    bar = new TMenuBar(form.get());
    bar->setObjectName("mnbrTest");
    bar->SetAlign(alNone);
    bar->move(10, 100);
    TTvMenus& m = bar->Menus();
    MakePlain(m);
    for (TBarMenuStyle* s : {&m.DefaultStyles().NormalStyle(), &m.DefaultStyles().FocusedStyle()})
      s->SetColor(kBar);
    a = m.Add();
    b = m.Add();
    c = m.Add();
    NoSubMenuSign(b);
    TTvMenus& sub = b->SubMenus();
    sub.MenuContainer().SetDisplayStyle(dsPopup);
    sub.MenuContainer().SetPopupPosion(ppRightDown);
    sub.MenuContainer().SetAutoWidth(false);
    sub.MenuContainer().SetWidth(150);
    sub.MenuContainer().SetColor(kPanel);
    for (TBarMenuStyle* s :
         {&sub.DefaultStyles().NormalStyle(), &sub.DefaultStyles().FocusedStyle(),
          &sub.DefaultStyles().SelectedStyle(), &sub.DefaultStyles().ExpandedStyle()})
      s->SetColor(kPanel);
    s1 = sub.Add();
    s2 = sub.Add();
    form->show();
  }
  ~BarForm() override {
    LaterContext() = nullptr;
    QCoreApplication::sendPostedEvents();
  }
  QPoint BodyCentre(TTvMenuItem* item) const { return Centre(item->BodyRect()); }

  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
  TMenuBar* bar = nullptr;
  TTvMenuItem *a = nullptr, *b = nullptr, *c = nullptr, *s1 = nullptr, *s2 = nullptr;
  Watchdog watchdog;
};

// ---- Sizing ----

TEST_F(BarForm, TheBarSizesItselfToItsItemsAtOnce) {
  EXPECT_EQ(bar->height(), 144);
  EXPECT_EQ(bar->width(), 200);
  EXPECT_EQ(bar->minimumHeight(), 144);
  EXPECT_EQ(bar->maximumHeight(), 144);
  bar->Menus().Add();
  EXPECT_EQ(bar->height(), 192);
  bar->Menus().Delete(3);
  bar->Menus().MenuContainer().Margins().SetTop(2);
  bar->Menus().MenuContainer().Margins().SetBottom(4);
  EXPECT_EQ(bar->height(), 150);
  EXPECT_EQ(b->BodyRect(), Rect(0, 50, 200, 98));

  for (TTvMenuItem* item : {a, b, c}) item->SetVisible(false);
  EXPECT_EQ(bar->height(), 6);

  // The container's constraints hold the other direction.
  bar->Menus().MenuContainer().Constraints().SetMaxWidth(120);
  EXPECT_EQ(bar->width(), 120);
  EXPECT_EQ(bar->maximumWidth(), 120);

  // A bar the guide can find among the form's children.
  const QList<TMenuControl*> bars = form->findChildren<TMenuControl*>();
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars[0], bar);
  EXPECT_STREQ(bars[0]->ClassName(), "TMenuBar");
}

TEST_F(BarForm, AClientAlignedBarKeepsTheSizeItIsGiven) {
  bar->SetAlign(alClient);
  bar->resize(200, 260);
  bar->Menus().Add();
  EXPECT_EQ(bar->height(), 260);
  EXPECT_EQ(bar->Menus().MenuContainer().Height(), 260);
  EXPECT_EQ(bar->minimumHeight(), 0);
  // A new bar: alLeft, anchored left and top, visible and enabled, 200 x 100.
  TMenuBar fresh(form.get());
  EXPECT_EQ(fresh.Align(), alLeft);
  EXPECT_EQ(fresh.Anchors(), (TAnchors{akLeft, akTop}));
  EXPECT_TRUE(fresh.Visible());
  EXPECT_TRUE(fresh.Enabled());
  EXPECT_EQ(fresh.size(), QSize(200, 100));
  EXPECT_EQ(fresh.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(fresh.hasMouseTracking());
}

// ---- The modal pop-up ----

TEST_F(BarForm, HoveringAnAutoPopupItemOpensTheModalPanelUntilItCloses) {
  bool seenOpen = false, returned = false;
  int depth = 0;
  QRect geometry;
  Later([&] {
    seenOpen = !returned && Open(b) && b->SubMenus().PopupShown();
    depth = TPopupLoop::Depth();
    geometry = PanelOf(b)->geometry();
    b->ClosePopupPanel();
  });
  MoveTo(bar, BodyCentre(b));
  returned = true;
  EXPECT_TRUE(seenOpen);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  EXPECT_EQ(geometry, QRect(210, 148, 150, 96));
  EXPECT_FALSE(Open(b));
  EXPECT_FALSE(b->SubMenus().PopupShown());
  EXPECT_FALSE(bar->Busy());
  TPopupPanel* panel = PanelOf(b);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), form.get());
  EXPECT_EQ(panel->OwnerControl(), bar);
  EXPECT_EQ(panel->OwnerForm(), form.get());
  EXPECT_EQ(panel->Menus(), nullptr);
  // The sub-menus report to their item again.
  EXPECT_TRUE(static_cast<bool>(b->SubMenus().OnMenusChange));
  b->SubMenus().Add();
  EXPECT_EQ(panel->geometry(), QRect(210, 148, 150, 96));
}

TEST_F(BarForm, MovingIntoThePanelKeepsItAndOntoAnotherItemClosesIt) {
  bool keptAfterPanelMove = false, keptInOwner = false;
  TMenuItemState subState = msNormal;
  Later([&] {
    TPopupPanel* panel = PanelOf(b);
    MoveTo(panel, Centre(s1->BodyRect()));
    keptAfterPanelMove = Open(b);
    subState = s1->State();
    MoveTo(bar, BodyCentre(b));  // strictly inside the owner item
    keptInOwner = Open(b);
    MoveTo(bar, BodyCentre(c));  // ends the loop; held until the pop-up has closed
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_TRUE(keptAfterPanelMove);
  EXPECT_EQ(subState, msFocused);
  EXPECT_TRUE(keptInOwner);
  EXPECT_FALSE(Open(b));
  EXPECT_EQ(c->State(), msNormal);  // not handled yet
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(bar->Menus().HoverItem(), c);
  EXPECT_EQ(c->State(), msFocused);
  EXPECT_EQ(b->State(), msNormal);
}

TEST_F(BarForm, APressOutsideClosesThePopupAndReachesItsWidgetAfterwards) {
  auto* button = new QPushButton("OK", form.get());
  button->setGeometry(20, 20, 80, 30);
  button->show();
  int clicks = 0, clicksInLoop = -1;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  Later([&] {
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    clicksInLoop = clicks;
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_EQ(clicksInLoop, 0);
  EXPECT_FALSE(Open(b));
  EXPECT_EQ(clicks, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(clicks, 1);
}

TEST_F(BarForm, WhileThePopupIsOpenTheBarDropsItsOwnEventsAndThePanelsArrive) {
  DebugLines debug;
  int dropped = 0;
  TTvMenuItem* panelHover = nullptr;
  Later([&] {
    MoveTo(bar, BodyCentre(b) + QPoint(3, 0));
    Release(bar, BodyCentre(b));
    dropped = debug.Count(kBusyText);
    MoveTo(PanelOf(b), Centre(s2->BodyRect()));
    panelHover = b->SubMenus().HoverItem();
    b->ClosePopupPanel();
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(panelHover, s2);
  EXPECT_FALSE(bar->Busy());
  // The bar takes its events again.
  MoveTo(bar, BodyCentre(a));
  EXPECT_EQ(a->State(), msFocused);
  EXPECT_EQ(debug.Count(kBusyText), 2);
}

TEST_F(BarForm, NestedPopupsRunNestedLoopsAndAMoveBackClosesTheInnerOne) {
  s1->SubMenus().Add();  // pops up beside s1, as its collection does
  int depth = 0;
  bool innerOpen = false, innerOpenAfter = true, outerOpenAfter = false;
  TTvMenuItem* hover = nullptr;
  Later([&] {
    Later([&] {
      depth = TPopupLoop::Depth();
      innerOpen = Open(s1);
      MoveTo(PanelOf(b), Centre(s2->BodyRect()));  // back in the outer panel
    });
    MoveTo(PanelOf(b), Centre(s1->BodyRect()));  // returns once the inner pop-up closed
    innerOpenAfter = Open(s1);
    outerOpenAfter = Open(b);
    QCoreApplication::sendPostedEvents();  // the held move, judged by the outer loop
    hover = b->SubMenus().HoverItem();
    b->ClosePopupPanel();
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_EQ(depth, 2);
  EXPECT_TRUE(innerOpen);
  EXPECT_FALSE(innerOpenAfter);
  EXPECT_TRUE(outerOpenAfter);
  EXPECT_EQ(hover, s2);
  EXPECT_EQ(s2->State(), msFocused);
  EXPECT_EQ(s1->State(), msNormal);
  EXPECT_EQ(TPopupLoop::Depth(), 0);
  EXPECT_FALSE(Open(b));
}

TEST_F(BarForm, SelectionIsClearedAndItemsCollapsedAfterTheClose) {
  TTvMenus& sub = b->SubMenus();
  sub.MenuContainer().SetClearSelectionOnHide(true);
  sub.MenuContainer().SetDeepCollapse(true);
  TTvMenus& inner = s1->SubMenus();
  inner.MenuContainer().SetDisplayStyle(dsExpand);
  inner.Add();
  bool selected = false, expanded = false;
  Later([&] {
    s2->SetSelected(true);
    s1->SetExpanded(true);
    selected = s2->Selected();
    expanded = s1->Expanded();
    b->ClosePopupPanel();
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_TRUE(selected);
  EXPECT_TRUE(expanded);
  EXPECT_FALSE(s2->Selected());
  EXPECT_FALSE(s1->Expanded());
}

TEST_F(BarForm, AClickInThePanelReachesItsItem) {
  int clicks = 0;
  s2->OnClick = [&](TObject*) { ++clicks; };
  Later([&] {
    TPopupPanel* panel = PanelOf(b);
    const QPoint p = Centre(s2->BodyRect());
    MoveTo(panel, p);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, p);
    // The click is queued after the release; the pop-up closes once it ran.
    Later([&] { b->ClosePopupPanel(); });
  });
  MoveTo(bar, BodyCentre(b));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(s2->Selected());
}

TEST_F(BarForm, AClickOnTheBarRunsQueuedAfterTheRelease) {
  int clicks = 0;
  a->OnClick = [&](TObject*) { ++clicks; };
  MoveTo(bar, BodyCentre(a));
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, BodyCentre(a));
  EXPECT_EQ(clicks, 0);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(a->Selected());
  // A release outside the control after a press on it is no click.
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, BodyCentre(c));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(500, 10));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(c->Selected());
}

// ---- Non-modal pop-ups and lifetimes ----

TEST_F(BarForm, ANonModalPopupStaysUntilClosePopupPanel) {
  EXPECT_TRUE(b->Popup(true));
  ASSERT_TRUE(Open(b));
  EXPECT_FALSE(b->SubMenus().PopupShown());
  EXPECT_FALSE(PanelOf(b)->Modal());
  EXPECT_EQ(PanelOf(b)->geometry(), QRect(210, 148, 150, 96));
  TRect r;
  b->GetScreenRect(r);
  const QPoint origin = form->mapToGlobal(QPoint(210, 148));
  EXPECT_EQ(r, Rect(origin.x(), origin.y(), origin.x() + 150, origin.y() + 96));
  // Its changes reach the panel.
  s2->SetVisible(false);
  EXPECT_EQ(PanelOf(b)->height(), 48);
  b->ClosePopupPanel();
  EXPECT_FALSE(Open(b));
  EXPECT_TRUE(PanelOf(b)->Modal());
}

TEST_F(BarForm, APanelNearTheFormsEdgeMovesInside) {
  form->resize(300, 300);
  b->Popup(true);
  EXPECT_EQ(PanelOf(b)->geometry(), QRect(150, 148, 150, 96));
  b->ClosePopupPanel();
}

TEST_F(BarForm, ABarThatIsAWindowItselfOpensNothing) {
  TMenuBar lone;
  TTvMenuItem* item = lone.Menus().Add();
  item->SubMenus().MenuContainer().SetDisplayStyle(dsPopup);
  item->SubMenus().Add();
  item->Popup(true);
  TPopupPanel* panel = PanelOf(item);
  EXPECT_TRUE(panel == nullptr || !panel->isVisible());
  EXPECT_FALSE(item->SubMenus().PopupShown());
}

TEST_F(BarForm, AFormFreeingThePanelFirstLeavesNothingDangling) {
  b->Popup(true);
  ASSERT_TRUE(Open(b));
  // The bar moves to another form; the old form frees the panel.
  auto other = std::make_unique<QWidget>();
  other->resize(400, 300);
  bar->setParent(other.get());
  other->show();
  form.reset();
  EXPECT_EQ(b->SubMenus().PopupPanel(), nullptr);
  b->ClosePopupPanel();
  // A new panel on the new form.
  b->Popup(true);
  ASSERT_TRUE(Open(b));
  EXPECT_EQ(PanelOf(b)->parentWidget(), other.get());
  other.reset();  // frees the bar, its items and the panel
}

TEST_F(BarForm, DeletingTheFormWithAnOpenPanelFreesEverything) {
  b->Popup(true);
  ASSERT_TRUE(Open(b));
  form.reset();
  SUCCEED();
}

// ---- Screenshot ----

TEST_F(BarForm, ScreenshotOfANonModalPopup) {
  b->Popup(true);
  ASSERT_TRUE(Open(b));
  const QString file = QDir::current().absoluteFilePath("menubar_popup.png");
  ASSERT_TRUE(form->grab().save(file, "PNG"));
  QImage img;
  ASSERT_TRUE(img.load(file));
  img = img.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(img.size(), QSize(400, 300));
  EXPECT_EQ(bar->height(), 144);

  const TRect barRect = Rect(10, 100, 210, 244);
  const TRect panelRect = Rect(210, 148, 360, 244);
  int wrong = 0;
  std::string first;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const TPoint p{x, y};
      QRgb expected = kForm.rgb();
      if (x >= barRect.Left && x < barRect.Right && y >= barRect.Top && y < barRect.Bottom)
        expected = Rgb(kBar);
      else if (x >= panelRect.Left && x < panelRect.Right && y >= panelRect.Top &&
               y < panelRect.Bottom)
        expected = Rgb(kPanel);
      if (At(img, p.X, p.Y) != (expected | 0xFF000000u)) {
        if (wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first;
  b->ClosePopupPanel();
}

}  // namespace
}  // namespace corvell
