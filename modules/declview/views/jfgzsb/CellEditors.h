#pragma once
// The in-cell editors of a tree's wage and month columns, shared by the contribution-wage
// view and its add dialog: a wage edit put over the clicked cell (2 pixels in, vertically
// centred) with the cell's text, and a month picker over the cell set from the row's month
// or empty. An open wage edit is committed once (on leaving it, scrolling, resizing, a
// column click); a picked month is handed over with the picker hidden. What a commit
// stores is the owner's (the hooks). GUI thread.
#include <functional>
#include <optional>
#include <string>

#include "win/values.h"

class QModelIndex;
class QTreeView;

namespace dunmere {
class TQMXEdit;
class TgsTesselDateEdit;
}  // namespace dunmere

namespace dunmere::jfgzsb {

class TInCellEditors {
 public:
  struct THooks {
    // The wage edit's text for the row.
    std::function<std::string(int row)> WageText;
    // The picker's date for the row; nullopt: an empty picker.
    std::function<std::optional<win::TDateTime>(int row)> MonthDate;
    std::function<void(int row, const std::string& text)> CommitWage;
    std::function<void(int row, win::TDateTime date)> CommitMonth;
  };

  // The editors are children of the tree's viewport, hidden.
  TInCellEditors(QTreeView* tree, TQMXEdit* wageEdit, TgsTesselDateEdit* monthPicker, int wageColumn,
                 int monthColumn, THooks hooks);

  // A click on the cell: the picker hidden and an open wage edit committed, then the
  // editor of the cell's column opened (nothing for the other columns).
  void Open(const QModelIndex& index);
  // Hides the wage edit and commits its text when it was open (not re-entered).
  void CommitWage();
  void HideMonthPicker();
  // The month picked: the picker hidden, then the row's commit.
  void MonthPicked(win::TDateTime date);
  // Both editors hidden, nothing committed (the rows are about to change).
  void Discard();
  // The row of the open wage edit / month picker; -1 when none is open.
  int EditRow() const { return editRow_; }
  int MonthRow() const { return monthRow_; }

 private:
  QTreeView* tree_;
  TQMXEdit* edit_;
  TgsTesselDateEdit* picker_;
  int wageColumn_;
  int monthColumn_;
  THooks hooks_;
  int editRow_ = -1;
  int monthRow_ = -1;
  bool committing_ = false;
};

}  // namespace dunmere::jfgzsb
