/*
 * Builds a frameless dialog that draws its own title bar, client area and bottom bar, and a
 * browser dialog on top of it. The constructor lays out the widgets and then lets FormCreate read
 * the form context and apply the skin. Mouse events on the title bar pass through an event filter,
 * which turns them into moving or maximising. Moving goes out as a window message and comes back
 * through WndProc, which also applies the skin again on request.
 */
#include "baseforms/customdlg.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "brantle/frame.h"
#include "brantle/log.h"
#include "brantle/mainframeglobals.h"
#include "brantle/skin.h"
#include "browser/tavrinbrowse.h"
#include "win/widgets.h"

namespace corvell {

// ---------------------------------------------------------------- Tfrm_CustomDlgNew

namespace {
QToolButton* TitleButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setFixedSize(26, 26);
  return b;
}
QColor SkinQColor(std::uint32_t c) { return QColor(QString::fromStdString(SkinColorCss(c))); }
}  // namespace

Tfrm_CustomDlgNew::Tfrm_CustomDlgNew(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint) {
  setObjectName(QStringLiteral("frm_CustomDlgNew"));
  setFont(FormFont(12));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlBody = new QWidget(this);
  pnlBody->setObjectName(QStringLiteral("pnlBody"));
  pnlBody->setStyleSheet(QStringLiteral("#pnlBody { background: white; border: 1px solid #CACACA; }"));
  outer->addWidget(pnlBody);
  auto* body = new QVBoxLayout(pnlBody);
  // The one-pixel margin leaves room for the border drawn by the style sheet of pnlBody, which the
  // bars would otherwise cover.
  body->setContentsMargins(1, 1, 1, 1);
  body->setSpacing(0);

  pnl_Titile = new QWidget(pnlBody);
  pnl_Titile->setObjectName(QStringLiteral("pnl_Titile"));
  pnl_Titile->setFixedHeight(35);
  pnl_Titile->setAutoFillBackground(true);
  auto* title = new QHBoxLayout(pnl_Titile);
  title->setContentsMargins(8, 0, 0, 0);
  btn_SysTitile = new QToolButton(pnl_Titile);
  btn_SysTitile->setObjectName(QStringLiteral("btn_SysTitile"));
  btn_SysTitile->setFixedSize(16, 16);
  btn_SysTitile->setAutoRaise(true);
  lblSysTitle = new QLabel(QString::fromUtf8("标题"), pnl_Titile);
  lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
  // Size 0 leaves the point size alone, and the title is then measured in pixels to fit the fixed
  // 35-pixel bar.
  QFont tf = FormFont(0);
  tf.setPixelSize(15);
  tf.setBold(true);
  lblSysTitle->setFont(tf);
  lblSysTitle->setStyleSheet(QStringLiteral("color: white;"));
  vuskPnlTopRight = new QWidget(pnl_Titile);
  vuskPnlTopRight->setObjectName(QStringLiteral("vuskPnlTopRight"));
  vuskPnlTopRight->setFixedWidth(100);
  auto* right = new QHBoxLayout(vuskPnlTopRight);
  right->setContentsMargins(0, 0, 4, 0);
  right->addStretch(1);
  sbtn_restore = TitleButton(vuskPnlTopRight, "sbtn_restore");
  sbtn_Max = TitleButton(vuskPnlTopRight, "sbtn_Max");
  sbtn_Close = TitleButton(vuskPnlTopRight, "sbtn_Close");
  // Both buttons start hidden, which means the dialog cannot be maximised: sbtn_MaxClick returns
  // at once in that state. Showing sbtn_Max is what enables it.
  sbtn_restore->hide();
  sbtn_Max->hide();
  right->addWidget(sbtn_restore);
  right->addWidget(sbtn_Max);
  right->addWidget(sbtn_Close);
  title->addWidget(btn_SysTitile);
  title->addWidget(lblSysTitle, 1);
  title->addWidget(vuskPnlTopRight);
  body->addWidget(pnl_Titile);

  pnl_client = new QWidget(pnlBody);
  pnl_client->setObjectName(QStringLiteral("pnl_client"));
  body->addWidget(pnl_client, 1);
  pnl_bottom = new QWidget(pnlBody);
  pnl_bottom->setObjectName(QStringLiteral("pnl_bottom"));
  pnl_bottom->setFixedHeight(50);
  // ApplySkin colours this bar through its palette, and Qt paints that colour only if the widget
  // fills its own background.
  pnl_bottom->setAutoFillBackground(true);
  body->addWidget(pnl_bottom);

  // The children on the title bar get mouse events themselves, so each is watched along with the
  // bar. The casts give the list a single element type.
  for (QWidget* w : {pnl_Titile, static_cast<QWidget*>(btn_SysTitile), static_cast<QWidget*>(lblSysTitle), vuskPnlTopRight})
    w->installEventFilter(this);
  const auto maxClick = [this] { RunGuarded("Tfrm_CustomDlgNew.sbtn_MaxClick", [this] { sbtn_MaxClick(); }); };
  QObject::connect(sbtn_Max, &QToolButton::clicked, this, maxClick);
  QObject::connect(sbtn_restore, &QToolButton::clicked, this, maxClick);
  QObject::connect(sbtn_Close, &QToolButton::clicked, this, [this] { close(); });
  // Comes last because ApplySkin, which it calls, uses the title bar, icon button, label and
  // bottom bar made above.
  FormCreate();
}

Tfrm_CustomDlgNew::~Tfrm_CustomDlgNew() { FormDestroy(); }

void Tfrm_CustomDlgNew::FormCreate() {
  shadow = new TFormShadow(this);
  const TFormContext c = CurrentFormContext();
  // Must come before ApplySkin, which needs appPath to find a title picture given by a relative
  // path.
  FillFormFields(c);
  skinScheme = c.skinScheme;
  Tfrm_CustomDlgNew::ApplySkin();
  InstallImeHandler();
  maxAllowedAtCreate = !sbtn_Max->isHidden();
}

// May run twice, once from a derived destructor and again from the base one. The pointer is
// cleared, so the second run deletes nothing.
void Tfrm_CustomDlgNew::FormDestroy() {
  delete shadow;
  shadow = nullptr;
}

int Tfrm_CustomDlgNew::ShowModal() {
  // Closing without a result (the close button, Escape) answers mrCancel.
  return static_cast<int>(RunFormStepOnMainThread(
      [this]() -> std::intptr_t {
        // exec spins its own event loop on the main thread, so the dialog stays responsive while
        // the caller waits. Other results, such as mrOk, are passed on unchanged.
        const int r = exec();
        return r == 0 ? mrCancel : r;
      },
      {AddressText(this)}));
}

// The first call also routes the window's messages to WndProc. Until then neither the skin message
// nor the move message reaches it.
win::HWND Tfrm_CustomDlgNew::Handle() {
  return BindWndProc(this, handlerSet_, [this](win::HWND hw, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return WndProc(hw, m, w, l);
  });
}

win::LRESULT Tfrm_CustomDlgNew::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == WM_FORM_SKIN) {
    try {
      ApplySkin();
      InstallImeHandler();
    } catch (const std::exception& e) {
      brantle::Error(std::string("Tfrm_CustomDlgNew.WndProc err :") + e.what());
    }
    return 0;
  }
  if (msg == WM_FORM_SYSCOMMAND && wp == SC_FORM_DRAGMOVE) {
    // The QWindow exists only once the native window has been created. Before that the message is
    // answered without any movement.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

void Tfrm_CustomDlgNew::ApplySkin() {
  const brantle::TSysSkinValues& v = brantle::SysSkinValues();
  ApplySkinFont(this, v.giSysFontSize, v.gclSysFontColor);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, SkinQColor(v.gclModuleBackColor));
  setPalette(pal);
  // The dialog's skin values of [SysSkin]: title-bar picture (stretched or tiled), title
  // icon, title text colour, bottom bar colour.
  const auto skin = [](const char* key) { return brantle::GetSysSkinConfigParam("SysSkin", key, ""); };
  try {
    const bool stretch = skin("gclFormTitleBarBackImgStretch") == "1";
    std::string back = skin("gclFormTitleBarBackImg");
    // A path that does not exist as given is tried again behind appPath. The two are joined as
    // they stand, with no separator added.
    if (!back.empty() && !QFile::exists(QString::fromStdString(back))) back = appPath + back;
    if (!back.empty() && QFile::exists(QString::fromStdString(back))) {
      // border-image stretches the picture over the bar, while background-image repeats it at its
      // own size. The #pnl_Titile selector keeps it off the child widgets. If no file was found,
      // the earlier style sheet stays.
      pnl_Titile->setStyleSheet(QStringLiteral("#pnl_Titile { %1: url(\"%2\"); }")
                                    .arg(stretch ? QStringLiteral("border-image") : QStringLiteral("background-image"),
                                         QString::fromStdString(back)));
    }
    const std::string logo = skin("gclFormTitleBarLogImg");
    if (!logo.empty() && QFile::exists(QString::fromStdString(logo)))
      btn_SysTitile->setIcon(QIcon(QString::fromStdString(logo)));
  } catch (...) {
  }
  const std::uint32_t titleColour = brantle::ColorFromText(skin("gclFormTitleFontColor"), 0x00FFFFFF);
  lblSysTitle->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromStdString(SkinColorCss(titleColour))));
  // Skin colours have red in the lowest byte, so the default 0x00F0F3F7 appears as #F7F3F0.
  const std::uint32_t bottomColour = brantle::ColorFromText(skin("gclFormBottomBarColor"), 0x00F0F3F7);
  QPalette bp = pnl_bottom->palette();
  bp.setColor(QPalette::Window, SkinQColor(bottomColour));
  pnl_bottom->setPalette(bp);
}

void Tfrm_CustomDlgNew::SetTitle(std::string_view text) {
  lblSysTitle->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void Tfrm_CustomDlgNew::sbtn_MaxClick() {
  // A double click on the title bar lands here too, so a dialog that offers neither button has to
  // be turned away.
  if (sbtn_Max->isHidden() && sbtn_restore->isHidden()) return;
  if (!maximised_) {
    // The bounds are saved before the geometry changes, as they are what the next click restores.
    // The available geometry leaves out the space taken by desktop panels.
    normalBounds_ = geometry();
    maximised_ = true;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) setGeometry(s->availableGeometry());
    sbtn_restore->show();
    sbtn_Max->hide();
  } else {
    maximised_ = false;
    if (normalBounds_.isValid()) setGeometry(normalBounds_);
    sbtn_restore->hide();
    sbtn_Max->show();
  }
}

void Tfrm_CustomDlgNew::TitleMouseDown() {
  // Sent as a message instead of moving directly. Handle() binds WndProc if that has not happened
  // yet, so the message finds its handler. A maximised dialog stays where it is.
  if (!maximised_) win::SendMessage(Handle(), WM_FORM_SYSCOMMAND, SC_FORM_DRAGMOVE, 0);
}

bool Tfrm_CustomDlgNew::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnl_Titile || watched == btn_SysTitile || watched == lblSysTitle || watched == vuskPnlTopRight) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      // The handler is guarded because an exception must not pass through Qt's event dispatch.
      RunGuarded("Tfrm_CustomDlgNew.sbtn_MaxClick", [this] { sbtn_MaxClick(); });
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      RunGuarded("Tfrm_CustomDlgNew.pnl_TitileMouseDown", [this] { TitleMouseDown(); });
      return true;  // handled here: the press does not travel on to the title bar
    }
  }
  return QDialog::eventFilter(watched, e);
}

void Tfrm_CustomDlgNew::showEvent(QShowEvent* e) {
  // A dialog maximised before it is first shown keeps its geometry, and later showings leave it
  // where the user put it.
  if (!centred_ && !maximised_) {
    // Desktop-centred on its first showing.
    centred_ = true;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
      // The centre is moved on a copy and only the resulting corner is applied, so the size does
      // not change.
      QRect r = geometry();
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }
  QDialog::showEvent(e);
  if (shadow) shadow->SetActive(true);
}

void Tfrm_CustomDlgNew::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F1) RunGuarded("Tfrm_CustomDlgNew.FormKeyDown", [this] { ExecHelp(); });
  // Every key goes on to QDialog, F1 included, so Escape still closes the dialog.
  QDialog::keyPressEvent(e);
}

void Tfrm_CustomDlgNew::ExecHelp() { brantle::DLLSendMsg(WM_FORM_HELP); }

// ---------------------------------------------------------------- TfrmWebShowDlg

TfrmWebShowDlg::TfrmWebShowDlg(QWidget* owner) : Tfrm_CustomDlgNew(owner) {
  setObjectName(QStringLiteral("frmWebShowDlg"));
  setWindowTitle(QString::fromUtf8(" WEB浏览器"));
  // This dialog has no bottom buttons. With the bar gone, the stretching pnl_client takes up its
  // 50 pixels.
  pnl_bottom->setFixedHeight(0);
  pnl_bottom->hide();
  resize(807, 477);
}

TfrmWebShowDlg::~TfrmWebShowDlg() {
  // The shadow goes first. The base destructor calls this again and finds nothing left to delete.
  FormDestroy();
  try {
    // Deleted while the base part of the dialog still exists. Exceptions are swallowed because one
    // leaving a destructor would end the program.
    delete browser;
  } catch (...) {
  }
  browser = nullptr;
}

void TfrmWebShowDlg::showEvent(QShowEvent* e) {
  // The base class goes first, so the dialog is already centred when it is activated. Activation
  // is repeated at each showing, unlike the centring.
  Tfrm_CustomDlgNew::showEvent(e);
  // Brought to the foreground (restored when minimised, raised, activated).
  win::ActivateWindow(win::HandleOf(this));
}

}  // namespace corvell
