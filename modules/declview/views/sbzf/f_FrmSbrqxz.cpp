/*
 * Asks for a start and an end date in a modal-style dialog that closes with acceptance only when
 * the span passes the check. The caller may preset the edits with SetDates(), and after acceptance
 * reads the span through StartText() and EndText() as yyyy-mm-dd texts. Errors are shown through
 * the ISbzfEnv, which is held by reference and must outlive the dialog.
 */
#include "views/sbzf/f_FrmSbrqxz.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"
#include "forms/ViewUtils.h"
#include "views/ViewGuards.h"

namespace dunmere::sbzf {
namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Gives an empty string when the edit holds no valid date. btnOKClick() depends on this, because
// an empty text fails to parse there and is reported as a missing date.
std::string DayText(const TgsTesselDateEdit* edit) {
  auto* e = const_cast<TgsTesselDateEdit*>(edit);
  if (!e->IsValidDate()) return "";
  return win::FormatDateTime("yyyy-mm-dd", e->GetDate());
}

void SetDayText(TgsTesselDateEdit* edit, const std::string& text) {
  win::TDateTime d = 0;
  // Text that is empty or cannot be parsed clears the edit, so a date from an earlier SetDates()
  // does not remain.
  if (!text.empty() && win::TryStrToDate(text, d))
    edit->SetDate(d);
  else if (edit->EditControl())
    edit->EditControl()->SetText("");
}

}  // namespace

TFrmSbrqxz::TFrmSbrqxz(ISbzfEnv& env, QWidget* owner) : Tfrm_CustomedDlg(owner), env_(env) {
  setObjectName(QStringLiteral("FrmSbrqxz"));
  resize(480, 200);
  setWindowTitle(Q("选择申报日期"));
  lblSysTitle->setText(Q("选择申报日期"));
  auto* content = new QWidget(pnlBackground);
  content->setObjectName(QStringLiteral("pnlContent"));
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Goes from the last item to the first because each takeAt() moves the following items down by
    // one. Removing the spacers leaves the spare height to the content widget.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    body->insertWidget(body->indexOf(pnl_Bottom), content, 1);
  }
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(20, 20, 20, 20);
  row->setSpacing(8);
  // Both edits come from one lambda so that their format and size stay the same.
  auto date = [content](const char* name) {
    auto* d = new TgsTesselDateEdit(content);
    d->setObjectName(name);
    d->SetCalendarMode(cmDays);
    d->SetDateFmt("yyyy-mm-dd");
    d->SetDisplayText("请选择日期");
    d->setFixedSize(140, 28);
    return d;
  };
  row->addWidget(new QLabel(Q("申报日期起："), content));
  dtStart = date("dtStart");
  row->addWidget(dtStart);
  row->addWidget(new QLabel(Q("至"), content));
  dtEnd = date("dtEnd");
  row->addWidget(dtEnd);
  row->addStretch(1);

  auto* buttons = new QHBoxLayout(pnl_Bottom);
  buttons->setContentsMargins(20, 9, 20, 9);
  buttons->setSpacing(12);
  buttons->addStretch(1);
  auto button = [this, buttons](const char* name, const char* caption) {
    auto* b = new TQMXSpeedButton(pnl_Bottom);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->setFixedSize(90, 32);
    buttons->addWidget(b);
    return b;
  };
  btnOK = button("btnOK", "确定");
  btnOK->OnClick = [this](corvell::TObject*) { GuardHandler(env_, [this] { btnOKClick(); }); };
  btnCancel = button("btnCancel", "取消");
  btnCancel->OnClick = [this](corvell::TObject*) { reject(); };
}

TFrmSbrqxz::~TFrmSbrqxz() = default;

void TFrmSbrqxz::SetDates(const std::string& start, const std::string& end) {
  SetDayText(dtStart, start);
  SetDayText(dtEnd, end);
}

std::string TFrmSbrqxz::StartText() const { return DayText(dtStart); }
std::string TFrmSbrqxz::EndText() const { return DayText(dtEnd); }

void TFrmSbrqxz::btnOKClick() {
  win::TDateTime start = 0, end = 0;
  // Works on the same texts the caller will read later, so what is checked is what is returned.
  // Either date missing is enough to stop.
  if (!win::TryStrToDate(StartText(), start) || !win::TryStrToDate(EndText(), end)) {
    // An empty edit: no span to check.
    env_.ShowError(kNoDates);
    return;
  }
  // An empty result from CheckDateSpan() means the span is accepted; any other text is the message
  // for the user.
  const std::string error = CheckDateSpan(start, end);
  if (!error.empty()) {
    env_.ShowError(error);
    // Returning without accept() keeps the dialog open with both dates in place, so the user can
    // correct them.
    return;
  }
  accept();
}

}  // namespace dunmere::sbzf
