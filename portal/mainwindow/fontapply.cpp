/*
 * Copies a caption font model onto the Qt font and colour the caller passes in.
 */
#include "fontapply.h"

#include <QColor>
#include <QFont>
#include <QString>

#include "viewmodel/navmodel.h"

namespace corvell {

void ApplyFont(const IFont* model, QFont& font, QColor& color) {
  if (!model) return;
  font.setFamily(QString::fromStdString(model->GetName()));
  if (model->GetSize() > 0) font.setPointSize(model->GetSize());
  // Red is the low byte: 0x00CC8800 gives red 0, green 0x88 and blue 0xCC.
  const std::uint32_t bgr = model->GetColor();
  color = QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
  if (model->GetBold()) font.setBold(true);
  if (model->GetItalic()) font.setItalic(true);
  if (model->GetUnderline()) font.setUnderline(true);
}

}  // namespace corvell
