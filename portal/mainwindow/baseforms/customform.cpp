/*
 * Implements the work forms docked in the main window: a plain form with a tool bar, one with
 * maximise, restore and close buttons, and one hosting a browser. Construction lays out the
 * controls, copies the current module context into the form's fields and applies the skin;
 * destruction clears the tab record's close lock and reports the form gone. In between, window
 * messages, key presses and activation changes drive the form, and its own requests go out as
 * messages. Closing has two outcomes: a form closed normally frees itself, while one closed during
 * ShowModal only hides and stays with its caller.
 */
#include "baseforms/customform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/skin.h"
#include "browser/tavrinbrowse.h"
#include "veyra/ui.h"
#include "win/widgets.h"

namespace corvell {

// ---------------------------------------------------------------- Tfrm_Custom

Tfrm_Custom::Tfrm_Custom(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frm_Custom"));
  setFont(FormFont(12));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Shape1 = new QFrame(this);
  Shape1->setObjectName(QStringLiteral("Shape1"));
  Shape1->setFixedHeight(1);
  Shape1->hide();
  layout->addWidget(Shape1);
  ModuleToolbar = new QToolBar(this);
  ModuleToolbar->setObjectName(QStringLiteral("ModuleToolbar"));
  ModuleToolbar->setIconSize(QSize(24, 24));
  ModuleToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ModuleToolbar->setMovable(false);
  ModuleToolbar->setStyleSheet(QStringLiteral("QToolButton { min-width: 85px; min-height: 30px; }"));
  layout->addWidget(ModuleToolbar);
  // The stretch takes the remaining height, which keeps the tool bar at the top.
  layout->addStretch(1);
  // Key preview: the form sees every key of its controls before they do.
  if (qApp) qApp->installEventFilter(this);
  // Comes last because the skin step writes to ModuleToolbar, which must exist by then.
  FormCreate();
}

Tfrm_Custom::~Tfrm_Custom() {
  if (qApp) qApp->removeEventFilter(this);
  FormDestroy();
}

void Tfrm_Custom::FormCreate() {
  const TFormContext c = CurrentFormContext();
  FillFormFields(c);
  curParentForm = c.curParentForm;
  mainFrameParentForm = c.mainFrameParentForm;
  // Named with its class because a constructor cannot reach a descendant's override; Tfrm_CustomEx
  // applies its own skin at the end of its constructor, once its panel exists.
  Tfrm_Custom::ApplySkin();
  InstallImeHandler();
}

// Runs from the destructor, where an escaping exception would end the program, so standard
// exceptions are logged here. The flag is set before the work, so a second call does nothing even
// if the first one failed halfway.
void Tfrm_Custom::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  try {
    ClearTabCloseLock(keptTabRecord);
    brantle::DLLSendMsgStr(WM_FORM_GONE, funcCode + "|" + AddressText(this));
  } catch (const std::exception& e) {
    brantle::Error(std::string("Tfrm_Custom.FormDestroy err :") + e.what());
  }
}

// Pumps events itself instead of calling exec, and tests its conditions after each batch. The loop
// ends when a handler sets a result, closeEvent clears inModal_, the form is hidden or the form is
// freed. The result is reset first, otherwise one left from an earlier run would end the loop at
// once.
int Tfrm_Custom::ShowModal() {
  return static_cast<int>(RunFormStepOnMainThread(
      [this]() -> std::intptr_t {
        modalResult_ = mrNone;
        setWindowModality(Qt::ApplicationModal);
        // Goes null if an event handler frees the form, which the captured this could not show.
        QPointer<Tfrm_Custom> self(this);
        QEventLoop loop;
        inModal_ = true;
        QObject::connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        show();
        while (self && inModal_ && modalResult_ == mrNone && isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
        // The form no longer exists here, so no member may be touched.
        if (!self) return mrCancel;
        inModal_ = false;
        // Hidden without a chosen result counts as cancel.
        const int result = modalResult_ == mrNone ? mrCancel : modalResult_;
        hide();
        setWindowModality(Qt::NonModal);
        return result;
      },
      {AddressText(this)}));
}

void Tfrm_Custom::SetModalResult(int result) { modalResult_ = result; }

win::HWND Tfrm_Custom::Handle() {
  // The lambda calls the virtual WndProc, so a descendant's override receives the messages.
  return BindWndProc(this, handlerSet_, [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return WndProc(hw, m, w, l);
  });
}

// Handled messages answer 0 and everything else goes to the default procedure. A standard
// exception is logged and also answered with 0, so it does not travel on into the caller that
// delivered the message.
win::LRESULT Tfrm_Custom::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  try {
    switch (msg) {
      case WM_FORM_CLOSE:
        // The core library's form close: the form closes (and is freed).
        close();
        return 0;
      case WM_FORM_SKIN:
        ApplySkin();
        InstallImeHandler();
        return 0;
      case WM_FORM_ACTIVATED:
        DoFormActivated();
        return 0;
      case WM_FORM_TAB_RECORD:
        keptTabRecord = reinterpret_cast<TTabRecordRef>(lp);  // the main window's record
        return 0;
      default:
        break;
    }
  } catch (const std::exception& e) {
    brantle::Error(std::string("Tfrm_Custom.WndProc err :") + e.what());
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

void Tfrm_Custom::ApplySkin() {
  const brantle::TSysSkinValues& v = brantle::SysSkinValues();
  ApplySkinFont(this, v.giSysFontSize, v.gclSysFontColor);
  const QString back = QString::fromStdString(SkinColorCss(v.gclModuleBackColor));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(back));
  setPalette(pal);
  // A new style sheet replaces the whole old one, so the button sizes set in the constructor have
  // to be repeated beside the colour.
  ModuleToolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; } "
                                              "QToolButton { min-width: 85px; min-height: 30px; }")
                                   .arg(QString::fromStdString(SkinColorCss(v.gclModuleToolBarColor))));
  veyra::SetSkinSchemeCtrls(this);
}

void Tfrm_Custom::closeEvent(QCloseEvent* e) {
  e->accept();
  if (inModal_) {
    // A modal form only hides: whoever showed it holds it and frees it with Destroy.
    inModal_ = false;
    // A result set by a button before the close is kept; only a bare close becomes cancel.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return;
  }
  // Close action "free": a closed form goes.
  deleteLater();
}

void Tfrm_Custom::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Keeps the main window's caption active while a module form is active.
    RunGuarded("Tfrm_Custom.WMActivate", [this] {
      const win::HWND main = brantle::GetMainFrameHandle();
      // Skipped when there is no main window or when this form is that window itself.
      if (main != 0 && main != win::HandleOf(this)) win::SendMessage(main, WM_FORM_NCACTIVATE, 1, 0);
    });
  }
}

// The filter sits on the application and so sees the events of every object, including the
// non-widget window objects behind the widgets. Key presses outside this form's own window are
// dropped by the ancestor test, as isAncestorOf does not look across window borders.
bool Tfrm_Custom::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w != this && !isAncestorOf(w)) return false;
  // A key event travels up from the focused control to its parents: act on its first stop.
  if (e == lastKey_ && lastKeyReceiver_ && watched != lastKeyReceiver_ && w->isAncestorOf(static_cast<QWidget*>(lastKeyReceiver_.data()))) {
    lastKeyReceiver_ = watched;
    return false;
  }
  lastKey_ = e;
  lastKeyReceiver_ = watched;
  if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1)
    RunGuarded("Tfrm_Custom.FormKeyDown", [] { brantle::DLLSendMsg(WM_FORM_HELP); });
  return false;  // the key still reaches the control
}

// ---------------------------------------------------------------- Tfrm_CustomEx

namespace {
QToolButton* ToolResizeButton(QWidget* parent, const char* name, const char* hint, int x) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(QString::fromUtf8(hint));
  b->setAutoRaise(true);
  // In the 47-pixel panel, x = 0 is shared by the maximise and restore buttons, of which one shows
  // at a time, and x = 24 leaves the close button a 2-pixel gap.
  b->setGeometry(x, 0, 22, 22);
  return b;
}
}  // namespace

Tfrm_CustomEx::Tfrm_CustomEx(QWidget* owner) : Tfrm_Custom(owner) {
  pnlToolResize = new QFrame(ModuleToolbar);
  pnlToolResize->setObjectName(QStringLiteral("pnlToolResize"));
  pnlToolResize->setFixedSize(47, 22);
  spToolPageForm = ToolResizeButton(pnlToolResize, "spToolPageForm", "恢复窗口", 0);
  spToolPageMax = ToolResizeButton(pnlToolResize, "spToolPageMax", "最大化窗口", 0);
  spToolPageClose = ToolResizeButton(pnlToolResize, "spToolPageClose", "关闭窗口", 24);
  spToolPageForm->hide();
  pnlToolResize->hide();
  QObject::connect(spToolPageMax, &QToolButton::clicked, this,
                   [this] { RunGuarded("Tfrm_CustomEx.spToolPageMaxClick", [this] { spToolPageMaxClick(); }); });
  QObject::connect(spToolPageForm, &QToolButton::clicked, this,
                   [this] { RunGuarded("Tfrm_CustomEx.spToolPageFormClick", [this] { spToolPageFormClick(); }); });
  QObject::connect(spToolPageClose, &QToolButton::clicked, this,
                   [this] { RunGuarded("Tfrm_CustomEx.spToolPageCloseClick", [this] { spToolPageCloseClick(); }); });
  SetToolButtonMode(1);
  ApplySkin();
}

void Tfrm_CustomEx::ApplySkin() {
  Tfrm_Custom::ApplySkin();
  if (!pnlToolResize) return;
  pnlToolResize->setAutoFillBackground(true);
  QPalette pal = pnlToolResize->palette();
  pal.setColor(QPalette::Window, QColor(QString::fromStdString(SkinColorCss(brantle::SysSkinValues().gclModuleToolBarColor))));
  pnlToolResize->setPalette(pal);
}

// The mode is stored even when it changes no button; the close click reads it later.
void Tfrm_CustomEx::SetToolButtonMode(int mode) {
  toolButtonMode_ = mode;
  if (mode == 1) {
    spToolPageMax->show();
    spToolPageForm->hide();
  } else if (mode == 2) {
    spToolPageMax->hide();
    spToolPageForm->show();
  }
}

void Tfrm_CustomEx::resizeEvent(QResizeEvent* e) {
  Tfrm_Custom::resizeEvent(e);
  PlaceToolResize();
}

// Keeps the panel at the right end of the tool bar: a bar 800 wide puts the 47-wide panel at x =
// 753. isHidden reports an explicit hide only, so placement also works before the form is first
// shown.
void Tfrm_CustomEx::PlaceToolResize() {
  if (ModuleToolbar->isHidden()) return;
  pnlToolResize->move(ModuleToolbar->width() - pnlToolResize->width(), 2);
  pnlToolResize->raise();
}

void Tfrm_CustomEx::spToolPageMaxClick() {
  brantle::DLLSendMsgStr(WM_FORM_TOOL_RESIZE, "max");
  SetToolButtonMode(2);
}

void Tfrm_CustomEx::spToolPageFormClick() {
  brantle::DLLSendMsgStr(WM_FORM_TOOL_RESIZE, "reset");
  SetToolButtonMode(1);
}

// In mode 2 the same "reset" text as the restore click goes out before the form closes.
void Tfrm_CustomEx::spToolPageCloseClick() {
  if (toolButtonMode_ == 2) brantle::DLLSendMsgStr(WM_FORM_TOOL_RESIZE, "reset");
  close();
}

// ---------------------------------------------------------------- TfrmWebShow

TfrmWebShow::TfrmWebShow(QWidget* owner) : Tfrm_CustomEx(owner) {
  setObjectName(QStringLiteral("frmWebShow"));
  setWindowTitle(QString::fromUtf8(" WEB浏览器"));
  // With the bar hidden, PlaceToolResize returns early on each resize.
  ModuleToolbar->hide();
  pnlToolResize->hide();
}

// The browser is deleted before the base destructors run, while the form's own widgets still
// exist.
TfrmWebShow::~TfrmWebShow() {
  try {
    delete browser;
  } catch (...) {
  }
  browser = nullptr;
}

// Does nothing until a browser has been created and refreshing was switched on. A refresh that
// throws is ignored, and the form stays usable.
void TfrmWebShow::FormActivate() {
  if (!refreshOnActivate_ || !browser) return;
  try {
    browser->Refresh();
  } catch (...) {
  }
}

void TfrmWebShow::changeEvent(QEvent* e) {
  Tfrm_CustomEx::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow())
    RunGuarded("TfrmWebShow.FormActivate", [this] { FormActivate(); });
}

}  // namespace corvell
