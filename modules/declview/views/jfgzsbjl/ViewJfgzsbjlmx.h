#pragma once
// The employees of one contribution-wage declaration record with their results (view
// "01-03-03-00", opened from the records view with "zbid", "swjgdm", "sbtype" and "sbly"):
// the summary strip, the office, the conditions, the list page by page and its export
// into a workbook. The form lays the controls out and forwards its events to
// TJfgzsbjlmxPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QTreeView>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

class QFrame;
class QLabel;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TQMXEdit;
class TQMXUnicodeEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace jfgzsbjl {

// The rows of the results presenter's page: texts, hints, a failed result in its colour.
class TJfgzsbjlmxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TJfgzsbjlmxModel(TJfgzsbjlmxPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TJfgzsbjlmxPresenter& presenter_;
};

// The file choices through the platform's save dialog.
class TDialogPrompts : public IViewPrompts {
 public:
  explicit TDialogPrompts(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view defaultName) override;
  std::optional<std::string> ChooseOpenFile(std::string_view filter) override;

 private:
  QWidget* parent_;
};

}  // namespace jfgzsbjl
}  // namespace dunmere

class TfrmJfgzsbjlmx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process, the save dialog).
  TfrmJfgzsbjlmx(QWidget* owner, std::string params);
  // Given surroundings (tests); prompts null: the save dialog.
  TfrmJfgzsbjlmx(QWidget* owner, std::string params, std::unique_ptr<dunmere::jfgzsbjl::IJfgzsbjlEnv> env,
                 std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmJfgzsbjlmx() override;

  dunmere::jfgzsbjl::TJfgzsbjlmxPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  // The summary strip: "温馨提示：共 " total " 条数据" and the three groups.
  QWidget* pnlHint = nullptr;
  QLabel* lblHintHead = nullptr;
  QLabel* lblTotal = nullptr;
  QLabel* lblHintTail = nullptr;
  QLabel* lblSuccessHead = nullptr;
  QLabel* lblSuccess = nullptr;
  QLabel* lblSuccessTail = nullptr;
  QLabel* lblPartHead = nullptr;
  QLabel* lblPart = nullptr;
  QLabel* lblPartTail = nullptr;
  QLabel* lblFailHead = nullptr;
  QLabel* lblFail = nullptr;
  QLabel* lblFailTail = nullptr;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  QFrame* shpLine = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblSwjgTitle = nullptr;
  QLabel* lblswjg = nullptr;
  QLabel* lblZt = nullptr;
  dunmere::TQMXComboBox* cbbZt = nullptr;
  QLabel* lblXm = nullptr;
  dunmere::TQMXUnicodeEdit* edtXm = nullptr;
  QLabel* lblZjlx = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  QLabel* lblZjhm = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::jfgzsbjl::TJfgzsbjlmxModel* model = nullptr;

  // The handlers the controls run (public for tests).
  void btnExportClick();
  void btnSearchClick();
  void btnResetClick();
  void edtZjhmEnter();
  void edtZjhmExit();
  void lblExpandClick();
  bool Expanded() const { return expanded_; }
  // The strip's visible texts joined, as the user reads it.
  std::string SummaryText() const;

 protected:
  void ViewLoadData() override;
  void StaffDataUpdated() override {}
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void ShowSummary();
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::jfgzsbjl::IJfgzsbjlEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::jfgzsbjl::TJfgzsbjlmxPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
};
