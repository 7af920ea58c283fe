/*
 * Creates the PNG buttons and lets other units load their pictures, show them and set their click
 * through plain functions; the two setters do nothing for a null button.
 */
#include "banner/pngbuttons.h"

#include <QMenu>

#include "imagebutton/PngImageButton.h"

namespace corvell {

TPNGImageButtonEx* MakePngButton(QWidget* parent, const char* name, int width, int height) {
  auto* button = new TPNGImageButtonEx(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(width, height);
  return button;
}

QWidget* PngButtonWidget(TPNGImageButtonEx* button) { return button; }

TObject* PngButtonObject(TPNGImageButtonEx* button) { return button; }

QWidget* PngButtonWidgetOf(TObject* sender) { return dynamic_cast<TPNGImageButtonEx*>(sender); }

void LoadPngButtonPicture(TPNGImageButtonEx* button, int which, const std::string& file) {
  if (!button) return;
  switch (which) {
    case 1: button->PngOver().LoadFromFile(file); break;
    case 2: button->PngDown().LoadFromFile(file); break;
    // An index other than 1 or 2 lands here and replaces the normal picture.
    default: button->PngImg().LoadFromFile(file); break;
  }
}

void SetPngButton(TPNGImageButtonEx* button, bool visible, std::function<void()> onClick) {
  if (!button) return;
  button->setVisible(visible);
  // Without a handler the button keeps its present click, so a caller can switch visibility alone.
  if (onClick) button->OnClick = [onClick = std::move(onClick)](TObject*) { onClick(); };
}

}  // namespace corvell
