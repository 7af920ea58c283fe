#pragma once
// The small modal dialogs of the payment road, each created, shown modally and freed by
// one function: the payment confirmation (TFrmJkqr), the online-payment result prompt
// (TFrmYljkcgqr) and the failed lines of a payment (TFrmJksbDetail). The pictures of the
// three payment methods are resources of this folder (PaymentMethodIcon). GUI thread.
#include <string>

#include <QPixmap>
#include <nlohmann/json.hpp>

#include "forms/CustomedDlg.h"
#include "views/payment/PaymentRules.h"

class QLabel;
class QTableWidget;

namespace dunmere {

class TQMXSpeedButton;

// The picture of a payment method (1 tripartite agreement, 2 online, 3 bank-side voucher);
// a null picture for any other code.
QPixmap PaymentMethodIcon(int method);

// Confirmation: true when "确认缴款" was pressed; "取消" and the title bar's close give
// false. The agreement (an object with `yhyywdMc` and `jkzh`) is shown for method 1 only;
// null for none.
bool ShowJkqr(int method, const std::string& amount, const QPixmap& icon, const nlohmann::json* agreement);
// The information form: the text and "确定".
void ShowYljkTip(const std::string& text);
// The question form: true for "缴款成功", false for "缴款失败" and the title bar's close.
bool AskYljkResult(const std::string& text);
// The summary of the total and the failed lines (a JSON array of line objects) and one grid
// row per failed line, in order.
void ShowJksbDetail(int total, const nlohmann::json& failedLines);

class TFrmJkqr : public Tfrm_CustomedDlg {
 public:
  TFrmJkqr(int method, const std::string& amount, const QPixmap& icon, const nlohmann::json* agreement,
           QWidget* owner = nullptr);

  QWidget* pnlZje = nullptr;
  QLabel* lblZjeTitle = nullptr;  // "            缴款金额："
  QLabel* lblZje = nullptr;
  QLabel* lblYuan = nullptr;      // " 元"
  QLabel* lblJkfsTitle = nullptr; // "缴款方式："
  QWidget* pnlJkfs = nullptr;     // draws the frame
  QLabel* imgIcon = nullptr;
  QLabel* lblJkfs = nullptr;
  QLabel* lblSfxyyhxx = nullptr;  // method 1 only
  TQMXSpeedButton* btnOk = nullptr;
  TQMXSpeedButton* btnCancel = nullptr;

  // The frame around icon and texts, in pnlJkfs's coordinates.
  payment::TRect FrameRect() const;

  void btnOkClick();
  void btnCancelClick();
};

class TFrmYljkcgqr : public Tfrm_CustomedDlg {
 public:
  // question: "缴款成功" and "缴款失败"; otherwise only "确定".
  TFrmYljkcgqr(const std::string& text, bool question, QWidget* owner = nullptr);

  QLabel* lblText = nullptr;
  TQMXSpeedButton* btnOk = nullptr;       // "确定" (information form)
  TQMXSpeedButton* btnSuccess = nullptr;  // "缴款成功" (question form)
  TQMXSpeedButton* btnFail = nullptr;     // "缴款失败" (question form)
};

class TFrmJksbDetail : public Tfrm_CustomedDlg {
 public:
  TFrmJksbDetail(int total, const nlohmann::json& failedLines, QWidget* owner = nullptr);

  QLabel* lblInfo = nullptr;
  QWidget* pnlGrid = nullptr;
  QTableWidget* grdMain = nullptr;
  TQMXSpeedButton* btnOk = nullptr;

  // Keeps the column widths when the dialog closes.
  void done(int result) override;

 private:
  void FillGrid(const nlohmann::json& lines);
};

}  // namespace dunmere
