#pragma once
// The contribution-wage declaration view (views "01-03-01-01", annual, and "01-03-01-02",
// daily; the kind comes from the parameter "sbtype"): the employer's pending rows page by
// page, by employee or by insurance item, with the new wage and the effective month edited
// in place. The form lays the controls out and forwards its events to TJfgzsbPresenter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "declview/pageviewbase.h"
#include "views/jfgzsb/CellEditors.h"
#include "views/jfgzsb/JfgzsbPresenter.h"

class QFrame;

namespace dunmere {
class TQMXSpeedButton;
class TQMXCheckBox;
class TQMXComboBox;
class TQMXEdit;
class TQMXUnicodeEdit;
class TPopControl;
class TgsTesselDateEdit;

namespace jfgzsb {

// The rows of the presenter's page as a table: texts, hints, check boxes in column 0.
class TJfgzsbModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TJfgzsbModel(TJfgzsbPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Reload();
  void ChecksChanged();

 private:
  TJfgzsbPresenter& presenter_;
};

// The header painted by the views' shared header painter (44 high unless told).
class TJfgzsbHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TJfgzsbHeader(QWidget* parent, int height = 44);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// Rows 40 high; the editable frame in the wage and month cells of every row but the
// focused one (the view's columns unless told).
class TJfgzsbDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TJfgzsbDelegate(QTreeView* tree, QObject* parent, int rowHeight = 40, int wageColumn = kColWage,
                  int monthColumn = kColMonth)
      : QStyledItemDelegate(parent),
        tree_(tree),
        rowHeight_(rowHeight),
        wageColumn_(wageColumn),
        monthColumn_(monthColumn) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTreeView* tree_;
  int rowHeight_;
  int wageColumn_;
  int monthColumn_;
};

// A label that reports clicks.
class TClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// The top panel, painted by the form.
class TTopPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  std::function<void(QPainter&)> OnPaint;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The file choices through the platform's dialogs (no overwrite question of their own: the
// view refuses existing files itself).
class TJfgzsbFilePrompts : public IViewPrompts {
 public:
  explicit TJfgzsbFilePrompts(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> ChooseSaveFile(std::string_view filter, std::string_view defaultName) override;
  std::optional<std::string> ChooseOpenFile(std::string_view filter) override;

 private:
  QWidget* parent_;
};

// The view's dialogs as JfgzsbDialogs.h shows them.
class TJfgzsbDialogs : public IJfgzsbDialogs {
 public:
  bool AddSingle(int sbtype, int sbly) override;
  bool BatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows) override;
  bool SelectDwbh(std::string& dwbh) override;
};

}  // namespace jfgzsb
}  // namespace dunmere

class TfrmJfgzsb : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TfrmJfgzsb(QWidget* owner, std::string params);
  // Given surroundings (tests).
  // Given surroundings (tests); prompts or dialogs null: the platform's file dialogs and
  // the view's own dialogs.
  TfrmJfgzsb(QWidget* owner, std::string params, std::unique_ptr<dunmere::jfgzsb::IJfgzsbEnv> env,
             std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr,
             std::unique_ptr<dunmere::jfgzsb::IJfgzsbDialogs> dialogs = nullptr);
  ~TfrmJfgzsb() override;

  dunmere::jfgzsb::TJfgzsbPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::TQMXSpeedButton* btnSubmit = nullptr;
  dunmere::TPopControl* ppExportCbzg = nullptr;
  dunmere::TQMXSpeedButton* btnExportCbzg = nullptr;
  dunmere::TPopControl* ppAdd = nullptr;
  dunmere::TPopControl* ppExport = nullptr;
  dunmere::TQMXSpeedButton* btnDelete = nullptr;
  dunmere::TQMXSpeedButton* btnBatchUpdate = nullptr;
  QFrame* shpLine = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::jfgzsb::TClickLabel* lblSbly = nullptr;
  dunmere::jfgzsb::TClickLabel* imgSbly = nullptr;
  QLabel* lblXm = nullptr;
  dunmere::TQMXUnicodeEdit* edtXm = nullptr;
  QLabel* lblZjlx = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  QLabel* lblZjhm = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  dunmere::TQMXCheckBox* chkAll = nullptr;
  QLabel* lblHint1 = nullptr;
  QLabel* lblHint2 = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::jfgzsb::TJfgzsbModel* model = nullptr;
  dunmere::TQMXEdit* edtXjfgz = nullptr;
  dunmere::TgsTesselDateEdit* dtSxny = nullptr;

  // The handlers the controls run (public for tests).
  void btnSearchClick();
  void btnResetClick();
  void chkAllClick();
  void lblSblyClick();
  void lblExpandClick();
  void vtMainColumnClick(const QModelIndex& index);
  void vtMainScroll();
  void vtMainResize();
  void edtXjfgzExit();
  void edtXjfgzKeyPress(char16_t& key);
  void dtSxnySelectDate(win::TDateTime date);
  void btnSubmitClick();
  void btnDeleteClick();
  void btnBatchUpdateClick();
  void ppAddPopSelect(const std::string& key);
  void ppExportPopSelect(const std::string& key);
  void ppExportCbzgPopSelect(const std::string& key);
  void ppExportCbzgCustomClick();
  void btnExportCbzgClick();
  // The row an open editor belongs to; -1 when none is open.
  int EditRow() const { return editors_ ? editors_->EditRow() : -1; }
  bool Expanded() const { return expanded_; }

 protected:
  void ViewLoadData() override;
  void StaffDataUpdated() override {}
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TViewLink;
  void Build();
  void FormShow();
  void LayoutTop();
  void ModeChanged();
  void ApplyStates();
  void CommitWageEdit();
  void HideMonthPicker();
  void pnlTopPaint(QPainter& g);
  // An open wage edit stored and the month picker hidden before an action.
  void EndEdits();
  void DisableOtherWindows();
  void EnableOtherWindows();

  std::unique_ptr<dunmere::jfgzsb::IJfgzsbEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::jfgzsb::TJfgzsbPresenter> presenter_;
  std::unique_ptr<dunmere::jfgzsb::TInCellEditors> editors_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<dunmere::jfgzsb::IJfgzsbDialogs> dialogs_;
  std::vector<QPointer<QWidget>> disabled_;
  bool expanded_ = true;
  bool shown_ = false;
  bool area32_ = false;
};
