#pragma once
// TAppUniqInitStatus: the portal's access to the core library's splash, with a hidden
// window through which module libraries and other processes of the user show a status
// text (WM_COPYDATA 9730, zero-terminated text) or close the splash (9731). Other commands
// answer 0.
#include <string_view>

#include "win/window.h"

namespace corvell {

inline constexpr int CONST_WM_SPLASH_STATUS = 9730;
inline constexpr int CONST_WM_SPLASH_CLOSE = 9731;

class TAppUniqInitStatus {
 public:
  TAppUniqInitStatus();  // creates the hidden window (AllocateHWnd)
  ~TAppUniqInitStatus();
  TAppUniqInitStatus(const TAppUniqInitStatus&) = delete;
  TAppUniqInitStatus& operator=(const TAppUniqInitStatus&) = delete;

  void ShowStatus(std::string_view text);
  void CloseSplash();
  win::HWND Handle() const { return handle_; }

 private:
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
  win::HWND handle_ = 0;
};

// The instance, created on first use (on the GUI thread).
TAppUniqInitStatus& GetAppUniqInitStatus();

}  // namespace corvell
