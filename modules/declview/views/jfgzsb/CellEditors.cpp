/*
 * Lays one wage edit and one month picker over a tree's cells and passes what was entered to the
 * owner's hooks. Open closes whatever is open, then fills and shows the clicked column's editor
 * and remembers its row. CommitWage and MonthPicked copy that row before hiding resets it to -1,
 * so a hook runs with its editor already closed.
 */
#include "views/jfgzsb/CellEditors.h"

#include <algorithm>

#include <QTreeView>

#include "controls/dateedit/DateEdit.h"
#include "controls/edit/QMXEdit.h"

namespace dunmere::jfgzsb {

TInCellEditors::TInCellEditors(QTreeView* tree, TQMXEdit* wageEdit, TgsTesselDateEdit* monthPicker, int wageColumn,
                               int monthColumn, THooks hooks)
    : tree_(tree),
      edit_(wageEdit),
      picker_(monthPicker),
      wageColumn_(wageColumn),
      monthColumn_(monthColumn),
      hooks_(std::move(hooks)) {}

void TInCellEditors::Open(const QModelIndex& index) {
  HideMonthPicker();
  CommitWage();
  if (!index.isValid()) return;
  const QRect cell = tree_->visualRect(index);
  if (index.column() == wageColumn_) {
    // At most 28 high: a cell 40 high leaves (40 - 28) / 2 = 6 above the edit. A cell narrower
    // than 4 gives width 0, not a negative one.
    const int h = std::min(cell.height(), 28);
    edit_->setGeometry(cell.left() + 2, cell.top() + (cell.height() - h) / 2, std::max(0, cell.width() - 4), h);
    edit_->SetText(hooks_.WageText(index.row()));
    editRow_ = index.row();
    edit_->show();
    edit_->setFocus();
  } else if (index.column() == monthColumn_) {
    picker_->setGeometry(cell);
    if (auto date = hooks_.MonthDate(index.row()))
      picker_->SetDate(*date);
    else if (picker_->EditControl())
      picker_->EditControl()->clear();
    monthRow_ = index.row();
    picker_->show();
  }
}

void TInCellEditors::CommitWage() {
  if (committing_) return;
  committing_ = true;
  const bool visible = !edit_->isHidden();
  const int row = editRow_;
  const std::string text = edit_->Text();
  // Hiding moves the focus, which runs the exit handler again: it finds nothing open.
  edit_->hide();
  editRow_ = -1;
  committing_ = false;
  // Called last, with the row reset, so a hook that reaches CommitWage again commits nothing
  // twice.
  if (visible && row >= 0) hooks_.CommitWage(row, text);
}

void TInCellEditors::HideMonthPicker() {
  picker_->hide();
  monthRow_ = -1;
}

void TInCellEditors::MonthPicked(win::TDateTime date) {
  const int row = monthRow_;
  HideMonthPicker();
  if (row >= 0) hooks_.CommitMonth(row, date);
}

void TInCellEditors::Discard() {
  HideMonthPicker();
  edit_->hide();
  editRow_ = -1;
}

}  // namespace dunmere::jfgzsb
