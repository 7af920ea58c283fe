#pragma once
// The bank-side vouchers view (view "01-05-02-00", function "M7300-01-05-02-00"): the
// company's issued vouchers of the first page (no page navigation), searched by issue
// date 300 ms after creation and on demand, with their print and payment states, the
// detail of a voucher, re-printing and, where vouchers are paid online, paying. The form
// lays the controls out, paints the merged header cells and the cell borders and forwards
// its events to TBankPaymentPresenter.
#include <memory>
#include <string>

#include <QHeaderView>
#include <QStyledItemDelegate>

#include "declview/pageviewbase.h"
#include "views/payment/BankPaymentPresenter.h"

class QLabel;
class QTableWidget;
class QTimer;

namespace dunmere {
class TQMXSpeedButton;
class TgsTesselDateEdit;
namespace jfgzsb {
class TClickLabel;
class TTopPanel;
}  // namespace jfgzsb

namespace payment {

// Runs a handler; an escaping exception is shown through the surroundings (logged when even
// that fails).
void Guard(IBankPaymentEnv& env, const char* where, const std::function<void()>& handler);

// The grid's header: columns 3-4 and 5-6 read as one cell each ("状态", "操作").
class TBankHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit TBankHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The data cells' borders: a line under every cell and to the right of the cells the
// presenter names.
class TBankCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TBankCellDelegate(const TBankPaymentPresenter& presenter, QObject* parent)
      : QStyledItemDelegate(parent), presenter_(presenter) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TBankPaymentPresenter& presenter_;
};

}  // namespace payment
}  // namespace dunmere

class TFrmBankPayment : public Tfrm_PageViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TFrmBankPayment(QWidget* owner, std::string params);
  // Given surroundings (tests).
  TFrmBankPayment(QWidget* owner, std::string params, std::unique_ptr<dunmere::payment::IBankPaymentEnv> env);
  ~TFrmBankPayment() override;

  dunmere::payment::TBankPaymentPresenter& Presenter() { return *presenter_; }

  bool SetCurrentPage(int page) override;

  dunmere::jfgzsb::TTopPanel* pnlTop = nullptr;
  dunmere::jfgzsb::TClickLabel* lblExpand = nullptr;
  QLabel* lblKjrq = nullptr;
  dunmere::TgsTesselDateEdit* dtKjrqq = nullptr;
  QLabel* lblKjrqTo = nullptr;
  dunmere::TgsTesselDateEdit* dtKjrqz = nullptr;
  dunmere::TQMXSpeedButton* btnSearch = nullptr;
  dunmere::TQMXSpeedButton* btnReset = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;
  QTimer* tmrSearch = nullptr;

  // The handlers the controls run (public for tests).
  void tmrSearchTimer();
  void btnSearchClick();
  void btnResetClick();
  void lblExpandClick();
  void grdMainClickCell(int row, int column);
  bool Expanded() const { return expanded_; }
  // Whether the pointer over the cell is a hand.
  bool HandOver(int row, int column) const;

 protected:
  void StaffDataUpdated() override {}
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TViewLink;
  void Build();
  void LayoutTop();
  void FillGrid();
  void pnlTopPaint(QPainter& g);

  std::unique_ptr<dunmere::payment::IBankPaymentEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::payment::TBankPaymentPresenter> presenter_;
  bool expanded_ = true;
};
