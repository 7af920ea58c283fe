/*
 * Runs an invisible modal dialog around one staff download and reports the presenter's result.
 * Control passes from the start timer to Start, then to whichever comes first: a notice that
 * Finished accepts, or the wait timer. Both lead to Finish, which queues the close; Run then tells
 * the presenter that the window has closed and reads its result. The window handle ties the steps
 * together, since the download is started with it and the notice arrives on it.
 */
#include "views/UpdateYgcbxx.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "declservice/employee.h"
#include "veyra/veyra.h"
#include "views/ygcbxx/YgcbxxEnv.h"
#include "views/ygcbxx/YgcbxxPresenter.h"
#include "win/widgets.h"
#include "win/window.h"

namespace dunmere {
namespace {

// Zero means no override, so StaffUpdateTimeout falls back to kStaffUpdateTimeout.
std::chrono::milliseconds g_timeout{0};

// The popup: borderless, 120 x 66, black and fully transparent, centred on the main form.
// tmr1 starts the download 200 ms after showing; the completion message (one that finds the
// run's outcome), the wait's end or an early stop close it.
class TFrmUpdateYgcbxx : public QDialog {
 public:
  TFrmUpdateYgcbxx(ygcbxx::IYgcbxxEnv& env, int mode, const std::string& waitText)
      : QDialog(nullptr, Qt::FramelessWindowHint | Qt::Dialog), presenter_(env, mode, waitText), env_(env) {
    setObjectName("FrmUpdateYgcbxx");
    setFixedSize(120, 66);
    setStyleSheet("background-color: black;");
    setWindowOpacity(0.0);
    setModal(true);
    tmr1_.setObjectName("tmr1");
    tmr1_.setSingleShot(true);
    tmr1_.setInterval(200);
    QObject::connect(&tmr1_, &QTimer::timeout, this, [this] { Tmr1Timer(); });
    wait_.setSingleShot(true);
    QObject::connect(&wait_, &QTimer::timeout, this, [this] {
      ygcbxx::Guard(env_, [&] { presenter_.TimedOut(); });
      Finish();
    });
    // The handler is in place before Run starts the timer, so a notice cannot arrive ahead of it.
    handle_ = win::HandleOf(this);
    win::SetWindowHandler(handle_, [this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
      if (msg == declservice::WM_STAFF_DATA_UPDATED) {
        if (!done_) {
          // Preset to true: if Finished throws, the popup closes instead of waiting for the
          // time-out.
          bool over = true;
          ygcbxx::Guard(env_, [&] { over = presenter_.Finished(); });
          if (over) Finish();
        }
        return 0;
      }
      return win::DefWindowProc(h, msg, wp, lp);
    });
    CentreOnMainForm();
  }
  ~TFrmUpdateYgcbxx() override {
    // The handler captures this, so it must be detached before the object goes.
    if (handle_ != 0 && win::IsWindow(handle_)) win::SetWindowHandler(handle_, nullptr);
  }

  bool Run() {
    tmr1_.start();
    exec();
    // Runs after every kind of close, and before the result is read.
    ygcbxx::Guard(env_, [&] { presenter_.Closed(static_cast<int64_t>(handle_)); });
    return presenter_.Result();
  }

 private:
  void CentreOnMainForm() {
    QRect area;
    if (QWidget* main = win::WidgetOf(veyra::GetMainFrameHandle()))
      area = main->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
      area = screen->availableGeometry();
    // Half the size is taken off the centre: (960, 540) puts the top left corner at (900, 507).
    if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  }

  void Tmr1Timer() {
    tmr1_.stop();
    // Stays false if Start throws, so a failed start closes the popup at once.
    bool goOn = false;
    ygcbxx::Guard(env_, [&] { goOn = presenter_.Start(static_cast<int64_t>(handle_)); });
    if (!goOn) {
      Finish();
      return;
    }
    wait_.start(StaffUpdateTimeout());
  }

  void Finish() {
    // Set before the queued close runs, so a notice arriving in between is ignored.
    done_ = true;
    wait_.stop();
    // Closed after the handler returns, so the message's sender is never inside the close.
    QTimer::singleShot(0, this, [this] { accept(); });
  }

  ygcbxx::TUpdateYgcbxxPresenter presenter_;
  ygcbxx::IYgcbxxEnv& env_;
  QTimer tmr1_;
  QTimer wait_;
  win::HWND handle_ = 0;
  bool done_ = false;
};

}  // namespace

// Read when a wait starts; changing the value later leaves a running wait as it is.
std::chrono::milliseconds StaffUpdateTimeout() { return g_timeout.count() > 0 ? g_timeout : kStaffUpdateTimeout; }

void SetStaffUpdateTimeout(std::chrono::milliseconds timeout) { g_timeout = timeout; }

bool ShowUpdateYgcbxx(ygcbxx::IYgcbxxEnv& env, int mode, const std::string& waitText) {
  auto form = std::make_unique<TFrmUpdateYgcbxx>(env, mode, waitText);
  return form->Run();
}

bool ShowUpdateYgcbxx(int mode, const std::string& waitText) {
  ygcbxx::TYgcbxxServicesEnv env;
  return ShowUpdateYgcbxx(env, mode, waitText);
}

}  // namespace dunmere
