#pragma once
// The contribution-wage declaration records (view "01-03-02-00") and the per-employee
// results of one record (view "01-03-03-00") without widgets: their state (conditions,
// the rows of the current page, the record's parameters and counts), every service call,
// the feedback run with its messages, the opening of a record's results, the export, the
// cell texts, hints and column visibility. The forms (ViewJfgzsbjl.h, ViewJfgzsbjlmx.h)
// lay the controls out, forward their events here and show what the presenters report
// through IJfgzsbjlView / IJfgzsbjlmxView. GUI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/jfgzsb.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"

namespace dunmere {
class IViewPrompts;
}

namespace dunmere::jfgzsbjl {

inline constexpr const char* kRecordsCaption = "缴费工资申报记录";
inline constexpr const char* kResultsCaption = "员工缴费工资申报";
inline constexpr const char* kRecordsFuncCode = "M7300-01-03-02-00";
inline constexpr const char* kResultsFuncCode = "M7300-01-03-03-00";
inline constexpr const char* kWidthSection = "jfgzsbjl";
inline constexpr const char* kLoadingText = "数据加载中...";
inline constexpr const char* kFeedbackWaitText = "正在获取反馈...";
inline constexpr const char* kNothingWaiting = "未检测到有待反馈的申报记录，无需获取反馈。";
inline constexpr const char* kFeedbackQuestion = "是否获取待反馈数据的最新状态？";
inline constexpr const char* kFeedbackFailed = "获取反馈失败：\r\n";
inline constexpr const char* kFeedbackAllDone = "全部获取反馈成功，请点击查看具体职工申报结果。";
inline constexpr const char* kFeedbackPartly = "部分获取反馈失败，失败原因：\r\n";
inline constexpr const char* kCountDownText =
    "系统将在 %d 秒后自动获取申报结果，您也可以通过【申报记录】菜单界面的【获取反馈】按钮手动获取申报结果。";
inline constexpr const char* kCountDownTitle = "反馈提示";
inline constexpr const char* kCountDownSwitch = "zdfk_jfgzsb_ddms";
inline constexpr int kDefaultCountDown = 10;
inline constexpr const char* kOpenText = "查看";
inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kZjhmPlaceholder = "支持模糊查询";
inline constexpr const char* kExportFilter = "*.xlsx";
inline constexpr const char* kExportName = "缴费工资申报明细.xls";
inline constexpr const char* kExportTemplate = "缴费工资申报明细表.xls";
inline constexpr const char* kExportFolder = "Templates/Export/";
inline constexpr const char* kFileExists = "[%s]已经存在，请选择其他文件名。";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr const char* kExportFailed = "导出失败。";

// The colour of "查看" and of a failed employee's result.
inline constexpr int kLinkColor = 16024898;
// The colour of the failed employees' number in the summary.
inline constexpr int kFailedColor = 551935;

// A condition item: the text shown and its related value.
struct TChoice {
  const char* name;
  const char* value;
};
inline constexpr TChoice kRecordStates[] = {
    {"请选择", ""}, {"待反馈", "1"}, {"全部申报成功", "4"}, {"部分申报成功", "5"}, {"全部申报失败", "6"}, {"异常", "999"},
};
inline constexpr TChoice kResultStates[] = {{"全部", "-1"}, {"成功", "1"}, {"失败", "2"}, {"部分成功", "3"}};

struct TColumnDef {
  const char* header;
  int width;  // 0: the tree's default
  bool rightAligned;
};
inline constexpr int kRecordColumnCount = 7;
inline constexpr int kRecordColOpen = 6;
inline constexpr TColumnDef kRecordColumns[kRecordColumnCount] = {
    {"序号", 0, false},      {"申报时间", 100, false}, {"申报类型", 160, false}, {"主管税务机关", 300, false},
    {"职工总数", 100, false}, {"状态", 160, false},     {"操作", 80, false},
};
inline constexpr int kResultColumnCount = 9;
inline constexpr int kResultColState = 8;
inline constexpr TColumnDef kResultColumns[kResultColumnCount] = {
    {"姓名", 120, false},
    {"证件类型", 150, false},
    {"证件号码", 150, false},
    {"征收项目", 160, false},
    {"征收品目", 160, false},
    {"原缴费工资（元）", 140, true},
    {"新缴费工资（元）", 140, true},
    {"生效年月", 120, false},
    {"状态", 100, false},
};

// The decimal integer of the text (blanks around it allowed); nullopt for anything else.
std::optional<int> ParseInt(std::string_view text);
// The state condition of the combo's index and related value: -1 for index 0 or a value
// that is no number.
int StateCondition(int index, std::string_view value);
// The first and last day ("yyyy-mm-dd") of the month "yyyy-mm"; empty texts when it is none.
std::pair<std::string, std::string> MonthBounds(std::string_view month);

// What the presenters need of their surroundings. TJfgzsbjlServicesEnv (JfgzsbjlEnv.h) is
// the real one.
class IJfgzsbjlEnv {
 public:
  virtual ~IJfgzsbjlEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // A value of the view's parameter text ("" when absent).
  virtual std::string Param(std::string_view key) = 0;
  virtual std::string AreaCode() = 0;
  // The regional switch of the code for the area.
  virtual std::string SysDiffer(std::string_view code, std::string_view area) = 0;
  // Throw with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IJfgzsbjlService> RecordService() = 0;
  virtual sorrel::Ref<declservice::IJfgzsbjlmxService> DetailService() = 0;
  // The name of the code in the dictionary of the kind ("swjg", "zjlx"); "" when unknown.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  // The insurance-item rules' name of the path of codes.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  virtual void Delay(uint32_t milliseconds) = 0;
  // The current month "yyyy-mm".
  virtual std::string CurrentMonth() = 0;
  // The count-down prompt; true for OK (count-down over or "立即获取"), false for "取消".
  virtual bool ShowCountDown(std::string_view format, int seconds, std::string_view title) = 0;
  // The parameter text with the key's value set.
  virtual void SetParamValue(std::string& params, std::string_view key, std::string_view value) = 0;
  // Has the portal run the function with the parameter text.
  virtual void RunPortalFunction(std::string_view funcCode, std::string_view params) = 0;
  // The sub-application's folder (ending in "/").
  virtual std::string SubAppPath(std::string_view subAppCode) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  // The file copied over the target; false when it could not be.
  virtual bool CopyFile(std::string_view from, std::string_view to) = 0;
};

// Runs a handler: an escaping exception is shown as an error message.
void Guard(IJfgzsbjlEnv& env, const std::function<void()>& handler);

// ---- The declaration records ----

struct TRecordConditions {
  int ztIndex = 0;
  std::string ztValue;  // the related value of the selected state item
  std::string from;     // "yyyy-mm-dd"; "" when the edit holds no valid date
  std::string to;
  bool operator==(const TRecordConditions&) const = default;
};

class IJfgzsbjlView {
 public:
  virtual ~IJfgzsbjlView() = default;
  // The rows of the page were replaced: node count and repaint.
  virtual void RowsChanged() = 0;
  // "共%d条记录" with the pages' record count.
  virtual void ShowRecordCount() = 0;
  virtual TRecordConditions Conditions() = 0;
  virtual void SetConditions(const TRecordConditions& c) = 0;
};

class TJfgzsbjlPresenter {
 public:
  // The page table is the form's (its SetCurrentPage runs LoadPage).
  TJfgzsbjlPresenter(IJfgzsbjlEnv& env, IJfgzsbjlView& view, declview::TPageTable& pages);

  // The dates of the current month, the state item 0, the automatic feedback flag.
  void Create();
  bool AutoResponse() const { return autoResponse_; }
  // The load after the first show: delay, wait text, full reload; with the automatic
  // feedback then the count-down, the feedback on OK and the full reload again.
  void Load();
  // Count with the conditions, pages, page 1.
  void FullReload();
  // The current page with the conditions (the form's SetCurrentPage calls it).
  void LoadPage();
  // "查询": the full reload with the conditions. "重置": state item 0 and the current
  // month, no load.
  void Search() { FullReload(); }
  void Reset();
  // Fetches the authority's results of every record waiting for them, with its messages.
  void Feedback();
  // "获取反馈": the feedback, then the current page.
  void FeedbackClick();
  // Opens the results of the row (-1 or no such row: nothing).
  void Open(int row);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const declservice::TJfgzsbjlEntity* Row(int row) const;
  std::string CellText(int row, int column) const;
  std::string CellHint(int row, int column) const;
  TRecordConditions DefaultConditions() const;

 private:
  IJfgzsbjlEnv& env_;
  IJfgzsbjlView& view_;
  declview::TPageTable& pages_;
  bool autoResponse_ = false;
  std::vector<declservice::TJfgzsbjlEntity> rows_;
};

// ---- The employees of a record ----

struct TResultConditions {
  int ztIndex = 0;
  std::string xm;
  int zjlxIndex = 0;
  std::string zjhm;  // may be the placeholder
  bool operator==(const TResultConditions&) const = default;
};

struct TSummary {
  int total = 0;
  int succeeded = 0;
  int partly = 0;
  int failed = 0;
};

class IJfgzsbjlmxView {
 public:
  virtual ~IJfgzsbjlmxView() = default;
  virtual void RowsChanged() = 0;
  virtual void ShowRecordCount() = 0;
  // The counts of the record were read.
  virtual void SummaryChanged() = 0;
  virtual TResultConditions Conditions() = 0;
  virtual void SetConditions(const TResultConditions& c) = 0;
};

class TJfgzsbjlmxPresenter {
 public:
  TJfgzsbjlmxPresenter(IJfgzsbjlEnv& env, IJfgzsbjlmxView& view, declview::TPageTable& pages);

  // The parameters, the office name, the document types.
  void Create();
  bool Valid() const { return valid_; }
  int Zbid() const { return zbid_; }
  int Sbtype() const { return sbtype_; }
  int Sbly() const { return sbly_; }
  const std::string& Swjgdm() const { return swjgdm_; }
  const std::string& SwjgName() const { return swjgName_; }
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  bool ColumnVisible(int column) const;

  // The load after the first show (only when valid): summary, delay, full reload.
  void Load();
  // The counts of the record.
  void LoadSummary();
  const TSummary& Summary() const { return summary_; }
  // Delay, wait text, count with the conditions, pages, page 1.
  void FullReload();
  void LoadPage();
  void Search() { FullReload(); }
  // The conditions cleared (the number edit shows its placeholder), no load.
  void Reset();
  // "导出": the rows matching the conditions into a copy of the template.
  void Export(IViewPrompts& prompts);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const declservice::TJfgzsbjlmxEntity* Row(int row) const;
  std::string CellText(int row, int column) const;
  std::string CellHint(int row, int column) const;
  // The result cell of a failed employee is drawn in kLinkColor.
  bool Highlighted(int row, int column) const;

 private:
  struct TQuery {
    int zt = -1;
    std::string xm, zjlx, zjhm;
  };
  TQuery Query();

  IJfgzsbjlEnv& env_;
  IJfgzsbjlmxView& view_;
  declview::TPageTable& pages_;
  int zbid_ = 0;
  int sbtype_ = 0;
  int sbly_ = 0;
  std::string swjgdm_;
  std::string swjgName_;
  bool valid_ = false;
  std::vector<std::string> zjlxNames_;
  std::vector<std::string> zjlxCodes_;
  TSummary summary_;
  declservice::TOwningList<declservice::TJfgzsbjlmxEntity> rows_;
};

}  // namespace dunmere::jfgzsbjl
