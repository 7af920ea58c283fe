#pragma once
// TfrmHdsbryxx, "预处理信息明细": the employee lines of one assessed item, with name, document
// type and number conditions, pages and an export. Borderless with its own title bar and a
// drop shadow; maximised it fills the screen less the task bar. It is the assessed
// declaration form's pre-processing detail opener (modal, no owner); view "01-04-03-00"
// creates it without an item (an empty list, "导出" disabled). The form forwards its events
// to THdsbryxxPresenter.
#include <memory>
#include <string>

#include <QAbstractTableModel>

#include "declview/pageviewbase.h"
#include "views/hdsbsbjl/HdsbsbjlPresenter.h"

class QLabel;
class QToolButton;
class QTreeView;

namespace corvell {
class TFormShadow;
}
namespace dunmere {
class TQMXEdit;
class TQMXSpeedButton;
class TQMXComboBox;
namespace hdsbsbjl {

class TRyxxModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TRyxxModel(THdsbryxxPresenter& presenter, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();

 private:
  THdsbryxxPresenter& presenter_;
};

// Shows the detail of the item modally (the assessed declaration form's opener).
void ShowPreprocessDetailView(const hdsb::TItem& item);

}  // namespace hdsbsbjl
}  // namespace dunmere

class TfrmHdsbryxx : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // View "01-04-03-00": no item.
  TfrmHdsbryxx(QWidget* owner, std::string params);
  TfrmHdsbryxx(QWidget* owner, dunmere::hdsb::TItem item, std::unique_ptr<dunmere::hdsb::IHdsbEnv> env = nullptr,
               std::unique_ptr<dunmere::hdsbsbjl::IHdsbsbjlEnv> more = nullptr);
  ~TfrmHdsbryxx() override;

  dunmere::hdsbsbjl::THdsbryxxPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  // Shows the form modally until it is closed.
  void ShowModal();

  QWidget* pnl_Titile = nullptr;
  QLabel* lblTitle = nullptr;
  QToolButton* btn_Max = nullptr;
  QToolButton* btn_Restore = nullptr;
  QToolButton* btn_Close = nullptr;
  QWidget* pnlQuery = nullptr;
  dunmere::TQMXEdit* edtXm = nullptr;
  dunmere::TQMXComboBox* cbbZjlx = nullptr;
  dunmere::TQMXEdit* edtZjhm = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnExport = nullptr;
  QTreeView* vstRyxx = nullptr;
  dunmere::hdsbsbjl::TRyxxModel* model = nullptr;
  corvell::TFormShadow* Shadow = nullptr;

  // The handlers (public for tests).
  void btnSearchClick();
  void btnExportClick();
  void pnl_TitileDblClick();
  void pnl_TitileMouseDown();
  void btn_CloseClick();
  bool Maximised() const { return maximised_; }

 protected:
  void ViewLoadData() override {}
  void StaffDataUpdated() override {}
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void Layout();

  std::unique_ptr<dunmere::hdsb::IHdsbEnv> env_;
  std::unique_ptr<dunmere::hdsbsbjl::IHdsbsbjlEnv> more_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::hdsbsbjl::THdsbryxxPresenter> presenter_;
  bool shown_ = false;
  bool maximised_ = false;
  QRect normalBounds_;
};
