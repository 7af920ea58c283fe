#pragma once
// The electronic payment vouchers without widgets: the voucher view ("电子缴费凭证", view
// "01-06-07-00") lists the company's paid lines of a period not yet on a voucher, groups the
// ticked lines into numbered vouchers, renders each as a PDF, has the authority seal it and
// opens the sealed files; its records view (view "01-06-08-00") lists the vouchers printed,
// shows a voucher's lines and prints one again with a higher print count. The forms
// (f_FrmDzjfpzDy.h, f_FrmDzjfpzDyjl.h) lay the controls out and forward their events here.
// GUI thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/payment.h"
#include "declview/pagetable.h"
#include "report/ReportCore.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace dunmere::dzjfpz {

using json = nlohmann::json;

inline constexpr const char* kDyCaption = "电子缴费凭证";
inline constexpr const char* kDyjlCaption = "电子缴费凭证打印记录";
inline constexpr const char* kDyWidths = "view_dzjfpzdy";
inline constexpr const char* kDyjlWidths = "view_dzjfpzdyjl";
inline constexpr const char* kTemplate = "Templates/print/电子缴费凭证.fr3";
inline constexpr const char* kNoStart = "请选择起始日期";
inline constexpr const char* kNoEnd = "请选择结束日期";
inline constexpr const char* kTooOld = "只能查询最近6个月以内的记录。";
inline constexpr const char* kStartAfterEnd = "起始日期不能大于结束日期。";
inline constexpr const char* kPrintQuestion = "是否确认打印电子缴款凭证？";
inline constexpr const char* kPrintProgress = "打印处理中";
inline constexpr const char* kPrinted = "打印成功。";
inline constexpr const char* kPrintFailed = "打印失败。";
inline constexpr const char* kDatesReversed = "开具日期起不能大于开具日期止。";
inline constexpr int kHeaderColor = 15789033;
inline constexpr int kBorderColor = 13885144;
inline constexpr int kActionColor = 16024898;
inline constexpr int kRowHeight = 40;
inline constexpr size_t kMaxVoucherLines = 18;

struct TColumn {
  const char* title;
  int width;
};
inline constexpr int kDyColumnCount = 8;
inline constexpr TColumn kDyColumns[kDyColumnCount] = {
    {"", 40},           {"电子凭证编号", 160}, {"缴款金额(元)", 110}, {"费款所属期起", 120},
    {"费款所属期止", 120}, {"缴款日期", 120},     {"征收项目", 180},     {"征收品目", 180},
};
inline constexpr int kDyjlColumnCount = 5;
inline constexpr TColumn kDyjlColumns[kDyjlColumnCount] = {
    {"电子凭证编号", 220}, {"打印日期", 160}, {"打印次数", 120}, {"操作", 80}, {"操作", 80},
};

// ---- Rules ----
// A line's text under the key (numbers as their JSON text, null and missing "").
std::string LineText(const json& line, std::string_view key);
// The line's treasury code: "skgkDm", else the row reader's "skgkdm".
std::string TreasuryOf(const json& line);
// The objects of a JSON array text (other elements skipped); throws std::runtime_error
// when the text is no JSON array.
std::vector<json> ParseLines(std::string_view text);
// The first row of each row's block: a row whose "dzsphm" equals the previous row's
// (ASCII case ignored) belongs to that row's block.
std::vector<size_t> BlockStarts(const std::vector<json>& lines);
// The vouchers of the ticked blocks (ticked[i] for the block starting at row i), in row
// order: a block's first row starts a voucher; each further row of the block joins the
// current voucher when its treasury, tax office and account equal the voucher's (ASCII case
// ignored) and the voucher holds fewer than 18 lines, else it starts the next one. Voucher
// k (from 0) is numbered today ("yyyymmdd") + the sequence firstSequence + k in 8 digits.
// The sign is left for MakeSign.
std::vector<json> BuildVouchers(const std::vector<json>& lines, const std::vector<bool>& ticked,
                                long long firstSequence, const std::string& today);
// The text the voucher's sign digests: treasury, tax office, account, bank branch, the time
// ("yyyymmddhhnnsszzz") and the number, cut to its first 255 characters (code points).
std::string SignText(const json& voucher, const std::string& time);
// The sequence of the service's text (its last 8 digits or fewer): 0 when it is no number.
long long SequenceOf(std::string_view text);
// "yyyy-mm" as the pair (year, month); nullopt for anything else.
std::optional<std::pair<int, int>> MonthOf(std::string_view text);
// The months from the start month to today's (negative when it lies ahead).
int MonthsBefore(std::pair<int, int> start, win::TDateTime today);

// ---- Surroundings ----
class IDzjfpzEnv {
 public:
  virtual ~IDzjfpzEnv() = default;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  // The clock of numbers, signs and print dates.
  virtual win::TDateTime Now() = 0;
  // The folder of the current sub-application (ends with "/").
  virtual std::string SubAppPath() = 0;
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool ForceDirectories(const std::string& folder) = 0;
  virtual std::string NewSerial() = 0;
  virtual std::string Digest(std::string_view text) = 0;
  virtual std::string AmountToCapital(double amount) = 0;
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  // The current payer's taxpayer number and name.
  virtual std::string PayerCode() = 0;
  virtual std::string PayerName() = 0;
  virtual bool ExportToPdf(TfrxReport& report, const std::string& path) = 0;
  // The shell's "open" of a file.
  virtual void OpenFile(const std::string& path) = 0;
  // Waits while running messages.
  virtual void Delay(uint32_t milliseconds) = 0;
  virtual void Log(const std::string& text) = 0;
};

// ---- The voucher view ----
class TDzjfpzDyPresenter {
 public:
  explicit TDzjfpzDyPresenter(IDzjfpzEnv& env);

  // "查询" over the months ("yyyy-mm"; "" when a picker holds none).
  bool Search(const std::string& start, const std::string& end);
  // The last search again with its filter.
  bool SearchAgain();
  const json& Filter() const { return filter_; }

  // Detail mode: the given lines, nothing ticked, no printing.
  void SetDetail(std::vector<json> lines);
  bool DetailMode() const { return detail_; }

  int RowCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<json>& Lines() const { return lines_; }
  std::string CellText(int row, int column) const;
  // The block start of the row (its check item) and the block's row count.
  int BlockStart(int row) const;
  int BlockSize(int row) const;
  bool Ticked(int row) const;
  // Ticks the row's block.
  void SetTicked(int row, bool ticked);
  void SetAllTicked(bool ticked);
  bool AnyTicked() const;
  bool PrintEnabled() const { return !detail_ && !printing_ && AnyTicked(); }

  // "打印".
  void Print();
  // The vouchers of the last print.
  const std::vector<json>& Vouchers() const { return vouchers_; }

  // One voucher's PDF from the template, sealed and stored by the payment service; sets
  // "zje", "pdfFile", "success" and "errmsg" (also in each line). True when sealed.
  bool MakePdf(json& voucher, sorrel::ICustomProgress* progress, int share);
  // The voucher's sign over the current time.
  std::string MakeSign(const json& voucher);

  TClientDataSet& DataSet() { return dsDzjfpz_; }
  TfrxReport& Report() { return frxRptDzjfpz_; }

 private:
  bool RunSearch();
  void SetLines(std::vector<json> lines);

  IDzjfpzEnv& env_;
  json filter_ = json::object();
  std::vector<json> lines_;
  std::vector<size_t> blocks_;
  std::vector<bool> ticked_;  // by block start row
  std::vector<json> vouchers_;
  bool detail_ = false;
  bool printing_ = false;
  TClientDataSet dsDzjfpz_;
  TfrxDBDataset frxDsDzjfpz_;
  TfrxReport frxRptDzjfpz_;
};

// ---- The records view ----
class IDzjfpzDyjlEnv : public IDzjfpzEnv {
 public:
  // The "查看明细" dialog holding a voucher view in detail mode over the lines.
  virtual void ShowDetail(const std::vector<json>& lines) = 0;
  // A hidden voucher view makes the voucher's PDF (share 100 of the progress window).
  virtual bool MakeVoucherPdf(json& voucher, sorrel::ICustomProgress* progress) = 0;
};

class IDzjfpzDyjlView {
 public:
  virtual ~IDzjfpzDyjlView() = default;
  virtual void RowsChanged() = 0;
  virtual void RowChanged(int row) = 0;
  virtual void ShowRecordCount() = 0;
  // The print dates "yyyy-mm-dd" of the edits ("" when an edit holds none).
  virtual std::pair<std::string, std::string> Dates() = 0;
  virtual void ClearDates() = 0;
};

class TDzjfpzDyjlPresenter {
 public:
  TDzjfpzDyjlPresenter(IDzjfpzDyjlEnv& env, IDzjfpzDyjlView& view, declview::TPageTable& pages);

  // "查询": the filter of the dates, the record count, page 1.
  void Search();
  void LoadPage();
  void Reset() { view_.ClearDates(); }
  void CellClick(int row, int column);
  void ShowDetail(int row);
  void Reprint(int row);

  int RowCount() const { return static_cast<int>(records_.size()); }
  const std::vector<json>& Records() const { return records_; }
  const json& Filter() const { return filter_; }
  std::string CellText(int row, int column) const;
  bool IsAction(int row, int column) const;
  // A line to the right of the cell (none after column 3: "查看" and "重新打印" read as one
  // "操作" cell).
  static bool RightBorder(int column) { return column != 3; }

 private:
  // The record's lines: kept ones, else fetched and kept. False after the error box.
  bool RecordLines(json& record);

  IDzjfpzDyjlEnv& env_;
  IDzjfpzDyjlView& view_;
  declview::TPageTable& pages_;
  json filter_ = json::object();
  std::vector<json> records_;
};

}  // namespace dunmere::dzjfpz
