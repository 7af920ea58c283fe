#pragma once
// The employees' insurance data view (view "01-02-01-00") and its update popup without
// widgets: the conditions, the rows of the current page and their check marks, the head
// count summary, every service call, the once-per-company question, the update, the export
// and the cell texts; and the popup's run (whether to start, the start, the texts of the
// result, the time-out and the release of its window handle). The forms (ViewYgcbxx.h,
// views/UpdateYgcbxx.cpp) lay the controls out and forward their events here. GUI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/company.h"
#include "declservice/employee.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"

namespace dunmere {
class IViewPrompts;
}

namespace dunmere::ygcbxx {

inline constexpr const char* kCaption = "员工参保信息";
inline constexpr const char* kFuncCode = "M7300-01-02-01-00";
inline constexpr const char* kWidthSection = "ygcbxx";
inline constexpr const char* kLoadingText = "数据加载中...";
inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kZjhmPlaceholder = "支持模糊查询";
inline constexpr const char* kOpenText = "查看";
inline constexpr const char* kFirstQuestion = "当前还未获取职工参保信息，是否现在进行更新获取？";
inline constexpr const char* kUpdateQuestion =
    "点击确定，下载最新的职工参保信息。数据量较大时可能耗时较长，请不要退出系统。";
inline constexpr const char* kUpdateWaitText = "参保登记信息更新中";
inline constexpr const char* kInqueryKey = "ygcbxx_update_inquery";
inline constexpr const char* kTraceName = "TfrmYgcbxx.UpdateData";
inline constexpr const char* kExportSelected = "select_item";
inline constexpr const char* kExportAll = "all_item";
inline constexpr const char* kExportFilter = "*.xlsx";
inline constexpr const char* kExportName = "职工参保信息表.xls";
inline constexpr const char* kExportTemplate = "员工社会保险费缴费登记表.xls";
inline constexpr const char* kExportFolder = "Templates/Export/";
inline constexpr const char* kNoneChecked = "请先选择要导出的职工。";
inline constexpr const char* kNothingToExport = "没有数据可以导出。";
inline constexpr const char* kFileExists = "[%s]已经存在，请选择其他文件名";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr const char* kExportFailed = "导出失败：";
inline constexpr int kLinkColor = 16024898;

// The payment state items and their conditions.
struct TJfztChoice {
  const char* name;
  int value;
};
inline constexpr TJfztChoice kJfztChoices[] = {{"全部", -1}, {"正常缴费", 1}, {"停止缴费", 0}};

struct TColumnDef {
  const char* header;
  int width;
  bool fixed;
};
inline constexpr int kColumnCount = 9;
inline constexpr int kColOpen = 8;
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"", 30, true},          {"姓名", 100, true},        {"性别", 80, false},
    {"证件类型", 150, false}, {"证件号码", 200, false},    {"出生日期", 120, false},
    {"国籍（地区）", 160, false}, {"缴费状态", 100, false}, {"操作", 112, false},
};

// What the view and the popup need of their surroundings. TYgcbxxServicesEnv
// (YgcbxxEnv.h) is the real one.
class IYgcbxxEnv {
 public:
  virtual ~IYgcbxxEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // Throw with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IEmployeeService> EmployeeService() = 0;
  virtual sorrel::Ref<declservice::IDwcbxxService> DwcbxxService() = 0;
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  virtual void Delay(uint32_t milliseconds) = 0;
  // The process-wide parameter bag's Boolean (false when missing) and its setter.
  virtual bool GlobalBool(std::string_view key) = 0;
  virtual void SetGlobalBool(std::string_view key, bool value) = 0;
  // The window handle kept in the bag (0 when none) and its setter (a 64-bit value).
  virtual int64_t GlobalHandle(std::string_view key) = 0;
  virtual void SetGlobalHandle(std::string_view key, int64_t handle) = 0;
  // The company's stored parameter.
  virtual std::string StoredParam(std::string_view key) = 0;
  virtual std::string AreaCode() = 0;
  virtual std::string SysDiffer(std::string_view code, std::string_view area) = 0;
  virtual std::string CskzRule(std::string_view name, std::string_view defaultValue) = 0;
  virtual void LogEnter(std::string_view name) = 0;
  virtual void LogLeave(std::string_view name) = 0;
  // The sub-application's folder (ending in "/").
  virtual std::string SubAppPath(std::string_view subAppCode) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  // The export template copied onto the new file `to` (an existing one is never replaced);
  // false with the reason in `error`, nothing left under `to`.
  virtual bool CopyFile(std::string_view from, std::string_view to, std::string& error) = 0;
  // The update popup (ShowUpdateYgcbxx) and the detail dialog (ShowYgcbxxMx).
  virtual bool ShowUpdate(int mode, std::string_view waitText) = 0;
  virtual void ShowDetail(std::string_view djxh, std::string_view rydjxh) = 0;
};

// Runs a handler: an escaping exception is shown as an error message.
void Guard(IYgcbxxEnv& env, const std::function<void()>& handler);

// Cell texts shared by the view and the detail dialog.
std::string SexText(int xb);
std::string JfztText(int jfzt);

struct TConditions {
  std::string xm;
  int zjlxIndex = 0;
  std::string zjhm;  // may be the placeholder
  int jfztIndex = 0;
  int dwbhIndex = 0;
  bool operator==(const TConditions&) const = default;
};

struct TSummary {
  int total = 0;
  int normal = 0;
  int stopped = 0;
};

class IYgcbxxView {
 public:
  virtual ~IYgcbxxView() = default;
  // The rows of the page were replaced: node count, repaint, export menu, check states.
  virtual void RowsChanged() = 0;
  virtual void ShowRecordCount() = 0;
  virtual void SummaryChanged() = 0;
  virtual TConditions Conditions() = 0;
  virtual void SetConditions(const TConditions& c) = 0;
};

class TYgcbxxPresenter {
 public:
  TYgcbxxPresenter(IYgcbxxEnv& env, IYgcbxxView& view, declview::TPageTable& pages);

  // The document types and the distinct unit numbers, each with "请选择" first.
  void Create();
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  const std::vector<std::string>& DwbhItems() const { return dwbhItems_; }

  // The load after the first show: delay, wait text, summary, full reload.
  void Load();
  void LoadSummary();
  const TSummary& Summary() const { return summary_; }
  void FullReload();
  void LoadPage();
  void Search() { FullReload(); }
  // The conditions back to their start, no load.
  void Reset();
  // Once after the load: asks once per company while nothing was downloaded.
  void Inquery();
  // "更新" after its question; the update itself (popup, reload on news, trace).
  void UpdateClick();
  void Update();
  // Opens the detail of the row (outside the list: nothing).
  void Open(int row);
  // The export menu's item ("all_item" all employees, otherwise the checked rows).
  void Export(std::string_view item, IViewPrompts& prompts);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const declservice::TYgcbxxEntity* Row(int row) const;
  std::string CellText(int row, int column) const;
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  void CheckAll(bool checked);
  // chkAll: checked when the page has rows and none is unchecked; enabled with rows.
  bool AllChecked() const;
  bool ExportEnabled() const { return !rows_.empty(); }

 private:
  struct TQuery {
    std::string zjlx, zjhm, xm, dwsbbm;
    int jfzt = -1;
  };
  TQuery Query();

  IYgcbxxEnv& env_;
  IYgcbxxView& view_;
  declview::TPageTable& pages_;
  std::vector<std::string> zjlxNames_, zjlxCodes_, dwbhItems_;
  TSummary summary_;
  declservice::TYgcbxxList rows_;
  std::vector<bool> checked_;
};

// ---- The update popup ----

inline constexpr const char* kPopupFuncCode = "M7300-01-02-01-00";
inline constexpr const char* kHandleKey = "ygcbxx_handle";
inline constexpr const char* kClearedKey = "ygcbxx_cleard";
inline constexpr const char* kUpdateTimeKey = "ygcbxx_gxsj";
inline constexpr const char* kUpToDate = "已是最新数据，无需更新。";
inline constexpr const char* kUpdateFailed = "更新失败： %s";
inline constexpr const char* kTimeoutText = "等待更新结果超时。";

class TUpdateYgcbxxPresenter {
 public:
  TUpdateYgcbxxPresenter(IYgcbxxEnv& env, int mode, std::string waitText)
      : env_(env), mode_(mode), waitText_(std::move(waitText)) {}

  // The timer's step: false when the popup closes at once (automatic mode with the
  // function hidden or never downloaded); otherwise the wait text is shown, the handle
  // stored, the result object reset and the download started.
  bool Start(int64_t handle);
  // The completion message: wait text hidden, the result read and reported; true. A notice
  // that finds no outcome yet (not successful, no failure text) is not this run's end: the
  // background step after an earlier download notifies the same window, perhaps while this
  // run still downloads. It is passed over (false) and the wait goes on.
  bool Finished();
  // No message within the wait: wait text hidden, false, and in user mode the failure.
  void TimedOut();
  // The popup closes: its handle is taken out of the bag when it still holds it.
  void Closed(int64_t handle);
  bool Result() const { return result_; }
  // Whether the wait text is up (closed on every path).
  bool Waiting() const { return waiting_; }

 private:
  bool Hidden();
  void HideWait();

  IYgcbxxEnv& env_;
  int mode_;
  std::string waitText_;
  bool result_ = false;
  bool waiting_ = false;
};

}  // namespace dunmere::ygcbxx
