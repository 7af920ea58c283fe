#pragma once
// The assessed declaration records (views "01-04-02-00" and "01-06-03-00") and the
// pre-processing detail of one assessed item ("预处理信息明细", view "01-04-03-00") without
// widgets. The records: the query with its conditions, the page of records and their cell
// texts, colours and links, the clicks (result details, the declared detail, payment, void),
// the void with its automatic result after the count-down, and the fetch of every pending
// result and deduction state. The detail: the item's employee lines by name, document type
// and number, their row numbers and cell texts, and the export into a copy of the template.
// The forms (ViewHdsbsbjl.h, ViewHdsbryxx.h) lay the controls out and forward their events.
// GUI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declview/pagetable.h"
#include "declservice/payment.h"
#include "views/hdsb/HdsbPresenter.h"

namespace dunmere::hdsbsbjl {

inline constexpr const char* kRecordsCaption = "申报记录";
inline constexpr const char* kDetailCaption = "预处理信息明细";
inline constexpr const char* kRecordsWidthSection = "hdsbsbjl";
inline constexpr const char* kDetailWidthSection = "hdsbryxx";
inline constexpr const char* kPaymentFuncCode = "M7300-01-05-01-00";
inline constexpr const char* kDatesReversed = "申报日期起不能大于申报日期止。";
inline constexpr const char* kVoidQuestion = "是否作废本条记录？";
inline constexpr const char* kVoidProgress = "申报作废中";
inline constexpr const char* kVoidSent = "作废提交成功，请稍后获取反馈。";
inline constexpr const char* kVoidFailed = "作废失败：";
inline constexpr const char* kVoidCountDown =
    "系统将在 %d 秒后自动获取作废结果，您也可以通过点击【获取反馈】按钮手动获取作废结果。";
inline constexpr const char* kCountDownTitle = "反馈提示";
inline constexpr const char* kVoidResultProgress = "作废反馈获取中";
inline constexpr const char* kVoidDone = "作废成功。";
inline constexpr const char* kResultFailed = "获取反馈失败：";
inline constexpr const char* kNothingPending = "未检测到有待反馈的申报记录，无需获取反馈。";
inline constexpr const char* kFetchQuestion = "点击“确定”获取所有待反馈数据的最新状态。";
inline constexpr const char* kFetchProgress = "申报反馈获取中";
inline constexpr const char* kFetchDone = "获取反馈成功。";
inline constexpr const char* kFetchFailed = "获取反馈失败，原因如下：\r\n";
inline constexpr const char* kHint = "温馨提示：请点击“获取反馈”按钮，获取申报结果和最新缴款状态";
inline constexpr const char* kExportTemplate = "Templates/Export/预处理明细信息.xls";
inline constexpr const char* kExportFilter = "*.xlsx|*.xlsx";
inline constexpr const char* kNoTemplate = "导出失败：模板文件不存在。";
inline constexpr const char* kFileExists = "已经存在。";
inline constexpr const char* kExportFailed = "导出失败。";
inline constexpr const char* kExportFailedWith = "导出失败：";
inline constexpr const char* kExportProgress = "预处理信息明细导出中";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr int kLinkColor = 16024898;
inline constexpr int kHeaderColor = 15789033;
inline constexpr int kBorderColor = 13885144;
inline constexpr int kTextColor = 3355443;
inline constexpr int kDefaultCountDown = 10;

struct TChoice {
  const char* name;
  const char* value;
};
inline constexpr TChoice kStates[] = {{"请选择", " "},          {"已发送待反馈", "sbzt=0"}, {"申报成功", "sbzt=1"},
                                      {"申报失败", "sbzt=2"},    {"已作废待反馈", "sbzt=3"}, {"作废成功", "sbzt=4"},
                                      {"作废失败", "sbzt=5"}};

struct TColumnDef {
  const char* title;
  int width;
  int align;  // 0 left, 1 centre, 2 right
};
inline constexpr int kRecordColumnCount = 11;
inline constexpr int kColKind = 2, kColState = 6, kColPayment = 7, kColOpen = 8, kColPay = 9, kColVoid = 10;
inline constexpr TColumnDef kRecordColumns[kRecordColumnCount] = {
    {"序号", 50, 1},   {"申报时间", 150, 1}, {"申报类型", 120, 0}, {"应缴费额合计（元）", 150, 2},
    {"主管税务机关", 240, 0}, {"数据来源", 100, 0}, {"状态", 100, 2},  {"", 75, 0},
    {"操作", 45, 2},   {"", 45, 1},          {"", 45, 0},
};
inline constexpr int kDetailColumnCount = 9;
inline constexpr TColumnDef kDetailColumns[kDetailColumnCount] = {
    {"序号", 60, 1},      {"姓名", 94, 0},      {"证件类型", 108, 0}, {"证件号码", 160, 0}, {"缴费工资", 120, 2},
    {"缴费基数", 120, 2}, {"费率", 70, 2},      {"应缴费额", 120, 2}, {"人员编号", 114, 0},
};

// What the views need besides the assessed declaration form's surroundings.
// THdsbsbjlServicesEnv (HdsbsbjlEnv.h) is the real one.
class IHdsbsbjlEnv {
 public:
  virtual ~IHdsbsbjlEnv() = default;
  // Throws with the accessor's text when the payment manager cannot be had.
  virtual sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() = 0;
  // The declared record's detail dialog.
  virtual void ShowDeclaredDetail(int recordId, int sbms, int sbzt, const std::string& yzpzxh) = 0;
  virtual win::TDateTime Today() = 0;
  // The names and codes of the dictionary of the kind ("zjlx").
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  // The folder of sub-application "M7" (ending in "/").
  virtual std::string M7Path() = 0;
  // The file copied onto a target that does not exist; false when it could not be.
  virtual bool CopyNewFile(const std::string& from, const std::string& to) = 0;
};

// ---- Records ----

struct TRecordConditions {
  int stateIndex = 0;
  std::string stateValue;
  std::string from;  // the date edits' texts ("" empty)
  std::string to;
};

class IHdsbsbjlView {
 public:
  virtual ~IHdsbsbjlView() = default;
  virtual TRecordConditions Conditions() = 0;
  virtual void SetConditions(const TRecordConditions& c) = 0;
  virtual void ShowRecordCount() = 0;
  virtual void RowsChanged() = 0;
  // One row's cells again.
  virtual void RowChanged(int row) = 0;
  // "获取反馈" and "查 询" disabled while busy.
  virtual void SetBusy(bool busy) = 0;
};

class THdsbsbjlPresenter {
 public:
  THdsbsbjlPresenter(hdsb::IHdsbEnv& env, IHdsbsbjlEnv& more, IHdsbsbjlView& view, declview::TPageTable& pages);

  // The switches ("sfktKkjgCx", "sbftsjfms").
  void Create();
  bool ShowPayment() const { return showPayment_; }
  bool HideKind() const { return hideKind_; }
  // The width a fixed column always has (columns 2, 7 and 9); -1 for the others.
  int FixedWidth(int column) const;

  // "查 询": the conditions checked, count, pages, page 1.
  void Search();
  // The list again with the conditions, unchecked (after the fetch).
  void Reload();
  void LoadPage();
  // "重置": no state, the current month.
  void Reset();
  // A click on a data row's cell, a double click.
  void Click(int row, int column);
  void DblClick(int row, int column);
  void Void(int row);
  // The fetch of every pending result (silent: the first tick, no messages, always
  // ending with the list).
  void FetchAll(bool withMessages);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const nlohmann::json& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
  std::string CellText(int row, int column) const;
  int CellAlign(int column) const;
  // Drawn in kLinkColor; underlined; the hand cursor.
  bool CellLink(int row, int column) const;
  bool CellUnderlined(int row, int column) const;
  bool HandCursor(int row, int column) const { return CellLink(row, column) && !CellText(row, column).empty(); }
  const nlohmann::json& CurrentQuery() const { return query_; }

 private:
  void AutoVoidResult(int row);
  nlohmann::json BuildQuery();
  void Count();

  hdsb::IHdsbEnv& env_;
  IHdsbsbjlEnv& more_;
  IHdsbsbjlView& view_;
  declview::TPageTable& pages_;
  bool showPayment_ = false;
  bool hideKind_ = false;
  nlohmann::json query_ = nlohmann::json::object();
  nlohmann::json rows_ = nlohmann::json::array();
  // Rows whose "作废" shows again after a failed void (row → shown).
  std::vector<int> voidShown_;
  std::vector<int> voidHidden_;
};

// ---- Pre-processing detail ----

struct TDetailConditions {
  std::string xm;
  int zjlxIndex = 0;
  std::string zjhm;
};

class IHdsbryxxView {
 public:
  virtual ~IHdsbryxxView() = default;
  virtual TDetailConditions Conditions() = 0;
  virtual void ShowRecordCount() = 0;
  virtual void RowsChanged() = 0;
  virtual void SetExportEnabled(bool enabled) = 0;
};

class THdsbryxxPresenter {
 public:
  // The item may be empty (view "01-04-03-00"): an empty list.
  THdsbryxxPresenter(hdsb::IHdsbEnv& env, IHdsbsbjlEnv& more, IHdsbryxxView& view, declview::TPageTable& pages,
                     hdsb::TItem item);

  // The document types ("请选择" first).
  void Create();
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  void Query();
  void LoadPage();
  void Export();

  const hdsb::TItem& Item() const { return item_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  std::string CellText(int row, int column) const;
  std::string ProposedFileName() const;

 private:
  hdsb::IHdsbEnv& env_;
  IHdsbsbjlEnv& more_;
  IHdsbryxxView& view_;
  declview::TPageTable& pages_;
  hdsb::TItem item_;
  std::vector<std::string> zjlxNames_, zjlxCodes_;
  nlohmann::json query_ = nlohmann::json::object();
  nlohmann::json rows_ = nlohmann::json::array();
  int digits_ = 1;
};

// The row number zero-padded to the digits of the count ("%.<digits>d").
std::string RowNumber(int number, int count);
// The case-insensitive text order of two dates: true when the start comes after the end.
bool DatesReversed(std::string_view from, std::string_view to);

}  // namespace dunmere::hdsbsbjl
