#pragma once
// The start-up splash of the core library: one picture with one status line. The window
// itself is a Qt form (brantle/ui/splashwindow.h) that the program installs as the
// presenter; without one the calls only keep the state. Call on the GUI thread.
#include <memory>
#include <string>
#include <string_view>

namespace brantle {

class ISplashPresenter {
 public:
  virtual ~ISplashPresenter() = default;
  virtual void ShowStatus(const std::string& text) = 0;  // shows the splash when hidden
  virtual void Close() = 0;                              // hides it; nothing when hidden
};

std::shared_ptr<ISplashPresenter> SetSplashPresenter(std::shared_ptr<ISplashPresenter> presenter);

// Shows the splash with the text as its status line (an empty text gives an empty line).
void SplashStatus(std::string_view text);
// Hides the splash; nothing when it is not shown.
void CloseSplash();
// Whether the splash is shown and its current line.
bool IsSplashShown();
std::string SplashText();

}  // namespace brantle
