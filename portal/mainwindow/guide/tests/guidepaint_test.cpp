// The guide's text, the parts of a composed frame and whole frames of the overlay with the
// default pictures (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <filesystem>
#include <string>

#include "guide/funnavigation.h"
#include "guide/guideframe.h"
#include "guide/guidepictures.h"
#include "guide/guidetext.h"
#include "qtapp.h"
#include "tempdir.h"
#include "win/paths.h"

namespace corvell {
namespace {

using platform_test::TempDir;

// The bounding box of the pixels with alpha above 0.
QRect Ink(const QImage& img) {
  // A default QRect is null, and uniting it with a pixel gives just that pixel, so the box grows
  // from nothing and stays empty when no pixel has alpha.
  QRect r;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) r |= QRect(x, y, 1, 1);
  return r;
}

// Compares channel by channel, alpha included, because scaling and premultiplied blending can move
// a value by a step or two.
bool SameColor(QRgb a, QRgb b, int tolerance = 2) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

class GuideText : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, so the application object exists when the font
  // member below is initialised.
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  QFont font = GuideFont(DefaultNavFont());
};

TEST_F(GuideText, FontsLineHeightAndWrapping) {
  EXPECT_EQ(font.pixelSize(), 16) << "12 points at 96 dpi";
  EXPECT_FALSE(font.bold());
  const int lineHeight = GuideLineHeight(font);
  // The line height must match a sample that mixes Latin and Chinese glyphs, so that lines of
  // either script get the same spacing.
  EXPECT_EQ(lineHeight, GuideTextHeight(font, QString::fromUtf8("ABCabc中文")));
  EXPECT_GE(lineHeight, 16);

  EXPECT_TRUE(WrapGuideText("", font, 100).empty());
  // CRLF counts as one break, a lone LF or CR as one each, and the two LFs after b leave an empty
  // line between b and c.
  EXPECT_EQ(WrapGuideText("a\r\nb\n\nc\rd", font, 0), (std::vector<QString>{"a", "b", "", "c", "d"}));

  // Words break at spaces, each line within the width; nothing is lost.
  const QString words = "one two three four five six seven eight nine ten eleven twelve";
  // The widest line allowed is about two of the longer words, which forces the twelve words onto
  // more than three lines.
  const int width = QFontMetrics(font).horizontalAdvance("three four") + 2;
  const std::vector<QString> lines = WrapGuideText(words, font, width);
  ASSERT_GT(lines.size(), 3u);
  QStringList joined;
  for (const QString& l : lines) {
    // The wrapping width is a whole number while the advance is fractional, hence the half pixel
    // of slack.
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(l), width + 0.5) << l.toStdString();
    EXPECT_FALSE(l.endsWith(' '));
    joined << l;
  }
  // Joining with single spaces gives back the input only if each break swallowed exactly one space
  // and no word was lost or repeated.
  EXPECT_EQ(joined.join(' '), words);
  // Chinese text breaks between characters.
  const QString chinese = QString::fromUtf8("这是一段没有空格的中文说明文字需要换行");
  // 82 pixels hold five glyphs of 16 pixels, so the 19 characters need about four lines; asking
  // for three leaves room for a font with narrower glyphs.
  const std::vector<QString> cn = WrapGuideText(chinese, font, 5 * 16 + 2);
  ASSERT_GE(cn.size(), 3u);
  QString all;
  for (const QString& l : cn) all += l;
  EXPECT_EQ(all, chinese);
}

TEST_F(GuideText, LinesAreAlignedAndEmptyInputDrawsNothing) {
  struct Case {
    int verAlign, horAlign;
    bool left, right, top, bottom;  // the ink's centre in that half
  } cases[] = {{0, 0, true, false, true, false}, {2, 2, false, true, false, true}, {1, 1, false, false, false, false}};
  for (const Case& c : cases) {
    QImage img(400, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    DrawGuideText(p, QRect(0, 0, 400, 200), {"Hi", "Hi"}, font, Qt::black, c.verAlign, c.horAlign);
    // The painter has to finish before the image is read, and before it goes out of scope.
    p.end();
    const QRect ink = Ink(img);
    ASSERT_FALSE(ink.isEmpty());
    const QPoint centre = ink.center();
    SCOPED_TRACE(::testing::Message() << "alignment " << c.verAlign << "," << c.horAlign);
    // A set flag asks for the ink's centre in the outer quarter of the 400 x 200 image: below 100
    // or above 300 across, below 50 or above 150 down. Where both flags of an axis are false, the
    // centre must be within 10 pixels of the middle.
    if (c.left) { EXPECT_LT(centre.x(), 100); }
    if (c.right) { EXPECT_GT(centre.x(), 300); }
    if (c.top) { EXPECT_LT(centre.y(), 50); }
    if (c.bottom) { EXPECT_GT(centre.y(), 150); }
    if (!c.left && !c.right) { EXPECT_NEAR(centre.x(), 200, 10); }
    if (!c.top && !c.bottom) { EXPECT_NEAR(centre.y(), 100, 10); }
    // Two lines: the block is about two line heights high.
    EXPECT_GT(ink.height(), GuideTextHeight(font, "Hi"));
  }
  QImage img(50, 50, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // First an empty rectangle with text, then a real rectangle without lines: both calls must leave
  // the image fully transparent.
  DrawGuideText(p, QRect(), {"Hi"}, font, Qt::black, 0, 0);
  DrawGuideText(p, QRect(0, 0, 50, 50), {}, font, Qt::black, 0, 0);
  p.end();
  EXPECT_TRUE(Ink(img).isEmpty());
}

// ---- parts of a composed frame ----
class GuideFrameParts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  // Returns a reference into the fixture's own list, valid for the whole test. An unknown name
  // throws, which fails the test instead of letting it go on with an empty picture.
  const QImage& Picture(const char* name) {
    for (const auto& p : pictures)
      if (std::string(p.FileName) == name) return p.Image;
    throw std::runtime_error(name);
  }
  std::vector<TDefaultGuidePicture> pictures = DefaultGuidePictures();
};

TEST_F(GuideFrameParts, DefaultPicturesHaveTheirContentRectanglesAndBands) {
  ASSERT_EQ(pictures.size(), 7u);
  brantle::TGdipImage high, box;
  // No rectangle is passed here, unlike in a load with an explicit one, so the content rectangle
  // has to come from the picture itself.
  high.LoadFromImage(Picture("HighLight.png"));
  box.LoadFromImage(Picture("MessageBox.png"));
  EXPECT_EQ(high.TextRect(), QRect(3, 3, 18, 18));
  EXPECT_EQ(Picture("HighLight.png").pixel(12, 12), 0xffffffffu) << "a pure white inside";
  EXPECT_EQ(box.TextRect(), QRect(14, 12, 292, 156));
  // The states' bands are stacked vertically with equal heights, so a height not divisible by 3
  // would shift the later bands.
  for (const char* banded : {"button.png", "scrollBtn.png", "scrollMid.png"})
    EXPECT_EQ(Picture(banded).height() % 3, 0) << banded;
  TempDir dir;
  // A round trip through the disk: LoadFromFile gets only a path, so the rectangle must be
  // recovered from what was written.
  ASSERT_TRUE(WriteDefaultGuidePictures(QString::fromStdString(dir / "Guide/Image")));
  brantle::TGdipImage loaded;
  ASSERT_TRUE(loaded.LoadFromFile(QString::fromStdString(dir / "Guide/Image/HighLight.png")));
  EXPECT_EQ(loaded.TextRect(), QRect(3, 3, 18, 18)) << "the content rectangle survives the file";
}

TEST_F(GuideFrameParts, FunCaptionDrawsInsideTheHighlightedAreaWithTheFrameOnly) {
  TGuideFrameLayers l;
  l.guideArea = QRect(0, 0, 300, 200);
  l.highLight.LoadFromImage(Picture("HighLight.png"));
  l.highLightRect = QRect(47, 37, 206, 66);  // the area (50,40) 200 x 60 with the 3-pixel border
  l.funCaption = {QRect(50, 40, 200, 60), {"Caption"}, GuideFont(DefaultNavFont()), QColor(0, 0xc0, 0), 1, 1};
  // Finds the caption by its colour, (0, 0xc0, 0). The limits on red and blue exclude the white
  // inside of the highlight, and very faint edge pixels of the glyphs fall below the green limit.
  auto greenIn = [](const QImage& frame) {
    QRect r;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QRgb p = frame.pixel(x, y);
        if (qGreen(p) > 0x40 && qRed(p) < 0x40 && qBlue(p) < 0x40) r |= QRect(x, y, 1, 1);
      }
    return r;
  };
  const QRect ink = greenIn(ComposeGuideFrame(l, QSize(300, 200)));
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(QRect(50, 40, 200, 60).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width();
  // The caption is still set in the layers; hiding the highlight alone must suppress it.
  l.highLightVisible = false;
  EXPECT_TRUE(greenIn(ComposeGuideFrame(l, QSize(300, 200))).isEmpty());
}

TEST_F(GuideFrameParts, PointerIsTurnedSoItsTipStaysAtTheTarget) {
  brantle::TGdipImage pointer;
  pointer.LoadFromImage(Picture("Pointer.png"));
  const QPoint tip(2, 2);  // the arrow's tip at the picture's top-left
  ASSERT_GT(qAlpha(pointer.Image().pixel(tip)), 0);
  struct Case {
    bool mirrored, flipped;
    // Turning maps a coordinate v of the 48-pixel picture to 47 - v, so the tip at 2 moves to 45
    // on each turned axis.
    QPoint tipAt;  // relative to the pointer rectangle (40,50) 48 x 48
  } cases[] = {{false, false, {2, 2}}, {true, false, {45, 2}}, {false, true, {2, 45}}, {true, true, {45, 45}}};
  for (const Case& c : cases) {
    TPointerPlacement placement;
    placement.Rect = {40, 50, 48, 48};
    placement.Mirrored = c.mirrored;
    placement.Flipped = c.flipped;
    const TPointerFace face = TurnPointer(pointer, placement, QPoint(10, 5));
    // The offset is added to the placement: 40 + 10 = 50 and 50 + 5 = 55.
    EXPECT_EQ(face.at, QPoint(50, 55));
    EXPECT_GT(qAlpha(face.image.pixel(c.tipAt)), 0) << c.mirrored << c.flipped;
    // The corner opposite the tip must be transparent; it would be the tip's own corner if a turn
    // had been missed or applied on both axes by mistake.
    EXPECT_EQ(qAlpha(face.image.pixel(c.mirrored ? 0 : 47, c.flipped ? 0 : 47)), 0) << "the far corner is empty";
  }
}

TEST_F(GuideFrameParts, ButtonsDrawTheirStateBandRotatedAboutTheirCentre) {
  TGuideFrameLayers l;
  l.guideArea = QRect(0, 0, 200, 100);
  // One button for each state, 60 pixels apart, so their centres lie at x = 35, 95 and 155.
  for (int state = 0; state < 3; ++state)
    l.buttons.push_back({Picture("button.png"), state, 0, QRect(10 + state * 60, 10, 50, 20), {}});
  const QImage scroll = Picture("scrollBtn.png");
  // The same picture and state twice, differing only in angle, so any difference between the two
  // parts comes from the rotation.
  l.buttons.push_back({scroll, 0, 0, QRect(10, 50, 14, 14), {}});
  l.buttons.push_back({scroll, 0, 180, QRect(40, 50, 14, 14), {}});
  const QImage frame = ComposeGuideFrame(l, QSize(200, 100));
  for (int state = 0; state < 3; ++state)
    EXPECT_TRUE(SameColor(frame.pixel(10 + state * 60 + 25, 20), kGuideButtonFaces[state])) << "band " << state + 1;
  // The rotated part is the upright one turned by 180 degrees, pixel for pixel.
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x)
      ASSERT_TRUE(SameColor(frame.pixel(40 + x, 50 + y), frame.pixel(10 + 13 - x, 50 + 13 - y))) << x << "," << y;
  // The comparison above cannot tell which of the two is upright, so fixed points settle it. Point
  // (2,4) of the turned part is (13 - 2, 13 - 4) = (11,9) of the upright one, which lies in the
  // arrow's wide base.
  EXPECT_TRUE(SameColor(frame.pixel(10 + 7, 50 + 4), kGuideScrollArrow)) << "upright: the tip at the top";
  EXPECT_TRUE(SameColor(frame.pixel(10 + 2, 50 + 4), kGuideScrollFace)) << "upright: narrow at the top";
  EXPECT_TRUE(SameColor(frame.pixel(40 + 2, 50 + 4), kGuideScrollArrow)) << "turned: the wide base at the top";
}

TEST_F(GuideFrameParts, OpaqueRegionLeavesOutTransparentPixels) {
  QImage frame(40, 30, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  QPainter p(&frame);
  // Alpha 100 is only half transparent and still has to count as part of the region.
  p.fillRect(QRect(5, 5, 30, 20), QColor(0, 0, 0, 100));
  // With the default source-over mode a transparent fill would change nothing; Clear really erases
  // the 5 x 5 square.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.fillRect(QRect(10, 10, 5, 5), Qt::transparent);
  p.end();
  const QRegion expected = QRegion(5, 5, 30, 20) - QRegion(10, 10, 5, 5);
  const QRegion region = OpaqueRegion(frame);
  EXPECT_EQ(region, expected);
  // Rows 5 to 9 make one rectangle, rows 10 to 14 two, on either side of the gap, and rows 15 to
  // 24 one, which gives 4. One rectangle per row would give far more.
  EXPECT_LE(region.rectCount(), 4) << "equal rows share a band";
  frame.fill(Qt::transparent);
  EXPECT_TRUE(OpaqueRegion(frame).isEmpty());
}

// ---- whole frames of the overlay with the default pictures ----
struct TPaintableGuide : TFunNavigation {
  using TFunNavigation::Paint;
};

// Shows a real overlay over a 700 x 500 window, with the default pictures in a temporary install
// directory. The guide works in coordinates relative to its guide area, while Frame() is in those
// of the whole overlay, so tests read pixels through At and AtArea.
class GuidePaint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }

  void SetUp() override {
    // The directory must be set and filled before ShowCustom, because showing the guide already
    // loads the pictures; the picture loading test counts one load per path before it paints
    // anything itself.
    win::SetInstallDir(program.path());
    ASSERT_TRUE(WriteDefaultGuidePictures(QString::fromStdString(program / "Guide/Image")));
    target = new QWidget;
    target->setGeometry(40, 30, 700, 500);
    target->show();
    guide = new TPaintableGuide;
    guide->ShowCustom(target);
    ASSERT_TRUE(guide->isVisible());
    area = guide->GuideArea();
    // The tests put targets near opposite corners and expect pointer and box to fit towards the
    // middle, which needs this much room.
    ASSERT_GT(area.Width, 600);
    ASSERT_GT(area.Height, 400);
  }
  void TearDown() override {
    // The guide goes first, while the window it was shown over still exists. TearDown also runs
    // when an assertion stops SetUp early; the pointers start as null, and deleting null does
    // nothing.
    delete guide;
    delete target;
    // The setting outlives the fixture while the temporary directory does not, so it is reset for
    // the tests that follow.
    win::SetInstallDir("");
  }
  // Takes an offset inside a rectangle that is itself relative to the guide area, and adds both
  // origins to reach the frame's pixel.
  QRgb At(const TGuideRect& r, int dx, int dy) const { return guide->Frame().pixel(area.X + r.X + dx, area.Y + r.Y + dy); }
  QRgb AtArea(int x, int y) const { return guide->Frame().pixel(area.X + x, area.Y + y); }
  // The reference points into the guide's own list, so later changes of State and Bounds show
  // through it. Take it after the last AddButton, since adding to the list may move its elements.
  TButtonState& Button(const std::string& action) {
    for (auto& b : guide->Buttons())
      if (b.Action == action) return b;
    throw std::runtime_error(action);
  }
  std::string Lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + std::string("line ") + std::to_string(i);
    return text;
  }

  TempDir program;
  QWidget* target = nullptr;
  TPaintableGuide* guide = nullptr;
  TGuideRect area;
};

TEST_F(GuidePaint, DefaultLookDimsTheAreaCutsTheHoleAndMasksTheWindow) {
  const TGuideRect h{100, 80, 120, 40};
  guide->SetHighlightArea(h);
  guide->Paint();
  const QImage& frame = guide->Frame();
  ASSERT_EQ(frame.size(), guide->size());
  EXPECT_EQ(qAlpha(AtArea(h.X + 10, h.Y + 10)), 0) << "the hole";
  // The far corner pixel, (219,119) in the area, belongs to the hole too: the whole highlighted
  // area is cut, with no border inside it.
  EXPECT_EQ(qAlpha(AtArea(h.X + h.Width - 1, h.Y + h.Height - 1)), 0) << "the hole";
  EXPECT_NEAR(qAlpha(AtArea(5, 5)), 100, 1) << "the mask, alpha 255 × 100/255";
  EXPECT_NEAR(qAlpha(AtArea(area.Width - 2, area.Height - 2)), 100, 1);
  // The default look does not show the frame: around the hole there is only the mask.
  EXPECT_NEAR(qAlpha(AtArea(h.X - 2, h.Y + 20)), 100, 1);
  // The area may start at the frame's edge; then there is no pixel outside it to read, and pixel()
  // needs valid coordinates.
  if (area.X > 0) {
    EXPECT_EQ(qAlpha(frame.pixel(area.X - 1, area.Y + 5)), 0) << "outside the guide area";
  }
  if (area.Y + area.Height < frame.height()) {
    EXPECT_EQ(qAlpha(frame.pixel(area.X + 5, area.Y + area.Height)), 0) << "outside the guide area";
  }
  const QRegion mask = guide->mask();
  // The window's mask follows the frame's transparent pixels, so cutting the hole in the picture
  // is also what lets clicks through.
  EXPECT_FALSE(mask.contains(QPoint(area.X + h.X + 10, area.Y + h.Y + 10))) << "the mouse passes the hole";
  EXPECT_TRUE(mask.contains(QPoint(area.X + 5, area.Y + 5)));
}

TEST_F(GuidePaint, PointerAndBoxGoTowardsTheMiddle) {
  // The second target is measured from the area's far corner, so it stays at the lower right
  // whatever size the area gets.
  struct Case {
    TGuideRect highlight;
    bool mirrored, flipped;
  } cases[] = {{{60, 50, 80, 30}, false, false}, {{area.Width - 160, area.Height - 100, 80, 30}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirrored);
    guide->SetHighlightArea(c.highlight);
    guide->SetMessage("Press here to go on.");
    guide->Paint();
    const TPointerPlacement& pointer = guide->PointerPlacement();
    EXPECT_EQ(pointer.Mirrored, c.mirrored);
    EXPECT_EQ(pointer.Flipped, c.flipped);
    const TGuideRect& box = guide->MessageBoxRect();
    const int cx = c.highlight.X + c.highlight.Width / 2, cy = c.highlight.Y + c.highlight.Height / 2;
    if (c.mirrored) {
      EXPECT_LT(box.X + box.Width, cx);
      EXPECT_LT(box.Y + box.Height, cy);
    } else {
      EXPECT_GT(box.X, cx);
      EXPECT_GT(box.Y, cy);
    }
    // The pointer's tip is drawn next to the target, the box's inside has its fill.
    const QPoint tip(c.mirrored ? pointer.Rect.X + pointer.Rect.Width - 3 : pointer.Rect.X + 2,
                     c.flipped ? pointer.Rect.Y + pointer.Rect.Height - 3 : pointer.Rect.Y + 2);
    // The wide tolerance allows for a tip pixel that is blended with what lies under it.
    EXPECT_TRUE(SameColor(AtArea(tip.x(), tip.y()), kGuideFrameColor, 40)) << tip.x() << "," << tip.y();
    // Alpha 255 tells the box's fill from the dimmed mask around it, which has about 100.
    EXPECT_EQ(qAlpha(At(box, box.Width / 2, box.Height - 20)), 255);
  }
}

TEST_F(GuidePaint, TitleAndMessageAreDrawnInTheirRectangles) {
  guide->SetHighlightArea({60, 50, 80, 30});
  guide->SetTitle("Title");
  guide->SetMessage("Message text");
  guide->Paint();
  const TMessageLayout& l = guide->MessageLayout();
  ASSERT_EQ(guide->TitleLines().size(), 1u);
  EXPECT_GT(l.Title.Height, 0);
  EXPECT_GT(l.Message.Y, l.Title.Y + l.Title.Height);
  auto dark = [&](const TGuideRect& r) {
    int n = 0;
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x)
        if (qGray(At(r, x, y)) < 80) ++n;
    return n;
  };
  EXPECT_GT(dark(l.Title), 10) << "black title text";
  EXPECT_GT(dark(l.Message), 10) << "black message text";
  // Painting again with nothing changed must neither request a new layout nor append the title's
  // lines a second time.
  const int before = guide->LayoutMarks();
  guide->Paint();
  EXPECT_EQ(guide->LayoutMarks(), before);
  EXPECT_EQ(guide->TitleLines().size(), 1u);
}

TEST_F(GuidePaint, ScrollPartsShowOnlyWhenTheMessageDoesNotFitAndPageDownIsTurned) {
  guide->SetHighlightArea({60, 50, 80, 30});
  int switched = -1;
  // Lengthens the message line by line until the scroll parts appear. If they do not within 40
  // lines, switched stays -1 and the assertion after the loop fails.
  for (int n = 1; n <= 40 && switched < 0; ++n) {
    guide->SetMessage(Lines(n));
    guide->Paint();
    int shown = 0;
    for (const char* part : {"PageDown", "PageUp", "PagePos"}) shown += guide->ButtonShown(Button(part)) ? 1 : 0;
    // The three parts come and go together, so a count of 1 or 2 is an error at every length.
    ASSERT_TRUE(shown == 0 || shown == 3) << n;
    EXPECT_EQ(guide->TotalLines(), n);
    if (shown == 3) switched = n;
  }
  ASSERT_GT(switched, 1) << "a message that fits shows no scroll parts";
  // The loop stops at the first length that does not fit, so the one before it is the capacity:
  // parts first shown at 5 lines mean 4 visible ones.
  EXPECT_EQ(guide->VisibleLines(), switched - 1) << "one line more than fits shows all three";
  const TButtonState& up = Button("PageUp");
  const TButtonState& down = Button("PageDown");
  const TMessageLayout& l = guide->MessageLayout();
  EXPECT_EQ(up.Bounds, l.PageUp);
  EXPECT_EQ(down.Bounds, l.PageDown);
  EXPECT_EQ(Button("PagePos").Bounds.Y, l.ThumbLowest);
  // "PageDown" is "PageUp"'s picture turned by 180 degrees.
  for (int y = 0; y < down.StateHeight; ++y)
    for (int x = 0; x < down.StateWidth; ++x)
      ASSERT_TRUE(SameColor(At(down.Bounds, x, y), At(up.Bounds, down.StateWidth - 1 - x, down.StateHeight - 1 - y)))
          << x << "," << y;
  EXPECT_TRUE(SameColor(At(up.Bounds, 7, 4), kGuideScrollArrow));
  // Row 4 of the upright 14-pixel arrow becomes row 13 - 4 = 9 once turned.
  EXPECT_TRUE(SameColor(At(down.Bounds, 7, 9), kGuideScrollArrow));
}

TEST_F(GuidePaint, ButtonsHoverAndPressWithTheirBands) {
  guide->SetHighlightArea({60, 50, 80, 30});
  TNavButtonDef def;
  def.Action = "Custom";
  def.Caption = "  Next  ";
  def.Container = kContainerMsgBox;
  def.VerAlign = 2;
  def.HorAlign = 2;
  // With both alignments at 2 the offsets count from the box's right and bottom edges, so negative
  // values move the button inwards.
  def.X = -20;
  def.Y = -20;
  int clicked = 0;
  def.OnClick = [&](IFunctionNavInterface*, const std::string&, std::string&, const std::string&) { ++clicked; };
  ASSERT_TRUE(guide->AddButton(def));
  // The definition is reused with only the picture changed, so the refusal can come from nothing
  // but the missing file.
  def.Image = "Guide/Image/none.png";
  EXPECT_FALSE(guide->AddButton(def)) << "a missing picture makes no button";
  guide->Paint();
  const TButtonState& next = Button("Custom");
  const TGuideRect& box = guide->MessageBoxRect();
  EXPECT_EQ(next.Bounds.X, box.X + box.Width - next.Style.Width - 20);
  EXPECT_EQ(next.Bounds.Y, box.Y + box.Height - next.Style.Height - 20);
  // Sampled 6 pixels from the left edge at half height, beside the centred caption, so the colour
  // is that of the band's face.
  EXPECT_TRUE(SameColor(At(next.Bounds, 6, next.Style.Height / 2), kGuideButtonFaces[0]));

  const int paints = guide->PaintCount();
  const QPoint over(area.X + next.Bounds.X + 5, area.Y + next.Bounds.Y + 5);
  guide->MouseMoveAt(over.x(), over.y());
  EXPECT_EQ(next.State, 1);
  // The hover repaints by itself, and only when the state changes: entering the button costs one
  // paint, the next move inside it none.
  EXPECT_EQ(guide->PaintCount(), paints + 1);
  EXPECT_TRUE(SameColor(At(next.Bounds, 6, next.Style.Height / 2), kGuideButtonFaces[1])) << "hovered: band 2";
  guide->MouseMoveAt(over.x() + 2, over.y() + 2);
  EXPECT_EQ(guide->PaintCount(), paints + 1) << "moving within the button repaints nothing";
  // No Paint call follows; the press has to bring the new band into the frame on its own.
  ASSERT_TRUE(guide->MousePressAt(over.x(), over.y()));
  EXPECT_TRUE(SameColor(At(next.Bounds, 6, next.Style.Height / 2), kGuideButtonFaces[2])) << "pressed: band 3";
  guide->MouseRelease();
  EXPECT_EQ(clicked, 1);
  // The caption is drawn trimmed and centred.
  int dark = 0;
  // Counts near-black pixels, which on the lighter face can only be caption text; a low limit of 5
  // keeps the check independent of the font.
  for (int x = 0; x < next.Style.Width; ++x)
    for (int y = 0; y < next.Style.Height; ++y)
      if (qGray(At(next.Bounds, x, y)) < 40) ++dark;
  EXPECT_GT(dark, 5);
}

TEST_F(GuidePaint, PicturesAreLoadedOnceUntilTheirPathChanges) {
  // A copy, so the original paths remain at hand after the message box is replaced below.
  const TContentCfg look = guide->Look();
  for (const std::string& path : {look.MaskImage, look.HighLightImage, look.PointerImage, look.MsgBoxImage})
    EXPECT_EQ(guide->PictureLoads(path), 1) << path;
  const int loads = guide->PictureLoads();
  guide->Paint();
  guide->Paint();
  EXPECT_EQ(guide->PictureLoads(), loads);
  const std::string other = program / "Guide/Image/Box2.png";
  // The new file has the same content under another path, so the extra load shows that pictures
  // are kept by path and not by content.
  std::filesystem::copy_file(look.MsgBoxImage, other);
  TNavLayerStyle style;
  ASSERT_TRUE(guide->SetMessageBox(other, style));
  guide->Paint();
  guide->Paint();
  EXPECT_EQ(guide->PictureLoads(other), 1);
  EXPECT_EQ(guide->PictureLoads(), loads + 1) << "only the new message box";
  EXPECT_EQ(guide->LoadedPicturePath(TGuideCore::kMsgBox), other);
}

}  // namespace
}  // namespace corvell
