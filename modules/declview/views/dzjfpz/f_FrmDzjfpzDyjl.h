#pragma once
// The electronic payment vouchers printed so far (view "01-06-08-00", function
// "M7300-01-06-08-00"): searched by print date 100 ms after creation and on demand, a
// voucher's lines in the "查看明细" dialog and a voucher printed again with a higher print
// count. The form lays the controls out, paints the merged "操作" header and its own cell
// borders and forwards its events to TDzjfpzDyjlPresenter.
#include <memory>
#include <string>

#include <QHeaderView>
#include <QStyledItemDelegate>

#include "declview/pageviewbase.h"
#include "forms/CustomedDlg.h"
#include "views/dzjfpz/DzjfpzPresenter.h"

class QLabel;
class QTableWidget;
class QTimer;
class TFrmDzjfpzDy;

namespace dunmere {
class TQMXSpeedButton;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace dzjfpz {

// The header: columns 3 and 4 read as one cell "操作".
class TDyjlHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TDyjlHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// A line under every data cell and to the right of every one but column 3.
class TDyjlCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// "查看明细": a voucher view in detail mode over the lines, 1150 x 500, no bottom bar,
// maximise and restore.
class TFrmDzjfpzMx : public Tfrm_CustomedDlg {
 public:
  TFrmDzjfpzMx(const std::vector<nlohmann::json>& lines, QWidget* owner = nullptr);
  ~TFrmDzjfpzMx() override;
  TFrmDzjfpzDy* View = nullptr;
};

// Called with each "查看明细" dialog once it shows (tests look and close it). Null: none.
using TDetailShowHook = std::function<void(TFrmDzjfpzMx& dialog)>;
void SetDetailShowHook(TDetailShowHook hook);

}  // namespace dzjfpz
}  // namespace dunmere

class TFrmDzjfpzDyjl : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  TFrmDzjfpzDyjl(QWidget* owner, std::string params);
  TFrmDzjfpzDyjl(QWidget* owner, std::string params, std::unique_ptr<dunmere::dzjfpz::IDzjfpzDyjlEnv> env);
  ~TFrmDzjfpzDyjl() override;

  dunmere::dzjfpz::TDzjfpzDyjlPresenter& Presenter() { return *presenter_; }
  bool SetCurrentPage(int page) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  dunmere::TgsTesselDateEdit* dtDyrqq = nullptr;
  dunmere::TgsTesselDateEdit* dtDyrqz = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;
  QTimer* tmrSearch = nullptr;

  void tmrSearchTimer();
  void btnSearchClick();
  void btnResetClick();
  void lblExpandClick();
  void grdMainClickCell(int row, int column);
  bool Expanded() const { return expanded_; }
  bool Searched() const { return searched_; }
  bool HandOver(int row, int column) const { return presenter_->IsAction(row, column); }

 protected:
  void StaffDataUpdated() override {}
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void FillGrid();
  void FillRow(int row);
  void Guard(const std::function<void()>& handler);

  std::unique_ptr<dunmere::dzjfpz::IDzjfpzDyjlEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::dzjfpz::TDzjfpzDyjlPresenter> presenter_;
  bool expanded_ = true;
  bool searched_ = false;
};
