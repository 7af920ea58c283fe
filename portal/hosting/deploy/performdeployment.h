#pragma once
// Installing a sub-application on demand the first time it is opened: the application
// centre's current package, the user's confirmation, the package from the USB key's store,
// the pre-download folder or the network, the silent installation with its progress on the
// splash, and the new sub-application loaded into the running portal with its channel
// entry located. GUI thread only.
#include <memory>
#include <string>
#include <string_view>

namespace corvell {

// True when the sub-application is present afterwards and may be loaded; every failure
// answers false (with a message, except for a code that is not installable, a declined
// download and a failed load of the installed applications).
bool PerformDeployment(std::string_view code);

// Whether the code still has to be installed (its status, created if needed, is "to be
// installed").
bool AppNeedsInstalling(std::string_view code);

// The installer program the deployments run ("" restores the staged CorvellSetup).
void SetDeploymentInstaller(std::string program);

// The progress of one installation shown on the splash: the download and installation
// percentages and the store step. A call from another thread hands its text to the GUI
// thread (a queued call); the text is shown only when it changed (ASCII case ignored).
class TDeploymentProcess {
 public:
  explicit TDeploymentProcess(std::string displayName);
  void HandleProgress(int phase, int state, int percent);
  // The text of a progress event ("" for states other than running and done).
  std::string ProgressText(int phase, int state, int percent) const;
  const std::string& DisplayName() const;
  std::string LastText() const;

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};

}  // namespace corvell

// The program's export: whether the application of the code (ASCII) still has to be
// installed.
extern "C" bool NeedAppTobeInstalled(const char* appCode);
