// The user-interface service: message boxes and the progress window on Qt Widgets. Every
// widget is made and touched on the GUI thread; calls from other threads reach it through
// a utility window of the layer and its blocking send.
#include "uiservice.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sorrel/interfaces.h"
#include "sorrel/object.h"
#include "win/process.h"
#include "win/widgets.h"
#include "win/window.h"

namespace sorrel::impl {
namespace {

// Turns each request into a TUIBox, runs it through TGuiRunner and lets ShowOnGuiThread answer it,
// either by the installed answerer or by a modal QMessageBox whose button becomes a number. The
// service and its single progress object share one runner, so the utility window lives as long as
// either of them. The mutex guards the answerer pair and the progress reference, and is not held
// while a box is open. The class record at the end publishes the creation function and the
// interface identifiers.
constexpr win::UINT kRunOnGuiThread = 0x0400 + 0x77;  // WM_USER + 0x77, private to the utility window
constexpr const char* kMainFrameClass = "Tfrm_MainFrame";
constexpr const char* kDefaultTitle = "提示";

// The length is passed on because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Runs procedures on the GUI thread: at once when called there (or when there is no Qt
// application, whose absence makes the calling thread the GUI thread), else through the
// utility window's blocking send.
class TGuiRunner {
 public:
  TGuiRunner()
      : window_(win::AllocateHWnd([](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lParam) -> win::LRESULT {
          // Other messages return 0; 1 is returned only after the procedure has run, and Run
          // relies on that to tell success from failure.
          if (msg != kRunOnGuiThread || !lParam) return 0;
          (*reinterpret_cast<const std::function<void()>*>(lParam))();
          return 1;
        })) {}
  ~TGuiRunner() {
    if (window_) win::DeallocateHWnd(window_);
  }
  // A copy would release the same window handle twice.
  TGuiRunner(const TGuiRunner&) = delete;
  TGuiRunner& operator=(const TGuiRunner&) = delete;

  static bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
  }
  // True when the procedure ran. It must not throw.
  bool Run(const std::function<void()>& procedure) const {
    // The direct call lets procedures nest on the GUI thread without a message.
    if (OnGuiThread()) {
      procedure();
      return true;
    }
    // Only the procedure's address travels in the message. That is enough because the send blocks
    // until it is handled, so the object, and whatever it captures by reference, outlives the
    // call.
    return window_ && win::SendMessage(window_, kRunOnGuiThread, 0, reinterpret_cast<win::LPARAM>(&procedure)) == 1;
  }

 private:
  win::HWND window_;
};

// False also when there is no application, or one without widget support, where creating a widget
// would abort the process.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The progress window: the position is kept here (any thread reads it), the window shows it.
class TProgressWindow final : public TInterfacedObject<ICustomProgress> {
 public:
  explicit TProgressWindow(std::shared_ptr<TGuiRunner> runner) : runner_(std::move(runner)) {}
  // The last reference may be dropped on any thread, so the dialog is deleted through the runner,
  // which is still alive while this body runs.
  ~TProgressWindow() override {
    runner_->Run([this] { delete dialog_.data(); });
  }

  int32_t GetPosition() override { return position_.load(); }
  void SetPosition(int32_t position) override {
    // Stored first, so the number is kept even when no window is open: SetPosition(5) before Show
    // makes the bar start at 5.
    position_.store(position);
    runner_->Run([this, position] {
      // Null before the first Show and again after Close, because QPointer clears itself when its
      // widget is deleted.
      if (bar_) bar_->setValue(position);
    });
  }
  void SetText(std::string_view text) override {
    const QString shown = Q(text);
    runner_->Run([this, &shown] {
      if (label_) label_->setText(shown);
    });
  }
  void Show(std::string_view text, int32_t maximum, std::string_view caption) override {
    const QString shown = Q(text);
    const QString title = caption.empty() ? QString::fromUtf8(kDefaultTitle) : Q(caption);
    runner_->Run([&] {
      if (!HaveWidgets()) return;
      // The dialog is built once and reused until it is deleted, by Close or together with its
      // parent frame. It owns the label and the bar, so the three pointers are set and cleared
      // together.
      if (!dialog_) {
        dialog_ = new QDialog(MainFrame(), Qt::Dialog | Qt::WindowTitleHint);
        auto* layout = new QVBoxLayout(dialog_);
        label_ = new QLabel(dialog_);
        label_->setWordWrap(true);
        bar_ = new QProgressBar(dialog_);
        layout->addWidget(label_);
        layout->addWidget(bar_);
        dialog_->setMinimumWidth(360);
      }
      dialog_->setWindowTitle(title);
      label_->setText(shown);
      // The range must come before the value, because QProgressBar ignores a value outside its
      // range: with a maximum of 500, position 300 would be lost on a new bar, which ends at 100.
      // A maximum of 0 or less gives the range 0 to 0, which Qt draws as a busy indicator.
      bar_->setRange(0, maximum > 0 ? maximum : 0);
      bar_->setValue(position_.load());
      dialog_->show();
      dialog_->raise();
    });
  }
  void Close() override {
    // Deletes the dialog but leaves position_ alone, so the next Show builds a new window at the
    // old position.
    runner_->Run([this] { delete dialog_.data(); });
  }

  static QWidget* MainFrame() {
    const win::HWND frame = win::FindWindow(kMainFrameClass, nullptr);
    // A window of that class may belong to another process, and such a window has no widget here
    // to serve as parent.
    if (!frame || win::GetWindowProcessId(frame) != win::GetCurrentProcessId()) return nullptr;
    return win::WidgetOf(frame);
  }

 private:
  std::shared_ptr<TGuiRunner> runner_;
  std::atomic<int32_t> position_{0};
  QPointer<QDialog> dialog_;       // GUI thread only
  QPointer<QLabel> label_;         // GUI thread only
  QPointer<QProgressBar> bar_;     // GUI thread only
};

class TUIService final : public TInterfacedObject<IUIService, IUIServiceSeam> {
 public:
  TUIService() : runner_(std::make_shared<TGuiRunner>()) {}

  void ShowInformation(std::string_view text, int32_t) override { Box({TUIBoxKind::Information, text}, 0); }
  void ShowError(std::string_view text, int32_t) override { Box({TUIBoxKind::Error, text}, 0); }
  // Only the answer 1 counts as yes, so a box that could not be shown reads as no.
  bool AskQuestion(std::string_view text, int32_t) override { return Box({TUIBoxKind::Question, text}, 0) == 1; }
  int32_t AskYesNoCancel(std::string_view text) override {
    const int32_t answer = Box({TUIBoxKind::YesNoCancel, text}, 3);
    // Any answer outside 1 and 2 becomes cancel: 9 from an answerer gives 3, as does a box that
    // could not be shown.
    return answer == 1 || answer == 2 ? answer : 3;
  }
  void ShowMessageBox(std::string_view text, std::string_view buttonCaption, std::string_view title) override {
    TUIBox box{TUIBoxKind::MessageBox, text};
    box.buttonCaption = buttonCaption;
    box.title = title;
    Box(box, 0);
  }
  void GetProgress(Ref<ICustomProgress>& progress) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Made on first use and kept, so every caller gets the same object and position.
    if (!progress_) progress_ = MakeRef<TProgressWindow>(runner_);
    progress = progress_;
  }

  void SetAnswerer(TUIBoxAnswerer answerer, void* data) override {
    // Both fields change under one lock, so a box never pairs an answerer with another's data. The
    // data must stay valid until it is replaced; a null answerer brings back the real boxes.
    std::lock_guard<std::mutex> lock(mutex_);
    answerer_ = answerer;
    answererData_ = data;
  }

 private:
  // The box's answer, or otherwise when it could not be shown.
  int32_t Box(TUIBox box, int32_t otherwise) {
    int32_t answer = otherwise;
    const bool ran = runner_->Run([&] {
      // Run does not allow exceptions, which would otherwise pass through the window procedure, so
      // they are turned into the fallback answer here.
      try {
        answer = ShowOnGuiThread(box, otherwise);
      } catch (...) {
        answer = otherwise;
      }
    });
    return ran ? answer : otherwise;
  }

  int32_t ShowOnGuiThread(TUIBox& box, int32_t otherwise) {
    const win::HWND frame = win::FindWindow(kMainFrameClass, nullptr);
    if (frame && win::GetWindowProcessId(frame) == win::GetCurrentProcessId()) box.owner = frame;
    if (box.title.empty()) box.title = kDefaultTitle;
    TUIBoxAnswerer answerer;
    void* data;
    {
      // The pair is copied and the lock released before the box opens. The answerer, or code run
      // by exec()'s event loop, may call SetAnswerer or GetProgress on this same thread, which
      // would deadlock on a held mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      answerer = answerer_;
      data = answererData_;
    }
    // Asked before the widget check, so an answerer works without a widget application. It sees
    // the owner and title already filled in.
    if (answerer) return answerer(data, box);
    if (!HaveWidgets()) return otherwise;

    QWidget* parent = box.owner ? win::WidgetOf(box.owner) : nullptr;
    QMessageBox message(parent);
    message.setWindowTitle(Q(box.title));
    message.setText(Q(box.text));
    // With a parent only that window's hierarchy is blocked; without one, the whole application.
    message.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    switch (box.kind) {
      case TUIBoxKind::Information:
        message.setIcon(QMessageBox::Information);
        message.setStandardButtons(QMessageBox::Ok);
        break;
      case TUIBoxKind::Error:
        message.setIcon(QMessageBox::Critical);
        message.setStandardButtons(QMessageBox::Ok);
        break;
      case TUIBoxKind::Question:
        message.setIcon(QMessageBox::Question);
        message.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Pressing Enter at once therefore declines.
        message.setDefaultButton(QMessageBox::No);
        break;
      case TUIBoxKind::YesNoCancel:
        message.setIcon(QMessageBox::Question);
        message.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        message.setDefaultButton(QMessageBox::Cancel);
        message.setEscapeButton(QMessageBox::Cancel);
        break;
      case TUIBoxKind::MessageBox: {
        QPushButton* button = message.addButton(
            box.buttonCaption.empty() ? QString::fromUtf8("确定") : Q(box.buttonCaption), QMessageBox::AcceptRole);
        message.setDefaultButton(button);
        // The only button is also the escape button, so Esc or closing the window ends the box as
        // if it were pressed.
        message.setEscapeButton(button);
        break;
      }
    }
    // Blocks in a nested event loop. For a custom button the result is an opaque number, so the
    // default case below returns 0 without reading it.
    const int result = message.exec();
    switch (box.kind) {
      case TUIBoxKind::Question:
        return result == QMessageBox::Yes ? 1 : 0;
      case TUIBoxKind::YesNoCancel:
        return result == QMessageBox::Yes ? 1 : result == QMessageBox::No ? 2 : 3;
      default:
        return 0;
    }
  }

  std::shared_ptr<TGuiRunner> runner_;
  std::mutex mutex_;
  Ref<ICustomProgress> progress_;
  TUIBoxAnswerer answerer_ = nullptr;
  void* answererData_ = nullptr;
};

// Being noexcept, it reports a failed construction as null. On success Detach passes the reference
// on to the caller.
IInterface* NewUIService() noexcept {
  try {
    Ref<IUIService> object = MakeRef<TUIService>();
    return object.Detach();
  } catch (...) {
    return nullptr;
  }
}

// Must match the interfaces that TUIService implements.
constexpr TGUID kUIServiceIids[] = {IUIService::IID, IUIServiceSeam::IID};

}  // namespace

const ServiceClass UIServiceClass{"TUIService", &NewUIService, kUIServiceIids};

}  // namespace sorrel::impl
