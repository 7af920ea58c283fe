// A menu collection on a real widget, grabbed offscreen and read back from a PNG file:
// every state's colour sits in the bands the layout computed, and the badge at the first
// body's top-right corner.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <exception>
#include <vector>

#include "common/tests/paint_test_util.h"
#include "menubar/tests/menus_test_util.h"
#include "menubar/TvMenus.h"

namespace corvell {
namespace {

using test::At;
using test::MakePlain;
using test::Rgb;
using win::Rect;

constexpr TColor kNormal = 0x00A000;
constexpr TColor kFocused = 0xA0A000;
constexpr TColor kSelected = 0xA00000;
constexpr TColor kExpanded = 0x0080C0;
constexpr TColor kDisabled = 0x606060;

// Lays out and paints its collection on every paint event; the collection reaches the
// widget through the host interface.
class MenusWidget : public QWidget, public IMenuHost {
 public:
  MenusWidget() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 300);
  }
  TTvMenus menus{this};

  void Repaint() override { update(); }
  TPoint ClientToScreen(const TPoint& p) const override {
    const QPoint q = mapToGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
  }
  TPoint ScreenToClient(const TPoint& p) const override {
    const QPoint q = mapFromGlobal(QPoint(p.X, p.Y));
    return {q.x(), q.y()};
  }
  bool GetCursorPos(TPoint&) const override { return false; }
  TSize ClientSize() const override { return {width(), height()}; }
  bool IsMenuBar() const override { return true; }

 protected:
  void paintEvent(QPaintEvent*) override {
    try {
      QPainter p(this);
      menus.Layout(Rect(0, 0, width(), height()));
      menus.Paint(&p);
    } catch (const std::exception&) {
      // The test sees the missing pixels.
    }
  }
};

TEST(MenusScreenshot, StatesAndBadgeWhereTheLayoutPutThem) {
  MenusWidget widget;
  TTvMenus& menus = widget.menus;
  MakePlain(menus);
  TDefaultMenuStyles& d = menus.DefaultStyles();
  d.NormalStyle().SetColor(kNormal);
  d.FocusedStyle().SetColor(kFocused);
  d.SelectedStyle().SetColor(kSelected);
  d.ExpandedStyle().SetColor(kExpanded);
  d.DisableStyle().SetColor(kDisabled);

  TTvMenuItem* first = menus.Add();
  first->SetTitle("Home");
  first->SetFlashNum(100);
  TTvMenuItem* second = menus.Add();
  second->SetTitle("Declare");
  TTvMenuItem* selected = second->SubMenus().Add();
  selected->SetTitle("Monthly");
  TTvMenuItem* disabled = second->SubMenus().Add();
  disabled->SetTitle("Yearly");
  second->SetExpanded(true);
  selected->SetSelected(true);
  disabled->SetEnabled(false);
  TTvMenuItem* focused = menus.Add();
  focused->SetTitle("Help");
  focused->MouseEnter();

  const QString file = QDir::current().filePath(QStringLiteral("menu_items.png"));
  ASSERT_TRUE(widget.grab().save(file, "PNG"));
  QImage shot;
  ASSERT_TRUE(shot.load(file));
  shot = shot.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(200, 300));

  struct Band {
    TTvMenuItem* item;
    TColor color;
    int top;
  };
  const std::vector<Band> bands = {{first, kNormal, 0},      {second, kExpanded, 48},
                                   {selected, kSelected, 96}, {disabled, kDisabled, 144},
                                   {focused, kFocused, 192}};
  for (const Band& b : bands) {
    const TRect r = b.item->BodyRect();
    EXPECT_EQ(r, Rect(0, b.top, 200, b.top + 48)) << b.item->Title();
    // The icon column holds no picture: the style's colour shows there on every row.
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x : {0, 10, 31})
        ASSERT_EQ(At(shot, x, y), Rgb(b.color)) << b.item->Title() << " " << x << "," << y;
  }
  EXPECT_EQ(At(shot, 10, 250), Rgb(clWindow));  // the view below the items

  // The red badge in the first body's top-right 23 x 15 corner, and nowhere else.
  const TRect body = first->BodyRect();
  const TRect box = Rect(body.Right - 23, body.Top, body.Right, body.Top + 15);
  int inBox = 0, outside = 0;
  for (int y = body.Top; y < body.Bottom; ++y)
    for (int x = body.Left; x < body.Right; ++x) {
      if (At(shot, x, y) != Rgb(clRed)) continue;
      const bool in = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
      ++(in ? inBox : outside);
    }
  EXPECT_GT(inBox, 100);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(At(shot, body.Right - 30, body.Top + 7), Rgb(kNormal));
  EXPECT_EQ(At(shot, body.Right - 12, body.Top + 20), Rgb(kNormal));
  EXPECT_EQ(At(shot, body.Right - 12, 60), Rgb(kExpanded));
}

}  // namespace
}  // namespace corvell
