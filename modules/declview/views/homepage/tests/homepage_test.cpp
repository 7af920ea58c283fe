// The home page's tiles on screen: the controls a layout gives, the outlines, hover and
// clicks (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include <cstdlib>

#include "views/homepage/ViewHomepage.h"

namespace {

using dunmere::homepage::TFunction;

// The application is created on the first call and never deleted. argc and argv are static because
// QApplication keeps references to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "homepage_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The first tile opens T1/p1; its sub-label "plain" has no function, while "own" brings S1/sp. The
// empty second element still makes a tile, one without labels or a function.
const char* kLayout = R"(<root left="20" top="60" itemwidth="200" itemheight="100">
  <t><funccode><default>T1</default><param><default>p1</default></param></funccode>
    <labels><main><caption><default>Main</default></caption></main>
      <sub><s><caption><default>plain</default></caption></s>
           <s><caption><default>own</default></caption><funccode><default>S1</default><param><default>sp</default></param></funccode></s></sub></labels></t>
  <t/>
</root>)";

// Antialiased edges may blend a unit into the neighbouring ring.
::testing::AssertionResult Near(const QColor& got, const QColor& want) {
  // Each channel may differ by 2 units at most, so 0x42 accepts 0x40 to 0x44; alpha is not
  // compared.
  if (std::abs(got.red() - want.red()) <= 2 && std::abs(got.green() - want.green()) <= 2 &&
      std::abs(got.blue() - want.blue()) <= 2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.name().toStdString() << " instead of " << want.name().toStdString();
}

// A page with kLayout applied and its function calls recorded in opened instead of carried out.
// The recording lambda holds this, so a Page has to stay where it was constructed.
struct Page {
  std::unique_ptr<TfrmHomepage> page;
  std::vector<TFunction> opened;
  Page() {
    // Qt allows no widget before the application object exists, so this comes ahead of the form.
    App();
    page = std::make_unique<TfrmHomepage>(nullptr, "");
    page->resize(650, 400);
    page->LastPanelWidth = page->pnlBody->width();
    page->OpenFunction = [this](const TFunction& f) { opened.push_back(f); };
    page->ApplyLayout(dunmere::homepage::BuildLayoutFromText(kLayout, page->LayoutInput("4403", "/none")));
  }
  // Searches the panel's whole subtree by object name and type; null when nothing matches, which
  // the layout test uses to see that a label is gone.
  template <class T = QWidget>
  T* Child(const char* name) { return page->pnlBody->findChild<T*>(name); }
  // Coordinates are the panel's own. sendEvent delivers synchronously, so the repaint count and
  // cursor can be read right after the call.
  void Move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), page->pnlBody->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page->pnlBody, &e);
  }
  // Sends a left press and release 2 pixels inside the widget, which must not be null. The release
  // carries NoButton as its button state because Qt reports the state after the event.
  void Click(QWidget* w) {
    QPointF p(2, 2);
    QMouseEvent down(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
  }
};

TEST(Homepage, DesignAndControls) {
  Page p;
  EXPECT_EQ(p.page->objectName(), "frmHomepage");
  EXPECT_EQ(p.page->lbl3->text(), "常用功能");
  EXPECT_EQ(p.page->lbl3->pos(), QPoint(37, 21));
  EXPECT_EQ(p.page->img6->geometry(), QRect(22, 25, 4, 16));
  EXPECT_FALSE(p.page->img6->pixmap().isNull());
  EXPECT_TRUE(p.page->tmrSysInit->isSingleShot());
  EXPECT_EQ(p.page->tmrSysInit->interval(), 500);
  ASSERT_EQ(p.page->Tiles.size(), 2u);
  auto* main = p.Child<dunmere::TTileLabel>("lbl_0");
  auto* plain = p.Child<dunmere::TTileLabel>("lbl_0_0");
  auto* own = p.Child<dunmere::TTileLabel>("lbl_0_1");
  // An assertion that ends the test, since the checks below dereference all three pointers.
  ASSERT_TRUE(main && plain && own);
  EXPECT_EQ(main->pos(), QPoint(100, 83));
  // The sub-labels stack downwards: the first starts 4 pixels below the main label, each further
  // one 1 pixel below its predecessor.
  EXPECT_EQ(plain->y(), main->y() + main->height() + 4);
  EXPECT_EQ(own->y(), plain->y() + plain->height() + 1);
  EXPECT_TRUE(own->font().underline());
  EXPECT_EQ(own->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(plain->font().underline());

  // A new layout frees the old controls.
  p.page->ApplyLayout(dunmere::homepage::BuildLayoutFromText(
      R"(<root left="20" top="60" itemwidth="200" itemheight="100"><t/></root>)", p.page->LayoutInput("4403", "/none")));
  // No events are processed in between, so the old label has to be gone by the time ApplyLayout
  // returns.
  EXPECT_EQ(p.Child("lbl_0"), nullptr);
  EXPECT_EQ(p.page->Tiles.size(), 1u);
  // A layout that fails before its tiles keeps them.
  p.page->ApplyLayout(dunmere::homepage::BuildLayoutFromText("<root/>", p.page->LayoutInput("4403", "/none")));
  EXPECT_EQ(p.page->Tiles.size(), 1u);
}

TEST(Homepage, ClicksOpenTheirFunctions) {
  Page p;
  p.Click(p.Child("lbl_0_1"));
  p.Click(p.Child("lbl_0_0"));
  p.Click(p.Child("lbl_0"));
  // In click order: "own" opens its S1, "plain" falls back on the tile's T1, and the main label
  // opens T1 too.
  EXPECT_EQ(p.opened, (std::vector<TFunction>{{"S1", "sp"}, {"T1", "p1"}, {"T1", "p1"}}));
}

TEST(Homepage, HoverRepaintsOnceAndOutlines) {
  Page p;
  p.Move(5, 5);
  EXPECT_EQ(p.page->HoverRepaints(), 0);
  // The first tile starts at (20, 60), so this is one pixel inside it. The next move stays in the
  // same tile and must not add a repaint.
  p.Move(21, 61);
  p.Move(30, 70);
  EXPECT_EQ(p.page->HoverRepaints(), 1);
  EXPECT_EQ(p.page->pnlBody->cursor().shape(), Qt::PointingHandCursor);
  p.Move(300, 70);  // the second tile has no function
  EXPECT_EQ(p.page->HoverRepaints(), 2);
  EXPECT_EQ(p.page->pnlBody->cursor().shape(), Qt::ArrowCursor);

  // Back onto the first tile, so that it is the hovered one when the panel is rendered.
  p.Move(30, 70);
  QImage img = p.page->pnlBody->grab().toImage();
  // The platform colour 16024898 is $F48442: blue F4, green 84, red 42.
  EXPECT_TRUE(Near(img.pixelColor(120, 60), QColor(0x42, 0x84, 0xF4)));
  EXPECT_TRUE(Near(img.pixelColor(120, 59), QColor(0xF1, 0xF1, 0xF3)));  // 15987441
  EXPECT_TRUE(Near(img.pixelColor(340, 60), QColor(Qt::white)));  // the unhovered tile
  EXPECT_TRUE(Near(img.pixelColor(340, 59), QColor(0xF1, 0xF1, 0xF3)));
}

}  // namespace
