// The skinned controls paint with the colours they were given (offscreen grabs; the
// program's Qt environment comes from test_widgets.cpp).
#include <QWidget>

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include "tessel/skinnedcontrols.h"

namespace {

using corvell::ColorToQColor;

QImage Grab(QWidget& w) { return w.grab().toImage(); }

TEST(SkinnedControls, ModalSpeedButtonFaceFontAndDisabledColours) {
  QWidget parent;
  tessel::TModalSpeedButton b(&parent);
  b.resize(80, 30);
  // Colours are written 0xBBGGRR, so 0x0000FF is red and 0xFF0000 is blue.
  b.SetColor(0x0000FF);
  // Both face colours are equal, so the sampled pixel has one expected value however the two are
  // combined.
  b.SetSecondColor(0x0000FF);
  b.SetShadowColor(0x00FF00);
  b.SetFontColor(0xFF0000);
  b.SetDisableFontColor(0x00FFFF);
  // Wide letters leave some pixels in the pure font colour; antialiased edges alone would only
  // give mixtures.
  b.setText(QStringLiteral("WWWW"));
  QImage face = Grab(b);
  EXPECT_EQ(face.pixelColor(3, 3), ColorToQColor(0x0000FF));
  EXPECT_EQ(face.pixelColor(40, 29), ColorToQColor(0x00FF00));  // shadow line
  const auto hasColour = [](const QImage& image, const QColor& c) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(hasColour(face, ColorToQColor(0xFF0000)));
  b.setEnabled(false);
  face = Grab(b);
  EXPECT_TRUE(hasColour(face, ColorToQColor(0x00FFFF)));
  EXPECT_FALSE(hasColour(face, ColorToQColor(0xFF0000)));
  // The button is still disabled here, so this also checks that the down colour shows in that
  // state.
  b.setDown(true);
  b.SetColorWhenDown(0x808000);
  EXPECT_EQ(Grab(b).pixelColor(3, 3), ColorToQColor(0x808000));
  b.SetTabStop(false);
  EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
}

TEST(SkinnedControls, ComboBoxesBordersAndDisabledFaces) {
  tessel::TTesselComboBox c;
  c.resize(120, 24);
  c.SetUnselectedBorderColor(0x0000FF);
  c.SetColor(0x00FF00);
  c.SetDisabledColor(0x808080);
  EXPECT_EQ(Grab(c).pixelColor(0, 10), ColorToQColor(0x0000FF));
  EXPECT_EQ(Grab(c).pixelColor(5, 3), ColorToQColor(0x00FF00));
  c.setEnabled(false);
  EXPECT_EQ(Grab(c).pixelColor(5, 3), ColorToQColor(0x808080));

  tessel::TTesselComboBoxEx ex;
  ex.resize(120, 24);
  ex.SetDisabledColor(0x808080);
  ex.SetDisabledBackColor(0x404040);
  ex.setEnabled(false);
  // The face follows DisabledBackColor here; in the plain combo box above it follows
  // DisabledColor.
  EXPECT_EQ(Grab(ex).pixelColor(5, 3), ColorToQColor(0x404040));
}

TEST(SkinnedControls, CheckBoxPicturesByState) {
  tessel::TTesselCheckBox b;
  b.resize(80, 20);
  // A 13 pixel picture in a box 20 high covers rows 3 to 15 when centred and 0 to 12 at the top,
  // so the sample at (5, 10) hits it either way.
  QImage off(13, 13, QImage::Format_RGB32), on(13, 13, QImage::Format_RGB32);
  off.fill(Qt::yellow);
  on.fill(Qt::magenta);
  b.SetFrameColor(0x0000FF);
  EXPECT_EQ(Grab(b).pixelColor(0, 10), ColorToQColor(0x0000FF));  // drawn frame without pictures
  b.SetNormalPicture(off);
  b.SetCheckedPicture(on);
  b.Refresh();
  EXPECT_EQ(Grab(b).pixelColor(5, 10), QColor(Qt::yellow));
  b.setChecked(true);
  EXPECT_EQ(Grab(b).pixelColor(5, 10), QColor(Qt::magenta));
}

}  // namespace
