#pragma once
// The bank-side vouchers view ("银行端缴款凭证", view "01-05-02-00") without widgets: the
// two regional modes, the deduction results fetched once after creation, the search by
// issue dates with its record count, the rows of the page and their cell texts, looks and
// actions, the detail and the pay-or-print of a voucher. The form (ViewBankPayment.h) lays
// the controls out, forwards its events here and shows what the presenter reports through
// IBankPaymentView. GUI thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/payment.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"

namespace dunmere::payment {

inline constexpr const char* kBankPaymentCaption = "银行端缴款凭证";
inline constexpr const char* kBankPaymentWidths = "view_yhdjkpzjlcx";
inline constexpr const char* kSearchProgress = "数据查询中";
inline constexpr const char* kDatesReversed = "开具日期起不能大于开具日期止。";
inline constexpr const char* kPayFailed = "缴费失败：";
inline constexpr const char* kReprintFailed = "打印失败：";
inline constexpr const char* kYljkQuestion =
    "        支付完成后请确认缴费结果，支付成功请点击“缴费成功”按钮，如果支付失败请点击“缴费失败”按钮";
inline constexpr int kActionColor = 16024898;
inline constexpr int kHeaderColor = 15789033;
inline constexpr int kBorderColor = 13885144;

inline constexpr int kBankColumnCount = 7;
inline constexpr int kColPayState = 4;
inline constexpr int kColDetail = 5;
inline constexpr int kColAction = 6;
struct TBankColumn {
  const char* title;
  int width;
};
inline constexpr TBankColumn kBankColumns[kBankColumnCount] = {
    {"电子税票号码", 200}, {"开具日期", 100}, {"开具费款合计(元)", 150}, {"状态", 70},
    {"状态", 70},          {"操作", 45},      {"操作", 75},
};

// One voucher row of GetPrintData.
struct TBankVoucherRow {
  std::string dzsphm;
  std::string zsjgDm;
  std::string dysj;  // "yyyy-mm-dd"
  double zje = 0;
  int dyzt = 0;
  int jkzt = 0;
};
// The rows of the list text (a JSON array); elements that are not objects are skipped.
std::vector<TBankVoucherRow> ParseVoucherRows(std::string_view list);

class IBankPaymentEnv {
 public:
  virtual ~IBankPaymentEnv() = default;
  // The current area's switch.
  virtual std::string SysDiffer(std::string_view code) = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  // The host's progress window (null when there is none).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual void ShowError(std::string_view text) = 0;
  // The online payment's result question: true for "缴款成功".
  virtual bool AskYljkResult(std::string_view text) = 0;
  // The detail dialog of one voucher's lines (the list text).
  virtual void ShowYhjkpzMx(const std::string& lines) = 0;
  // The voucher printer; false with its text.
  virtual bool PrintJkpz(const std::string& lines, std::string& error) = 0;
  virtual bool GlobalBoolean(std::string_view name, bool defaultValue) = 0;
  virtual void SetGlobalBoolean(std::string_view name, bool value) = 0;
  virtual void SetGlobalText(std::string_view name, std::string_view value) = 0;
};

class IBankPaymentView {
 public:
  virtual ~IBankPaymentView() = default;
  virtual void RowsChanged() = 0;
  // "共%d条记录" with the pages' record count.
  virtual void ShowRecordCount() = 0;
  // The issue dates "yyyy-mm-dd" of the edits ("" when an edit holds none).
  virtual std::pair<std::string, std::string> Dates() = 0;
  virtual void ClearDates() = 0;
};

class TBankPaymentPresenter {
 public:
  // The page table is the form's (its SetCurrentPage runs LoadPage).
  TBankPaymentPresenter(IBankPaymentEnv& env, IBankPaymentView& view, declview::TPageTable& pages);

  // Reads the two modes ("sdmsylzf", "sfktKkjgCx": "Y" in any case).
  void Create();
  bool OnlineMode() const { return online_; }
  bool ResultQueryMode() const { return resultQuery_; }
  // The second state column shows in either mode.
  bool PayStateShown() const { return online_ || resultQuery_; }
  int ColumnWidth(int column) const;

  // The timer: the deduction results of the waiting vouchers (result-query mode), then
  // the search, under the progress window.
  void TimerSearch();
  // "查询": the filter of the dates, the record count, page 1.
  void Search();
  // The rows of the current page.
  void LoadPage();
  // "重置".
  void Reset();
  // A click on a data cell: column 5 the detail, column 6 pay-or-print (non-empty cells).
  void CellClick(int row, int column);
  void ShowDetail(int row);
  void PayOrPrint(int row);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<TBankVoucherRow>& Rows() const { return rows_; }
  const std::string& Filter() const { return filter_; }
  std::string CellText(int row, int column) const;
  // Drawn in the action colour with a hand pointer.
  bool IsAction(int row, int column) const;
  bool RightAligned(int column) const;
  // A line to the right of the cell (pairs 3-4 when both show, and 5-6 read as one cell).
  bool RightBorder(int column) const;

 private:
  sorrel::Ref<declservice::IPaymentMgr> Mgr() { return env_.PaymentMgr(); }
  const TBankVoucherRow* Row(int row) const;

  IBankPaymentEnv& env_;
  IBankPaymentView& view_;
  declview::TPageTable& pages_;
  bool online_ = false;
  bool resultQuery_ = false;
  std::string filter_ = "{}";
  std::vector<TBankVoucherRow> rows_;
};

}  // namespace dunmere::payment
