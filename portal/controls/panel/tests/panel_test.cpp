// The painted panel and the image control, offscreen.
#include <gtest/gtest.h>

#include <QImage>

#include "panel/VuskPanel.h"

namespace corvell {
namespace {

QImage Solid(int w, int h, QRgb rgb) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(rgb);
  return image;
}

// The 10 x 10 picture ends at pixel 9, so (1,1) lies on it in both rows, while (30,30) shows it
// only when stretched.
TEST(VuskPanel, PaintsColourThenPicture) {
  struct Row {
    bool stretch, transparent;
    QRgb corner, far;  // pixel (1,1) and (30,30) of a 40x40 panel with a 10x10 picture
  };
  const Row rows[] = {
      {false, false, qRgb(255, 0, 0), qRgb(0, 0, 255)},  // picture at the corner, colour elsewhere
      {true, false, qRgb(255, 0, 0), qRgb(255, 0, 0)},   // picture over the whole panel
  };
  for (const Row& r : rows) {
    TVuskPanel panel;
    panel.resize(40, 40);
    panel.SetColor(0xFF0000);  // $00BBGGRR blue
    panel.SetBackgroundStretch(r.stretch);
    panel.SetTransparent(r.transparent);
    panel.BackgroundPicture().SetImage(Solid(10, 10, qRgb(255, 0, 0)));
    // grab() renders the widget into a pixmap without it being shown on screen.
    const QImage shot = panel.grab().toImage();
    EXPECT_EQ(shot.pixel(1, 1), r.corner) << r.stretch;
    EXPECT_EQ(shot.pixel(30, 30), r.far) << r.stretch;
  }
}

TEST(VuskPanel, TransparentPanelLeavesItsParentVisible) {
  QWidget parent;
  parent.resize(40, 40);
  // Makes the parent paint its own green background, which the test then looks for through the
  // panel.
  parent.setAutoFillBackground(true);
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(0, 255, 0));
  parent.setPalette(pal);
  // The parent owns the panel and deletes it at the end of the test; grabbing the parent draws its
  // children too.
  auto* panel = new TVuskPanel(&parent);
  panel->resize(40, 40);
  panel->SetColor(0xFF0000);
  panel->SetTransparent(true);
  const QImage shot = parent.grab().toImage();
  EXPECT_EQ(shot.pixel(20, 20), qRgb(0, 255, 0));
}

// The steps build on one control. AutoSize first shrinks it to 12 x 8, and must be off before the
// size of 40 x 40 is set for the other modes.
TEST(Image, AutoSizeCentreAndStretch) {
  TImage image;
  image.resize(40, 40);
  image.SetAutoSize(true);
  image.Picture().SetImage(Solid(12, 8, qRgb(255, 0, 0)));
  EXPECT_EQ(image.width(), 12);
  EXPECT_EQ(image.height(), 8);

  image.SetAutoSize(false);
  image.resize(40, 40);
  image.SetCenter(true);
  QImage shot = image.grab().toImage();
  // Centred, the picture covers 14 to 25 across and 16 to 23 down, so (20,20) is on it and (1,1)
  // is not.
  EXPECT_EQ(shot.pixel(20, 20), qRgb(255, 0, 0));
  EXPECT_NE(shot.pixel(1, 1), qRgb(255, 0, 0));
  // Center stays on, so this also checks that stretching takes precedence.
  image.SetStretch(true);
  shot = image.grab().toImage();
  EXPECT_EQ(shot.pixel(1, 1), qRgb(255, 0, 0));
}

}  // namespace
}  // namespace corvell
