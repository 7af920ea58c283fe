/*
 * Tracks the splash state and passes status texts to an exchangeable presenter. The state is
 * recorded even without a presenter, so IsSplashShown and SplashText still answer.
 */
#include "brantle/splash.h"

#include <mutex>

#include "brantle/log.h"

namespace brantle {
namespace {

std::mutex gMutex;
std::shared_ptr<ISplashPresenter> gPresenter;
bool gShown = false;
std::string gText;

}  // namespace

std::shared_ptr<ISplashPresenter> SetSplashPresenter(std::shared_ptr<ISplashPresenter> presenter) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Hands the previous presenter back to the caller, who can restore it later.
  std::swap(gPresenter, presenter);
  return presenter;
}

void SplashStatus(std::string_view text) {
  std::shared_ptr<ISplashPresenter> presenter;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gShown = true;
    gText = std::string(text);
    // The copy keeps the presenter alive after the lock is released. Calling it under the lock
    // would deadlock if it asked for the splash state.
    presenter = gPresenter;
  }
  if (!presenter) return;
  try {
    presenter->ShowStatus(std::string(text));
  } catch (const std::exception& e) {
    Error(std::string("splash failed: ") + e.what());
  }
}

void CloseSplash() {
  std::shared_ptr<ISplashPresenter> presenter;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Only the first call after a status reaches the presenter.
    if (!gShown) return;
    gShown = false;
    presenter = gPresenter;
  }
  if (!presenter) return;
  try {
    presenter->Close();
  } catch (const std::exception& e) {
    Error(std::string("splash failed: ") + e.what());
  }
}

bool IsSplashShown() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gShown;
}

std::string SplashText() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gText;
}

}  // namespace brantle
