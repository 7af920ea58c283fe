/*
 * Asks which range the first backup covers and keeps the dialog open until one is chosen. The two
 * radio buttons hold the choice, and Scope turns them into the result. btnEnterClick sets
 * mayClose_ once there is a choice; done and closeEvent both refuse while it is unset, so the
 * other ways of closing are blocked too. ShowCloudDataAreaSelDialog runs the form from creation to
 * release and returns the scope.
 */
#include "forms/frmclouddataareasel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/cloudsetupmodel.h"
#include "brantle/msgbox.h"
#include "forms/clouddialogforms.h"

namespace corvell::cloud {
namespace {

constexpr char kNoteStyle[] = "<span style=\"color:#FF0000; font-weight:bold;\">%1</span>";

// The text is escaped before it goes into the span, so a character such as "<" is displayed and
// not read as markup.
QString Note(const char* text) { return QString::fromUtf8(kNoteStyle).arg(QString::fromUtf8(text).toHtmlEscaped()); }

}  // namespace

Tf_CloudDataAreaSel::Tf_CloudDataAreaSel(QWidget* owner) : TCloudFrontDialog(owner) {
  setObjectName(QStringLiteral("f_CloudDataAreaSel"));
  setWindowTitle(QString::fromUtf8("首次备份数据"));
  SetTitle("云备份");
  sbtn_Close->hide();
  resize(568, 308);

  auto* client = new QVBoxLayout(pnl_client);
  client->setContentsMargins(30, 16, 30, 8);
  client->setSpacing(12);
  lblQYMC = new QLabel(pnl_client);
  lblQYMC->setObjectName(QStringLiteral("lblQYMC"));
  QFont bold = lblQYMC->font();
  bold.setBold(true);
  lblQYMC->setFont(bold);
  client->addWidget(lblQYMC);
  TesselLabel1 = new QLabel(QString::fromUtf8("请选择首次备份的数据范围："), pnl_client);
  TesselLabel1->setObjectName(QStringLiteral("TesselLabel1"));
  client->addWidget(TesselLabel1);

  // Builds one choice, a radio button followed by its wrapping note, and hands both widgets back
  // through the reference parameters.
  auto row = [&](const char* name, const char* text, const char* noteName, const QString& note, QRadioButton*& radio,
                 QLabel*& label) {
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    radio = new QRadioButton(QString::fromUtf8(text), pnl_client);
    radio->setObjectName(QString::fromLatin1(name));
    // Exclusion works among buttons with the same parent. Both are children of pnl_client, so
    // checking one clears the other although they sit in separate layouts.
    radio->setAutoExclusive(true);
    label = new QLabel(note, pnl_client);
    label->setObjectName(QString::fromLatin1(noteName));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    line->addWidget(radio, 0, Qt::AlignTop);
    line->addWidget(label, 1);
    client->addLayout(line);
  };
  // The bracket opened in the radio's text is closed at the end of the note. The closing one stays
  // outside Note, so it is not red.
  row("rdBakup12", "备份近12个月的数据（", "lblBakup12Note",
      Note("耗时较短，但数据备份不全，如需备份12个月之前的数据，") + Note("需进入软件后手工备份") +
          QStringLiteral(")"),
      rdBakup12, lblBakup12Note);
  row("rdBackupAll", "备份全部数据（", "lblBackupAllNote",
      Note("备份耗时较长，请您耐心等待，备份所需时间与数据大小有关") + QStringLiteral(")"), rdBackupAll,
      lblBackupAllNote);
  client->addStretch(1);

  auto* bottom = new QHBoxLayout(pnl_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  btnEnter = BottomButton("btnEnter", "确定", 175, 49);
  bottom->addWidget(btnEnter);
  bottom->addStretch(1);
  QObject::connect(btnEnter, &QPushButton::clicked, this,
                   [this] { RunGuarded("Tf_CloudDataAreaSel.btnEnterClick", [this] { btnEnterClick(); }); });
}

void Tf_CloudDataAreaSel::showEvent(QShowEvent* e) {
  // The name is copied into the label at show time, so SetCompanyName has to be called before the
  // dialog is shown.
  lblQYMC->setText(QString::fromStdString(companyName_));
  TCloudFrontDialog::showEvent(e);
}

TBackupScope Tf_CloudDataAreaSel::Scope() const {
  return BackupScopeOf(rdBakup12->isChecked(), rdBackupAll->isChecked());
}

void Tf_CloudDataAreaSel::btnEnterClick() {
  // With no choice made, the message is shown and the dialog stays open for another try.
  if (Scope() == TBackupScope::None) {
    brantle::InfoMsgBox(kChooseScopeText);
    return;
  }
  // Must be set before done, which would otherwise return without closing.
  mayClose_ = true;
  done(mrOk);
}

void Tf_CloudDataAreaSel::done(int r) {
  if (!mayClose_) return;  // no way out before a scope was chosen
  TCloudFrontDialog::done(r);
}

void Tf_CloudDataAreaSel::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open when it is asked to close before a choice was made.
  if (!mayClose_) {
    e->ignore();
    return;
  }
  TCloudFrontDialog::closeEvent(e);
}

namespace forms {

TBackupScope ShowCloudDataAreaSelDialog(const TCloudDialogCompany& company) {
  auto* form = Tfrm_CustomDlgNew::Create<Tf_CloudDataAreaSel>();
  if (!form) return TBackupScope::None;  // the dialog could not be made
  // None stands for every outcome but a confirmed choice: it stays if the dialog ends otherwise or
  // something throws, because result is assigned in the last step of the try block.
  TBackupScope result = TBackupScope::None;
  try {
    form->SetCompanyName(company.qymc);
    if (form->ShowModal() == mrOk) result = form->Scope();
  } catch (...) {
  }
  // Reached after an exception too, since the handler swallows it. The scope was read before this,
  // while the form still existed.
  Tfrm_CustomDlgNew::Destroy(form);
  return result;
}

}  // namespace forms
}  // namespace corvell::cloud
