/*
 * Builds a frameless dialog whose painted title panel stands in for the system's title bar. An
 * event filter on that panel turns a left press into a window move and a double click into
 * maximise or restore. The move goes as a system command through the window procedure bound in
 * Handle, and WndProc hands it to Qt. The title picture is loaded once, at the first showing, and
 * every show event then calls FormShow for derived dialogs.
 */
#include "forms/DlgBase.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "baseforms/baseforms.h"
#include "win/debugout.h"
#include "win/widgets.h"

namespace dunmere {

namespace {

constexpr win::UINT kSysCommand = 0x0112;  // WM_SYSCOMMAND

QToolButton* ImageButton(QWidget* parent, const char* name, int size) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setFixedSize(size, size);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// The design picture of the title bar: a blue band, stretched over the panel.
QImage DesignTitlePicture() {
  // The colour changes only from top to bottom, so 8 pixels of width can be stretched over any
  // panel without a visible difference.
  QImage image(8, 35, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 35);
  g.setColorAt(0, QColor(0x3E, 0x8D, 0xE8));
  g.setColorAt(1, QColor(0x2B, 0x6F, 0xCB));
  p.fillRect(image.rect(), g);
  return image;
}

QFont PixelFont(int pixels, bool bold = false) {
  QFont f = corvell::FormFont(0);
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace

// ---------------------------------------------------------------- TPicturePanel

TPicturePanel::TPicturePanel(QWidget* parent) : QWidget(parent) {}

void TPicturePanel::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TPicturePanel::SetColor(const QColor& colour) {
  colour_ = colour;
  update();
}

void TPicturePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // A picture wins over the colour and is stretched to the whole panel. With neither, nothing is
  // painted and the background shows.
  if (!picture_.isNull()) p.drawImage(rect(), picture_);
  else if (colour_.isValid()) p.fillRect(rect(), colour_);
}

// ---------------------------------------------------------------- Tfrm_DlgBase

Tfrm_DlgBase::Tfrm_DlgBase(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frm_DlgBase"));
  resize(604, 463);
  setFont(PixelFont(11));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlBackground = new QWidget(this);
  pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
  pnlBackground->setAutoFillBackground(true);
  QPalette bg = pnlBackground->palette();
  bg.setColor(QPalette::Window, QColor(0xF0, 0xF3, 0xF7));  // 16249840
  pnlBackground->setPalette(bg);
  outer->addWidget(pnlBackground);
  auto* body = new QVBoxLayout(pnlBackground);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  pnl_Titile = new TPicturePanel(pnlBackground);
  pnl_Titile->setObjectName(QStringLiteral("pnl_Titile"));
  pnl_Titile->setFixedHeight(35);
  pnl_Titile->SetPicture(DesignTitlePicture());
  auto* title = new QHBoxLayout(pnl_Titile);
  title->setContentsMargins(8, 0, 0, 0);
  title->setSpacing(4);
  btn_SysTitile = ImageButton(pnl_Titile, "btn_SysTitile", 16);
  btn_SysTitile->hide();
  lblSysTitle = new QLabel(QString::fromUtf8("标题"), pnl_Titile);
  lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
  lblSysTitle->setFont(PixelFont(15, true));
  lblSysTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  // Clicks on the title text are the title panel's.
  lblSysTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  pnlSysTools = new QWidget(pnl_Titile);
  pnlSysTools->setObjectName(QStringLiteral("pnlSysTools"));
  // Room for all three buttons: 3 x 26 and the right margin of 4 make 82. The stretch keeps them
  // at the right when some are hidden.
  pnlSysTools->setFixedWidth(100);
  auto* tools = new QHBoxLayout(pnlSysTools);
  tools->setContentsMargins(0, 0, 4, 0);
  tools->setSpacing(0);
  tools->addStretch(1);
  btn_Restore = ImageButton(pnlSysTools, "btn_Restore", 26);
  btn_Max = ImageButton(pnlSysTools, "btn_Max", 26);
  btn_Close = ImageButton(pnlSysTools, "btn_Close", 26);
  btn_Close->setText(QString::fromUtf8("✕"));
  btn_Restore->hide();
  btn_Max->hide();
  tools->addWidget(btn_Restore);
  tools->addWidget(btn_Max);
  tools->addWidget(btn_Close);
  title->addWidget(btn_SysTitile);
  title->addWidget(lblSysTitle, 1);
  title->addWidget(pnlSysTools);
  body->addWidget(pnl_Titile);
  // Takes the free height, so the title stays at the top and the bottom panel at the lower edge.
  body->addStretch(1);

  pnl_Bottom = new QWidget(pnlBackground);
  pnl_Bottom->setObjectName(QStringLiteral("pnl_Bottom"));
  pnl_Bottom->setFixedHeight(50);
  pnl_Bottom->setAutoFillBackground(true);
  pnl_Bottom->setPalette(bg);
  body->addWidget(pnl_Bottom);

  pnl_Titile->installEventFilter(this);
  // Maximise, restore and a double click on the title share one handler, which decides by the
  // window state what to do.
  const auto toggle = [this] { corvell::RunGuarded("Tfrm_DlgBase.pnl_TitileDblClick", [this] { pnl_TitileDblClick(); }); };
  QObject::connect(btn_Max, &QToolButton::clicked, this, toggle);
  QObject::connect(btn_Restore, &QToolButton::clicked, this, toggle);
  QObject::connect(btn_Close, &QToolButton::clicked, this,
                   [this] { corvell::RunGuarded("Tfrm_DlgBase.btn_CloseClick", [this] { btn_CloseClick(); }); });
}

Tfrm_DlgBase::~Tfrm_DlgBase() = default;

win::HWND Tfrm_DlgBase::Handle() {
  return corvell::BindWndProc(this, handlerSet_, [this](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    return WndProc(h, m, w, l);
  });
}

win::LRESULT Tfrm_DlgBase::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  // The low four bits of a system command are masked on both sides, as Windows uses them
  // internally. A command of 0xF017, for example, is compared as 0xF010.
  if (msg == kSysCommand && (wp & 0xFFF0) == (SC_DRAGMOVE & 0xFFF0)) {
    // There is no window handle until the native window has been created; the command then counts
    // as handled without a move.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return 0;
  }
  return win::DefWindowProc(hwnd, msg, wp, lp);
}

// An empty name tells LoadTitlePicture to keep the picture the panel already has.
void Tfrm_DlgBase::GetTitleImageFile(std::string& fileName) { fileName.clear(); }

void Tfrm_DlgBase::MaximizeToWorkArea() {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s) setGeometry(s->availableGeometry());
}

void Tfrm_DlgBase::pnl_TitileMouseDown() {
  // A maximised or minimised window is not dragged, so its bounds stay as the state set them.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
  win::SendMessage(Handle(), kSysCommand, SC_DRAGMOVE, 0);
}

void Tfrm_DlgBase::pnl_TitileDblClick() {
  // Both buttons hidden means that the dialog does not offer maximising. That is the state after
  // construction, so a double click does nothing until one of them is shown. isHidden looks at the
  // button's own flag, whether or not its parents are visible.
  if (btn_Max->isHidden() && btn_Restore->isHidden()) return;
  if (!(windowState() & Qt::WindowMaximized)) {
    // Saved before MaximizeToWorkArea overwrites the geometry; restoring depends on it.
    normalBounds_ = geometry();
    // The bounds first: Qt drops the maximised state of a window whose geometry is set
    // while the platform has not yet maximised it.
    MaximizeToWorkArea();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    btn_Max->hide();
    btn_Restore->show();
  } else {
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // Not valid when the window was maximised by another way than this handler; the bounds are
    // then left to Qt.
    if (normalBounds_.isValid()) setGeometry(normalBounds_);
    btn_Restore->hide();
    btn_Max->show();
  }
}

void Tfrm_DlgBase::btn_CloseClick() { close(); }

void Tfrm_DlgBase::LoadTitlePicture() {
  // A missing, unreadable or failing picture must not keep the dialog from showing: the old
  // picture stays, and a standard exception goes to the debug output.
  try {
    std::string file;
    GetTitleImageFile(file);
    if (file.empty()) return;
    const QString name = QString::fromStdString(file);
    if (!QFileInfo(name).isFile()) return;
    QImage picture;
    if (picture.load(name) && !picture.isNull()) pnl_Titile->SetPicture(picture);
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[Tfrm_DlgBase.FormCreate]") + e.what());
  } catch (...) {
  }
}

void Tfrm_DlgBase::FormShow() {}

void Tfrm_DlgBase::showEvent(QShowEvent* e) {
  // Loading waits for the first showing, when derived constructors have finished. The flag is set
  // before the attempt, so a failed load is not repeated.
  if (!titleLoaded_) {
    titleLoaded_ = true;
    LoadTitlePicture();
  }
  QDialog::showEvent(e);
  // Follows the base handler and runs at every show event, so work meant for one showing needs its
  // own flag, as centred_ in Tfrm_CustomedDlg.
  corvell::RunGuarded("Tfrm_DlgBase.FormShow", [this] { FormShow(); });
}

bool Tfrm_DlgBase::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnl_Titile) {
    // Qt sends the second press of a double click as this event, not as a press, so it starts no
    // second move. Returning true keeps both events from the panel itself.
    if (e->type() == QEvent::MouseButtonDblClick) {
      corvell::RunGuarded("Tfrm_DlgBase.pnl_TitileDblClick", [this] { pnl_TitileDblClick(); });
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      corvell::RunGuarded("Tfrm_DlgBase.pnl_TitileMouseDown", [this] { pnl_TitileMouseDown(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace dunmere
