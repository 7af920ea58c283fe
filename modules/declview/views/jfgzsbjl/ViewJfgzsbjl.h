#pragma once
// The contribution-wage declaration records (view "01-03-02-00"): one row per submitted
// declaration with its state, the feedback that fetches the authority's results of the
// waiting ones (also by itself after a count-down when the view is opened with
// "autoresponse=1"), and the opening of a record's per-employee results. The form lays the
// controls out and forwards its events to TJfgzsbjlPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "declview/pageviewbase.h"
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

class QFrame;
class QLabel;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace jfgzsbjl {

// The rows of the records presenter's page: texts, hints, "查看" in its colour.
class TJfgzsbjlModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TJfgzsbjlModel(TJfgzsbjlPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  TJfgzsbjlPresenter& presenter_;
};

// Rows of a fixed height.
class TRowHeightDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TRowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int height_;
};

// The tree the views' lists use: no root decoration, full-row selection, rows 40 high,
// the header 44 high painted by the views' header painter, hints from the model.
QTreeView* NewListTree(QWidget* parent, QAbstractItemModel* model);

}  // namespace jfgzsbjl
}  // namespace dunmere

class TfrmJfgzsbjl : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TfrmJfgzsbjl(QWidget* owner, std::string params);
  // Given surroundings (tests).
  TfrmJfgzsbjl(QWidget* owner, std::string params, std::unique_ptr<dunmere::jfgzsbjl::IJfgzsbjlEnv> env);
  ~TfrmJfgzsbjl() override;

  dunmere::jfgzsbjl::TJfgzsbjlPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::TQMXSpeedButton* btnFeedback = nullptr;
  QFrame* shpLine = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblZt = nullptr;
  dunmere::TQMXComboBox* cbbZt = nullptr;
  QLabel* lblSbrq = nullptr;
  dunmere::TgsTesselDateEdit* dtSbrqq = nullptr;
  QLabel* lblSbrqTo = nullptr;
  dunmere::TgsTesselDateEdit* dtSbrqz = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::jfgzsbjl::TJfgzsbjlModel* model = nullptr;

  // The handlers the controls run (public for tests).
  void btnFeedbackClick();
  void btnSearchClick();
  void btnResetClick();
  void lblExpandClick();
  // A click in the column (on the focused row) and a double click (on the focused row).
  void vtMainColumnClick(int column);
  void vtMainDblClick();
  bool Expanded() const { return expanded_; }

 protected:
  void ViewLoadData() override;
  void StaffDataUpdated() override {}
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void FormShow();
  void LayoutTop();
  int FocusedRow() const;
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::jfgzsbjl::IJfgzsbjlEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::jfgzsbjl::TJfgzsbjlPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
};
