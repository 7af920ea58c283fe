#pragma once
// TfrmSbzfBase: the base of the declaration void views. It holds the whole workflow
// (TSbzfPresenter): the download of the declared records for a span of dates (also once
// 500 ms after opening), the office, period and state boxes, the list with its check boxes
// and select-all image, the void and the fetch of the void results, the detail on a double
// click. A concrete view supplies its columns and the five virtual operations.
#include <memory>
#include <string>

#include <QAbstractTableModel>
#include <QHeaderView>

#include "declview/pageviewbase.h"
#include "views/sbzf/SbzfPresenter.h"

class QLabel;
class QTimer;
class QTreeView;

namespace dunmere {
class TQMXSpeedButton;
class TQMXComboBox;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace sbzf {

// The list's cells: a concrete view's texts, the check boxes in column 0, the state colours.
class TSbzfModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using TCellText = std::function<std::string(int row, int column)>;
  TSbzfModel(TSbzfPresenter& presenter, const TColumnDef* columns, int count, int stateColumn, TCellText text,
             QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reload();
  void ChecksChanged();

 private:
  TSbzfPresenter& presenter_;
  const TColumnDef* columns_;
  int count_;
  int stateColumn_;
  TCellText text_;
};

// The header painted by the views' header painter, 44 high, with the select-all image in
// the first cell.
class TSbzfHeader : public QHeaderView {
  Q_OBJECT
 public:
  TSbzfHeader(TSbzfPresenter& presenter, QWidget* parent);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

 private:
  TSbzfPresenter& presenter_;
};

}  // namespace sbzf
}  // namespace dunmere

class TfrmSbzfBase : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  ~TfrmSbzfBase() override;

  dunmere::sbzf::TSbzfPresenter& Presenter() { return *presenter_; }

  // The five operations a concrete view supplies, in this order.
  virtual int GetStateColumn();
  virtual void GetService(sorrel::Ref<declservice::IHdsbMgr>& service);
  virtual int GetDateKind();
  virtual void ShowDetail();
  virtual bool FetchPendingResults(sorrel::ICustomProgress* progress, int32_t percent);

  bool SetCurrentPage(int page) override;
  bool ApplyPageSize(std::string_view text) override;

  dunmere::jfgzsb::TTopPanel* pnlHead = nullptr;
  dunmere::TQMXSpeedButton* btnDown = nullptr;
  dunmere::TQMXSpeedButton* btnSbzf = nullptr;
  dunmere::TQMXSpeedButton* btnZffk = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblSwjg = nullptr;
  dunmere::TQMXComboBox* cbbSwjg = nullptr;
  QLabel* lblRq = nullptr;
  dunmere::TQMXComboBox* cbbRq = nullptr;
  QLabel* lblSbzt = nullptr;
  dunmere::TQMXComboBox* cbbSbzt = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  QTreeView* vstSbjl = nullptr;
  dunmere::sbzf::TSbzfModel* model = nullptr;
  QTimer* tmrInit = nullptr;

  // The handlers (public for tests).
  void btnDownClick();
  void btnSbzfClick();
  void btnZffkClick();
  void btnSearchClick();
  void lblExpandClick();
  void cbbSwjgChange();
  void chkSelAllClick();
  void vstSbjlDblClick();
  bool Expanded() const { return expanded_; }
  int FocusedRow() const;

 protected:
  // The columns, the period box's caption, the section of the widths, and the cell texts
  // (null: none).
  TfrmSbzfBase(QWidget* owner, std::string params, std::unique_ptr<dunmere::sbzf::ISbzfEnv> env,
               const dunmere::sbzf::TColumnDef* columns, int columnCount, const char* periodCaption,
               const char* widthSection);
  // Builds the controls (the concrete view's constructor calls it once its parts exist).
  void Build(dunmere::sbzf::TSbzfModel::TCellText text);
  dunmere::sbzf::ISbzfEnv& Env() { return *env_; }

  void ViewLoadData() override {}
  void StaffDataUpdated() override {}
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  class TKindLink;
  void Layout();

  std::unique_ptr<dunmere::sbzf::ISbzfEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<TKindLink> kind_;
  std::unique_ptr<dunmere::sbzf::TSbzfPresenter> presenter_;
  const dunmere::sbzf::TColumnDef* columns_;
  int columnCount_;
  const char* periodCaption_;
  const char* widthSection_;
  bool expanded_ = true;
  bool shown_ = false;
  bool filling_ = false;
};
