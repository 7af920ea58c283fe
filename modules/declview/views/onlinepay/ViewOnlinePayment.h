#pragma once
// The online payment view (view "01-05-01-00", function "M7300-01-05-01-00"): the
// company's arrears with one check box (or radio button) per levy voucher, loaded 300 ms
// after creation and on "刷新", paid through the security check and the method dialog
// with "立即缴款". The form lays the controls out and forwards its events to
// TOnlinePaymentPresenter.
#include <memory>
#include <string>

#include "declview/viewbase.h"
#include "views/onlinepay/OnlinePayRules.h"

class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QTimer;

namespace dunmere {
class TQMXSpeedButton;
}

class TFrmOnlinePayment : public Tfrm_ViewBase {
  Q_OBJECT

 public:
  // The real surroundings (services of the process).
  TFrmOnlinePayment(QWidget* owner, std::string params);
  // Given surroundings (tests).
  TFrmOnlinePayment(QWidget* owner, std::string params, std::unique_ptr<dunmere::onlinepay::IOnlinePayEnv> env);
  ~TFrmOnlinePayment() override;

  dunmere::onlinepay::TOnlinePaymentPresenter& Presenter() { return *presenter_; }

  QWidget* pnlTop = nullptr;
  QLabel* lblZsTitle = nullptr;   // "共 "
  QLabel* lblZs = nullptr;
  QLabel* lblYxslTitle = nullptr; // " 条数据，已选择 "
  QLabel* lblYxsl = nullptr;
  QLabel* lblZjeTitle = nullptr;  // " 条，已选费款金额  "
  QLabel* lblZje = nullptr;
  QLabel* lblYuan = nullptr;      // " 元 "
  QWidget* pnlHint = nullptr;
  QLabel* lblHint = nullptr;
  dunmere::TQMXSpeedButton* btnljjk = nullptr;
  dunmere::TQMXSpeedButton* btnRefresh = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;
  QTimer* tmrDown = nullptr;

  // The handlers the controls run (public for tests).
  void tmrDownTimer();
  void btnljjkClick();
  void btnRefreshClick();
  // A click on a row's box (or radio button): its voucher ticked or chosen.
  void ToggleRow(int row);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TViewLink;
  void Build();
  void Layout();
  void FillGrid();
  void ShowSelection();
  void ShowBusy();
  void ReadTicks();
  void ItemChanged(QTableWidgetItem* item);

  std::unique_ptr<dunmere::onlinepay::IOnlinePayEnv> env_;
  std::unique_ptr<TViewLink> link_;
  std::unique_ptr<dunmere::onlinepay::TOnlinePaymentPresenter> presenter_;
  bool filling_ = false;
};
