// The reference of the start-up benchmark: a Qt program that shows one main window of the
// given size and ends. At the window's first show it writes the monotonic clock's
// nanoseconds to the file named by its third argument.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

class TFirstShow : public QObject {
 public:
  explicit TFirstShow(const char* file) : file_(file) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !done_) {
      done_ = true;
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if (std::FILE* f = std::fopen(file_, "w")) {
        std::fprintf(f, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(f);
      }
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const char* file_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_bare_window WIDTH HEIGHT FILE\n");
    return 2;
  }
  QApplication app(argc, argv);
  QMainWindow window;
  TFirstShow watcher(argv[3]);
  window.installEventFilter(&watcher);
  window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
  window.show();
  return QApplication::exec();
}
