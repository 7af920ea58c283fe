#pragma once
// "添加单个职工": adds one employee, found by name, document number or pinyin initials, with
// a new wage (and for the daily kind a month) for one tax office, by employee or per
// insurance item. The form lays the controls out and forwards its events to
// TAddSingleLogic (DialogLogic.h).
#include <memory>

#include <QAbstractTableModel>

#include "forms/CustomedDlg.h"
#include "views/jfgzsb/CellEditors.h"
#include "views/jfgzsb/DialogLogic.h"

class QLabel;
class QTreeView;

namespace dunmere {
class TIntelligentSearch;
class TQMXCheckBox;
class TQMXComboBox;
class TQMXEdit;
class TQMXSpeedButton;
class TgsTesselDateEdit;

namespace jfgzsb {

// The items of the add dialog's grid: texts, hints, check boxes in column 0.
class TAddSingleItemModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TAddSingleItemModel(TAddSingleLogic& logic, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Reload();
  // Runs after a check mark was set by the user.
  std::function<void()> OnChecksChanged;

 private:
  TAddSingleLogic& logic_;
};

}  // namespace jfgzsb
}  // namespace dunmere

class TfrmAddSingle : public dunmere::Tfrm_CustomedDlg {
 public:
  // The kind and the mode (which lays the dialog out); the surroundings stay the caller's.
  TfrmAddSingle(QWidget* owner, dunmere::jfgzsb::IJfgzsbDlgEnv& env, int sbtype, int sbly);
  ~TfrmAddSingle() override;

  dunmere::jfgzsb::TAddSingleLogic& Logic() { return *logic_; }

  QWidget* pnlClient = nullptr;
  QLabel* lblXm = nullptr;
  dunmere::TIntelligentSearch* edtXm = nullptr;
  QLabel* lblZjhm = nullptr;
  dunmere::TIntelligentSearch* edtZjhm = nullptr;
  QLabel* lblSwjg = nullptr;
  dunmere::TQMXComboBox* cbbSwjg = nullptr;
  QLabel* lblYjfgz = nullptr;
  dunmere::TQMXEdit* edtYjfgz = nullptr;
  QWidget* pnlSbInfoDetail = nullptr;
  QLabel* lblXjfgz = nullptr;
  dunmere::TQMXEdit* edtXjfgz = nullptr;
  QLabel* lblSxny = nullptr;
  dunmere::TgsTesselDateEdit* dtSxny = nullptr;
  QWidget* pnlSbInfoXZ = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::jfgzsb::TAddSingleItemModel* model = nullptr;
  dunmere::TQMXCheckBox* chkAll = nullptr;
  dunmere::TQMXEdit* edtXjfgzxz = nullptr;
  dunmere::TgsTesselDateEdit* dtSxnyxz = nullptr;
  dunmere::TQMXSpeedButton* btnSaveContinue = nullptr;
  dunmere::TQMXSpeedButton* btnSave = nullptr;
  dunmere::TQMXSpeedButton* btnCancel = nullptr;

  // The handlers the controls run (public for tests).
  void btnSaveClick();
  void btnSaveContinueClick();
  void btnCancelClick();
  // An employee was chosen in either search edit (the candidate's object).
  void edtXmCompleteSelect(void* object);
  void cbbSwjgSelect();
  void chkAllClick();
  void dtSxnySelectDate(win::TDateTime date);
  void dtSxnyxzSelectDate(win::TDateTime date);
  void edtXjfgzEnter();
  void edtXjfgzExit();
  void edtXjfgzKeyPress(dunmere::TQMXEdit* edit, char16_t& key);
  void edtXjfgzxzExit();
  void vtMainColumnClick(const QModelIndex& index);
  void vtMainScroll();
  void vtMainResize();
  int ItemEditRow() const { return editors_->EditRow(); }

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void SetMode();
  void Reset();
  void FillOfficeBox();
  void ShowOfficeData();
  void UpdateButtons();
  void ApplyCheckStates();
  bool Save();
  void Guard(const std::function<void()>& handler);

  dunmere::jfgzsb::IJfgzsbDlgEnv& env_;
  std::unique_ptr<dunmere::jfgzsb::TAddSingleLogic> logic_;
  std::unique_ptr<dunmere::jfgzsb::TInCellEditors> editors_;
};
