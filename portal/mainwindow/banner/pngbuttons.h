#pragma once
// The banner's PNG buttons, reached through functions of their own unit (the image button's
// header and the menu bar's header cannot share one unit).
#include <functional>
#include <string>

class QWidget;

namespace corvell {

class TPNGImageButtonEx;

TPNGImageButtonEx* MakePngButton(QWidget* parent, const char* name, int width, int height);
QWidget* PngButtonWidget(TPNGImageButtonEx* button);
// Loads the file as the button's picture: 0 normal, 1 hover, 2 pressed.
void LoadPngButtonPicture(TPNGImageButtonEx* button, int which, const std::string& file);
// Shows or hides the button; a given click handler replaces its click.
void SetPngButton(TPNGImageButtonEx* button, bool visible, std::function<void()> onClick = {});

}  // namespace corvell
