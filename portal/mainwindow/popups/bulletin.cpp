/*
 * Shows a frameless bulletin window that either floats in state 2 or lies docked over the main
 * window's pnlAppEdge area in state 3. The buttons and double clicks on the tab strip switch
 * between the two, and an event filter on the main window keeps the docked one aligned.
 * InstallBulletinForm creates the single instance, held in gBulletin, and ties its life to the
 * main window. Closing only hides the window; the destructor clears the shared pointers, so it may
 * be deleted from either side.
 */
#include "mainwindow/popups/bulletin.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <vector>

#include "brantle/log.h"
#include "brantle/skin.h"
#include "mainwindow/formtabs.h"
#include "veyra/ui.h"
#include "win/widgets.h"

namespace corvell {
namespace {

constexpr win::UINT kRefreshSkinMsg = 1303;
constexpr brantle::TSkinColor kTabBackColor = 0x00E4E0DF;

Tfrm_bulletin* gBulletin = nullptr;

// The lowest byte is red: 0x00E4E0DF becomes red 0xDF, green 0xE0, blue 0xE4.
QColor Bgr(brantle::TSkinColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void Fill(QWidget* w, brantle::TSkinColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Bgr(c));
  w->setPalette(p);
  // Without this a plain child widget would not paint the palette's background.
  w->setAutoFillBackground(true);
}

QFrame* Line(QWidget* parent, const char* name, bool horizontal) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  if (horizontal)
    f->setFixedHeight(1);
  else
    f->setFixedWidth(1);
  return f;
}

QToolButton* SpeedButton(QWidget* parent, const char* name, const char* hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setToolTip(QString::fromUtf8(hint));
  b->setFixedSize(16, 16);
  return b;
}

}  // namespace

// Half of the spare space goes on each side: a main window 200 wider than the bulletin puts it 100
// in from the left. For a smaller main window the spare space is negative and the bulletin sticks
// out on both sides.
win::TRect BulletinRestoreBounds(const win::TRect& m) {
  const int left = m.Left + static_cast<int>((m.Width() - kBulletinNormalWidth) / 2);
  const int top = m.Top + static_cast<int>((m.Height() - kBulletinNormalHeight) / 2);
  return {left, top, left + kBulletinNormalWidth, top + kBulletinNormalHeight};
}

// The main window is not passed as the Qt parent, so it does not delete this one;
// InstallBulletinForm arranges that through the destroyed signal.
Tfrm_bulletin::Tfrm_bulletin(QWidget* mainFrame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), mainFrame_(mainFrame) {
  setObjectName(QStringLiteral("frm_bulletin"));
  setFont(QFont(QStringLiteral("微软雅黑")));
  Fill(this, 0x00FFFFFF);
  sp_left = Line(this, "sp_left", false);
  sp_top = Line(this, "sp_top", true);
  sp_down = Line(this, "sp_down", true);
  sp_right = Line(this, "sp_right", false);
  pnl_tab = new QWidget(this);
  pnl_tab->setObjectName(QStringLiteral("pnl_tab"));
  pnl_tab->setFixedHeight(22);
  Fill(pnl_tab, kTabBackColor);
  tab_bulletin = new QTabWidget(this);
  tab_bulletin->setObjectName(QStringLiteral("tab_bulletin"));
  tab_bulletin->addTab(new QWidget(tab_bulletin), QStringLiteral("公告资讯"));
  pnl_resize = new QWidget(pnl_tab);
  pnl_resize->setObjectName(QStringLiteral("pnl_resize"));
  pnl_resize->setFixedWidth(50);
  Shape1 = Line(pnl_tab, "Shape1", true);
  Shape5 = Line(pnl_tab, "Shape5", true);
  sp_bulletinForm = SpeedButton(pnl_resize, "sp_bulletinForm", "恢复窗口");
  sp_bulletinMax = SpeedButton(pnl_resize, "sp_bulletinMax", "最大化窗口");
  sp_bulletinClose = SpeedButton(pnl_resize, "sp_bulletinClose", "关闭窗口");
  // The restore and maximize buttons take turns in one place; SetShowState swaps them.
  sp_bulletinForm->hide();
  auto* buttons = new QHBoxLayout(pnl_resize);
  buttons->setContentsMargins(0, 3, 2, 3);
  buttons->setSpacing(0);
  buttons->addWidget(sp_bulletinForm);
  buttons->addWidget(sp_bulletinMax);
  buttons->addWidget(sp_bulletinClose);
  // pnl_resize stays at the right end of pnl_tab.
  auto* tabRow = new QHBoxLayout(pnl_tab);
  tabRow->setContentsMargins(0, 0, 0, 0);
  tabRow->addStretch(1);
  tabRow->addWidget(pnl_resize);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(pnl_tab);
  column->addWidget(tab_bulletin, 1);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(sp_left);
  row->addLayout(column, 1);
  row->addWidget(sp_right);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(sp_top);
  outer->addLayout(row, 1);
  outer->addWidget(sp_down);
  // Taken once all of the window's own parts exist and before any form is embedded.
  // FreeEmbeddedForms deletes each direct child widget missing from this set, so a part added to
  // the window later must be entered here too.
  for (QObject* o : children()) own_.insert(o);
  QObject::connect(sp_bulletinMax, &QToolButton::clicked, this, [this] { Maximize(); });
  QObject::connect(sp_bulletinForm, &QToolButton::clicked, this, [this] { Restore(); });
  QObject::connect(sp_bulletinClose, &QToolButton::clicked, this, [this] { CloseButton(); });
  pnl_tab->installEventFilter(this);
  tab_bulletin->tabBar()->installEventFilter(this);
  // Creation: the normal size (desktop-centred), state 1, the skin.
  resize(normalWidth_, normalHeight_);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  // Rounded to the nearest whole pixel, halves upwards: a height of 901 gives 451. Without a main
  // window it is 0.
  halfHeight_ = mainFrame_ ? static_cast<int>(std::lround(mainFrame_->height() * 0.5)) : 0;
  state_ = 1;
  lastFloatingState_ = 1;
  ApplySkin();
  // Lets a window message trigger a repaint in the new skin; other messages go on to the default
  // procedure.
  win::SetWindowHandler(Handle(), [this](win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
    if (msg == kRefreshSkinMsg) {
      ApplySkin();
      return 0;
    }
    return win::DefWindowProc(h, msg, w, l);
  });
  hide();
}

Tfrm_bulletin::~Tfrm_bulletin() {
  // Both pointers are cleared only if they name this window, so that destroying another instance
  // leaves the registered one in place.
  if (gBulletin == this) gBulletin = nullptr;
  if (GetBulletinForm() == this) SetBulletinForm(nullptr);
}

win::HWND Tfrm_bulletin::Handle() { return win::HandleOf(this); }

// Only records the state and sets the buttons; moving the window is up to the caller. States other
// than 2 and 3 leave the buttons alone and are kept in lastFloatingState_.
void Tfrm_bulletin::SetShowState(int state) {
  state_ = state;
  if (state == 2) {
    sp_bulletinMax->show();
    sp_bulletinForm->hide();
  } else if (state == 3) {
    sp_bulletinMax->hide();
    sp_bulletinForm->show();
  } else {
    lastFloatingState_ = state;
  }
  sp_top->show();
}

void Tfrm_bulletin::ShowForm() {
  show();
  raise();
}

void Tfrm_bulletin::AlignToMainFrame() {
  if (state_ != 3 || !mainFrame_) return;
  QWidget* edge = mainFrame_->findChild<QWidget*>(QStringLiteral("pnlAppEdge"));
  if (!edge) return;
  // The bulletin is a top-level window and needs screen coordinates, while the edge's position is
  // relative to its parent.
  setGeometry(QRect(edge->mapToGlobal(QPoint(0, 0)), edge->size()));
}

void Tfrm_bulletin::Maximize() {
  if (state_ != 2) return;
  // The state must be 3 before the next call, as AlignToMainFrame returns at once in any other
  // state.
  SetShowState(3);
  AlignToMainFrame();
}

void Tfrm_bulletin::Restore() {
  if (mainFrame_) {
    const QRect m = mainFrame_->geometry();
    // The far edges are computed as left plus width because QRect::right() is one less than that.
    const win::TRect b = BulletinRestoreBounds({m.left(), m.top(), m.left() + m.width(), m.top() + m.height()});
    setGeometry(b.Left, b.Top, kBulletinNormalWidth, kBulletinNormalHeight);
  } else {
    resize(kBulletinNormalWidth, kBulletinNormalHeight);
  }
  SetShowState(2);
}

void Tfrm_bulletin::CloseButton() { hide(); }

// The forms are collected first, because deleting a child changes the list being walked. They are
// then deleted in reverse, the last child first. Only direct children are looked at, so widgets
// inside the tab pages are not touched here.
void Tfrm_bulletin::FreeEmbeddedForms() {
  std::vector<QWidget*> forms;
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !own_.count(o)) forms.push_back(w);
  }
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    try {
      delete *it;
    } catch (...) {
    }
  }
}

void Tfrm_bulletin::ApplySkin() {
  const brantle::TSysSkinValues& sv = brantle::SysSkinValues();
  QFont f = font();
  // Turns points into pixels at 96 per inch in whole numbers: 9 gives 12, 10 gives 13. A size of 0
  // or less keeps the present font size.
  if (sv.giSysFontSize > 0) f.setPixelSize(sv.giSysFontSize * 4 / 3);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Bgr(sv.gclSysFontColor));
  p.setColor(QPalette::Window, Bgr(sv.gclFrameBackColor));
  setPalette(p);
  veyra::SetSkinSchemeCtrls(this);
  // These fills come after the general skin call so that the colours set here are the final ones.
  Fill(pnl_resize, kTabBackColor);
  Fill(Shape1, sv.gclPCBorderColor);
  Fill(Shape5, sv.gclPCBorderColor);
  for (QFrame* s : {sp_left, sp_top, sp_down, sp_right}) Fill(s, sv.gcFrameBoderColor);
}

// Refuses a close request from outside, so the window and its embedded forms stay alive.
void Tfrm_bulletin::closeEvent(QCloseEvent* event) { event->ignore(); }

// Serves two sets of watched objects: the tab strip for dragging and double clicks, and the main
// window with its edge panel for realignment. Only the double click is consumed; a press goes on
// to its target, so tabs can still be chosen.
bool Tfrm_bulletin::eventFilter(QObject* watched, QEvent* event) {
  const bool onTab = watched == pnl_tab || watched == tab_bulletin->tabBar();
  if (onTab && event->type() == QEvent::MouseButtonDblClick && watched == pnl_tab) {
    if (state_ == 2)
      Maximize();
    else
      Restore();
    return true;
  }
  // A frameless window has no title bar to drag, so a press here starts the system move. A docked
  // window must keep its place, hence state 2 only.
  if (onTab && event->type() == QEvent::MouseButtonPress && state_ == 2) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
  }
  if (mainFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      (watched == mainFrame_ || watched->objectName() == QLatin1String("pnlAppEdge"))) {
    AlignToMainFrame();
  }
  return QWidget::eventFilter(watched, event);
}

Tfrm_bulletin* InstallBulletinForm(QWidget* mainFrame) {
  // A second call returns the existing window and ignores its argument, even if that is another
  // main window.
  if (gBulletin) return gBulletin;
  gBulletin = new Tfrm_bulletin(mainFrame);
  SetBulletinForm(gBulletin);
  if (mainFrame) {
    // The layer sends no window-position notices: the main window's moves and resizes and
    // its splitter realign the docked window.
    mainFrame->installEventFilter(gBulletin);
    // Looked up once: the panel and the splitter must exist by now, or their changes will not
    // realign the bulletin.
    if (QWidget* edge = mainFrame->findChild<QWidget*>(QStringLiteral("pnlAppEdge"))) edge->installEventFilter(gBulletin);
    if (auto* splitter = mainFrame->findChild<QSplitter*>(QStringLiteral("AppSplitter"))) {
      QObject::connect(splitter, &QSplitter::splitterMoved, gBulletin, [] {
        if (gBulletin) gBulletin->AlignToMainFrame();
      });
    }
    // The window goes with the main window.
    QObject::connect(mainFrame, &QObject::destroyed, gBulletin, [] { FreeBulletinForm(); });
  }
  // The hook finds the window through gBulletin when it is called, so it does no harm after the
  // window has been freed.
  FormTabHooks().closeDockedBulletin = [] { CloseDockedBulletinForm(); };
  return gBulletin;
}

Tfrm_bulletin* BulletinForm() { return gBulletin; }

// The destructor resets gBulletin, so a repeated call deletes a null pointer, which does nothing.
void FreeBulletinForm() { delete gBulletin; }

// Leaves a floating window open. The docked one is hidden with its state still 3, so ShowForm
// brings it back docked.
void CloseDockedBulletinForm() {
  if (gBulletin && gBulletin->ShowState() == 3) gBulletin->CloseButton();
}

}  // namespace corvell
