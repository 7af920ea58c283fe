#pragma once
// The assessed declaration form (views "01-04-01-00", "-01", "-02") and its submit
// confirmation without widgets: the items the assessed declaration manager offers, their
// cell texts, the check boxes over runs of equal selection keys, the groups of a
// submission, the submission with its summary, the steps after it (the question, the
// automatic result fetch after the count-down, the jump to the records), the employee
// details of an item, the close query, the items of a declaration already made and its
// printed form (the report's data set, memos, preview and PDF). The forms (ViewHdsbbbtx.h,
// ViewHdsbfsqr.h, ViewHdsbMx.h) lay the controls out, forward their events here and show
// what the presenters hold. GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/declaration.h"
#include "report/ReportCore.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace dunmere::hdsb {

using TItem = sorrel::Ref<declservice::IRcsbMx>;
using TItemList = std::vector<TItem>;
using TGroups = std::vector<TItemList>;

inline constexpr const char* kRecordsFuncCode = "M7300-01-04-02-00";
inline constexpr const char* kWidthSection = "hdsbbbtx";
inline constexpr const char* kConfirmWidthSection = "hdsbfsqr";
inline constexpr const char* kProgressCaption = "进度";
inline constexpr const char* kDownloadProgress = "预处理信息下载中";
inline constexpr const char* kDownloadFailed = "获取预处理申报数据失败：";
inline constexpr const char* kNothingSpecial =
    "未查询到待申报预处理信息，可能原因：\r\n1.您未办理特殊缴费申请，无需进行申报；\r\n2.您已办理特殊缴费申报，预处理信息还未生成，请稍后再试！";
inline constexpr const char* kNothingMonthly =
    "未查询到待申报预处理信息，可能原因：\r\n1.本月预处理信息还未生成；\r\n2.本月预处理信息已申报。";
inline constexpr const char* kNothingSelected = "请选择需要申报的预处理数据。";
inline constexpr const char* kDetailQuestion = "是否下载预处理信息明细？";
inline constexpr const char* kDetailProgress = "人数较多时下载时间较长，请耐心等待";
inline constexpr const char* kDetailFailed = "获取明细数据失败：";
inline constexpr const char* kItemsLeftQuestion = "还有未申报数据，是否继续申报？";
inline constexpr const char* kJumpLater = "点击“确定”将跳转到申报记录界面，请稍后获取反馈。";
inline constexpr const char* kCountDownText =
    "系统将在 %d 秒后自动获取申报结果，您也可以通过【申报记录】菜单界面的【获取反馈】按钮手动获取申报结果。";
inline constexpr const char* kCountDownTitle = "反馈提示";
inline constexpr const char* kFeedbackProgress = "申报反馈获取中";
inline constexpr const char* kFeedbackDone = "获取申报结果成功，点击“确定”跳转到申报记录界面查看详细结果。";
inline constexpr const char* kFeedbackFailed = "获取申报结果失败：";
inline constexpr const char* kLeaveQuestion = "是否离开本页面？";
inline constexpr const char* kSendProgress = "报表发送中";
inline constexpr const char* kSubmitDone = "提交成功";
inline constexpr const char* kSubmitFailed = "提交失败，";
inline constexpr const char* kTemplateFile = "Templates/print/申报记录明细.fr3";
inline constexpr const char* kMissingFile = "缺少文件：";
inline constexpr const char* kPdfFilter = "*.pdf|*.pdf";
inline constexpr const char* kPdfName = "社会保险费缴费申报表（适用单位缴费人）.pdf";
inline constexpr const char* kFileExists = "已经存在。";
inline constexpr const char* kPdfFailed = "导出PDF失败：";
inline constexpr const char* kPdfDone = "导出PDF成功。";
inline constexpr const char* kSystemError = "系统异常，请稍后再试。";
inline constexpr const char* kPrintLog = "打印缴费证明异常：";
inline constexpr int kDefaultCountDown = 10;
// Column 2's link colour and the dialog's header colour.
inline constexpr int kLinkColor = 16024898;
inline constexpr int kHeaderColor = 15789033;

inline constexpr int kColumnCount = 19;
struct TColumnDef {
  const char* title;
  int width;
  int align;  // 0 left, 1 centre, 2 right
};
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"", 40, 1},           {"序号", 50, 1},          {"缴费人数", 80, 1},        {"缴费工资合计（元）", 155, 2},
    {"缴费基数（元）", 115, 2}, {"费率", 60, 2},         {"应缴费额（元）", 115, 2}, {"征收项目", 150, 0},
    {"征收品目", 150, 0},   {"征收子目", 80, 0},      {"费款所属期起", 110, 0},   {"费款所属期止", 110, 0},
    {"数据来源", 80, 0},    {"缴费类型", 80, 0},      {"主管税务机关", 180, 0},   {"社保经办机构", 180, 0},
    {"单位编号", 100, 0},   {"社保流水号", 170, 0},   {"征集通知流水号", 190, 0},
};
inline constexpr int kConfirmColumnCount = 5;
inline constexpr TColumnDef kConfirmColumns[kConfirmColumnCount] = {
    {"序号", 50, 1}, {"预处理信息条数", 140, 1}, {"主管税务机关", 200, 0}, {"数据来源", 100, 1}, {"应缴费额合计（元）", 180, 2},
};
// The report data set's fields and the grid columns they take their texts from.
inline constexpr const char* kReportFields[13] = {"xh",     "sbjbjg", "dwbh", "zsxm", "zspm", "zszm",  "fkssqq",
                                                  "fkssqz", "jfrs",   "zggzze", "jfjs", "fl",   "bqyjfe"};
inline constexpr int kReportColumns[13] = {1, 15, 16, 7, 8, 9, 10, 11, 2, 3, 4, 5, 6};

// ---- Texts and rules ----
// The rate as a percentage: the product written with at most 15 significant digits,
// trailing zeros and point dropped ("16%" for 0.16, "7%" for 0.07, "0.75%" for 0.0075).
std::string RateText(double jfbl);
// The amount as Currency, two decimals with "," ("1,234.50"); "" for no amount.
std::string MoneyText(double value);
std::string MoneyText(win::Currency value);
win::Currency ToCurrency(double value);
// 100 / groups rounded to the nearest integer, halves to even; 0 for no groups.
int SubmitStep(int groups);
// ASCII case-folded texts are equal.
bool SameKey(std::string_view a, std::string_view b);
// The selection key of the check boxes: zgswjgDm + zjtzlsh when zsms is not "00" or sbtype
// not 0, else zgswjgDm + fkssqq + fkssqz + sbjbjgDm + dwsbbm + zsxmDm.
std::string SelectionKey(declservice::IRcsbMx& item, int sbtype, std::string_view zsms);
// The runs of consecutive items with the same selection key: [first, last] indexes.
std::vector<std::pair<int, int>> SelectionRuns(const TItemList& items, int sbtype, std::string_view zsms);
// The selected items by their group number, groups in order of first appearance.
TGroups GroupSelected(const TItemList& items);
// The items of the list (IItems of IRcsbMx), in order.
TItemList ItemsOf(declservice::IItems* list);
// The confirmation's summary after count successes of groups.
std::string SubmitSummary(int groups, int count, std::string_view error);
// The integer of the text, or the fallback when it is none (blanks around it allowed).
int IntOr(std::string_view text, int fallback);

// What the presenters need of their surroundings. THdsbServicesEnv (HdsbEnv.h) is the real
// one.
class IHdsbEnv {
 public:
  virtual ~IHdsbEnv() = default;
  virtual std::string Param(std::string_view params, std::string_view key) = 0;
  virtual std::string AreaCode() = 0;
  virtual std::string SysDiffer(std::string_view code, std::string_view area) = 0;
  virtual std::string Rule(std::string_view name, std::string_view defaultValue) = 0;
  // Throws with the accessor's text when the manager cannot be had.
  virtual sorrel::Ref<declservice::IHdsbMgr> Manager() = 0;
  // "swjg" or "sbjbjg".
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  // The user-interface service's progress window.
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  // True for OK (run out or "立即获取").
  virtual bool ShowCountDown(std::string_view format, int seconds, std::string_view title) = 0;
  virtual void RunPortalFunction(std::string_view funcCode, std::string_view params) = 0;
  // The current sub-application's folder (ending in "/").
  virtual std::string SubAppPath() = 0;
  virtual bool FileExists(std::string_view path) = 0;
  virtual std::string PayerName() = 0;
  virtual std::string PayerNumber() = 0;
  virtual void Log(std::string_view text) = 0;
  // The confirmation dialog: the number of groups submitted.
  virtual int ShowSubmitConfirm(const TGroups& groups, nlohmann::json& submitted, int sbtype) = 0;
  // The pre-processing detail of one item.
  virtual void ShowPreprocessDetail(const TItem& item) = 0;
  // A save dialog; false when cancelled.
  virtual bool ChooseSaveFile(std::string_view filter, std::string_view defaultName, std::string& path) = 0;
  // The report's preview (false: preparing failed); the PDF file (false: failed).
  virtual bool ShowReport(TfrxReport& report) = 0;
  virtual bool PrepareReport(TfrxReport& report) = 0;
  virtual bool ExportToPdf(TfrxReport& report, const std::string& path) = 0;
};

// Runs a handler: an escaping exception is logged and shown as an error message.
void Guard(IHdsbEnv& env, const std::function<void()>& handler);

// Shows the progress window and closes it on every path.
class TProgressScope {
 public:
  TProgressScope(IHdsbEnv& env, std::string_view text);
  ~TProgressScope();
  sorrel::ICustomProgress* get() const { return progress_.get(); }

 private:
  sorrel::Ref<sorrel::ICustomProgress> progress_;
};

// What the form does for the presenter.
class IHdsbbbtxView {
 public:
  virtual ~IHdsbbbtxView() = default;
  // The items, their check boxes and the buttons changed: show them again.
  virtual void ItemsChanged() = 0;
  // The check states, the header box and the submit button changed.
  virtual void ChecksChanged() = 0;
  virtual void RowChanged(int index) = 0;
  // Closes the view (its host through WM_VIEW_CLOSED).
  virtual void CloseView() = 0;
};

class THdsbbbtxPresenter {
 public:
  THdsbbbtxPresenter(IHdsbEnv& env, IHdsbbbtxView& view, std::string params);

  // Creation: levy mode, kind, the multi-select switch, the empty data set.
  void Create();
  // Embedding (ShowDeclaredDetail) before showing.
  void SetRecord(int recordId, int sbms, int sbzt, std::string yzpzxh);

  bool Embedded() const { return recordId_ != -1; }
  int Sbtype() const { return sbtype_; }
  const std::string& Zsms() const { return zsms_; }
  bool MultiSelect() const { return multiSelect_; }
  bool Dirty() const { return dirty_; }
  int RecordId() const { return recordId_; }
  int RecordStatus() const { return recordStatus_; }
  const std::string& Yzpzxh() const { return yzpzxh_; }
  nlohmann::json& Submitted() { return submitted_; }

  // Layout decisions of showing.
  bool HintVisible();
  int Column2Width() const { return sbtype_ == 1 ? 0 : 80; }
  int Column18Width() const { return sbtype_ == 1 ? 190 : 0; }
  int Column0Width() const { return !Embedded() && multiSelect_ ? 40 : 0; }
  // Embedded: the header (false when hidden), and in it the print panel.
  bool HeaderVisible() const { return !Embedded() || (sbtype_ == 0 && recordStatus_ == 1); }
  bool PrintPanelVisible() const { return Embedded() && HeaderVisible(); }
  bool SubmitPanelVisible() const { return !Embedded(); }

  // Embedded: the items of the record.
  void LoadRecord();
  // "刷新".
  void Refresh();
  // Fills the rows from the items (FreshData).
  void FreshData();
  // A check box of row (0 the header, r >= 1 the item r - 1) took the state.
  void CheckBoxChange(int row, bool state);
  // "提交申报".
  void Submit();
  void AfterSubmit();
  void AutoFeedback();
  // A click on column 2 of item index.
  void DetailClick(int index);
  // May the view close (asks while dirty); never throws.
  bool CloseQuery() noexcept;
  // "打印" (tag 0) or "导出" (tag 1).
  void Print(int tag);
  void BeforePrint(TfrxReport& report);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  const TItemList& Items() const { return items_; }
  std::string CellText(int index, int column) const;
  bool HasDetails(int index) const;
  bool DetailsDownloaded(int index) const;
  bool Selected(int index) const;
  bool HeaderChecked() const { return headerChecked_; }
  bool SubmitEnabled() const { return submitEnabled_; }
  // Runs of the check boxes (index ranges of items; each item its own run without the switch).
  const std::vector<std::pair<int, int>>& Runs() const { return runs_; }
  win::Currency JfjsTotal() const { return jfjsTotal_; }
  win::Currency YjfeTotal() const { return yjfeTotal_; }
  TClientDataSet& DataSet() { return dsSbmx_; }
  TfrxReport& Report() { return report_; }

 private:
  bool Is(std::string_view code, std::string_view value, bool withArea);
  void Rebuild();
  void UpdateSubmitEnabled();

  IHdsbEnv& env_;
  IHdsbbbtxView& view_;
  std::string params_;
  std::string zsms_ = "00";
  int sbtype_ = 0;
  bool dirty_ = false;
  bool multiSelect_ = false;
  bool headerChecked_ = false;
  bool submitEnabled_ = false;
  int recordId_ = -1;
  int recordStatus_ = -1;
  std::string yzpzxh_;
  nlohmann::json submitted_ = nlohmann::json::array();
  TItemList items_;
  std::vector<std::pair<int, int>> runs_;
  win::Currency jfjsTotal_, yjfeTotal_;
  TClientDataSet dsSbmx_;
  TfrxDBDataset frxDBDataset1_;
  TfrxReport report_;
};

// The confirmation dialog's rows and submission.
class THdsbfsqrPresenter {
 public:
  THdsbfsqrPresenter(IHdsbEnv& env, const TGroups& groups, nlohmann::json& submitted, int sbtype)
      : env_(env), groups_(groups), submitted_(submitted), sbtype_(sbtype) {}

  int GroupCount() const { return static_cast<int>(groups_.size()); }
  int ItemCount() const;
  std::string CellText(int group, int column) const;
  // "立即提交": every group in turn until one fails; the summary shown; the count.
  int Submit();
  int Count() const { return count_; }

 private:
  IHdsbEnv& env_;
  const TGroups& groups_;
  nlohmann::json& submitted_;
  int sbtype_;
  int count_ = 0;
};

}  // namespace dunmere::hdsb
