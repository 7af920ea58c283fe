#pragma once
// The banner's PNG buttons, reached through functions of their own unit (the image button's
// header and the menu bar's header cannot share one unit).
#include <functional>
#include <string>

class QWidget;

namespace corvell {

class TObject;
class TPNGImageButtonEx;

TPNGImageButtonEx* MakePngButton(QWidget* parent, const char* name, int width, int height);
QWidget* PngButtonWidget(TPNGImageButtonEx* button);
// The button as an event sender, and a sender that is a PNG button as its widget (else
// nullptr).
TObject* PngButtonObject(TPNGImageButtonEx* button);
QWidget* PngButtonWidgetOf(TObject* sender);
// Loads the file as the button's picture: 0 normal, 1 hover, 2 pressed.
void LoadPngButtonPicture(TPNGImageButtonEx* button, int which, const std::string& file);
// Shows or hides the button; a given click handler replaces its click.
void SetPngButton(TPNGImageButtonEx* button, bool visible, std::function<void()> onClick = {});

}  // namespace corvell
