// The rules and painting of the PNG image buttons and the state picture, on QImages.
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "common/tests/paint_test_util.h"
#include "imagebutton/PngButtonModel.h"

namespace corvell {
namespace {

using test::At;

// Plays the widget's part for the models. A resize takes effect at once, so tests read the outcome
// from size, and they may also set size directly to mimic a resized control. HostGroupMembers
// returns nothing until a test fills members.
struct FakeHost : TPngButtonExHost {
  QSize size{50, 50};
  int repaints = 0;
  int pictureChanges = 0;
  std::vector<TPngButtonExModel*> members;

  QSize HostSize() const override { return size; }
  void HostResize(int width, int height) override { size = QSize(width, height); }
  void HostRepaint() override { ++repaints; }
  void HostPictureChanged() override { ++pictureChanges; }
  std::vector<TPngButtonExModel*> HostGroupMembers() override { return members; }
};

// ARGB32 stores alpha unmultiplied, so colours read back exactly as they were set, also in half
// transparent pixels.
QImage Solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

TPNGObject Png(int w, int h, QColor colour) { return TPNGObject(Solid(w, h, colour)); }

const QColor kBack(10, 20, 30);

// Paints the model on a canvas of the host's current size. Button models take two flags, enabled
// and popup, while the state model takes only enabled, hence the parameter pack. The painter is
// ended before the image is handed on, as a QImage should not be passed around while it is being
// painted.
template <typename Model, typename... Flags>
QImage Painted(Model& model, FakeHost& host, Flags... flags) {
  QImage canvas = Solid(host.size.width(), host.size.height(), kBack);
  QPainter painter(&canvas);
  model.Paint(painter, flags...);
  painter.end();
  return canvas;
}

// The bounding box of the pixels that differ from the background.
QRect Changed(const QImage& image, QColor back = kBack) {
  // Uniting a null QRect with another gives the other one, so an untouched image returns QRect(),
  // which the tests compare with.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (At(image, x, y) != (back.rgb() | 0xFF000000u)) box |= QRect(x, y, 1, 1);
  return box;
}

// 40 x 20: rows 0-4 red, 5-14 green, 15-19 blue (or the same across columns, transposed).
QImage Bands(bool across) {
  QImage image(across ? 20 : 40, across ? 40 : 20, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int i = across ? x : y;
      image.setPixelColor(x, y, i < 5 ? Qt::red : i < 15 ? Qt::green : Qt::blue);
    }
  return image;
}

// ---- Geometry ----

TEST(PngButtonModel, CentredPictureWithoutStretch) {
  struct Case {
    int side;
    int at;
  };
  // An even space halves exactly: (50 - 20) / 2 = 15. The odd space 51 - 20 = 31 gives 15.5 and
  // must end at 16, so the spare pixel lies before the picture.
  for (const Case c : {Case{50, 15}, Case{51, 16}}) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(PngPictureRect(QSize(c.side, c.side), QSize(20, 20), false),
              QRect(c.at, c.at, 20, 20));
    FakeHost host;
    host.size = QSize(c.side, c.side);
    TPngButtonModel model(host);
    // With AutoSize on, SetPngImg would resize the host to 20 x 20 and there would be no space
    // left to centre in.
    model.SetAutoSize(false);
    model.SetPngImg(Png(20, 20, Qt::red));
    const QImage image = Painted(model, host, true, false);
    EXPECT_EQ(Changed(image), QRect(c.at, c.at, 20, 20));
    EXPECT_EQ(At(image, c.at, c.at), QColor(Qt::red).rgb());
  }
  // A picture larger than the client fills the client.
  EXPECT_EQ(PngPictureRect(QSize(10, 30), QSize(20, 20), false), QRect(0, 5, 10, 20));
  // Without stretching each axis is handled by itself: the width of 20 is cut to 10 at x = 0,
  // while the height of 20 still fits and is centred at (30 - 20) / 2 = 5. With stretching the
  // client size alone counts.
  EXPECT_EQ(PngPictureRect(QSize(10, 30), QSize(20, 20), true), QRect(0, 0, 10, 30));
}

// Runs the same check along both axes. The source is 20 long with borders of 5; at a target length
// of 60 the borders must stay 5 long and the middle 10 must grow to 50, so green covers 5 to 54
// and blue starts at 55.
TEST(PngButtonModel, NineSliceStretchKeepsFixedBorders) {
  for (bool across : {false, true}) {
    SCOPED_TRACE(across ? "FixedWidth" : "FixedHeight");
    FakeHost host;
    TPngButtonModel model(host);
    model.SetAutoSize(false);
    model.SetPngImg(TPNGObject(Bands(across)));
    model.SetStretch(true);
    if (across)
      model.SetFixedWidth(5);
    else
      model.SetFixedHeight(5);

    // The size is set behind the model's back, so this passes only if the model asks the host for
    // its size when it paints.
    host.size = across ? QSize(60, 40) : QSize(40, 60);
    const QImage big = Painted(model, host, true, false);
    for (int i = 0; i < 60; ++i) {
      const QColor expected = i < 5 ? Qt::red : i < 55 ? Qt::green : Qt::blue;
      for (int j = 0; j < 40; ++j)
        ASSERT_EQ(At(big, across ? i : j, across ? j : i), expected.rgb()) << i << "," << j;
    }

    // Twice 5 is not less than 10: the whole picture is simply stretched.
    host.size = across ? QSize(10, 40) : QSize(40, 10);
    const QImage small = Painted(model, host, true, false);
    // Removing the borders gives the plainly stretched picture to compare with; the two images
    // must match in full, so the borders had no effect at a length of 10.
    model.SetFixedHeight(0);
    model.SetFixedWidth(0);
    EXPECT_EQ(small, Painted(model, host, true, false));
  }
}

TEST(PngButtonModel, FixedSizesStoreNegativeValuesAsZero) {
  FakeHost host;
  TPngButtonModel model(host);
  model.SetFixedWidth(-3);
  model.SetFixedHeight(-1);
  EXPECT_EQ(model.FixedWidth(), 0);
  EXPECT_EQ(model.FixedHeight(), 0);
  model.SetFixedWidth(4);
  EXPECT_EQ(model.FixedWidth(), 4);
  // Counted after the setters that did change something, so equality below shows that repeating
  // the value 4 asks for no repaint.
  const int repaints = host.repaints;
  model.SetFixedWidth(4);  // unchanged: no repaint
  EXPECT_EQ(host.repaints, repaints);
}

TEST(PngButtonModel, StretchWithBordersLargerThanThePicture) {
  // Borders of 5 on a picture 6 high: the middle has no source rows and stays clear.
  TPNGObject small(Solid(4, 6, Qt::red));
  // The two borders would need 10 of the 6 source rows, which leaves 6 - 10 = -4 for the middle.
  // In the 20 rows of the result the borders fill 0-4 and 15-19, and row 10 lies in the gap
  // between them.
  const TPNGObject out = StretchWithFixedBorders(small, QSize(4, 20), 5, 0);
  ASSERT_EQ(out.Height(), 20);
  EXPECT_EQ(out.Image().pixel(0, 0), QColor(Qt::red).rgba());
  EXPECT_EQ(out.Image().pixel(0, 19), QColor(Qt::red).rgba());
  EXPECT_EQ(qAlpha(out.Image().pixel(0, 10)), 0);
}

TEST(PngButtonModel, ArrowIconAndCaptionPositions) {
  // The arrow keeps 5 pixels from the right edge and is centred vertically: 50 - 8 - 5 = 37 and
  // (40 - 4) / 2 = 18. In the next case (40 - 5) / 2 truncates to 17 before the offset of -1 gives
  // 16.
  EXPECT_EQ(PopupArrowPosition(QSize(50, 40), QSize(8, 4), 0, 0), QPoint(37, 18));
  EXPECT_EQ(PopupArrowPosition(QSize(50, 40), QSize(8, 5), 2, -1), QPoint(39, 16));
  // Centred on both axes: (50 - 16) / 2 = 17, and (41 - 16) / 2 = 12 after truncation. The offsets
  // are added after the division.
  EXPECT_EQ(IconPosition(QSize(50, 41), QSize(16, 16), 0, 0), QPoint(17, 12));
  EXPECT_EQ(IconPosition(QSize(50, 40), QSize(16, 16), -3, 4), QPoint(14, 16));
  // Divisions truncate towards zero, also for a negative space.
  EXPECT_EQ(IconPosition(QSize(10, 10), QSize(13, 13), 0, 0), QPoint(-1, -1));

  struct Case {
    TAlignment alignment;
    int x;
  };
  // The caption keeps 2 pixels from the edge it is aligned to: x is 2 on the left, 67 on the right
  // and 69 / 2 = 34 in the centre. The height is centred for each alignment, at 17 / 2 = 8, and
  // offsets are added last.
  for (const Case c : {Case{taLeftJustify, 2}, Case{taRightJustify, 100 - 31 - 2},
                       Case{taCenter, (100 - 31) / 2}}) {
    SCOPED_TRACE(c.alignment);
    EXPECT_EQ(CaptionPosition(c.alignment, QSize(100, 30), QSize(31, 13), 0, 0),
              QPoint(c.x, (30 - 13) / 2));
    EXPECT_EQ(CaptionPosition(c.alignment, QSize(100, 30), QSize(31, 13), 3, -2),
              QPoint(c.x + 3, (30 - 13) / 2 - 2));
  }
}

// ---- Disabled picture ----

TEST(PngButtonModel, MakeDisabledPngDividesAlphaByThree) {
  // The alphas cover an even division, a truncated one and one that reaches zero: 255 gives 85,
  // 200 gives 66 and 2 gives 0. The colours must not change, not even in the pixel that becomes
  // fully transparent.
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(10, 20, 30, 255));
  image.setPixel(1, 0, qRgba(40, 50, 60, 200));
  image.setPixel(2, 0, qRgba(70, 80, 90, 2));
  const TPNGObject source(image);
  TPNGObject dest;
  int events = 0;
  dest.OnChange = [&](TPNGObject&) { ++events; };
  MakeDisabledPng(source, dest);
  // One OnChange for the whole conversion, however many pixels it touches.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(dest.Image().pixel(0, 0), qRgba(10, 20, 30, 85));
  EXPECT_EQ(dest.Image().pixel(1, 0), qRgba(40, 50, 60, 66));
  EXPECT_EQ(dest.Image().pixel(2, 0), qRgba(70, 80, 90, 0));
  EXPECT_EQ(source.Image().pixel(0, 0), qRgba(10, 20, 30, 255));

  // A picture without alpha gets the channel first.
  TPNGObject opaque(Solid(2, 2, QColor(1, 2, 3)).convertToFormat(QImage::Format_RGB32));
  // The RGB32 source counts as fully opaque, so its alpha becomes 255 / 3 = 85.
  MakeDisabledPng(TPNGObject(opaque), dest);
  EXPECT_EQ(dest.Image().pixel(1, 1), qRgba(1, 2, 3, 85));

  // A palette picture keeps its pixels.
  QImage palette(4, 2, QImage::Format_Indexed8);
  palette.setColorCount(2);
  palette.setColor(0, qRgba(255, 0, 0, 255));
  // Here the alpha sits in the colour table. It must stay 120 and not become 40, which shows that
  // palette pictures are copied without being dimmed.
  palette.setColor(1, qRgba(0, 0, 255, 120));
  palette.fill(0);
  palette.setPixel(3, 1, 1);
  MakeDisabledPng(TPNGObject(palette), dest);
  EXPECT_EQ(dest.ColorType(), tessel::COLOR_PALETTE);
  EXPECT_EQ(dest.Image().convertToFormat(QImage::Format_ARGB32),
            palette.convertToFormat(QImage::Format_ARGB32));
}

// ---- Current picture ----

class PngButtonStates : public ::testing::Test {
 protected:
  // PngDisabled is left empty on purpose, since DisableAndEnable checks that the model makes it.
  // AutoSize is still on, so the host shrinks to 20 x 20.
  PngButtonStates() {
    model.SetPngImg(Png(20, 20, Qt::red));
    model.SetPngOver(Png(20, 20, Qt::green));
    model.SetPngDown(Png(20, 20, Qt::blue));
    model.SetPngUp(Png(20, 20, Qt::yellow));
  }
  // Runs one rule and tells whether it raised its event.
  template <typename F>
  bool Raised(F rule) {
    // The rule gets a callback that sets the flag, so the result is true only if the model raised
    // the event before returning.
    bool raised = false;
    rule([&] { raised = true; });
    return raised;
  }
  bool Enter(bool enabled = true) {
    return Raised([&](auto r) { model.MouseEnter(enabled, r); });
  }
  bool Leave(bool enabled = true) {
    return Raised([&](auto r) { model.MouseLeave(enabled, r); });
  }
  bool Down(bool left = true) {
    return Raised([&](auto r) { model.MouseDown(left, true, r); });
  }
  bool Up(bool left = true) {
    return Raised([&](auto r) { model.MouseUp(left, true, r); });
  }

  // The host is declared before the model: the model holds on to it, and members are destroyed in
  // reverse order.
  FakeHost host;
  TPngButtonModel model{host};
};

TEST_F(PngButtonStates, EnterPressReleaseLeave) {
  EXPECT_EQ(model.CurrentPicture(), nullptr);
  Painted(model, host, true, false);
  EXPECT_EQ(model.CurrentPicture(), &model.PngImg());  // the first paint shows PngImg

  // Pictures are compared by address, so a step checks which of the model's pictures is current,
  // not just what it looks like.
  struct Step {
    const char* event;
    std::function<bool()> run;
    TPNGObject* expected;
    bool raised;
  };
  // The steps build on each other and must keep their order. A left release moves PngDown to
  // PngUp, and another one moves PngUp to PngOver. The right button neither changes the picture
  // nor raises an event, and a disabled button ignores enter and leave.
  const Step steps[] = {
      {"enter", [&] { return Enter(); }, &model.PngOver(), true},
      {"right press", [&] { return Down(false); }, &model.PngOver(), false},
      {"right release", [&] { return Up(false); }, &model.PngOver(), false},
      {"left press", [&] { return Down(); }, &model.PngDown(), true},
      {"release", [&] { return Up(); }, &model.PngUp(), true},
      {"release while PngUp is current", [&] { return Up(); }, &model.PngOver(), true},
      {"leave", [&] { return Leave(); }, &model.PngImg(), true},
      {"enter on a disabled button", [&] { return Enter(false); }, &model.PngImg(), false},
      {"leave on a disabled button", [&] { return Leave(false); }, &model.PngImg(), false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.event);
    EXPECT_EQ(s.run(), s.raised);
    EXPECT_EQ(model.CurrentPicture(), s.expected);
  }
}

TEST_F(PngButtonStates, ReleaseFallsBackToPngImgWithoutPngOver) {
  model.PngOver().Clear();
  // The first release shows PngUp as usual. The second would go on to PngOver, which is empty
  // here, so the model has to take PngImg and still raise the event.
  Down();
  Up();
  EXPECT_EQ(model.CurrentPicture(), &model.PngUp());
  EXPECT_TRUE(Up());
  EXPECT_EQ(model.CurrentPicture(), &model.PngImg());
}

TEST_F(PngButtonStates, DisableAndEnable) {
  // The first paint makes PngImg current, which gives the button a picture to go back from and to.
  Painted(model, host, true, false);
  model.EnabledChanged(false);
  ASSERT_EQ(model.CurrentPicture(), &model.PngDisabled());
  EXPECT_EQ(model.PngDisabled().Image().pixel(3, 3), qRgba(255, 0, 0, 85));
  const QImage disabled = Painted(model, host, false, false);
  const QColor blended = QColor::fromRgb(At(disabled, 10, 10));
  // A third of red over the background.
  EXPECT_NEAR(blended.red(), 10 + (255 - 10) * 85 / 255, 1);
  // With alpha 85 of 255 red rises from 10 to about 91 and green falls from 20 to about 14. The
  // tolerance of 1 allows for rounding in the blend.
  EXPECT_NEAR(blended.green(), 20 - 20 * 85 / 255, 1);

  model.EnabledChanged(true);
  EXPECT_EQ(model.CurrentPicture(), &model.PngImg());

  // A given disabled picture is kept, not made.
  model.SetPngDisabled(Png(20, 20, Qt::gray));
  // The grey picture keeps its full alpha, whereas a picture made by the model would have a third
  // of it.
  model.EnabledChanged(false);
  EXPECT_EQ(model.PngDisabled().Image().pixel(0, 0), QColor(Qt::gray).rgba());
}

TEST_F(PngButtonStates, PictureChangesAndAutoSize) {
  EXPECT_EQ(host.size, QSize(20, 20));  // AutoSize took PngImg's size
  model.SetPngImg(Png(30, 20, Qt::red));
  EXPECT_EQ(host.size, QSize(30, 20));
  // Read after the setters, so the count below covers just the two Assign calls, each of which
  // reports one change.
  const int changes = host.pictureChanges;
  // A larger hover picture grows the button; a smaller normal picture shrinks it.
  model.PngOver().Assign(Png(40, 10, Qt::green));
  // Each side grows by itself: a 40 x 10 picture on a 30 x 20 button gives 40 x 20.
  EXPECT_EQ(host.size, QSize(40, 20));
  model.PngImg().Assign(Png(10, 10, Qt::red));
  EXPECT_EQ(host.size, QSize(10, 10));
  EXPECT_EQ(host.pictureChanges, changes + 2);

  // Emptying the current picture forgets it; the next paint falls back to PngImg.
  Enter();
  ASSERT_EQ(model.CurrentPicture(), &model.PngOver());
  model.PngOver().Clear();
  EXPECT_EQ(model.CurrentPicture(), nullptr);
  Painted(model, host, true, false);
  EXPECT_EQ(model.CurrentPicture(), &model.PngImg());

  model.SetAutoSize(false);
  model.SetPngImg(Png(25, 25, Qt::red));
  // With AutoSize off even the setter leaves the size from the earlier steps alone.
  EXPECT_EQ(host.size, QSize(10, 10));
}

// ---- Painting ----

TEST(PngButtonModel, NoUsablePictureShowsDashedOutline) {
  FakeHost host;
  host.size = QSize(40, 30);
  TPngButtonModel model(host);
  const QImage image = Painted(model, host, true, false);
  // Along each edge: black dashes with gaps between them.
  struct Edge {
    const char* name;
    QPoint from, step;
    int length;
  };
  for (const Edge e : {Edge{"top", {0, 0}, {1, 0}, 40}, Edge{"bottom", {0, 29}, {1, 0}, 40},
                       Edge{"left", {0, 0}, {0, 1}, 30}, Edge{"right", {39, 0}, {0, 1}, 30}}) {
    SCOPED_TRACE(e.name);
    // The exact dash pattern is left open: on an edge of 40 more than 20 pixels must be black and
    // at least 3 must be gaps.
    int black = 0, other = 0;
    for (int i = 0; i < e.length; ++i) {
      const QPoint p = e.from + e.step * i;
      (At(image, p.x(), p.y()) == 0xFF000000u ? black : other)++;
    }
    EXPECT_GT(black, e.length / 2);
    EXPECT_GT(other, 2);
  }
  // Cutting one pixel off each side removes the outline, so what is left must still be pure
  // background.
  EXPECT_EQ(Changed(image.copy(1, 1, 38, 28)), QRect());  // inside untouched
}

TEST(PngButtonModel, TileFillsFromTheOrigin) {
  FakeHost host;
  host.size = QSize(10, 7);
  TPngButtonModel model(host);
  model.SetAutoSize(false);
  // One red corner marks where each tile starts. The client of 10 x 7 is no multiple of 4, so
  // tiles are cut off at the right and bottom, and red must appear at x 0, 4, 8 and y 0, 4.
  QImage tile = Solid(4, 4, Qt::blue);
  tile.setPixelColor(0, 0, Qt::red);
  model.SetPngImg(TPNGObject(tile));
  model.SetTile(true);
  const QImage image = Painted(model, host, true, false);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(At(image, x, y), (x % 4 == 0 && y % 4 == 0 ? QColor(Qt::red) : QColor(Qt::blue)).rgb())
          << x << "," << y;
}

TEST(PngButtonModel, ArrowOnlyWithPopupMenuOnEnabledButton) {
  FakeHost host;
  host.size = QSize(50, 40);
  TPngButtonModel model(host);
  model.SetAutoSize(false);
  // The picture covers the whole button in white, so a search for pixels that are not white finds
  // the arrow alone. EnabledChanged is not called, so the white picture is also the one painted
  // for the disabled case.
  model.SetPngImg(Png(50, 40, Qt::white));
  QImage arrow = Solid(8, 4, Qt::black);
  model.PopupArrow().SetImage(arrow);
  model.SetPopupArrowOffsetX(1);
  model.SetPopupArrowOffsetY(2);
  struct Case {
    bool enabled;
    bool popup;
    bool drawn;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false},
                       Case{false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.popup));
    const QImage image = Painted(model, host, c.enabled, c.popup);
    const QRect black = Changed(image, Qt::white);
    if (c.drawn)
      EXPECT_EQ(black, QRect(50 + 1 - 8 - 5, (40 - 4) / 2 + 2, 8, 4));
    else
      EXPECT_EQ(black, QRect()) << black.x() << "," << black.y();
  }
}

TEST(PngButtonModel, IconCentredWithOffsets) {
  FakeHost host;
  host.size = QSize(50, 40);
  TPngButtonModel model(host);
  model.SetAutoSize(false);
  model.SetPngImg(Png(50, 40, Qt::white));
  // Centred and then shifted: x is (50 - 16) / 2 + 3 = 20 and y is (40 - 10) / 2 - 2 = 13.
  model.Icon().SetImage(Solid(16, 10, Qt::black));
  model.SetIconOffsetX(3);
  model.SetIconOffsetY(-2);
  EXPECT_EQ(Changed(Painted(model, host, true, false), Qt::white), QRect(20, 13, 16, 10));
  // Without a picture the outline ends the painting: no icon.
  model.PngImg().Clear();
  // The point 25, 17 lies inside the rectangle the icon had above, so background there proves that
  // the icon was skipped.
  EXPECT_EQ(At(Painted(model, host, true, false), 25, 17), kBack.rgb());
}

// ---- Caption ----

class PngButtonCaption : public ::testing::Test {
 protected:
  // White under red text lets the tests tell ink from picture. AutoSize is switched off before the
  // picture is set, so that tests can choose the client size freely.
  PngButtonCaption() {
    host.size = QSize(120, 30);
    model.SetAutoSize(false);
    model.SetPngImg(Png(120, 30, Qt::white));
    model.Font().SetName("Arial");
    model.Font().SetHeight(-14);
    model.Font().SetColor(clRed);
  }
  FakeHost host;
  TPngButtonExModel model{host};
};

TEST_F(PngButtonCaption, EmptyCaptionDrawsNoText) {
  EXPECT_EQ(model.CaptionRect(), QRect());
  EXPECT_EQ(Changed(Painted(model, host, true, false), Qt::white), QRect());
}

TEST_F(PngButtonCaption, PositionsFollowTheAlignment) {
  model.SetCaption("OK Hm");
  // Text size depends on the fonts of the machine, so the expected positions are built from the
  // measured extent instead of fixed numbers.
  const QSize text = CaptionExtent(model.Font(), "OK Hm");
  ASSERT_GT(text.width(), 10);
  struct Case {
    TAlignment alignment;
    int x;
  };
  for (const Case c : {Case{taLeftJustify, 2}, Case{taRightJustify, 120 - text.width() - 2},
                       Case{taCenter, (120 - text.width()) / 2}}) {
    SCOPED_TRACE(c.alignment);
    model.SetAlignment(c.alignment);
    const QRect rect = model.CaptionRect();
    EXPECT_EQ(rect, QRect(QPoint(c.x, (30 - text.height()) / 2), text));
    // The reported rectangle has to match what is really painted: all ink must fall inside it, and
    // there must be some ink.
    const QRect ink = Changed(Painted(model, host, true, false), Qt::white);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(rect.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                    << ink.height();
  }
  // The loop ended with taCenter, so the offsets are added to the centred position.
  model.SetCaptionOffsetX(5);
  model.SetCaptionOffsetY(-3);
  EXPECT_EQ(model.CaptionRect().topLeft(),
            QPoint((120 - text.width()) / 2 + 5, (30 - text.height()) / 2 - 3));
}

TEST_F(PngButtonCaption, DisabledCaptionIsGrayText) {
  model.SetCaption("HHHH");
  // clGrayText is a system colour, so its value is looked up at run time and not written into the
  // test.
  const QRgb grey = ColorToQColor(clGrayText).rgb();
  struct Case {
    bool enabled;
    QRgb ink;
  };
  // Smoothed glyph edges mix ink with white. Between white and red the red channel stays at 255;
  // between white and a grey the three channels stay equal and never fall below that grey.
  // Coloured fringes on grey text would fail this.
  for (const Case c : {Case{true, qRgb(255, 0, 0)}, Case{false, grey}}) {
    SCOPED_TRACE(c.enabled);
    const QImage image = Painted(model, host, c.enabled, false);
    // Every inked pixel lies between white and the ink colour; the darkest one is the ink.
    int darkest = 255 * 3;
    QRgb darkestPixel = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        const int sum = qRed(p) + qGreen(p) + qBlue(p);
        // The search starts at 765, the sum for white, so only inked pixels can replace it. The
        // darkest pixel is one the glyph covers fully, and it shows the ink colour unmixed.
        if (sum < darkest) {
          darkest = sum;
          darkestPixel = p;
        }
        if (c.enabled)
          ASSERT_EQ(qRed(p), 255) << x << "," << y;
        else
          ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= qRed(grey))
              << x << "," << y;
      }
    EXPECT_EQ(darkestPixel | 0xFF000000u, c.ink | 0xFF000000u);
  }
}

TEST_F(PngButtonCaption, CaptionIsClippedToTheClient) {
  model.SetCaption("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
  host.size = QSize(60, 30);
  // The canvas is larger than the client, so text running past 60 x 30 would leave visible ink.
  // Painted cannot show this, because its canvas ends at the client's edge.
  QImage canvas = Solid(80, 40, Qt::white);
  {
    // The inner block ends the painter before the canvas is read.
    QPainter painter(&canvas);
    model.Paint(painter, true, false);
  }
  const QRect ink = Changed(canvas, Qt::white);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(QRect(0, 0, 60, 30).contains(ink));
}

// ---- Groups ----

TEST(PngButtonExModel, GroupLatchAndRelease) {
  // The hosts are declared before the models that refer to them and so outlive them.
  FakeHost hosts[3];
  std::vector<std::unique_ptr<TPngButtonExModel>> models;
  for (FakeHost& h : hosts) models.push_back(std::make_unique<TPngButtonExModel>(h));
  // Each host reports all three models, its own included, just as buttons on one parent would see
  // each other.
  for (FakeHost& h : hosts)
    for (auto& m : models) h.members.push_back(m.get());
  for (auto& m : models) {
    m->SetPngImg(Png(20, 20, Qt::red));
    m->SetPngOver(Png(20, 20, Qt::green));
    m->SetPngDown(Png(20, 20, Qt::blue));
    m->SetGroupIndex(1);
  }
  TPngButtonExModel& first = *models[0];
  TPngButtonExModel& second = *models[1];
  // A left press latches a button that has a group and a PngDown. The empty callback stands for an
  // event without a handler.
  first.MouseDown(true, true, {});
  ASSERT_TRUE(first.Down());

  bool raised = false;
  second.MouseEnter(true, {});
  second.MouseDown(true, true, [&] {
    raised = true;
    EXPECT_FALSE(second.Down());  // the event comes before the latch
  });
  EXPECT_TRUE(raised);
  EXPECT_TRUE(second.Down());
  // Latching the second button releases the first and puts it back on PngImg, so no more than one
  // button of the group is down.
  EXPECT_FALSE(first.Down());
  EXPECT_EQ(first.CurrentPicture(), &first.PngImg());
  EXPECT_EQ(models[2]->CurrentPicture(), &models[2]->PngImg());

  // A latched button keeps PngDown on release, enter and leave, and raises no OnMouseUp.
  raised = false;
  second.MouseUp(true, true, [&] { raised = true; });
  EXPECT_FALSE(raised);
  raised = false;
  // Leaving still raises its event while latched; only the picture is held.
  second.MouseLeave(true, [&] { raised = true; });
  second.MouseEnter(true, {});
  EXPECT_TRUE(raised);
  EXPECT_EQ(second.CurrentPicture(), &second.PngDown());

  // Down from code releases the group and leaves the button's own picture.
  models[2]->SetDown(true);
  // SetDown moves the latch as a press does, but it does not switch the third button to PngDown,
  // which only the mouse rules do here.
  EXPECT_FALSE(second.Down());
  EXPECT_EQ(second.CurrentPicture(), &second.PngImg());
  EXPECT_EQ(models[2]->CurrentPicture(), &models[2]->PngImg());

  // Without PngDown or without a group a press does not latch.
  models[0]->PngDown().Clear();
  // This button still has its group but no PngDown. The next one has its picture but group 0,
  // which means no group. Both conditions are needed to latch.
  models[0]->MouseDown(true, true, {});
  EXPECT_FALSE(models[0]->Down());
  models[1]->SetGroupIndex(0);
  models[1]->MouseDown(true, true, {});
  EXPECT_FALSE(models[1]->Down());
}

// ---- State picture ----

TEST(PngStateModel, StateIndexSelectsAnExistingPicture) {
  FakeHost host;
  TPngStateModel model(host);
  EXPECT_EQ(model.StateIndex(), 1);
  EXPECT_EQ(model.CurrentPicture(), nullptr);
  model.SetStateIndex(2);  // no pictures yet: nothing changes
  EXPECT_EQ(model.StateIndex(), 1);

  model.SetPngState1(Png(20, 20, Qt::red));
  model.SetPngState2(Png(20, 20, Qt::green));
  // The first paint makes PngState1 current, matching the initial index of 1.
  Painted(model, host, true);
  EXPECT_EQ(model.CurrentPicture(), &model.PngState1());

  struct Step {
    int set;
    int index;
    TPNGObject* shown;
  };
  // Each step starts from the one before it: 3 is refused while 2 is shown, so both index and
  // picture stay at 2, and 7 and 0 each follow a 2, so the return to 1 can be seen.
  const Step steps[] = {
      {2, 2, &model.PngState2()},
      {3, 2, &model.PngState2()},  // PngState3 is empty: index and picture stay
      {7, 1, &model.PngState1()},  // any other value: PngState1, stored as 1
      {2, 2, &model.PngState2()},
      {0, 1, &model.PngState1()},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    model.SetStateIndex(s.set);
    EXPECT_EQ(model.StateIndex(), s.index);
    EXPECT_EQ(model.CurrentPicture(), s.shown);
  }
  model.SetStateIndex(2);
  // Checks that the selected picture is also the one painted, not only the one reported.
  EXPECT_EQ(At(Painted(model, host, true), 10, 10), QColor(Qt::green).rgb());
}

TEST(PngStateModel, PictureChangesOnlyGrowTheControl) {
  FakeHost host;
  TPngStateModel model(host);
  model.PngState2().Assign(Png(10, 10, Qt::green));
  // The picture of 10 x 10 fits into 50 x 50, so nothing changes. The next one, 60 x 20, widens
  // the control to 60 and leaves the height at 50.
  EXPECT_EQ(host.size, QSize(50, 50));
  model.PngState3().Assign(Png(60, 20, Qt::blue));
  EXPECT_EQ(host.size, QSize(60, 50));
  EXPECT_EQ(host.pictureChanges, 2);
  // The setters give the control the picture's size.
  model.SetPngState1(Png(30, 20, Qt::red));
  // Unlike Assign on the picture itself, the setter may also shrink the control, here from 60 x 50
  // to 30 x 20.
  EXPECT_EQ(host.size, QSize(30, 20));

  // Emptying a picture forgets the current one.
  model.SetStateIndex(3);
  ASSERT_EQ(model.CurrentPicture(), &model.PngState3());
  // StateDisabled is neither current nor filled at this point, yet clearing it still resets the
  // current picture.
  model.StateDisabled().Clear();
  EXPECT_EQ(model.CurrentPicture(), nullptr);
}

TEST(PngStateModel, DisabledAndMissingPictures) {
  FakeHost host;
  host.size = QSize(20, 20);
  TPngStateModel model(host);
  model.SetAutoSize(false);
  const QImage none = Painted(model, host, true);
  // The first dash starts in the corner, so one black pixel there is enough to recognise the
  // outline.
  EXPECT_EQ(At(none, 0, 0), 0xFF000000u);  // the dashed outline
  EXPECT_EQ(model.CurrentPicture(), nullptr);

  model.SetPngState1(Png(20, 20, Qt::red));
  // Without a StateDisabled picture a disabled control keeps showing its state picture at full
  // strength; no dimmed copy is made as for the buttons.
  EXPECT_EQ(At(Painted(model, host, false), 5, 5), QColor(Qt::red).rgb());
  model.SetStateDisabled(Png(20, 20, Qt::gray));
  EXPECT_EQ(At(Painted(model, host, false), 5, 5), QColor(Qt::gray).rgb());
  // The disabled picture is chosen anew for each paint from the flag, so painting as enabled shows
  // red again with no other call.
  EXPECT_EQ(At(Painted(model, host, true), 5, 5), QColor(Qt::red).rgb());
}

}  // namespace
}  // namespace corvell
