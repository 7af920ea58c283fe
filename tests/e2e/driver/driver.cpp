// The end-to-end tests' driver: a library preloaded into the staged portal (LD_PRELOAD).
// It starts with the Qt application and, on a timer of the GUI thread, works through a
// script of steps on the forms it finds by class and objectName; it answers every message
// box with its accepting button; once the script is done, no modal window is open and the
// start-up has run to its end with the main window shown, it writes the current company's
// bag and closes the window, so the portal ends normally.
//
// Environment:
//   CORVELL_E2E_SCRIPT  the script file, one step a line ("#" starts a comment line):
//                         wait <Class>          a shown widget of that class (the window it
//                                               lies in becomes the current window)
//                         set <objectName> <text>  the text of a line edit of the window
//                         click <objectName>    a button (or any widget) of the window
//                         close                 closes the current window
//                       set and click wait until the widget is shown and enabled.
//   CORVELL_E2E_REPORT  a file the driver appends its lines to: "form <Class> <objectName>"
//                       for every form seen, "window <Class> <objectName> <title>" for
//                       every other window, "box <text>" for every box answered, "step
//                       <n> <line>" for every step done, "main" at the main window,
//                       "stuck <n> <line>" for a step that waited two minutes, "stuck after
//                       the script" when no main window came two minutes after the last
//                       step (the process then ends with exit code 97).
//   CORVELL_E2E_BAG     the file the company bag is written to ("name=value" lines).
#include <cxxabi.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "brantle/datavo.h"
#include "brantle/records.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void Report(const std::string& line) {
  const std::string file = Env("CORVELL_E2E_REPORT");
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line << '\n';
}

// The widget's own class without its namespaces ("ashlow::TfrmAddCompany" → "TfrmAddCompany").
std::string ClassOf(const QWidget* w) {
  const char* raw = typeid(*w).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  std::string full = status == 0 && name ? name.get() : raw;
  const size_t at = full.rfind("::");
  return at == std::string::npos ? full : full.substr(at + 2);
}

struct TStep {
  std::string verb, target, text, line;
};

std::vector<TStep> ReadScript(const std::string& file) {
  std::vector<TStep> steps;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    TStep s;
    s.line = line;
    words >> s.verb >> s.target;
    std::getline(words >> std::ws, s.text);
    steps.push_back(s);
  }
  return steps;
}

QWidget* ShownNamed(QWidget* window, const std::string& name) {
  if (!window) return nullptr;
  for (QWidget* w : window->findChildren<QWidget*>(QString::fromStdString(name)))
    if (w->isVisible() && w->isEnabled()) return w;
  return nullptr;
}

void ClickWidget(QWidget* w) {
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->click();
    return;
  }
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

void WriteBag() {
  const std::string file = Env("CORVELL_E2E_BAG");
  if (file.empty()) return;
  const brantle::TDataVO& bag = brantle::GetCompanyInfoVO();
  std::ofstream out(file, std::ios::trunc | std::ios::binary);
  for (int i = 0; i < bag.count(); ++i) out << bag.nameAt(i) << '=' << bag.valueAt(i) << '\n';
}

// How long a step may wait (CORVELL_E2E_STUCK_MS, two minutes unless set).
qint64 StuckMs() {
  const std::string v = Env("CORVELL_E2E_STUCK_MS");
  return v.empty() ? 120000 : std::stoll(v);
}
// The process log's line of the start-up's last step.
constexpr const char* kLastStartLabel = "36 GetZevoAccountImp.SYNCData consume：";

class TDriver {
 public:
  TDriver() : steps_(ReadScript(Env("CORVELL_E2E_SCRIPT"))) { waiting_.start(); }

  // Called on the timer; the actions themselves run queued, so that a modal window one of
  // them opens runs its own loop with this timer still firing.
  void Tick() {
    AnswerBoxes();
    NoteForms();
    if (next_ < steps_.size()) {
      const TStep& s = steps_[next_];
      if (Try(s)) {
        Report("step " + std::to_string(next_ + 1) + " " + s.line);
        ++next_;
        waiting_.restart();
      } else if (waiting_.elapsed() > stuckMs_) {
        Report("stuck " + std::to_string(next_ + 1) + " " + s.line);
        ::_exit(97);
      }
      return;
    }
    if (mainDone_) return;
    if (!QApplication::activeModalWidget() && StartupEnded() && MainWindow()) return;
    if (waiting_.elapsed() > stuckMs_) {
      Report("stuck after the script");
      ::_exit(97);
    }
  }

 private:
  static void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

  void AnswerBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || box->property("e2eAnswered").toBool()) continue;
      box->setProperty("e2eAnswered", true);
      Report("box " + box->text().toStdString());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      if (!yes) yes = box->button(QMessageBox::Ok);
      if (!yes)
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == QMessageBox::AcceptRole || box->buttonRole(b) == QMessageBox::YesRole) {
            yes = b;
            break;
          }
      QPointer<QAbstractButton> target = yes;
      QPointer<QMessageBox> guard = box;
      Later([target, guard] {
        if (target) target->click();
        else if (guard) guard->reject();
      });
    }
  }

  void NoteForms() {
    for (QWidget* w : QApplication::allWidgets()) {
      if (!w->isVisible() || w->property("e2eSeen").toBool()) continue;
      const std::string cls = ClassOf(w);
      if (cls.rfind("Tfrm", 0) == 0) {
        w->setProperty("e2eSeen", true);
        Report("form " + cls + " " + w->objectName().toStdString());
      } else if (w->isWindow()) {
        w->setProperty("e2eSeen", true);
        Report("window " + cls + " " + w->objectName().toStdString() + " " + w->windowTitle().toStdString());
      }
    }
  }

  // The portal's start-up ran to its last step (its process log says so).
  bool StartupEnded() {
    if (++checks_ % 10 != 0) return false;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    std::ifstream in(exe.parent_path() / ("Corvell_" + std::to_string(::getpid()) + ".log"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(kLastStartLabel) != std::string::npos;
  }

  bool MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || ClassOf(w) != "Tfrm_MainFrame") continue;
      mainDone_ = true;
      WriteBag();
      Report("main");
      QPointer<QWidget> frame = w;
      Later([frame] {
        if (frame) frame->close();
      });
      return true;
    }
    return false;
  }

  bool Try(const TStep& s) {
    if (s.verb == "wait") {
      for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && ClassOf(w) == s.target) {
          window_ = w->window();
          return true;
        }
      return false;
    }
    if (s.verb == "close") {
      QPointer<QWidget> window = window_.data();
      if (!window) return false;
      Later([window] {
        if (window) window->close();
      });
      return true;
    }
    QWidget* w = ShownNamed(window_.data(), s.target);
    if (!w) return false;
    if (s.verb == "set") {
      auto* edit = qobject_cast<QLineEdit*>(w);
      if (!edit) return false;
      edit->setText(QString::fromStdString(s.text));
      return true;
    }
    if (s.verb == "click") {
      QPointer<QWidget> target = w;
      Later([target] {
        if (target) ClickWidget(target);
      });
      return true;
    }
    Report("unknown step " + s.line);
    ::_exit(98);
  }

  std::vector<TStep> steps_;
  size_t next_ = 0;
  QElapsedTimer waiting_;
  QPointer<QWidget> window_;
  const qint64 stuckMs_ = StuckMs();
  bool mainDone_ = false;
  unsigned checks_ = 0;
};

void StartDriver() {
  if (Env("CORVELL_E2E_SCRIPT").empty()) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  auto* driver = new TDriver;
  QObject::connect(timer, &QTimer::timeout, [driver] { driver->Tick(); });
  QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [driver] { delete driver; });
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
