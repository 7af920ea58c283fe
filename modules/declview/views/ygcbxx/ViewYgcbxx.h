#pragma once
// The employees' insurance data (view "01-02-01-00"): a paged, checkable list of the
// company's insured employees with the head count summary, query conditions, the "更新"
// download through the update popup, the opening of one employee's detail and the export
// of the list. The form lays the controls out and forwards its events to TYgcbxxPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QTimer>
#include <QTreeView>

#include "declview/pageviewbase.h"
#include "views/ViewPrompts.h"
#include "views/ygcbxx/YgcbxxPresenter.h"

class QFrame;
class QLabel;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
class TQMXCheckBox;
class TQMXEdit;
class TQMXUnicodeEdit;
class TPopControl;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace ygcbxx {

// The rows of the presenter's page: check boxes in column 0, texts, hints, "查看" in its colour.
class TYgcbxxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TYgcbxxModel(TYgcbxxPresenter& presenter, IYgcbxxEnv& env, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Reload();
  void ChecksChanged();
  // Runs after a row's check mark changed.
  std::function<void()> OnCheck;

 private:
  TYgcbxxPresenter& presenter_;
  IYgcbxxEnv& env_;
};

}  // namespace ygcbxx
}  // namespace dunmere

class TfrmYgcbxx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TfrmYgcbxx(QWidget* owner, std::string params);
  // Given surroundings and file choices (tests).
  TfrmYgcbxx(QWidget* owner, std::string params, std::unique_ptr<dunmere::ygcbxx::IYgcbxxEnv> env,
             std::unique_ptr<dunmere::IViewPrompts> prompts = nullptr);
  ~TfrmYgcbxx() override;

  dunmere::ygcbxx::TYgcbxxPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::TQMXSpeedButton* btnUpdate = nullptr;
  dunmere::TPopControl* ppExport = nullptr;
  QFrame* shpLine = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblTotalTitle = nullptr;
  QLabel* lblTotal = nullptr;
  QLabel* lblTotalUnit = nullptr;
  QLabel* lblNormalTitle = nullptr;
  QLabel* lblNormal = nullptr;
  QLabel* lblNormalUnit = nullptr;
  QLabel* lblStopTitle = nullptr;
  QLabel* lblStop = nullptr;
  QLabel* lblStopUnit = nullptr;
  QLabel* lblXm = nullptr;
  dunmere::TQMXUnicodeEdit* edtXm = nullptr;
  QLabel* lblZjlx = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  QLabel* lblZjhm = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  QLabel* lblJfzt = nullptr;
  dunmere::TQMXComboBox* cbbJfzt = nullptr;
  QLabel* lblDwbh = nullptr;
  dunmere::TQMXComboBox* cbbDwbh = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QTreeView* vtMain = nullptr;
  dunmere::TQMXCheckBox* chkAll = nullptr;
  dunmere::ygcbxx::TYgcbxxModel* model = nullptr;
  QTimer tmrInquery;

  // The handlers the controls run (public for tests).
  void btnUpdateClick();
  void btnSearchClick();
  void btnResetClick();
  void chkAllClick();
  void ppExportPopSelect(const std::string& key);
  void lblExpandClick();
  void edtZjhmEnter();
  void edtZjhmExit();
  void vtMainColumnClick(int column);
  void vtMainDblClick();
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
  void ShowSummary();
  void UpdateCheckStates();
  int FocusedRow() const;
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::ygcbxx::IYgcbxxEnv> env_;
  std::unique_ptr<dunmere::IViewPrompts> prompts_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::ygcbxx::TYgcbxxPresenter> presenter_;
  bool expanded_ = true;
  bool shown_ = false;
};
