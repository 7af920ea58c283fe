/*
 * Builds the cloud backup page and keeps it in step with model_. A click handler reads the input
 * fields and hands them to the model; when the model's view changes, its onChanged callback runs
 * ApplyView, which sets the text and shows or hides the parts. The parts that depend on the view
 * start hidden, so the page stays bare until the model has first reported a layout or message.
 * Both closing and destruction call the model's Closing.
 */
#include "forms/frmcloudsetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <functional>

#include "access/rtftext.h"
#include "brantle/log.h"
#include "forms/frmcloudagreement.h"
#include "imagebutton/PngImageButton.h"
#include "win/paths.h"

namespace corvell::cloud {

// The release has to happen over the label, so pressing on the link and dragging away before
// letting go cancels the click. An empty onClick is skipped, because calling an empty
// std::function would throw.
void TCloudSetupLink::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick();
}

namespace {

QString FontColourCss(unsigned colour) {
  return QStringLiteral("color: %1;").arg(QString::fromStdString(SkinColorCss(colour)));
}

// A picture that cannot be loaded is logged and passed over, so a missing file does not stop the
// page from being built.
void LoadPicture(TPNGObject& picture, const std::string& file) {
  try {
    picture.LoadFromFile(Tfrm_CloudSetup::PictureDir() + file);
  } catch (const std::exception& e) {
    brantle::WriteDebugLog(std::string("Tfrm_CloudSetup: ") + e.what());
  }
}

// The base name stands for three files: "backup" loads backup_normal.png, backup_over.png and
// backup_down.png. The button stays hidden until ApplyView shows it.
TPNGImageButton* PictureButton(QWidget* parent, const char* name, const std::string& picture, int x, int y) {
  auto* b = new TPNGImageButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  LoadPicture(b->PngImg(), picture + "_normal.png");
  LoadPicture(b->PngOver(), picture + "_over.png");
  LoadPicture(b->PngDown(), picture + "_down.png");
  b->setGeometry(x, y, 170, 102);
  b->setCursor(Qt::PointingHandCursor);
  b->hide();
  return b;
}

}  // namespace

// The result ends with a slash because callers append the bare file name. InstallDir is joined
// without a separator and so has to end with one itself.
std::string Tfrm_CloudSetup::PictureDir() { return win::InstallDir() + "Images/Cloud/"; }

Tfrm_CloudSetup::Tfrm_CloudSetup(QWidget* owner) : Tfrm_CustomEx(owner) {
  setObjectName(QStringLiteral("frm_CloudSetup"));
  setWindowTitle(QString::fromUtf8("云备份"));
  resize(700, 483);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("pnlCloudSetup"));
  page->setMinimumSize(700, 430);
  // The page goes in front of the layout's last item: with two items it is inserted at index 1,
  // between them. Its stretch of 1 lets it take up spare height.
  if (auto* layout = qobject_cast<QVBoxLayout*>(this->layout())) layout->insertWidget(layout->count() - 1, page, 1);

  Image1 = new QLabel(page);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(64, 16, 96, 72);
  Image1->setPixmap(QPixmap(QString::fromStdString(PictureDir() + "cloud_setup.png")));

  rchContent = new QTextEdit(page);
  rchContent->setObjectName(QStringLiteral("rchContent"));
  rchContent->setGeometry(64, 96, 572, 137);
  rchContent->setReadOnly(true);
  rchContent->setFrameShape(QFrame::NoFrame);
  rchContent->setEnabled(false);
  // Disabled, the box keeps the colours of its text.
  QPalette rp = rchContent->palette();
  rp.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
  rp.setColor(QPalette::Disabled, QPalette::Text, QColor(100, 100, 100));
  rchContent->setPalette(rp);

  // The three buttons are 170 wide with gaps of 31 (64 + 170 = 234, next at 265), and the last
  // ends at 636, flush with the text box above (64 + 572). Changing one position or the width
  // means recalculating the others.
  btnBackup = PictureButton(page, "btnBackup", "backup", 64, 252);
  btnRestore = PictureButton(page, "btnRestore", "restore", 265, 252);
  btnSetup = PictureButton(page, "btnSetup", "setup", 466, 252);
  btnBackup->OnClick = [this](TObject*) { btnBackupClick(); };
  btnRestore->OnClick = [this](TObject*) { btnRestoreClick(); };
  btnSetup->OnClick = [this](TObject*) { btnSetupClick(); };

  lblHint = new QLabel(QString::fromUtf8("如果您不需要在云端备份数据，请选择"), page);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  lblHint->setStyleSheet(FontColourCss(11974319));
  lblHint->adjustSize();
  lblHint->move(64, 380);
  lblHint->hide();
  btnCloseFun = new TCloudSetupLink(QString::fromUtf8("关闭云备份"), page);
  btnCloseFun->setObjectName(QStringLiteral("btnCloseFun"));
  btnCloseFun->setStyleSheet(FontColourCss(13213570));
  btnCloseFun->adjustSize();
  // The link follows the hint on the same line, so the hint must have its final size first: a hint
  // 200 wide puts the link at 64 + 200 + 4 = 268.
  btnCloseFun->move(64 + lblHint->width() + 4, 380);
  btnCloseFun->hide();
  btnCloseFun->onClick = [this] { btnCloseFunClick(); };

  pnlAgreement = new QWidget(page);
  pnlAgreement->setObjectName(QStringLiteral("pnlAgreement"));
  // Centred on the 700 wide page, (700 - 214) / 2 = 243. The panel and the enable button below it
  // cover the same area as the picture buttons, so the model's view should not show both groups
  // together.
  pnlAgreement->setGeometry(243, 252, 214, 26);
  chkAgreement = new QCheckBox(QString::fromUtf8("已阅读并同意"), pnlAgreement);
  chkAgreement->setObjectName(QStringLiteral("chkAgreement"));
  chkAgreement->setChecked(true);
  chkAgreement->adjustSize();
  // Centres the box in the panel's height of 26; a box 20 high lands at y 3.
  chkAgreement->move(0, (26 - chkAgreement->height()) / 2);
  lblCloudAgreement = new TCloudSetupLink(QString::fromUtf8("数据服务协议"), pnlAgreement);
  lblCloudAgreement->setObjectName(QStringLiteral("lblCloudAgreement"));
  lblCloudAgreement->setStyleSheet(FontColourCss(13213570));
  lblCloudAgreement->adjustSize();
  lblCloudAgreement->move(chkAgreement->width() + 2, (26 - lblCloudAgreement->height()) / 2);
  lblCloudAgreement->onClick = [this] { lblCloudAgreementClick(); };
  pnlAgreement->hide();

  btnSetEnable = new QPushButton(QString::fromUtf8("立即开通"), page);
  btnSetEnable->setObjectName(QStringLiteral("btnSetEnable"));
  btnSetEnable->setGeometry(243, 286, 214, 62);
  btnSetEnable->setStyleSheet(
      QStringLiteral("QPushButton { background: #2F8CE8; color: white; border: none; border-radius: 4px; "
                     "font-size: 18px; } QPushButton:hover { background: #4A9CEE; } "
                     "QPushButton:pressed { background: #2574C4; }"));
  btnSetEnable->hide();
  QObject::connect(btnSetEnable, &QPushButton::clicked, this, [this] { btnSetEnableClick(); });

  // ApplyView does not show these two fields. They hold the account and password that the click
  // handlers pass to the model.
  edtAccount = new QLineEdit(QStringLiteral("001"), page);
  edtAccount->setObjectName(QStringLiteral("edtAccount"));
  edtAccount->hide();
  edtPassword = new QLineEdit(page);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  edtPassword->setEchoMode(QLineEdit::Password);
  edtPassword->hide();

  // Connected last, because ApplyView uses the widgets created above.
  model_.onChanged = [this] { ApplyView(); };
  // The page's window answers the main window's messages (close, skin, tab record) from the
  // start, whoever asks for its handle.
  Handle();
}

Tfrm_CloudSetup::~Tfrm_CloudSetup() {
  // The base part of the destruction first, then the registration event (once).
  FormDestroy();
  // An exception leaving a destructor would end the program, so it stops here. After a normal
  // close this is a repeated call of Closing, and sending the event once relies on the model.
  try {
    model_.Closing();
  } catch (...) {
  }
}

void Tfrm_CloudSetup::SetLayout(bool enabled) { model_.SetLayout(enabled); }

void Tfrm_CloudSetup::SetMessage(const std::string& text) { model_.SetMessage(text); }

// Copies the model's view to the widgets. A plain text takes precedence over the RTF; an empty one
// means the RTF is shown, converted to HTML because QTextEdit does not read RTF.
void Tfrm_CloudSetup::ApplyView() {
  const TCloudSetupModel::TView& v = model_.View();
  if (!v.plainText.empty())
    rchContent->setPlainText(QString::fromStdString(v.plainText));
  else
    rchContent->setHtml(QString::fromStdString(ReadRtfText(v.rtf).Html()));
  pnlAgreement->setVisible(v.visible.agreement);
  btnSetEnable->setVisible(v.visible.setEnable);
  btnBackup->setVisible(v.visible.backup);
  btnRestore->setVisible(v.visible.restore);
  btnCloseFun->setVisible(v.visible.closeFun);
  lblHint->setVisible(v.visible.hint);
  btnSetup->setVisible(v.visible.setup);
}

void Tfrm_CloudSetup::showEvent(QShowEvent* e) {
  Tfrm_CustomEx::showEvent(e);
  raise();
  activateWindow();
}

void Tfrm_CloudSetup::closeEvent(QCloseEvent* e) {
  Tfrm_CustomEx::closeEvent(e);
  RunGuarded("Tfrm_CloudSetup.FormClose", [this] { model_.Closing(); });
}

void Tfrm_CloudSetup::btnBackupClick() {
  RunGuarded("Tfrm_CloudSetup.btnBackupClick", [this] {
    model_.Backup(edtAccount->text().toStdString(), edtPassword->text().toStdString());
  });
}

void Tfrm_CloudSetup::btnRestoreClick() {
  RunGuarded("Tfrm_CloudSetup.btnRestoreClick", [this] {
    model_.Restore(edtAccount->text().toStdString(), edtPassword->text().toStdString());
  });
}

void Tfrm_CloudSetup::btnSetupClick() {
  RunGuarded("Tfrm_CloudSetup.btnSetupClick", [this] { model_.Setup(); });
}

void Tfrm_CloudSetup::btnSetEnableClick() {
  RunGuarded("Tfrm_CloudSetup.btnSetEnableClick", [this] {
    // The state of the check box is passed on, not tested here; what happens without consent is
    // for the model to decide.
    model_.SetEnable(chkAgreement->isChecked(), edtAccount->text().toStdString(), edtPassword->text().toStdString());
  });
}

void Tfrm_CloudSetup::btnCloseFunClick() {
  RunGuarded("Tfrm_CloudSetup.btnCloseFunClick", [this] {
    model_.CloseFun(edtAccount->text().toStdString(), edtPassword->text().toStdString());
  });
}

void Tfrm_CloudSetup::lblCloudAgreementClick() {
  RunGuarded("Tfrm_CloudSetup.lblCloudAgreementClick", [this] {
    auto* form = Tfrm_CustomDlgNew::Create<TfrmCloudAgreement>();
    form->ShowModal();
    // The time has to be read after the modal run, when reading is over, and before Destroy takes
    // the form away.
    model_.AddReadingTime(form->OpenTime());
    Tfrm_CustomDlgNew::Destroy(form);
  });
}

}  // namespace corvell::cloud
