/*
 * Runs a one-second timer that rewrites the prompt's text until the number runs out, then closes
 * the dialog with its answer. ShowCountDown makes the form, fills in the format, the seconds and
 * the number's place, lets the hook see it, runs one tick by hand so that the text is there before
 * the first showing, and enters exec. The ticks share Remaining: each one shows it and then lowers
 * it by one. The last tick and both buttons end exec through done, with 1 for OK and 2 for cancel.
 */
#include "forms/CountDownForm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QFontInfo>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <memory>

#include "baseforms/baseforms.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "forms/SysSkin.h"

namespace dunmere {

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

// Guards the hook below, which one thread may replace while another copies it. The hook itself is
// a function static, built at first use and so independent of the order in which globals are
// initialised.
QMutex g_hookLock;
std::function<void(TFrmCountDown&)>& CreatedHook() {
  static std::function<void(TFrmCountDown&)> hook;
  return hook;
}

void FillWhite(QWidget* w) {
  // A child widget paints its palette's window colour only with this on; the palette alone would
  // leave the parent showing through.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  w->setPalette(pal);
}

// The prompt's icon: a blue circle with a white "!".
QPixmap PromptIcon() {
  QPixmap pm(40, 40);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x42, 0x8B, 0xCA));
  p.drawEllipse(0, 0, 40, 40);
  p.setBrush(Qt::white);
  p.drawRoundedRect(18, 8, 4, 17, 2, 2);
  p.drawEllipse(17, 28, 6, 6);
  return pm;
}

TQMXSpeedButton* PromptButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new TQMXSpeedButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(caption);
  b->resize(78, 32);
  return b;
}

}  // namespace

TFrmCountDown::TFrmCountDown(QWidget* owner) : TfrmBase(owner) {
  setObjectName(QStringLiteral("FrmCountDown"));
  setWindowTitle(QString::fromUtf8("反馈提示"));
  resize(469, 222);

  // Title: no picture, dark text, a small close picture at 430, 8 and a line below.
  pnlTitle->setFixedHeight(37);
  FillWhite(pnlTitle);
  imgSys->hide();
  lblSysTitle->setText(QString::fromUtf8("反馈提示"));
  SetTitleFontColor(3355443);
  QImage close(20, 20, QImage::Format_RGB32);
  close.fill(Qt::white);
  {
    QPainter p(&close);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.5));
    p.drawLine(6, 6, 14, 14);
    p.drawLine(14, 6, 6, 14);
  }
  imgSysClose->resize(20, 20);
  imgSysClose->Picture().SetImage(close);
  // The gap counts from the right edge: 469 wide less 430 and the picture's own 20 leaves 19.
  SetCloseImagePlace(469 - 430 - 20, 8);
  shpTitleLine = new QWidget(pnlTitle);
  shpTitleLine->setObjectName(QStringLiteral("shpTitleLine"));
  shpTitleLine->setAutoFillBackground(true);
  {
    QPalette pal = shpTitleLine->palette();
    // 15262947 is $00E8E4E3 in blue-green-red order, so the line comes out as #E3E4E8.
    pal.setColor(QPalette::Window, corvell::ColorToQColor(15262947));
    shpTitleLine->setPalette(pal);
  }

  // Body: the icon at the left and the text.
  FillWhite(pnlBody);
  imgIcon = new QLabel(pnlBody);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setPixmap(PromptIcon());
  imgIcon->setGeometry(40, 30, 40, 40);
  mmoText = new QTextEdit(pnlBody);
  mmoText->setObjectName(QStringLiteral("mmoText"));
  mmoText->setReadOnly(true);
  mmoText->setFrameShape(QFrame::NoFrame);
  mmoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  {
    QFont f(QString::fromUtf8("微软雅黑"));
    f.setPixelSize(16);
    mmoText->setFont(f);
    QPalette pal = mmoText->palette();
    pal.setColor(QPalette::Text, corvell::ColorToQColor(3355443));
    pal.setColor(QPalette::Base, Qt::white);
    mmoText->setPalette(pal);
  }

  // Operation panel: white, 52 high, the two buttons at the right.
  pnlOper->setFixedHeight(52);
  FillWhite(pnlOper);
  imgOper->hide();
  pnlOper->show();
  btnOk = PromptButton(pnlOper, "btnOk", "立即获取");
  btnOk->SetColorWhenDown(14382133);
  btnOk->SetHotTrackColor(16024901);
  btnCancel = PromptButton(pnlOper, "btnCancel", "取消");
  btnCancel->SetButtonKind(mbkCancel);
  btnCancel->SetColor(13273922);
  btnCancel->Font().SetColor(corvell::clWhite);
  btnOk->OnClick = [this](corvell::TObject*) { btnOkClick(); };
  btnCancel->OnClick = [this](corvell::TObject*) { btnCancelClick(); };

  tmrCountDown = new QTimer(this);
  tmrCountDown->setObjectName(QStringLiteral("tmrCountDown"));
  tmrCountDown->setInterval(1000);
  QObject::connect(tmrCountDown, &QTimer::timeout, this,
                   [this] { corvell::RunGuarded("TFrmCountDown.tmrCountDownTimer", [this] { tmrCountDownTimer(); }); });
  // Started here, but a QTimer fires only from a running event loop, so the first timed tick comes
  // once exec is running.
  tmrCountDown->start();
}

TFrmCountDown::~TFrmCountDown() = default;

void TFrmCountDown::resizeEvent(QResizeEvent* e) {
  TfrmBase::resizeEvent(e);
  shpTitleLine->setGeometry(0, pnlTitle->height() - 1, width(), 1);
  mmoText->setGeometry(100, 30, qMax(0, width() - 130), qMax(0, pnlBody->height() - 40));
  // Places both buttons from the right edge. At a width of 469 and a panel height of 52, y is 10,
  // cancel sits at 371 and OK at 279, 12 pixels apart.
  const int y = (pnlOper->height() - 32) / 2;
  btnCancel->move(width() - 20 - 78, y);
  btnOk->move(width() - 20 - 78 - 12 - 78, y);
}

void TFrmCountDown::tmrCountDownTimer() {
  // The number is shown first and lowered afterwards. With 3 seconds the texts are 3 at once, 2
  // after one second and 1 after two; the tick after three seconds finds 0 and answers OK without
  // touching the text.
  const TCountDownStep step = CountDownTick(Remaining, TextFormat, NumberPos);
  if (step.done) {
    tmrCountDown->stop();
    done(kOk);
    return;
  }
  mmoText->setPlainText(QString::fromStdString(step.text));
  if (step.selLength > 0) {
    QTextCursor cursor(mmoText->document());
    cursor.setPosition(step.selStart);
    cursor.setPosition(step.selStart + step.selLength, QTextCursor::KeepAnchor);
    QTextCharFormat number;
    number.setForeground(Qt::red);
    // The font was set in pixels, so its own point size reads -1. QFontInfo gives the real size in
    // points, to which 2 are added.
    number.setFontPointSize(QFontInfo(mmoText->font()).pointSizeF() + 2);
    cursor.mergeCharFormat(number);
  }
  // Puts the visible cursor back at the top so that the text does not stay scrolled; there are no
  // scroll bars to correct it.
  QTextCursor start(mmoText->document());
  start.movePosition(QTextCursor::Start);
  mmoText->setTextCursor(start);
  --Remaining;
}

void TFrmCountDown::btnOkClick() {
  tmrCountDown->stop();
  done(kOk);
}

// Calls done directly because reject is overridden to do nothing and would leave the prompt open.
void TFrmCountDown::btnCancelClick() { done(kCancel); }

void TFrmCountDown::pnlTitleMouseDown() { imgSysMouseDown(); }

bool TFrmCountDown::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnlTitle && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    corvell::RunGuarded("TFrmCountDown.pnlTitleMouseDown", [this] { pnlTitleMouseDown(); });
    return true;
  }
  return TfrmBase::eventFilter(watched, e);
}

int TUIServiceEx::ShowCountDown(std::string_view format, int seconds, std::string_view title) {
  auto form = std::make_unique<TFrmCountDown>(nullptr);
  form->TextFormat.assign(format);
  form->Remaining = seconds;
  form->NumberPos = CountDownNumberPos(format);
  if (!title.empty()) form->lblSysTitle->setText(QString::fromStdString(std::string(title)));
  std::function<void(TFrmCountDown&)> hook;
  {
    QMutexLocker lock(&g_hookLock);
    // Copied under the lock and called after its release, so a hook may itself call SetCreatedHook
    // without deadlocking on this non-recursive mutex.
    hook = CreatedHook();
  }
  if (hook) hook(*form);
  // Needs the three fields set above. With 0 seconds this tick already stops the timer and calls
  // done, so exec must not follow: it would show the form and wait with no count-down left to end
  // it.
  form->tmrCountDownTimer();
  // A count that is over at the first tick answers OK without showing.
  if (seconds <= 0) return kOk;
  return form->exec();
}

void TUIServiceEx::SetCreatedHook(std::function<void(TFrmCountDown&)> hook) {
  QMutexLocker lock(&g_hookLock);
  CreatedHook() = std::move(hook);
}

}  // namespace dunmere
