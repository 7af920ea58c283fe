/*
 * Receives splash commands through a hidden window and passes them to the core library's splash.
 * The constructor ties the window to WndProc, which turns the two copy-data commands into
 * ShowStatus and CloseSplash, the same calls that code in this process can make directly.
 */
#include "startup/splashstatus.h"

#include <cstring>
#include <memory>
#include <string>

#include "brantle/splash.h"

namespace corvell {

TAppUniqInitStatus::TAppUniqInitStatus() {
  // The callback keeps this object's address, so the object must stay in place while the window
  // exists.
  handle_ = win::AllocateHWnd(
      [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) { return WndProc(h, msg, wp, lp); });
}

TAppUniqInitStatus::~TAppUniqInitStatus() {
  try {
    if (handle_) win::DeallocateHWnd(handle_);
  } catch (...) {
  }
}

void TAppUniqInitStatus::ShowStatus(std::string_view text) { brantle::SplashStatus(text); }

void TAppUniqInitStatus::CloseSplash() { brantle::CloseSplash(); }

win::LRESULT TAppUniqInitStatus::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg != win::WM_COPYDATA) return win::DefWindowProc(hwnd, msg, wp, lp);
  // Exceptions are swallowed because none may escape through a window callback.
  try {
    const auto* cds = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
    if (!cds) return 0;
    if (cds->dwData == CONST_WM_SPLASH_STATUS) {
      std::string text;
      if (cds->lpData && cds->cbData > 0) {
        const char* p = static_cast<const char*>(cds->lpData);
        const void* zero = std::memchr(p, 0, cds->cbData);
        // The text ends at the first zero or, without one, at cbData, so reading never passes the
        // block: "Load", a zero and one more byte give "Load".
        text.assign(p, zero ? static_cast<const char*>(zero) - p : cds->cbData);
      }
      ShowStatus(text);
    } else if (cds->dwData == CONST_WM_SPLASH_CLOSE) {
      CloseSplash();
    }
  } catch (...) {
  }
  return 0;
}

TAppUniqInitStatus& GetAppUniqInitStatus() {
  static std::unique_ptr<TAppUniqInitStatus> instance = std::make_unique<TAppUniqInitStatus>();
  return *instance;
}

}  // namespace corvell
