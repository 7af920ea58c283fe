#pragma once
// The UI library's helpers for Qt controls.
class QWidget;

namespace tessel {

// True when the control and every one of its parents are enabled; false for nullptr.
bool IsEnabledControl(const QWidget* control);

}  // namespace tessel
