/*
 * Shows the outcome of a probe in a small window and keeps the process-wide table of who holds
 * which hot-key slot. The constructor creates the controls once; PlaceControls positions them
 * there and again on every resize. The buttons and F5 act through OnCommand and OnProbeKey, and do
 * nothing while these are unset. Edits are found again by their tool tip, which the constructor
 * sets to the label text.
 */
#include "guide/guideprobe.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <array>

namespace corvell {
namespace {

// Holders are compared by address and not dereferenced here; a null entry marks a free slot. The
// table starts with every slot free.
std::array<const void*, 5>& HotKeyHolders() {
  static std::array<const void*, 5> holders{};
  return holders;
}

constexpr int kRowTop = 10;
constexpr int kRowStep = 30;
constexpr int kRowHeight = 20;
constexpr int kButtonHeight = 25;

}  // namespace

bool TakeProbeHotKey(int index, const void* holder) {
  // A null holder is refused because null means "free" in the table. A holder that takes its own
  // slot again gets true and nothing changes.
  if (index < 0 || index >= 5 || !holder) return false;
  const void*& slot = HotKeyHolders()[static_cast<std::size_t>(index)];
  if (slot && slot != holder) return false;
  slot = holder;
  return true;
}

void ReleaseProbeHotKeys(const void* holder) {
  for (const void*& slot : HotKeyHolders())
    if (slot == holder) slot = nullptr;
}

const void* ProbeHotKeyHolder(int index) {
  if (index < 0 || index >= 5) return nullptr;
  return HotKeyHolders()[static_cast<std::size_t>(index)];
}

TGuideProbeWindow::TGuideProbeWindow() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(QStringLiteral("控件名称查找结果"));
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  setFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Text, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  setPalette(pal);
  resize(500, 450);
  // The screen's origin is added because it need not be 0,0. On a 1920 by 1080 screen at 0,0 the
  // window lands at 710,315.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }

  const char* labels[3] = {kNameLabel, kClassLabel, kFindLabel};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(QString::fromUtf8(labels[i]), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels_[i] = label;
    edits_[i] = new QLineEdit(this);
    // The tool tip is also the key Edit() compares with, so a different text here would make
    // Edit() and CopyFindPath() miss the field.
    edits_[i]->setToolTip(QString::fromUtf8(labels[i]));
  }
  edits_[0]->setText(QStringLiteral("鼠标定位控件后按Ctrl+Shift+F12 可取控件名称！ "));

  log_ = new QPlainTextEdit(this);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setPlainText(QStringLiteral("日志信息显示区"));

  const char* captions[4] = {"重新加载向导", "删除浏览记录", "清空日志", "复制FindPath"};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(QString::fromUtf8(captions[i]), this);
    // Commands count from 1 in caption order and must match the Command enum, so captions and enum
    // values have to be reordered together.
    const int command = i + 1;
    connect(buttons_[i], &QPushButton::clicked, this, [this, command] {
      if (OnCommand) OnCommand(command);
    });
  }
  new QShortcut(QKeySequence(Qt::Key_F5), this, [this] {
    if (OnProbeKey) OnProbeKey();
  }, Qt::WindowShortcut);
  PlaceControls();
}

void TGuideProbeWindow::PlaceControls() {
  const QFontMetrics fm(font());
  // All three labels get the width of the first one, so the edits share one left edge.
  const int labelWidth = fm.horizontalAdvance(QString::fromUtf8(kNameLabel)) + 10;
  const int editLeft = 10 + labelWidth + 10;
  for (int i = 0; i < 3; ++i) {
    const int top = kRowTop + kRowStep * i;
    labels_[i]->setGeometry(10, top, labelWidth, kRowHeight);
    edits_[i]->setGeometry(editLeft, top, std::max(0, width() - 25 - editLeft), kRowHeight);
  }
  // The log starts at 10 + 60 + 20 + 5 = 95. At a window height of 450 it is 275 high and ends at
  // 370, above the buttons at 405. The clamps to 0 avoid negative sizes in a very small window.
  const int logTop = kRowTop + kRowStep * 2 + kRowHeight + 5;
  log_->setGeometry(10, logTop, std::max(0, width() - 45), std::max(0, height() - logTop - 80));
  int left = 10;
  for (QPushButton* b : buttons_) {
    const int w = fm.horizontalAdvance(b->text()) + 25;
    b->setGeometry(left, height() - 45, w, kButtonHeight);
    left += w + 10;
  }
}

void TGuideProbeWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

QLineEdit* TGuideProbeWindow::Edit(const QString& hint) const {
  for (QLineEdit* e : edits_)
    if (e->toolTip() == hint) return e;
  return nullptr;
}

QPushButton* TGuideProbeWindow::Button(int command) const {
  if (command < 1 || command > 4) return nullptr;
  return buttons_[command - 1];
}

void TGuideProbeWindow::AppendLog(const std::string& line) { log_->appendPlainText(QString::fromStdString(line)); }

void TGuideProbeWindow::ClearLog() { log_->clear(); }

void TGuideProbeWindow::SetResult(const std::string& namePath, const std::string& classPath,
                                  const std::string& findText) {
  edits_[0]->setText(QString::fromStdString(namePath));
  edits_[1]->setText(QString::fromStdString(classPath));
  edits_[2]->setText(QString::fromStdString(findText));
}

void TGuideProbeWindow::CopyFindPath() {
  QLineEdit* edit = Edit(QString::fromUtf8(kFindLabel));
  if (!edit) return;
  edit->selectAll();
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(edit->text());
}

}  // namespace corvell
