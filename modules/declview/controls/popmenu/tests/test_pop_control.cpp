// The drop-down command button and its list window offscreen: button pixels, opening,
// listing, choosing and closing.
#include "controls/popmenu/FrmPopMenuControl.h"
#include "controls/popmenu/PopMenuControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Graphics.h"

namespace dunmere {
namespace {

QRgb Rgb(corvell::TColor c) { return corvell::ColorToQColor(c).rgba(); }
// Forces the alpha byte to opaque, so a comparison depends on the red, green and blue values
// alone.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }
QImage Picture(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Keeps the event loop turning while it polls, since window activation and deferred deletion both
// arrive as events. The condition is tested before the clock, so one that already holds succeeds
// even with a limit of 0.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::unique_ptr<TPopRec> Rec(const char* caption, const char* key, bool visible = true,
                             bool enabled = true) {
  return std::make_unique<TPopRec>(TPopRec{caption, key, visible, enabled});
}

// Whether any pixel of the rectangle has exactly the colour.
bool HasPixel(const QImage& img, const QRect& r, QRgb color) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (At(img, x, y) == color) return true;
  return false;
}

// Gives each test a shown, active window with one button at (20, 20). The window owns the button
// as its Qt parent; button_ is a QPointer because a handler under test may delete the button, and
// it then reads as null.
class PopControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->setGeometry(100, 100, 400, 300);
    button_ = new TPopControl(window_.get());
    button_->move(20, 20);
    window_->show();
    window_->activateWindow();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs clicks
    // against an inactive window.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
  }
  void TearDown() override {
    // The null check is needed after the test whose handler deletes the button.
    if (button_ && button_->PopMenu()->isVisible()) button_->PopMenu()->hide();
  }

  // A click through the window system, as a user's: a pop-up open then sees it first.
  void UserClick(QWidget* w, QPoint at) {
    // The click goes to the native window, which exists once the widget has been shown, so the
    // point is first mapped from the widget to its top-level window.
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, at));
    QApplication::processEvents();
  }
  void ClickButton() { UserClick(button_, QPoint(10, 10)); }
  TFrmPopMenuControl* Menu() { return button_->PopMenu(); }
  bool Open() { return Menu()->isVisible(); }
  // The assertion returns from this helper only; the calling test goes on, which is why callers
  // check the result of the click themselves.
  void ClickRow(int i) {
    ASSERT_LT(size_t(i), Menu()->Rows().size());
    TPopMenuRow* row = Menu()->Rows()[size_t(i)];
    UserClick(row, QPoint(20, row->height() / 2));
  }

  std::unique_ptr<QWidget> window_;
  QPointer<TPopControl> button_;
};

TEST_F(PopControlTest, ConstructionDefaults) {
  // A separate button without a parent, so that nothing done by the fixture can influence the
  // defaults.
  TPopControl c;
  EXPECT_EQ(c.size(), QSize(120, 32));
  EXPECT_EQ(c.Text(), "");
  EXPECT_EQ(c.ButtonKind(), bkUsually);
  EXPECT_EQ(c.DefaultText(), "");
  EXPECT_EQ(c.BorderColor(), 15893825);
  EXPECT_EQ(c.ItemHeight(), 32);
  EXPECT_EQ(c.ShowMaxCount(), 1000);
  EXPECT_EQ(c.Font().Name(), "微软雅黑");
  EXPECT_EQ(c.Font().Size(), 10);
  EXPECT_EQ(c.Font().Color(), corvell::clWhite);
  EXPECT_TRUE(c.focusPolicy() & Qt::TabFocus);
  // Switching the kind there and back shows that the font colour is rewritten in both directions.
  c.SetButtonKind(bkUnUsually);
  EXPECT_EQ(c.Font().Color(), 15893825);
  c.SetButtonKind(bkUsually);
  EXPECT_EQ(c.Font().Color(), corvell::clWhite);
  ASSERT_NE(c.PopMenu(), nullptr);
  EXPECT_FALSE(c.PopMenu()->isVisible());
}

TEST_F(PopControlTest, FilledButtonPixels) {
  // With Text and DefaultText both empty, only the face, the corners and the chevron are painted,
  // so the centre pixel must show the bare face.
  const QImage img = Picture(button_);
  const int w = img.width(), h = img.height();
  const auto& blocks = PopButtonCorners();
  const int left[4] = {0, w - 4, 0, w - 4};
  const int top[4] = {0, 0, h - 4, h - 4};
  for (int b = 0; b < 4; ++b)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(testing::Message() << "block " << b << " " << x << "," << y);
        EXPECT_EQ(At(img, left[b] + x, top[b] + y), Rgb(blocks[size_t(b)][size_t(y)][size_t(x)]));
      }
  // The loop above compares with the same table the painting reads; these literals pin the actual
  // colours as well.
  EXPECT_EQ(At(img, 0, 1), Rgb(16577260));
  EXPECT_EQ(At(img, w - 1, h - 1), Rgb(corvell::clWhite));
  EXPECT_EQ(At(img, w / 2, h / 2), Rgb(14382133));
  // the chevron in the font colour, apex at (width - 15, (height - 5) / 2 + 5)
  EXPECT_EQ(At(img, w - 15, 18), Rgb(corvell::clWhite));
  // The chevron's arms rise four pixels to each side: from the apex (105, 18) on the default 120 x
  // 32 button to (101, 14) and (109, 14). The pixel between the arm ends, (105, 14), stays
  // face-coloured.
  EXPECT_EQ(At(img, w - 19, 14), Rgb(corvell::clWhite));
  EXPECT_EQ(At(img, w - 11, 14), Rgb(corvell::clWhite));
  EXPECT_EQ(At(img, w - 15, 14), Rgb(14382133));
}

TEST_F(PopControlTest, OutlinedButtonPixels) {
  button_->SetButtonKind(bkUnUsually);
  // Deliberately different from the font colour, so the last check can tell that the chevron
  // follows the font and not the border.
  button_->SetBorderColor(0x0000FF);
  const QImage img = Picture(button_);
  // The outline is sampled at the middle of the edges, away from the rounded corners.
  EXPECT_EQ(At(img, img.width() / 2, 0), Rgb(0x0000FF));
  EXPECT_EQ(At(img, img.width() / 2, img.height() - 1), Rgb(0x0000FF));
  EXPECT_EQ(At(img, 0, img.height() / 2), Rgb(0x0000FF));
  EXPECT_EQ(At(img, img.width() / 2, img.height() / 2), Rgb(corvell::clWhite));
  EXPECT_EQ(At(img, 10, 10), Rgb(corvell::clWhite));
  EXPECT_EQ(At(img, img.width() - 15, 18), Rgb(15893825));  // chevron in the font colour
}

TEST_F(PopControlTest, PlaceholderAndText) {
  // Covers x 2 to 91 and y 4 to 27, which keeps clear of the border and of the chevron starting at
  // x 101.
  const QRect textArea(2, 4, 120 - 30, 32 - 8);  // left of the chevron
  QImage img = Picture(button_);
  for (int y = textArea.top(); y <= textArea.bottom(); ++y)
    for (int x = textArea.left(); x <= textArea.right(); ++x)
      ASSERT_EQ(At(img, x, y), Rgb(14382133)) << x << "," << y;  // nothing written

  button_->SetButtonKind(bkUnUsually);
  button_->SetDefaultText("请选择导出方式");
  img = Picture(button_);
  // Smoothed glyph edges are blends, so an exact match comes from pixels the glyph covers fully.
  // One such pixel is enough.
  EXPECT_TRUE(HasPixel(img, textArea, Rgb(10066329)));
  button_->SetText("导出");
  img = Picture(button_);
  // Once Text is set, the placeholder and its grey must be gone, and the font colour set by the
  // kind takes over.
  EXPECT_FALSE(HasPixel(img, textArea, Rgb(10066329)));
  EXPECT_TRUE(HasPixel(img, textArea, Rgb(15893825)));
}

// The button keeps its default filled kind here, so the pale face and outline show that the
// disabled look wins over the kind. Its text is drawn in the placeholder grey although Text is
// set.
TEST_F(PopControlTest, DisabledLook) {
  button_->SetText("导出");
  button_->setEnabled(false);
  const QImage img = Picture(button_);
  EXPECT_EQ(At(img, 5, img.height() / 2), Rgb(16118512));
  EXPECT_EQ(At(img, img.width() / 2, 0), Rgb(15000804));
  EXPECT_EQ(At(img, img.width() - 15, 18), Rgb(14013909));
  EXPECT_TRUE(HasPixel(img, QRect(2, 4, 90, 24), Rgb(10066329)));
}

TEST_F(PopControlTest, NoItemsNothingOpens) {
  ClickButton();
  EXPECT_FALSE(Open());
  // Click records the current button before it looks at the items, so this holds even though
  // nothing opened.
  EXPECT_EQ(CurrentPopControl(), button_.data());
  // only invisible items: nothing to list, nothing opens
  button_->AddItem(Rec("隐藏", "hidden", false));
  button_->AddItem(nullptr);
  // The null record was dropped and the invisible one kept, so the next click gets past the empty
  // check and must be stopped by the lack of visible rows.
  EXPECT_EQ(Menu()->Items().size(), 1u);
  ClickButton();
  EXPECT_FALSE(Open());
}

TEST_F(PopControlTest, ListsAtMostShowMaxCountVisibleRows) {
  // Four records, three of them visible, with a limit of two: this separates the visibility filter
  // from the row limit.
  button_->SetShowMaxCount(2);
  button_->AddItem(Rec("选中职工", "select_item"));
  button_->AddItem(Rec("不显示", "hidden", false));
  button_->AddItem(Rec("所有职工并导出全部明细", "all_item"));
  button_->AddItem(Rec("第三项", "third"));
  ClickButton();
  ASSERT_TRUE(Open());
  TFrmPopMenuControl* menu = Menu();
  EXPECT_EQ(menu->pos(), button_->mapToGlobal(QPoint(0, button_->height())));
  // The limit cuts the rows, not the copies, so the third visible item is copied although it gets
  // no row.
  ASSERT_EQ(menu->Shown().size(), 3u);  // copies of the visible items
  EXPECT_NE(menu->Shown()[0].get(), menu->Items()[0].get());
  const auto rows = menu->Rows();
  ASSERT_EQ(rows.size(), 2u);
  // With 32-pixel items, row 0 starts at y 10 and row 1 at 32 + 10 = 42; the window is 2 x 32 + 20
  // = 84 high.
  EXPECT_EQ(rows[0]->geometry(), QRect(2, 10, menu->width() - 4, 32));
  EXPECT_EQ(rows[1]->y(), 42);
  EXPECT_EQ(rows[1]->Label()->text(), QStringLiteral("所有职工并导出全部明细"));
  EXPECT_EQ(rows[1]->Label()->x(), 16);
  EXPECT_EQ(menu->height(), 84);
  const QFontMetrics metrics(button_->Font().ToQFont());
  const int widest = std::max(metrics.horizontalAdvance(QStringLiteral("选中职工")),
                              metrics.horizontalAdvance(QStringLiteral("所有职工并导出全部明细")));
  EXPECT_EQ(menu->width(), std::max(button_->width(), widest + 36));

  const QImage img = Picture(menu);
  // The outer frame ring is at pixel 0 and the inner one at pixel 1; (5, 5) lies in the white
  // margin above the first row.
  EXPECT_EQ(At(img, 0, 0), Rgb(15461355));
  EXPECT_EQ(At(img, menu->width() - 1, menu->height() - 1), Rgb(15461355));
  EXPECT_EQ(At(img, 1, 1), Rgb(14210004));
  EXPECT_EQ(At(img, menu->width() - 2, 5), Rgb(14210004));
  EXPECT_EQ(At(img, 5, 5), Rgb(corvell::clWhite));

  // the row under the mouse is light blue, the others white
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), rows[1]->mapToGlobal(QPointF(5, 5)));
  // sendEvent delivers at once, so the palettes can be read straight away. Entering the other row
  // afterwards must take the highlight off this one.
  QApplication::sendEvent(rows[1], &enter);
  EXPECT_EQ(rows[1]->palette().color(QPalette::Window), corvell::ColorToQColor(16381684));
  EXPECT_EQ(rows[0]->palette().color(QPalette::Window), corvell::ColorToQColor(corvell::clWhite));
  QApplication::sendEvent(rows[0], &enter);
  EXPECT_EQ(rows[1]->palette().color(QPalette::Window), corvell::ColorToQColor(corvell::clWhite));
}

TEST_F(PopControlTest, ChoosingRows) {
  // Keeps the key as a string, because the record handed to the handler is the list's copy and is
  // freed at the next opening.
  std::vector<std::pair<corvell::TObject*, std::string>> chosen;
  button_->OnPopSelect = [&](corvell::TObject* sender, PPopRec item) {
    chosen.emplace_back(sender, item->Key);
  };
  button_->AddItem(Rec("选中职工", "select_item", true, false));
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ASSERT_TRUE(Open());
  EXPECT_EQ(Menu()->Rows()[0]->Label()->palette().color(QPalette::WindowText),
            corvell::ColorToQColor(10066329));
  EXPECT_EQ(Menu()->Rows()[1]->Label()->palette().color(QPalette::WindowText),
            corvell::ColorToQColor(corvell::clBlack));
  ClickRow(0);  // disabled: only closes
  EXPECT_FALSE(Open());
  EXPECT_TRUE(chosen.empty());

  // The click on the disabled row closed the list, so it has to be opened again before the enabled
  // row can be chosen.
  ClickButton();
  ASSERT_TRUE(Open());
  ClickRow(1);
  EXPECT_FALSE(Open());
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0].first, button_.data());
  EXPECT_EQ(chosen[0].second, "all_item");
}

TEST_F(PopControlTest, CustomClickNeverOpens) {
  int clicks = 0;
  button_->OnCustomClick = [&](corvell::TObject* sender) {
    EXPECT_EQ(sender, button_.data());
    ++clicks;
  };
  // The item makes sure that the handler, and not an empty list, is what keeps the window closed.
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ClickButton();
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(Open());
}

TEST_F(PopControlTest, ClickOnTheButtonWhileOpenClosesForGood) {
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ASSERT_TRUE(Open());
  // The open pop-up sees this press first and closes. The button must not take the same click as a
  // request to open again, and the later event pass checks that nothing delayed does so.
  ClickButton();
  EXPECT_FALSE(Open());
  QApplication::processEvents();
  EXPECT_FALSE(Open());
  // That press is not handed on to the button once the list closed (platforms that
  // replay a press outside a pop-up would otherwise open it again; offscreen does not).
  EXPECT_TRUE(Menu()->testAttribute(Qt::WA_NoMouseReplay));
  // a press elsewhere closes it too, and is handed on
  ClickButton();
  ASSERT_TRUE(Open());
  // The point is clear of both the button, which ends at (140, 52), and the list below it.
  UserClick(window_.get(), QPoint(300, 250));
  EXPECT_FALSE(Open());
  EXPECT_FALSE(Menu()->testAttribute(Qt::WA_NoMouseReplay));
  // and the programmatic toggle
  button_->Click();
  ASSERT_TRUE(Open());
  button_->Click();
  EXPECT_FALSE(Open());
}

TEST_F(PopControlTest, ClickOnTheFrameWithinTheButtonsSizeCloses) {
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ASSERT_TRUE(Open());
  // Read in the button's coordinates, (5, 4) would be a point on the button. It belongs to the
  // list window's margin instead, above the first row at y 10, and has to close the list.
  UserClick(Menu(), QPoint(5, 4));  // the top margin, within the button's size
  EXPECT_FALSE(Open());
}

TEST_F(PopControlTest, ItemsChangedBetweenOpeningsShowNextTime) {
  button_->AddItem(Rec("甲", "a"));
  ClickButton();
  ASSERT_EQ(Menu()->Rows().size(), 1u);
  // This click closes the list, so the second item is added while it is closed and the third click
  // has to build the rows anew.
  ClickButton();
  button_->AddItem(Rec("乙", "b"));
  ClickButton();
  ASSERT_TRUE(Open());
  EXPECT_EQ(Menu()->Rows().size(), 2u);
}

TEST_F(PopControlTest, HandlerThatClearsTheItemsWhileChoosing) {
  int calls = 0;
  button_->OnPopSelect = [&](corvell::TObject*, PPopRec item) {
    // The key is read before ClearItems, which frees the list's copies, including the one item
    // points to.
    EXPECT_EQ(item->Key, "all_item");
    ++calls;
    button_->ClearItems();
    button_->AddItem(Rec("新项", "fresh"));
  };
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ASSERT_TRUE(Open());
  ClickRow(0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Open());
  QApplication::processEvents();  // the old rows are freed now
  ClickButton();
  ASSERT_TRUE(Open());
  // One row with the new caption shows that the old item is gone and that the record added inside
  // the handler survived the choice.
  ASSERT_EQ(Menu()->Rows().size(), 1u);
  EXPECT_EQ(Menu()->Rows()[0]->Label()->text(), QStringLiteral("新项"));
}

TEST_F(PopControlTest, HandlerThatDeletesTheButtonWhileChoosing) {
  // Destroys the button while its list window is still reporting, which takes the destructor
  // through its deleteLater branch.
  button_->OnPopSelect = [&](corvell::TObject*, PPopRec) { delete button_.data(); };
  button_->AddItem(Rec("所有职工", "all_item"));
  ClickButton();
  ASSERT_TRUE(Open());
  // Taken before the click, because the window can no longer be reached through the button
  // afterwards.
  QPointer<TFrmPopMenuControl> menu = Menu();
  ClickRow(0);
  EXPECT_TRUE(button_.isNull());
  EXPECT_EQ(CurrentPopControl(), nullptr);
  // The window outlives the button until the event loop handles the deferred deletion, hence the
  // wait instead of an immediate check.
  ASSERT_TRUE(WaitFor([&] { return menu.isNull(); }));
}

}  // namespace
}  // namespace dunmere
