// Guards the declaration views share: a handler guard that turns an escaping exception into an
// error message, and a wait text that is closed on every path. Each works over any surroundings
// object with ShowError / ShowWaitBox / CloseWaitBox.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace dunmere {

// Runs a view's handler. An escaping exception is shown as an error message; a failure of the
// message itself is swallowed, so nothing travels on into the event loop.
template <class Env>
void GuardHandler(Env& env, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    try {
      env.ShowError(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      env.ShowError("未知错误");
    } catch (...) {
    }
  }
}

// Shows a wait text for the life of the scope.
template <class Env>
class TWaitBoxGuard {
 public:
  TWaitBoxGuard(Env& env, std::string_view text) : env_(env) { env_.ShowWaitBox(text); }
  ~TWaitBoxGuard() {
    try {
      env_.CloseWaitBox();
    } catch (...) {
    }
  }
  TWaitBoxGuard(const TWaitBoxGuard&) = delete;
  TWaitBoxGuard& operator=(const TWaitBoxGuard&) = delete;

 private:
  Env& env_;
};

}  // namespace dunmere
