/*
 * Puts Qt windows behind the core library's splash and message box interfaces. InstallQtPresenters
 * registers one presenter for each; from then on the core's status texts reach a single shared
 * splash window, and its questions open modal Qt boxes whose buttons are mapped back to the core's
 * answers. The splash is made by the first status text and is only hidden on close, so a later
 * text shows it again.
 */
#include "brantle/ui.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "brantle/msgbox.h"
#include "brantle/splash.h"

namespace brantle::ui {
namespace {

// A frameless window with one status line.
class TSplashForm : public QWidget {
 public:
  TSplashForm() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName("TSplashForm");
    setFixedSize(420, 240);
    setStyleSheet("background-color:#1f5fa8;");
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    status_ = new QLabel(this);
    status_->setStyleSheet("color:white;");
    QFont f("Noto Sans CJK SC");
    f.setPixelSize(13);
    status_->setFont(f);
    layout->addWidget(status_);
  }
  void ShowStatus(const QString& text) {
    status_->setText(text);
    // Centres the window only when it is about to appear, so later texts do not move it back. On a
    // 1920 x 1080 screen at the origin the centres (959, 539) and (209, 119) put it at (750, 420).
    if (!isVisible()) {
      if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
      show();
    }
    raise();
  }
  QString Text() const { return status_->text(); }

 private:
  QLabel* status_ = nullptr;
};

// Turns null by itself when the window is destroyed, which lets Splash() make a new one instead of
// using a dead pointer.
QPointer<TSplashForm> gSplash;

TSplashForm* Splash() {
  if (!gSplash) gSplash = new TSplashForm();
  return gSplash;
}

class TQtSplashPresenter : public ISplashPresenter {
 public:
  void ShowStatus(const std::string& text) override { Splash()->ShowStatus(QString::fromStdString(text)); }
  void Close() override {
    // Tests the pointer directly, since Splash() would create a window just to hide it.
    if (gSplash) gSplash->hide();
  }
};

class TQtMsgBoxPresenter : public IMsgBoxPresenter {
 public:
  // The result carries a choice for a confirmation only; other kinds return true however the box
  // was closed.
  bool Show(TMsgBoxKind kind, const std::string& text, const std::string& caption) override {
    const QString t = QString::fromStdString(text);
    const QString c = QString::fromStdString(caption);
    if (kind == TMsgBoxKind::Confirmation)
      return QMessageBox::question(nullptr, c, t, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    QMessageBox::information(nullptr, c, t);
    return true;
  }
  TMsgAnswer Ask(const std::string& text, const std::string& caption, const TQuestionStyle& style) override {
    QMessageBox box(style.warning ? QMessageBox::Warning : QMessageBox::Question, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Button numbers are 1 for Yes and 3 for Cancel; any other value makes No the default.
    box.setDefaultButton(style.defaultButton == 1   ? QMessageBox::Yes
                         : style.defaultButton == 3 ? QMessageBox::Cancel
                                                    : QMessageBox::No);
    // Pressing Escape or closing the box counts as Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    if (style.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box.exec();
    return answer == QMessageBox::Yes ? TMsgAnswer::Yes : answer == QMessageBox::No ? TMsgAnswer::No : TMsgAnswer::Cancel;
  }
};

}  // namespace

void InstallQtPresenters() {
  SetSplashPresenter(std::make_shared<TQtSplashPresenter>());
  SetMsgBoxPresenter(std::make_shared<TQtMsgBoxPresenter>());
}

// Returns the window without creating it, so it is null until a first status text has been shown.
QWidget* SplashWindow() { return gSplash; }

std::string SplashWindowText() { return gSplash ? gSplash->Text().toStdString() : std::string(); }

}  // namespace brantle::ui
