// The control bases offscreen: the grid panel's cells and drawing, the two-picture image,
// the custom control's enter, exit, first show and painting.
#include "tessel/tvcontrols.h"
#include "win/qtestenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace {

// Pumps the event loop until the condition holds or the time runs out. The condition is tested
// first, so one that already holds returns without handling any events.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Gives every item an equal share of 100, for example 25 each for 4 items. Clearing first lets a
// test refill a collection with a different count.
void Fill(tessel::TCellCollection& c, int count) {
  c.Clear();
  for (int i = 0; i < count; ++i) c.Add()->SetValue(100.0 / count);
}

TEST(GridPanel, CellsTileTheInnerAreaAndPointsFindTheirItems) {
  tessel::TTesselGridPanel grid;
  grid.resize(273, 175);
  // The padding leaves the columns 5 to 268, which is 273 - 10 = 263 pixels, and the rows the full
  // 175.
  grid.SetPadding({5, 0, 5, 0});
  Fill(grid.ColumnCollection(), 7);
  Fill(grid.RowCollection(), 6);
  ASSERT_EQ(grid.ColumnCollection().Count(), 7);
  EXPECT_EQ(grid.CellRect(0, 0).Left, 5);
  EXPECT_EQ(grid.CellRect(0, 6).Right, 268);
  EXPECT_EQ(grid.CellRect(5, 0).Bottom, 175);
  // 263 does not divide evenly by 7, so the edges are rounded; each column must still start
  // exactly where the previous one ends.
  for (int c = 1; c < 7; ++c) EXPECT_EQ(grid.CellRect(0, c).Left, grid.CellRect(0, c - 1).Right);
  // Row 6 is one past the last of the 6 rows.
  EXPECT_TRUE(grid.CellRect(6, 0).IsEmpty());

  const win::TRect c3 = grid.CellRect(2, 3);
  const win::TPoint inCol3{c3.Left + 1, c3.Top + 1};
  EXPECT_EQ(grid.GetPointColumnCell(inCol3), grid.ColumnCollection().Items(3));
  EXPECT_EQ(grid.GetPointRowCell(inCol3), grid.RowCollection().Items(2));
  EXPECT_EQ(grid.GetPointColumnCell({2, 50}), nullptr);    // left padding
  EXPECT_EQ(grid.GetPointColumnCell({270, 50}), nullptr);  // right padding
  // The row lookup also rejects a point in the side padding, although its Y lies in a row.
  EXPECT_EQ(grid.GetPointRowCell({2, 50}), nullptr);
  // 175 is the exclusive bottom edge, so the last row ends at 174.
  EXPECT_EQ(grid.GetPointRowCell({100, 175}), nullptr);

  // Refilled with 4 x 3 the cells follow.
  Fill(grid.ColumnCollection(), 4);
  Fill(grid.RowCollection(), 3);
  // 267 is the last pixel column before the right padding.
  EXPECT_EQ(grid.GetPointColumnCell({267, 0}), grid.ColumnCollection().Items(3));
  // Edges round to the nearest pixel: 5 + 3 * 263 / 4 = 202.25 gives 202, and 2 * 175 / 3 = 116.67
  // gives 117.
  EXPECT_EQ(grid.CellRect(2, 3), win::Rect(202, 117, 268, 175));
}

TEST(GridPanel, EachPaintOffersEveryCellOnce) {
  tessel::TTesselGridPanel grid;
  grid.resize(273, 175);
  grid.SetPadding({5, 0, 5, 0});
  grid.SetColor(0xFFFFFF);
  Fill(grid.ColumnCollection(), 7);
  Fill(grid.RowCollection(), 6);
  // A multiset keeps duplicates, so a cell offered twice in one paint would be noticed.
  std::multiset<std::pair<int, int>> seen;
  int64_t area = 0;
  grid.OnBeforeDrawCell = [&](QPainter& p, const win::TRect& r, int row, int col) {
    seen.insert({row, col});
    area += r.Width() * r.Height();
    // Marks only the top left pixel of each cell; the checks below find the first mark at x = 5
    // and untouched background at x = 4.
    p.fillRect(QRect(r.Left, r.Top, 1, 1), Qt::black);
  };
  const QImage image = grid.grab().toImage();
  EXPECT_EQ(seen.size(), 42u);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 7; ++c) EXPECT_EQ(seen.count({r, c}), 1u) << r << "," << c;
  // The areas of the cells must add up to the whole padded area, 46025 pixels.
  EXPECT_EQ(area, 263 * 175);
  EXPECT_EQ(image.pixel(5, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(4, 0) & 0xFFFFFF, 0xFFFFFFu);
  seen.clear();
  // A second grab paints again and must offer all 42 cells anew.
  grid.grab();
  EXPECT_EQ(seen.size(), 42u);
}

TEST(TesselImage, ShowsThePictureOfItsIndex) {
  tessel::TTesselImage image;
  image.resize(20, 28);
  QImage red(20, 28, QImage::Format_ARGB32), blue(20, 28, QImage::Format_ARGB32);
  red.fill(qRgb(255, 0, 0));
  blue.fill(qRgb(0, 0, 255));
  image.Picture(0).SetImage(red);
  image.Picture(1).SetImage(blue);
  // The mask drops the alpha byte, so only the colour is compared.
  EXPECT_EQ(image.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
  image.SetImageIndex(1);
  EXPECT_EQ(image.ImageIndex(), 1);
  EXPECT_EQ(image.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
  image.SetImageIndex(2);  // ignored
  EXPECT_EQ(image.ImageIndex(), 1);
  image.SetImageIndex(0);
  EXPECT_EQ(image.grab().toImage().pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
}

// Counts the calls to the protected hooks. The overrides pass on to the base class, so the events
// still fire and the background is still filled.
class Probe : public tessel::TTvCustomControl {
 public:
  using TTvCustomControl::TTvCustomControl;
  int loaded = 0, painted = 0, entered = 0, exited = 0;

 protected:
  void Loaded() override { ++loaded; }
  void Paint(QPainter& canvas) override {
    ++painted;
    TTvCustomControl::Paint(canvas);
  }
  void DoEnter() override {
    ++entered;
    TTvCustomControl::DoEnter();
  }
  void DoExit() override {
    ++exited;
    TTvCustomControl::DoExit();
  }
};

TEST(TvCustomControl, EntersWithItsChildrenLeavesToOtherControlsAndLoadsOnce) {
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  // Created without a parent; adding it to the layout makes the window its parent, and the window
  // then deletes it.
  auto* probe = new Probe;
  probe->setMinimumSize(60, 30);
  // A child of the probe, so focus in it counts as inside, while the other line edit is a sibling
  // outside.
  auto* inner = new QLineEdit(probe);
  auto* other = new QLineEdit;
  layout->addWidget(probe);
  layout->addWidget(other);
  int onExit = 0;
  probe->OnExit = [&](corvell::TObject*) { ++onExit; };
  probe->SetColor(0x0000FF);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); }));
  EXPECT_EQ(probe->loaded, 1);
  // Puts the focus at a known place outside the probe before counting starts.
  other->setFocus();
  ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }));
  // Activating the window may already have given the probe focus once, so the checks compare with
  // this count and not with zero.
  const int enteredBefore = probe->entered;
  inner->setFocus();
  ASSERT_TRUE(WaitFor([&] { return inner->hasFocus(); }));
  EXPECT_EQ(probe->entered, enteredBefore + 1);
  EXPECT_TRUE(probe->Entered());
  probe->setFocus();  // within the control: no second entering, no exit
  ASSERT_TRUE(WaitFor([&] { return probe->hasFocus(); }));
  EXPECT_EQ(probe->entered, enteredBefore + 1);
  const int exitedBefore = probe->exited;
  other->setFocus();
  ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }));
  EXPECT_EQ(probe->exited, exitedBefore + 1);
  // OnExit was assigned before the window was shown, so it must have fired for every exit counted
  // so far.
  EXPECT_EQ(onExit, exitedBefore + 1);
  probe->hide();
  probe->show();
  EXPECT_EQ(probe->loaded, 1);
  const QImage image = probe->grab().toImage();
  EXPECT_GT(probe->painted, 0);
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);  // Color $0000FF is red
}

}  // namespace
