#pragma once
// The insurance queries without widgets: the employer's registrations (view 01-06-01-00),
// the employees' contribution bases (01-06-02-00) and the payment records (01-06-05-00).
// Each presenter holds the conditions' codes, the page of rows and their cell texts, and
// runs the searches, updates and exports over IQueryEnv; the forms lay out the controls and
// forward here. GUI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/company.h"
#include "declservice/employee.h"
#include "declview/pagetable.h"
#include "views/query/QueryEnv.h"

namespace dunmere {
class IViewPrompts;
}

namespace dunmere::query {

inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kLoading = "数据加载中...";
inline constexpr const char* kExportFilter = "*.xlsx|*.xlsx";
inline constexpr const char* kExportFolder = "Templates/Export/";
inline constexpr const char* kExportFailed = "导出失败：";
inline constexpr const char* kNothingToExport = "没有数据可以导出。";
inline constexpr const char* kExistsChooseOther = "[%s]已经存在，请选择其他文件名";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr const char* kOpenEnd = "9999-12";

struct TColumnDef {
  const char* title;
  int width;
  bool right;
};

// A code box: items with "请选择" first, their codes, the selection, the enabled state.
struct TCodeBox {
  std::vector<std::string> names{kPleaseChoose}, codes{""};
  int index = 0;
  bool enabled = true;
  // The chosen code ("" for none).
  std::string Chosen() const;
  void Clear(bool enable);
  void Select(int i);
};

// The last day of the month "yyyy-mm" as "yyyy-mm-dd" (the text itself when it is no month).
std::string MonthEnd(std::string_view month);
// The export's file name: another extension or none becomes ".xlsx".
std::string WithXlsxExtension(const std::string& file);

// What a presenter tells its form.
class IQueryView {
 public:
  virtual ~IQueryView() = default;
  // The page's rows were replaced (node count, repaint, "导出").
  virtual void RowsChanged() = 0;
  virtual void ShowRecordCount() = 0;
  // A code box's items, selection or enabled state changed (its number in the view).
  virtual void BoxChanged(int box) {}
};

// ---- 单位参保信息查询 ----

namespace dwcbxx {
inline constexpr const char* kCaption = "单位参保信息查询";
inline constexpr const char* kWidthSection = "dwcbxxcx";
inline constexpr const char* kUpdating = "参保登记信息更新中";
inline constexpr const char* kUpdated = "单位参保信息更新成功。";
inline constexpr const char* kUpdateFailed = "单位参保信息更新失败，失败原因：";
inline constexpr const char* kExportName = "单位参保信息表.xls";
inline constexpr const char* kExportTemplate = "单位参保信息表.xls";
inline constexpr int kColumnCount = 13;
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"序号", 60, false},           {"征收项目", 200, false},       {"征收品目", 220, false},
    {"征收子目", 200, false},       {"开始缴费月份", 120, false},   {"停止缴费月份", 120, false},
    {"单位参保缴费状态", 160, false}, {"单位参保特殊类别", 160, false}, {"登记注册类型", 120, false},
    {"所属行业", 180, false},       {"单位编号", 120, false},       {"社保经办机构", 240, false},
    {"主管税务机关", 240, false},
};
enum TBox { kSwjg = 0, kSbjbjg = 1, kDwsbbm = 2 };
}  // namespace dwcbxx

class TDwcbxxcxPresenter {
 public:
  TDwcbxxcxPresenter(IQueryEnv& env, IQueryView& view, declview::TPageTable& pages);

  // The view's load message: the boxes of the company's offices and agencies, the search.
  void Load();
  const TCodeBox& Box(int box) const { return boxes_[box]; }
  void SwjgChanged(int index);
  void SbjbjgChanged(int index);
  void DwsbbmChanged(int index);
  void Search();
  void LoadPage();
  // Every box back to "请选择" (no search).
  void Reset();
  // "更新": the registrations downloaded anew, reported, searched.
  void Update();
  void Export(IViewPrompts& prompts);

  int RowCount() const { return static_cast<int>(page_.size()); }
  std::string CellText(int row, int column) const;
  bool ExportEnabled() const { return !page_.empty(); }

 private:
  bool Rows(declservice::TDwcbxxList& rows, int32_t pageNo, int32_t pageSize, std::string& error);
  std::string RowCell(const declservice::TDwcbxxEntity& e, int column) const;

  IQueryEnv& env_;
  IQueryView& view_;
  declview::TPageTable& pages_;
  TCodeBox boxes_[3];
  declservice::TDwcbxxList page_;
};

// ---- 员工缴费基数查询 ----

namespace ygjfjs {
inline constexpr const char* kCaption = "员工缴费基数查询";
inline constexpr const char* kWidthSection = "ygjfjscx";
inline constexpr const char* kHandleKey = "ygjfjscx_handle";
inline constexpr const char* kDoneKey = "jfjscx_done";
inline constexpr const char* kZjhmPlaceholder = "支持模糊查询";
inline constexpr const char* kUpdateFailed = "更新失败： ";
inline constexpr const char* kExportName = "职工缴费基数表.xls";
inline constexpr const char* kExportTemplate = "员工参保信息表.xls";
inline constexpr int kColumnCount = 14;
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"序号", 60, false},           {"姓名", 100, false},          {"证件类型", 150, false},
    {"证件号码", 200, false},       {"缴费基数（元）", 120, true}, {"缴费工资（元）", 120, true},
    {"征收项目", 200, false},       {"征收品目", 200, false},      {"征收子目", 200, false},
    {"开始缴费月份", 120, false},   {"终止缴费月份", 120, false},  {"人员编号", 120, false},
    {"单位编号", 120, false},       {"社保经办机构", 240, false},
};

struct TConditions {
  std::string xm;
  int zjlxIndex = 0;
  std::string zjhm;  // may be the placeholder
};
}  // namespace ygjfjs

// What the contribution-base view needs of its form besides rows.
class IYgjfjscxView : public IQueryView {
 public:
  virtual ygjfjs::TConditions Conditions() = 0;
  virtual void SetConditions(const ygjfjs::TConditions& c) = 0;
  // Disables the application's other windows and stops the view's repainting while the
  // download runs; Unblock enables exactly those windows again and repaints.
  virtual void Block() = 0;
  virtual void Unblock() = 0;
};

class TYgjfjscxPresenter {
 public:
  TYgjfjscxPresenter(IQueryEnv& env, IYgjfjscxView& view, declview::TPageTable& pages);

  // Creating: the document types with "请选择" first.
  void Create();
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  // Shown: the view's handle kept for the download's completion message.
  void Shown(int64_t handle);
  // The first timer tick: the rows at once when this run has fetched the bases already;
  // otherwise the result object is reset and the download started (true: the form waits
  // for its message, at most the staff update limit).
  bool Start();
  bool Waiting() const { return waiting_; }
  // The download's completion message; its outcome decides whether the bases count as
  // fetched for this run. True when the wait is over; false for a notice that finds no
  // outcome yet (the background step after an earlier download notifies the same window,
  // perhaps while this download still goes): it is passed over and the wait goes on.
  bool Finished();
  // The wait limit passed without the message.
  void TimedOut();
  // The view goes: the handle is released when it is still the view's.
  void Closed(int64_t handle);

  void Search();
  void LoadPage();
  void Reset();
  void Export(IViewPrompts& prompts);

  int RowCount() const { return static_cast<int>(page_.size()); }
  std::string CellText(int row, int column) const;
  bool ExportEnabled() const { return !page_.empty(); }

 private:
  void EndWait();
  bool Rows(declservice::TYgjfjscxList& rows, int32_t pageNo, int32_t pageSize, std::string& error);
  std::string RowCell(const declservice::TYgjfjscxEntity& e, int column) const;

  IQueryEnv& env_;
  IYgjfjscxView& view_;
  declview::TPageTable& pages_;
  std::vector<std::string> zjlxNames_, zjlxCodes_;
  declservice::TYgjfjscxList page_;
  bool waiting_ = false;
};

// ---- 缴费记录查询 ----

namespace jfjl {
inline constexpr const char* kCaption = "缴费记录查询";
inline constexpr const char* kWidthSection = "view_jkjlcx";
inline constexpr const char* kBadRange = "费款所属期起不能大于费款所属期止。";
inline constexpr const char* kExportName = "缴款记录.xlsx";
inline constexpr const char* kExists = "已经存在。";
inline constexpr const char* kExportProgress = "导出";
inline constexpr int kColumnCount = 12;
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"序号", 50, false},         {"电子税票号码", 190, false}, {"缴款金额(元)", 100, true},
    {"费款所属期起", 120, false}, {"费款所属期止", 120, false}, {"缴款期限", 100, false},
    {"缴款日期", 100, false},     {"缴款方式", 120, false},     {"征收项目", 180, false},
    {"征收品目", 180, false},     {"应征凭证序号", 150, false}, {"应征凭证明细序号", 150, false},
};

struct TConditions {
  std::string skssqq, skssqz;  // "yyyy-mm" or "" when not set
};
}  // namespace jfjl

class IJfjlcxView : public IQueryView {
 public:
  virtual jfjl::TConditions Conditions() = 0;
  virtual void SetConditions(const jfjl::TConditions& c) = 0;
};

class TJfjlcxPresenter {
 public:
  TJfjlcxPresenter(IQueryEnv& env, IJfjlcxView& view, declview::TPageTable& pages);

  // The filter of the months set ("skssqz" the end month's last day); nullopt (the error
  // shown) when the end is before the start.
  std::optional<nlohmann::json> Filter();
  void Search();
  void LoadPage();
  void Reset();
  void Export(IViewPrompts& prompts);

  int RowCount() const { return static_cast<int>(page_.size()); }
  const nlohmann::json& Line(int row) const { return page_.at(row); }
  std::string CellText(int row, int column) const;
  bool ExportEnabled() const { return pages_.RecordCount > 0; }

 private:
  IQueryEnv& env_;
  IJfjlcxView& view_;
  declview::TPageTable& pages_;
  nlohmann::json filter_ = nlohmann::json::object();
  nlohmann::json page_ = nlohmann::json::array();
};

}  // namespace dunmere::query
