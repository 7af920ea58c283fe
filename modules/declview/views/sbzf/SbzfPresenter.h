#pragma once
// The declaration voids (views "01-09-01-00" and "01-09-02-00") without widgets: the span of
// declaration dates asked before a download, the download of what the authority holds as
// declared (with the first download fetching the pending results first), the office and
// period boxes, the query and its pages, the selection written into the manager's
// downloaded records, the void of the chosen ones, the fetch of the void results and the
// detail lines of one declaration. What a concrete view supplies (state column, service,
// date kind, detail, pending-result fetch) comes through ISbzfKind, the form's five
// virtual operations. The forms (ViewSbzfBase.h, ViewRcsbSbzf.h, ViewJssbSbzf.h,
// f_FrmSbrqxz.h, f_FrmSbmxxx.h) lay the controls out and forward their events. GUI thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/declaration.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace dunmere::sbzf {

inline constexpr const char* kRcsbCaption = "申报作废";
inline constexpr const char* kJssbCaption = "结算申报作废";
inline constexpr const char* kRcsbWidthSection = "rcsbzf";
inline constexpr const char* kJssbWidthSection = "jssbzf";
inline constexpr const char* kDetailWidthSection = "sbzfmxxx";
inline constexpr const char* kProgressCaption = "进度";
inline constexpr const char* kDownloadProgress = "已申报记录下载中";
inline constexpr const char* kNothingDeclared = "当前时段为未查询到已申报记录。";
inline constexpr const char* kNothingChosen = "请选择要作废的申报记录";
inline constexpr const char* kVoidQuestion = "是否确认作废选择的%d条申报记录？";
inline constexpr const char* kVoidProgress = "申报作废中";
inline constexpr const char* kVoidSent = "作废提交成功，请稍后获取反馈";
inline constexpr const char* kNothingPending = "未检测到有待反馈的申报记录，无需获取反馈。";
inline constexpr const char* kResultQuestion = "点击确定获取所有待反馈数据的最新状态";
inline constexpr const char* kResultProgress = "获取作废结果中";
inline constexpr const char* kResultTitle = "作废结果";
inline constexpr const char* kResultButton = "确定";
inline constexpr const char* kEndBeforeStart = "截止日期不能小于开始日期。";
inline constexpr const char* kNoDates = "请选择申报日期。";
inline constexpr const char* kSpanTooLong = "[申报日期起止]时间跨度不可超过12个月。";
inline constexpr const char* kDetailLog = "[TFrmSbmxxx.ShowMx]异常：";
// The state column's colours: a successful declaration, a failed declaration or void.
inline constexpr int kSuccessColor = 551935;
inline constexpr int kFailedColor = 16024898;
inline constexpr int kTextColor = 3355443;
inline constexpr int kHeaderColor = 15789033;

// A box item: the text shown and its related value.
struct TChoice {
  const char* name;
  const char* value;
};
inline constexpr TChoice kStates[] = {{"请选择", "99"},   {"待提交", "-1"},     {"申报待反馈", "0"}, {"申报成功", "1"},
                                      {"申报失败", "2"}, {"作废待反馈", "3"}, {"作废成功", "4"},   {"作废失败", "5"}};

struct TColumnDef {
  const char* title;
  int width;
  int align;  // 0 left, 1 centre, 2 right
};
inline constexpr int kRcsbColumnCount = 8;
inline constexpr int kRcsbStateColumn = 6;
inline constexpr TColumnDef kRcsbColumns[kRcsbColumnCount] = {
    {"", 40, 1},         {"应征凭证序号", 120, 0}, {"费款所属期起", 100, 1}, {"费款所属期止", 100, 1},
    {"主管税务机关", 180, 0}, {"应补（退）费额", 120, 2}, {"申报状态", 100, 0},  {"申报时间", 120, 0},
};
inline constexpr int kJssbColumnCount = 7;
inline constexpr TColumnDef kJssbColumns[kJssbColumnCount] = {
    {"", 40, 1},       {"应征凭证序号", 120, 0}, {"主管税务机关", 180, 0}, {"结算年份", 90, 1},
    {"应补缴费额合计", 120, 2}, {"申报状态", 100, 0},  {"申报时间", 120, 0},
};
inline constexpr int kDetailColumnCount = 14;
inline constexpr TColumnDef kDetailColumns[kDetailColumnCount] = {
    {"缴费人数", 80, 1},      {"缴费基数", 100, 0},     {"费率", 60, 2},         {"应缴费额", 100, 2},
    {"征收项目", 150, 2},     {"征收品目", 150, 0},     {"征收子目", 80, 0},     {"费款所属期起", 110, 0},
    {"费款所属期止", 110, 0}, {"数据来源", 80, 0},      {"缴费类型", 80, 0},     {"主管税务机关", 180, 0},
    {"社保经办机构", 180, 0}, {"单位编号", 100, 0},
};

// ---- Rules ----
// The dialog's first dates: kind 2 the whole of last year, any other kind 1 January of this
// year to today ("yyyy-mm-dd").
std::pair<std::string, std::string> DefaultDates(int dateKind, win::TDateTime today);
// "" when the span may be downloaded, else the error text: an end before the start, or an
// end on or after the start moved on by twelve months (day clamped to the month's end).
std::string CheckDateSpan(win::TDateTime start, win::TDateTime end);
// The period box's text of a period start: "-" removed, the first six characters.
std::string PeriodText(std::string_view ssqq);
// The error text reads as a result that is not ready yet (empty, or "[10042]…").
bool StillProcessing(std::string_view error);
// One record's line of the void-result box.
std::string VoidResultLine(const nlohmann::json& record, bool ok, std::string_view error);

// What the presenters need of their surroundings. TSbzfServicesEnv (SbzfEnv.h) is the real one.
class ISbzfEnv {
 public:
  virtual ~ISbzfEnv() = default;
  // The name of the code in the dictionary of the kind ("swjg", "sbjbjg"); "" when unknown.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  // The insurance-item rules' name of the path of codes.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  // The user-interface service's box with one button and a title.
  virtual void ShowMessageBox(std::string_view text, std::string_view button, std::string_view title) = 0;
  // The host's progress window (may be null).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual win::TDateTime Today() = 0;
  // The date dialog over the first dates (in) for the kind; the chosen dates (out) and true
  // for OK.
  virtual bool ChooseDates(int dateKind, std::string& start, std::string& end) = 0;
  // The detail dialog of one declaration's lines.
  virtual void ShowDetailLines(const std::string& swjgdm, const nlohmann::json& lines) = 0;
  virtual void Log(std::string_view text) = 0;
};

// The five virtual operations of the void view's base, in their order.
class ISbzfKind {
 public:
  virtual ~ISbzfKind() = default;
  virtual int GetStateColumn() = 0;  // -1: no state column
  // The declaration service; an empty reference for none.
  virtual void GetService(sorrel::Ref<declservice::IHdsbMgr>& service) = 0;
  virtual int GetDateKind() = 0;  // -1
  // The detail of the focused record.
  virtual void ShowDetail() = 0;
  // Fetches the results of the pending declarations before the first download.
  virtual bool FetchPendingResults(sorrel::ICustomProgress* progress, int32_t percent) = 0;
};

// The assessed and daily declarations' FetchPendingResults: the result of every declaration
// waiting for one ("0009" for a declaration, "0019" for a void); the first failure ends it.
bool FetchPendingDeclarationResults(declservice::IHdsbMgr& service, sorrel::ICustomProgress* progress,
                                    int32_t percent);

struct TConditions {
  std::string swjgdm;  // the chosen office's code ("" none)
  std::string ssqq;    // the chosen period's related value ("" none)
  int stateIndex = 0;
  std::string stateValue;
};

class ISbzfView {
 public:
  virtual ~ISbzfView() = default;
  virtual void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) = 0;
  virtual void SetPeriods(const std::vector<std::string>& names, const std::vector<std::string>& values) = 0;
  virtual TConditions Conditions() = 0;
  virtual void ShowRecordCount() = 0;
  virtual void RowsChanged() = 0;
  // The check marks, the select-all image and "作  废" follow the presenter.
  virtual void ChecksChanged() = 0;
};

class TSbzfPresenter {
 public:
  TSbzfPresenter(ISbzfEnv& env, ISbzfView& view, ISbzfKind& kind, declview::TPageTable& pages);

  // "申报记录下载" (and the first tick after opening).
  void Download();
  // An office was chosen: its periods, the first chosen.
  void OfficeChanged(const std::string& swjgdm);
  // "查 询": count, pages, page 1.
  void Query();
  void LoadPage();
  // A node's check box; the select-all image.
  void SetChecked(int row, bool checked);
  void SelectAllClick();
  // "作  废" and "获取反馈".
  void Void();
  void FetchVoidResults();
  // The base's detail: the row's lines in the detail dialog.
  void ShowDetail(int row);

  bool ResultsFetched() const { return resultsFetched_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const nlohmann::json& Row(int row) const { return rows_.at(static_cast<size_t>(row)); }
  bool RowChecked(int row) const;
  bool AnyChecked() const;
  int SelectAllState() const { return selectAll_; }  // 1 unchecked, 2 checked
  // The daily view's cell texts; the state colour and underline of the state column.
  std::string RcsbCellText(int row, int column) const;
  int StateColor(int row) const;  // -1: the text colour
  bool StateUnderlined(int row) const;
  const nlohmann::json& CurrentQuery() const { return query_; }

 private:
  sorrel::Ref<declservice::IHdsbMgr> Service();
  void NotifyChecks();

  ISbzfEnv& env_;
  ISbzfView& view_;
  ISbzfKind& kind_;
  declview::TPageTable& pages_;
  nlohmann::json query_ = nlohmann::json::object();
  nlohmann::json rows_ = nlohmann::json::array();
  bool resultsFetched_ = false;
  int selectAll_ = 1;
};

// The texts of one detail line of TFrmSbmxxx (swjgdm: the declaration's office).
std::string DetailCellText(ISbzfEnv& env, const nlohmann::json& line, const std::string& swjgdm, int column);

}  // namespace dunmere::sbzf
