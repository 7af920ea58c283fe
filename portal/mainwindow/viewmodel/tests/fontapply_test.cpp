// Applying a caption font model to a Qt font: set values, added styles.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>

#include "fontapply.h"
#include "viewmodel/models.h"

namespace corvell {
namespace {

// The font starts italic and underlined while the model has both flags false; the two styles must
// survive, since a false flag removes nothing.
TEST(FontApply, SetsNameSizeColourAndOnlyAddsStyles) {
  TBaseFontModel model;
  model.Name = "DejaVu Sans";
  model.Size = 14;
  model.Color = 0x00332211;  // $00BBGGRR
  model.Bold = true;
  QFont font("Serif", 9);
  font.setItalic(true);
  font.setUnderline(true);
  QColor color(Qt::black);
  ApplyFont(&model, font, color);
  EXPECT_EQ(font.family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(font.pointSize(), 14);
  // 0x00332211 holds red in its lowest byte: 0x11 red, 0x22 green, 0x33 blue.
  EXPECT_EQ(color, QColor(0x11, 0x22, 0x33));
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_TRUE(font.underline());
}

// Both outputs keep the values they had before the call.
TEST(FontApply, NoModelChangesNothing) {
  QFont font("Serif", 9);
  QColor color(Qt::red);
  ApplyFont(nullptr, font, color);
  EXPECT_EQ(font.pointSize(), 9);
  EXPECT_EQ(color, QColor(Qt::red));
}

}  // namespace
}  // namespace corvell
