/*
 * Asks for one wage change to apply to a set of rows, and for nonzero kinds also for a month, then
 * runs it. The type box decides how the wage field behaves: Kind is derived from its index each
 * time it is needed, and cbbUpdateTypeChange resets unit, input style and text to match. OK checks
 * the month, hides the form and calls RunBatchUpdate on the caller's rows. Its result becomes the
 * dialog's result, which ShowBatchUpdate returns as a bool.
 */
#include "views/jfgzsb/ViewBatchUpdate.h"

#include <QLabel>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "views/jfgzsb/DialogEnv.h"
#include "views/jfgzsb/DlgParts.h"
#include "views/jfgzsb/JfgzsbDialogs.h"

using namespace dunmere;
using namespace dunmere::jfgzsb;

// Keeps references to env and rows, so both must outlive the dialog.
TfrmBatchUpdate::TfrmBatchUpdate(QWidget* owner, IJfgzsbDlgEnv& env, int sbtype, int sbly,
                                 declservice::TOwningList<declservice::TJfgzsbEntity>& rows)
    : Tfrm_CustomedDlg(owner), env_(env), sbtype_(sbtype), sbly_(sbly), rows_(rows) {
  setObjectName(QStringLiteral("frmBatchUpdate"));
  setWindowTitle(Q(kBatchUpdateCaption));
  lblSysTitle->setText(Q(kBatchUpdateCaption));
  resize(420, 260);
  Build();
}

void TfrmBatchUpdate::Guard(const std::function<void()>& handler) { GuardDlg(env_, handler); }

void TfrmBatchUpdate::Build() {
  pnlClient = InstallClientArea(*this);
  auto caption = [this](const char* text, int y) {
    auto* l = new QLabel(Q(text), pnlClient);
    l->setGeometry(20, y, 100, 28);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  lblUpdateType = caption("修改方式：", 20);
  cbbUpdateType = new TQMXComboBox(pnlClient);
  cbbUpdateType->setObjectName("cbbUpdateType");
  cbbUpdateType->SetStyle(csDropDownList);
  cbbUpdateType->setGeometry(120, 20, 220, 28);
  // The order of the captions matters: Kind takes index 1 for a fixed amount.
  for (const char* k : kBatchKindCaptions) cbbUpdateType->AddItem(k);
  cbbUpdateType->OnSelect = [this](corvell::TObject*) { Guard([this] { cbbUpdateTypeChange(); }); };
  lblJfgz = caption("缴费工资：", 60);
  edtJfgz = new TQMXEdit(pnlClient);
  edtJfgz->setObjectName("edtJfgz");
  edtJfgz->SetAlignment(corvell::taRightJustify);
  edtJfgz->SetDecimalLength(2);
  edtJfgz->setGeometry(120, 60, 220, 28);
  edtJfgz->OnEnter = [this](corvell::TObject*) { Guard([this] { edtJfgzEnter(); }); };
  edtJfgz->OnExit = [this](corvell::TObject*) { Guard([this] { edtJfgzExit(); }); };
  lblClassifier = new QLabel(pnlClient);
  lblClassifier->setObjectName("lblClassifier");
  lblClassifier->setGeometry(348, 60, 40, 28);
  lblSxny = caption("生效年月：", 100);
  lblSxny->setObjectName("lblSxny");
  dtSxny = new TgsTesselDateEdit(pnlClient);
  dtSxny->setObjectName("dtSxny");
  dtSxny->SetCalendarMode(cmMonths);
  dtSxny->SetDateFmt("yyyy-mm");
  dtSxny->SetDisplayText(kNoMonthText);
  if (dtSxny->EditControl()) dtSxny->EditControl()->SetWatermark(kNoMonthText);
  dtSxny->setGeometry(120, 100, 220, 28);
  dtSxny->OnSelectDate = [this](corvell::TObject*, win::TDateTime date, bool& canSelect) {
    canSelect = true;
    Guard([&] { dtSxnySelectDate(date); });
  };
  btnOK = AddBottomButton(*this, "btnOK", "确定");
  btnCancel = AddBottomButton(*this, "btnCancel", "取消");
  btnOK->OnClick = [this](corvell::TObject*) { Guard([this] { btnOKClick(); }); };
  btnCancel->OnClick = [this](corvell::TObject*) { Guard([this] { btnCancelClick(); }); };
}

void TfrmBatchUpdate::FormShow() {
  Tfrm_CustomedDlg::FormShow();
  Guard([this] {
    const bool daily = sbtype_ != 0;
    lblSxny->setVisible(daily);
    dtSxny->setVisible(daily);
    if (daily) dtSxny->SetDate(win::Date());
    SetDateEditFont(dtSxny, "微软雅黑", 11, 3355443);
    // Cleared after SetDate, so the picker holds today's date while the field shows no month.
    // btnOKClick reads the text, so the user still has to choose one.
    if (dtSxny->EditControl()) dtSxny->EditControl()->clear();
    cbbUpdateType->setCurrentIndex(0);
    // Called directly, so unit and initial text are right on opening whether or not setting the
    // index raises OnSelect.
    cbbUpdateTypeChange();
  });
}

// Any index other than 1 counts as a ratio, also -1 for no selection.
TBatchKind TfrmBatchUpdate::Kind() const {
  return cbbUpdateType->currentIndex() == 1 ? TBatchKind::Fixed : TBatchKind::Ratio;
}

void TfrmBatchUpdate::cbbUpdateTypeChange() {
  const TBatchKind kind = Kind();
  lblClassifier->setText(Q(BatchUnitText(kind)));
  // A ratio stays in numeric style throughout. A fixed amount starts as formatted text and turns
  // numeric only while it has the focus.
  edtJfgz->SetInputStyle(kind == TBatchKind::Ratio ? ISNumber : ISText);
  edtJfgz->SetText(BatchInitialText(kind));
}

void TfrmBatchUpdate::edtJfgzEnter() {
  // Ratios have no separate display form, so entering and leaving change only a fixed amount.
  if (Kind() != TBatchKind::Fixed) return;
  const std::string text = WageFocusText(edtJfgz->Text());
  edtJfgz->SetInputStyle(ISNumber);
  edtJfgz->SetText(text);
}

void TfrmBatchUpdate::edtJfgzExit() {
  if (Kind() != TBatchKind::Fixed) return;
  const std::string text = WageShownText(edtJfgz->Text());
  edtJfgz->SetInputStyle(ISText);
  edtJfgz->SetText(text);
}

void TfrmBatchUpdate::dtSxnySelectDate(win::TDateTime date) {
  // Year and month with leading zeros sort as text in time order: "2024-09" is less than
  // "2024-10". An earlier month only brings up a notice; the pick stands.
  if (win::FormatDateTime("yyyy-mm", date) < env_.CurrentMonth()) env_.ShowInformation(kBackPayNoticeDialog);
}

void TfrmBatchUpdate::btnOKClick() {
  const std::string month = dtSxny->EditControl() ? dtSxny->EditControl()->Text() : "";
  // The month is required only where FormShow left the picker shown. isHidden reports that
  // explicit setting and does not depend on whether the form itself is on screen.
  if (!dtSxny->isHidden() && !MonthOfText(month)) {
    env_.ShowError(kChooseMonth);
    return;
  }
  hide();
  // A refused update is reported and the dialog answers Cancel: nothing was stored.
  bool stored = false;
  // stored becomes true only if RunBatchUpdate returns true, so a handler cut short by an error
  // also ends as Rejected. The fields can still be read here, as hiding the form does not destroy
  // them.
  Guard([&] { stored = RunBatchUpdate(env_, sbly_, rows_, Kind(), edtJfgz->Text(), month, sbtype_); });
  done(stored ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmBatchUpdate::btnCancelClick() { reject(); }

namespace dunmere::jfgzsb {

bool ShowBatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows,
                     IJfgzsbDlgEnv& env) {
  TfrmBatchUpdate dialog(nullptr, env, sbtype, sbly, rows);
  return dialog.exec() == QDialog::Accepted;
}

bool ShowBatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows) {
  TJfgzsbDlgServicesEnv env;
  return ShowBatchUpdate(sbtype, sbly, rows, env);
}

}  // namespace dunmere::jfgzsb
