// A style painted on a real widget, grabbed offscreen: the same pixels as on an image.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <exception>

#include "common/tests/paint_test_util.h"
#include "menubar/MenuBarOptions.h"

namespace corvell {
namespace {

using test::At;
using test::MarkedImage;
using test::Rgb;
using win::Rect;

constexpr TColor kBorder = 0x0000C0;
constexpr TColor kFill = 0x00A000;
const QColor kBody(0, 0, 200);
const QColor kMark(250, 0, 0);
constexpr int kW = 60;
constexpr int kH = 30;

class StyleWidget : public QWidget {
 public:
  explicit StyleWidget(TBarMenuStyle& style) : style_(style) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kW, kH);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    try {
      QPainter p(this);
      style_.Draw(&p, Rect(0, 0, width(), height()));
    } catch (const std::exception&) {
      // The test sees the missing pixels.
    }
  }

 private:
  TBarMenuStyle& style_;
};

void MakeStyle(TBarMenuStyle& style) {
  style.Border().SetWidth(2);
  style.Border().SetColor(kBorder);
  style.SetColor(kFill);
  style.SetTransparent(false);
  style.BackgroundImage().Picture().SetImage(MarkedImage(8, 8, kBody, kMark));
  style.BackgroundImage().SetRepeatEffect(reRepeatAll);
}

TEST(Screenshot, AStyleOnAWidgetMatchesTheImageCase) {
  TBarMenuStyle style;
  MakeStyle(style);

  QImage expected(kW, kH, QImage::Format_ARGB32);
  expected.fill(Qt::black);
  {
    QPainter p(&expected);
    style.Draw(&p, Rect(0, 0, kW, kH));
  }

  StyleWidget widget(style);
  const QString file = QDir::current().filePath(QStringLiteral("menu_style.png"));
  ASSERT_TRUE(widget.grab().save(file, "PNG"));
  QImage shot;
  ASSERT_TRUE(shot.load(file));
  shot = shot.convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shot.size(), QSize(kW, kH));

  // Border bands: two pixels on every side.
  for (int x : {0, 1, kW / 2, kW - 2, kW - 1}) {
    EXPECT_EQ(At(shot, x, 0), Rgb(kBorder)) << x;
    EXPECT_EQ(At(shot, x, kH - 1), Rgb(kBorder)) << x;
  }
  for (int y : {0, 1, kH / 2, kH - 2, kH - 1}) {
    EXPECT_EQ(At(shot, 0, y), Rgb(kBorder)) << y;
    EXPECT_EQ(At(shot, kW - 1, y), Rgb(kBorder)) << y;
  }
  // Tiles from (2, 2) every 8 pixels, clipped at the inner edge (58, 28).
  for (int x = 2; x < kW - 2; x += 8)
    for (int y = 2; y < kH - 2; y += 8) EXPECT_EQ(At(shot, x, y), kMark.rgba()) << x << "," << y;
  EXPECT_EQ(At(shot, 3, 3), kBody.rgba());
  EXPECT_EQ(At(shot, 2, kH - 2), Rgb(kBorder));
  // And every pixel as on the image.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(At(shot, x, y), At(expected, x, y)) << x << "," << y;

  // The fill shows where the picture does not cover: a picture with a transparent part.
  QImage half = MarkedImage(8, 8, kBody, kMark);
  for (int y = 4; y < 8; ++y)
    for (int x = 0; x < 8; ++x) half.setPixelColor(x, y, Qt::transparent);
  style.BackgroundImage().Picture().SetImage(half);
  const QImage second = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(At(second, 2, 2), kMark.rgba());
  EXPECT_EQ(At(second, 3, 7), Rgb(kFill));
  EXPECT_EQ(At(second, 3, 10), kBody.rgba());  // the next tile's opaque half
}

}  // namespace
}  // namespace corvell
