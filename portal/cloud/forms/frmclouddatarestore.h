#pragma once
// The period dialog of the manual backup and restore (Tfrm_CloudDataRestore, unit
// f_CloudDataRestore): the summary box, the year box and the tree of the year's periods with
// their check boxes, "立即备份" / "立即恢复" and "关闭". The decisions are the model's
// (access/clouddatarestoremodel.h); the tree is styled by the tree decorator.
#include <functional>
#include <string>
#include <vector>

#include "access/clouddatarestoremodel.h"
#include "baseforms/customdlg.h"

class QComboBox;
class QPushButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvell::cloud {

class Tfrm_CloudDataRestore : public Tfrm_CustomDlgNew, private ICloudDataRestoreView {
 public:
  // Without an owner the application's main form becomes the owner.
  explicit Tfrm_CloudDataRestore(QWidget* owner = nullptr);
  ~Tfrm_CloudDataRestore() override;

  // Stores the mode, the header text, a copy of the rows and both callbacks, shows the
  // dialog modally; true when it ended with OK.
  bool ShowCloudDataRestore(bool backup, const std::string& header, const TRestoreInfoList& rows,
                            TPeriodDialogCallback execute, TPeriodDialogCallback year);
  // The mode and the data without showing (ShowCloudDataRestore's first step).
  void Setup(bool backup, const std::string& header, const TRestoreInfoList& rows, TPeriodDialogCallback execute,
             TPeriodDialogCallback year);

  // The year the year box starts with (the clock's; tests set their own).
  std::function<int()> currentYear;
  // The company name of the summary (the current company's).
  std::function<std::string()> companyName;

  const TCloudDataRestoreModel& Model() const { return model_; }
  // The row a node points at (nullptr for none).
  const TRestoreInfo* RowOf(const QTreeWidgetItem* node) const;

  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  void cmbYearSelChange();
  void sBtnCloseClick();
  void sBtnCancleClick();

  // Components.
  QTextEdit* RichEdit1 = nullptr;
  QComboBox* cmbYearSel = nullptr;
  QTreeWidget* VSTXhqd = nullptr;
  QPushButton* sBtnClose = nullptr;
  QPushButton* sBtnCancle = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // ICloudDataRestoreView
  void ShowRichText(const std::string& rtf) override;
  void ShowYearItems(const std::vector<TPeriodYearItem>& items, int selected) override;
  int SelectedYear() override;
  void ClearTree() override;
  void ShowRows() override;
  void SetYearBoxEnabled(bool enabled) override;
  void SetDialogEnabled(bool enabled) override;
  void ShowAgain() override;
  void ShowInfo(const std::string& text) override;

  void VSTXhqdChecked(QTreeWidgetItem* node);

  TCloudDataRestoreModel model_;
  bool shown_ = false;
  bool filling_ = false;
};

}  // namespace corvell::cloud
