#pragma once
// The status parts of the main window for the application framework: the bottom and banner
// company labels, the footer logo and the status label.
class Tfrm_MainFrame;

namespace corvell {

// Installs the view over the main window (framework's SetMainFrameStatusView); it is
// removed again when the window is destroyed.
void InstallMainFrameStatusView(Tfrm_MainFrame* frame);

}  // namespace corvell
