/*
 * Builds a frameless dialog from three stacked bands, a title bar, a body and a hidden button
 * strip, and dresses it from the skin file. The constructor gives it a complete built-in look, so
 * it stays usable when no skin applies. Each show runs FormShow, which calls SetXPControls to read
 * colours and pictures and RestyleControls to pass them on to the child controls. Since the window
 * has no system frame, eventFilter turns mouse events on the title pictures into dragging, hover
 * and closing. Handlers called from Qt events go through corvell::RunGuarded.
 */
#include "forms/BaseForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>

#include "baseforms/baseforms.h"
#include "declview/frame.h"
#include "forms/SysSkin.h"
#include "tessel/pngobject.h"
#include "tessel/skinnedcontrols.h"

namespace dunmere {

namespace {

// The size is in pixels, like the fixed heights of the bands, so it does not follow the screen's
// DPI as a point size would.
QFont DesignFont(int pixels) {
  QFont f(QString::fromUtf8("微软雅黑"));
  f.setPixelSize(pixels);
  return f;
}

// Starts from the widget's present palette, so the roles not named here keep their colours.
void SetWidgetColours(QWidget* w, corvell::TColor background, corvell::TColor text) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, corvell::ColorToQColor(background));
  pal.setColor(QPalette::WindowText, corvell::ColorToQColor(text));
  pal.setColor(QPalette::Text, corvell::ColorToQColor(text));
  w->setPalette(pal);
}

// The design close picture: a white cross on the title's blue; its bottom-left colour is
// the one dropped while the picture is transparent.
QImage DesignClosePicture() {
  QImage image(26, 26, QImage::Format_RGB32);
  image.fill(QColor(0x2B, 0x6F, 0xCB));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2));
  // The strokes stay between 8 and 17 in a 26-pixel square, so the corner that supplies the
  // transparent colour keeps the plain fill.
  p.drawLine(8, 8, 17, 17);
  p.drawLine(17, 8, 8, 17);
  return image;
}

// The design title picture: a blue band.
QImage DesignTitlePicture() {
  // Eight pixels of width are enough, as the gradient runs only downwards and imgSys stretches the
  // picture across the title. The height equals that of pnlTitle.
  QImage image(8, 35, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, 35);
  g.setColorAt(0, QColor(0x3E, 0x8D, 0xE8));
  g.setColorAt(1, QColor(0x2B, 0x6F, 0xCB));
  p.fillRect(image.rect(), g);
  return image;
}

bool EndsWithPng(const std::string& name) {
  // Without this check the subtraction below would wrap around for short names and substr would
  // throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return tail == ".png";
}

// A picture key of the skin file loaded when it names an existing file.
bool LoadSkinKeyPicture(const char* key, QImage& out) {
  // On each failure path out is left untouched, so the caller may use it only after true.
  const std::string file = ReadSkinFile(key);
  if (file.empty() || !SkinSource().FileExists(file)) return false;
  corvell::TPicture picture;
  if (!LoadSkinPicture(file, picture)) return false;
  out = picture.Image();
  return true;
}

// Takes the base class, so it serves both kinds of combo box; RestyleControls adds the extra
// colours of the Ex kind afterwards.
void RestyleComboBox(tessel::TTesselComboBox& c) {
  c.SetColor(corvell::clWhite);
  c.SetDisabledColor(ReadSkinColor("gclXpCmbDisableColor"));
  c.SetOuterBackColor(corvell::clWhite);
  c.SetSelectedButtonColor(corvell::clWhite);
  c.SetUnselectedButtonColor(corvell::clWhite);
  c.SetSelectedBorderColor(ReadSkinColor("gclXpCmbSelectBorderColor"));
  c.SetUnselectedBorderColor(ReadSkinColor("gclXpCmbUnSelectBorderColor"));
}

void RestyleModalButton(tessel::TModalSpeedButton& b) {
  using tessel::TModalButtonKind;
  if (b.Kind() == TModalButtonKind::Normal) {
    b.SetColor(ReadSkinColor("gclMButtonColor"));
    b.SetColorWhenDown(ReadSkinColor("gclMButtonColorWhenDown"));
    b.SetHotTrackColor(ReadSkinColor("gclMButtonHotTrackColor"));
    b.SetShadowColor(ReadSkinColor("gclMButtonShadowColor"));
  } else if (b.Kind() == TModalButtonKind::Cancel) {
    b.SetColor(ReadSkinColor("gclMbuttonCancelColor"));
    b.SetColorWhenDown(ReadSkinColor("gclMButtonCancelColorWhenDown"));
    b.SetHotTrackColor(ReadSkinColor("gclMButtonCancelHotTrackColor"));
    b.SetShadowColor(ReadSkinColor("gclMButtonCancelShadowColor"));
  } else {
    // Other kinds of button keep everything they have, including their tab stop and font colour.
    return;
  }
  b.SetColorWhenDown(ReadSkinColor("gclMButtonColorWhenDown"));
  b.SetSecondColor(ReadSkinColor("gclMButtonColor"));
  b.SetDisableFontColor(ReadSkinColor("gclMButtonDisableFontColor"));
  b.SetHotTrackColor(ReadSkinColor("gclMButtonHotTrackColor"));
  b.SetTabStop(true);
  b.SetFontColor(ReadSkinColor("gclMButtonFontColor"));
}

}  // namespace

// ---------------------------------------------------------------- TFormImage

TFormImage::TFormImage(QWidget* parent) : QWidget(parent) {
  picture_.OnChange = [this](corvell::TObject*) { update(); };
}

void TFormImage::SetStretch(bool v) {
  stretch_ = v;
  update();
}

void TFormImage::SetCenter(bool v) {
  center_ = v;
  update();
}

void TFormImage::paintEvent(QPaintEvent*) {
  // With no picture the widget paints nothing and the parent shows through.
  if (picture_.Empty()) return;
  QPainter p(this);
  const QImage& image = picture_.DrawImage();
  // Stretching wins over centring when both are set, as they are for imgSys.
  if (stretch_) {
    p.drawImage(rect(), image);
  } else if (center_) {
    // A picture larger than the widget gets a negative offset and is cut equally on both sides: 26
    // wide in 20 starts at -3.
    p.drawImage(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
  } else {
    p.drawImage(QPoint(0, 0), image);
  }
}

// Reports every failure as false and lets no exception out. For a PNG the target is set only after
// a successful decode, so a bad file leaves the former picture in place.
bool LoadSkinPicture(const std::string& fileName, corvell::TPicture& picture) {
  try {
    if (EndsWithPng(fileName)) {
      tessel::TPNGObject png;
      png.LoadFromFile(fileName);
      if (png.Empty()) return false;
      picture.SetImage(png.Image());
    } else {
      picture.LoadFromFile(fileName);
    }
    return !picture.Empty();
  } catch (...) {
    return false;
  }
}

bool ForceForeground(QWidget* window) {
  if (!window) return false;
  QWidget* w = window->window();
  if (w->windowState() & Qt::WindowMinimized) {
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->showNormal();
  }
  // FormActivate normally ends here, because changeEvent calls it only once the window is active.
  // This also stops the recursion when the event processing below delivers that activation.
  if (w->isActiveWindow()) return true;
  w->raise();
  w->activateWindow();
  // There is no window handle until the native window has been created.
  if (QWindow* handle = w->windowHandle()) handle->requestActivate();
  // The activation arrives as a window-system event: let it be handled before answering.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The window system may refuse the request, so the state is read again instead of assuming
  // success.
  return w->isActiveWindow();
}

// ---------------------------------------------------------------- TfrmBase

TfrmBase::TfrmBase(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmBase"));
  setWindowTitle(QStringLiteral("frmBase"));
  resize(374, 278);
  setFont(DesignFont(12));
  setAutoFillBackground(true);
  SetWidgetColours(this, color_, fontColor_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlTitle = new QWidget(this);
  pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
  pnlTitle->setFixedHeight(35);
  imgSys = new TFormImage(pnlTitle);
  imgSys->setObjectName(QStringLiteral("imgSys"));
  imgSys->SetCenter(true);
  imgSys->SetStretch(true);
  imgSys->Picture().SetImage(DesignTitlePicture());
  // Without tracking, Qt sends move events only while a button is held, and the hover change of
  // the close picture would not work.
  imgSys->setMouseTracking(true);
  lblSysTitle = new QLabel(QString::fromUtf8("标题"), pnlTitle);
  lblSysTitle->setObjectName(QStringLiteral("lblSysTitle"));
  lblSysTitle->setFont(DesignFont(15));
  // The label lies over imgSys; letting the mouse through allows the window to be dragged by its
  // caption too.
  lblSysTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetTitleFontColor(titleFontColor_);
  // Created after imgSys, which fills the whole title bar, so it is stacked above it and receives
  // its own mouse events.
  imgSysClose = new TFormImage(pnlTitle);
  imgSysClose->setObjectName(QStringLiteral("imgSysClose"));
  imgSysClose->resize(26, 26);
  imgSysClose->Picture().SetImage(DesignClosePicture());
  imgSysClose->Picture().SetTransparent(true);
  imgSysClose->setMouseTracking(true);
  imgSysClose->setCursor(Qt::PointingHandCursor);
  layout->addWidget(pnlTitle);

  pnlBody = new QWidget(this);
  pnlBody->setObjectName(QStringLiteral("pnlBody"));
  layout->addWidget(pnlBody, 1);

  pnlOper = new QWidget(this);
  pnlOper->setObjectName(QStringLiteral("pnlOper"));
  pnlOper->setFixedHeight(46);
  imgOper = new TFormImage(pnlOper);
  imgOper->setObjectName(QStringLiteral("imgOper"));
  imgOper->SetStretch(true);
  // A hidden widget takes no room in the layout, so the body reaches the bottom until a form shows
  // this strip.
  pnlOper->hide();
  layout->addWidget(pnlOper);

  pnlTitle->installEventFilter(this);
  imgSys->installEventFilter(this);
  imgSysClose->installEventFilter(this);
  // During construction a virtual call would still reach TfrmBase's own version, so a derived form
  // cannot hook in here by overriding FormCreate. The same holds for FormDestroy in the
  // destructor.
  corvell::RunGuarded("TfrmBase.FormCreate", [this] { FormCreate(); });
}

TfrmBase::~TfrmBase() { FormDestroy(); }

void TfrmBase::SetColor(corvell::TColor v) {
  color_ = v;
  // Both colours are applied again from the members, so changing one does not lose the other.
  SetWidgetColours(this, color_, fontColor_);
}

void TfrmBase::SetFontColor(corvell::TColor v) {
  fontColor_ = v;
  SetWidgetColours(this, color_, fontColor_);
}

void TfrmBase::SetTitleFontColor(corvell::TColor v) {
  titleFontColor_ = v;
  QPalette pal = lblSysTitle->palette();
  pal.setColor(QPalette::WindowText, corvell::ColorToQColor(v));
  lblSysTitle->setPalette(pal);
}

void TfrmBase::FormCreate() { Shadow = new corvell::TFormShadow(this); }

void TfrmBase::FormDestroy() {
  delete Shadow;
  // Clearing the pointer makes a second call harmless and lets FormShow test for it.
  Shadow = nullptr;
}

void TfrmBase::FormShow() {
  SetXPControls();
  if (Shadow) Shadow->SetActive(true);
}

void TfrmBase::FormActivate() { ForceForeground(this); }

// Returns with the design look unchanged when the run environment is not a skinned one or the skin
// file is missing; only the second case is logged. Runs again on every show, so a changed skin
// file takes effect at the next one.
void TfrmBase::SetXPControls() {
  if (!IsSkinnedRunEnv(SkinSource().RunEnvCode())) return;
  const std::string file = SysSkinFileName();
  if (!SkinSource().FileExists(file)) {
    std::string line = "TfrmBase.SetXPControls 控件风格配置文件【%s】不存在！";
    line.replace(line.find("%s"), 2, file);
    declview::LogText(line);
    return;
  }
  SetFontColor(ReadSkinColor("gclSysFontColor"));
  SetColor(ReadSkinColor("gclModuleBackColor"));
  imgSys->SetStretch(true);
  // The picture and the controls are guarded separately, so a failure in one still lets the other
  // and the title colour be applied.
  try {
    const std::string title = ReadSkinFile("gclFormTitleBarBackImg");
    if (!title.empty() && SkinSource().FileExists(title)) LoadSkinPicture(title, imgSys->Picture());
  } catch (...) {
  }
  try {
    RestyleControls();
  } catch (...) {
  }
  SetTitleFontColor(ReadSkinColor("gclFormTitleFontColor"));
}

void TfrmBase::RestyleControls() {
  // Every object of the form in creation order (depth first, as they were made).
  for (QObject* o : findChildren<QObject*>()) {
    if (auto* check = dynamic_cast<tessel::TTesselCheckBox*>(o)) {
      check->SetFrameColor(6348795);
      check->SetBoxColor(corvell::clWhite);
      check->SetBackColor(corvell::clWhite);
      check->SetDisabledColor(11842740);
      QImage picture;
      // The same image variable serves both pictures, which works because each is used only after
      // its own load succeeded.
      if (LoadSkinKeyPicture("gclcheckBoxNormalImg", picture)) {
        check->SetNormalPicture(picture);
        check->Refresh();
      }
      if (LoadSkinKeyPicture("gclcheckBoxCheckImg", picture)) {
        check->SetCheckedPicture(picture);
        check->Refresh();
      }
    } else if (auto* ex = dynamic_cast<tessel::TTesselComboBoxEx*>(o)) {
      // The Ex kind derives from the plain combo box, so it has to be tested first; the other way
      // round the plain branch would catch it and its two extra colours would never be set.
      RestyleComboBox(*ex);
      ex->SetDisabledBackColor(ReadSkinColor("gclXpCmbDisableBackGroundColor"));
      ex->SetFocusBorderColor(ReadSkinColor("gclXpCmbFocusBorderColor"));
    } else if (auto* combo = dynamic_cast<tessel::TTesselComboBox*>(o)) {
      RestyleComboBox(*combo);
    } else if (auto* button = dynamic_cast<tessel::TModalSpeedButton*>(o)) {
      RestyleModalButton(*button);
    }
  }
}

// The result 2 differs from QDialog's Rejected (0) and Accepted (1), so a caller of exec can tell
// this way of closing from both.
void TfrmBase::imgSysCloseClick() { done(2); }

// Hovering shows the picture with its background colour; moving back over the title makes that
// colour transparent again.
void TfrmBase::imgSysCloseMouseMove() { imgSysClose->Picture().SetTransparent(false); }

void TfrmBase::imgSysMouseMove() { imgSysClose->Picture().SetTransparent(true); }

void TfrmBase::imgSysMouseDown() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
  // The press may have left a widget holding the mouse, which must let go before the window system
  // takes over the move.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  SysCommand(SC_DRAGMOVE);
}

void TfrmBase::SysCommand(unsigned command) {
  if (command == SC_DRAGMOVE) {
    if (QWindow* w = windowHandle()) w->startSystemMove();
  }
}

void TfrmBase::SetCloseImagePlace(int rightGap, int top) {
  closeRightGap_ = rightGap;
  closeTop_ = top;
  PlaceTitle();
}

// Runs on each resize of the title bar. At 374 wide and 35 high, a label 21 high gets top 7 and
// width 324, so it ends at 334 and leaves 40 pixels for the close picture. The qMax keeps the
// width from going negative on a very narrow form.
void TfrmBase::PlaceTitle() {
  imgSys->setGeometry(pnlTitle->rect());
  const int th = lblSysTitle->sizeHint().height();
  lblSysTitle->setGeometry(10, (pnlTitle->height() - th) / 2, qMax(0, pnlTitle->width() - 50), th);
  imgSysClose->move(pnlTitle->width() - closeRightGap_ - imgSysClose->width(), closeTop_);
}

void TfrmBase::showEvent(QShowEvent* e) {
  // Only the first show centres the form, within the screen area left free by panels; later shows
  // keep the place the user gave it.
  if (!centred_) {
    centred_ = true;
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
      QRect r = frameGeometry();
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }
  QDialog::showEvent(e);
  corvell::RunGuarded("TfrmBase.FormShow", [this] { FormShow(); });
}

void TfrmBase::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // The event also comes when the window loses activation, which is not passed on.
  if (e->type() == QEvent::ActivationChange && isActiveWindow())
    corvell::RunGuarded("TfrmBase.FormActivate", [this] { FormActivate(); });
}

bool TfrmBase::eventFilter(QObject* watched, QEvent* e) {
  if (watched == pnlTitle && e->type() == QEvent::Resize) PlaceTitle();
  if (watched == imgSys) {
    if (e->type() == QEvent::MouseMove) corvell::RunGuarded("TfrmBase.imgSysMouseMove", [this] { imgSysMouseMove(); });
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      corvell::RunGuarded("TfrmBase.imgSysMouseDown", [this] { imgSysMouseDown(); });
      return true;
    }
  }
  if (watched == imgSysClose) {
    if (e->type() == QEvent::MouseMove)
      corvell::RunGuarded("TfrmBase.imgSysCloseMouseMove", [this] { imgSysCloseMouseMove(); });
    // The press is swallowed and the form closes only on a release inside the picture, so the user
    // can cancel by moving off before letting go.
    if (e->type() == QEvent::MouseButtonPress) return true;
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
        imgSysClose->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
      corvell::RunGuarded("TfrmBase.imgSysCloseClick", [this] { imgSysCloseClick(); });
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace dunmere
