#pragma once
// The declaration detail query (view "01-06-04-00") and the download of missing detail
// lines without widgets: the cascading code boxes, the query object, the paged lines and
// their cell texts, the check for declared records without their per-employee lines, the
// export into a workbook of its own, and the download dialog's run. The forms
// (ViewSbmxcx.h, ViewDownloadSbmx.h) lay the controls out and forward here. GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declservice/company.h"
#include "declservice/declaration.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"

namespace dunmere {
class IViewPrompts;
}

namespace dunmere::sbmxcx {

inline constexpr const char* kCaption = "申报明细查询";
inline constexpr const char* kFuncCode = "M7300-01-06-04-00";
inline constexpr const char* kWidthSection = "sbmxcx";
inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kZjhmPlaceholder = "支持模糊查询";
inline constexpr const char* kDeclaredStates = "1,5";
inline constexpr const char* kExportFilter = "*.xlsx";
inline constexpr const char* kExportName = "日常申报明细表.xls";
inline constexpr const char* kExportTemplate = "申报明细表.xls";
inline constexpr const char* kExportFolder = "Templates/Export/";
inline constexpr const char* kNothingToExport = "没有数据可以导出。";
inline constexpr const char* kFileExists = "[%s]已经存在，请选择其他文件名。";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr const char* kExportFailed = "导出失败。";
inline constexpr const char* kExportException = "[异常]TfrmSbmxcx.ExportData：[%s]";

struct TColumnDef {
  const char* title;
  int width;
  bool right;
};
inline constexpr int kColumnCount = 20;
inline constexpr TColumnDef kColumns[kColumnCount] = {
    {"序号", 60, false},           {"姓名", 100, false},          {"证件类型", 150, false},
    {"证件号码", 200, false},       {"缴费工资（元）", 120, true}, {"缴费基数（元）", 120, true},
    {"费率", 120, true},            {"应缴费额（元）", 120, true}, {"人员编号", 120, false},
    {"征收项目", 200, false},       {"征收品目", 200, false},      {"征收子目", 200, false},
    {"费款所属期起", 120, false},   {"费款所属期止", 120, false},  {"数据来源", 120, false},
    {"缴费类型", 120, false},       {"主管税务机关", 240, false},  {"社保经办机构", 240, false},
    {"单位编号", 120, false},       {"社保流水号", 120, false},
};

// What the view and the download dialog need of their surroundings. TSbmxcxServicesEnv
// (SbmxcxEnv.h) is the real one.
class ISbmxcxEnv {
 public:
  virtual ~ISbmxcxEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // Each throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::ICompanyService> CompanyService() = 0;
  virtual sorrel::Ref<declservice::IRcsbDAO> RcsbDAO() = 0;
  virtual sorrel::Ref<declservice::IRcsbRyxxDAO> RcsbRyxxDAO() = 0;
  virtual sorrel::Ref<declservice::IHdsbMgr> HdsbMgr() = 0;
  // "zjlx", "sbjbjg" and "swjg" dictionaries.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  // The insurance-item rules' name of one, two or three codes.
  virtual std::string CbxmMc(const std::vector<std::string>& codes) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  // The host's progress window (may be null).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  // The current month "yyyy-mm".
  virtual std::string CurrentMonth() = 0;
  // The sub-application's folder (ending in "/").
  virtual std::string SubAppPath(std::string_view subAppCode) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  virtual bool CopyFile(std::string_view from, std::string_view to) = 0;
  virtual void LogText(std::string_view text) = 0;
  // The download dialog over the records (TfrmDownloadSbmx); true after a download.
  virtual bool ShowDownload(const nlohmann::json& records) = 0;
};

// Runs a handler: an escaping exception is shown as an error message.
void Guard(ISbmxcxEnv& env, const std::function<void()>& handler);

// The rate as the list shows it (fraction × 100, at most 15 significant digits, "%") and as
// the workbook holds it (two decimals with groups, "%").
std::string RateListText(double fl);
std::string RateBookText(double fl);
// The last day of the month "yyyy-mm" as "yyyy-mm-dd" (the text itself when it is no month).
std::string MonthEnd(std::string_view month);

// The free conditions the form holds.
struct TConditions {
  std::string ssqq, ssqz;  // "yyyy-mm"
  int zjlxIndex = 0;
  std::string xm;
  std::string zjhm;  // may be the placeholder
  bool operator==(const TConditions&) const = default;
};

// One cascading box: items with "请选择" first, their codes, the selection, the enabled state.
struct TCodeBox {
  std::vector<std::string> names, codes;
  int index = 0;
  bool enabled = true;
  // The chosen code ("" for none).
  std::string Chosen() const;
  void Clear(bool enable);
};

enum class TBox { Sbjbjg, Dwsbbm, Zsxm, Zspm, Zszm };

class ISbmxcxView {
 public:
  virtual ~ISbmxcxView() = default;
  // The box's items, selection or enabled state changed.
  virtual void BoxChanged(TBox box) = 0;
  // The page's lines were replaced: node count, repaint, "导出".
  virtual void RowsChanged() = 0;
  virtual void ShowRecordCount() = 0;
  virtual TConditions Conditions() = 0;
  virtual void SetConditions(const TConditions& c) = 0;
};

class TSbmxcxPresenter {
 public:
  TSbmxcxPresenter(ISbmxcxEnv& env, ISbmxcxView& view, declview::TPageTable& pages);

  // Creating: both months this month, the document types with "请选择" first.
  void Create();
  // Showing: the agencies, the levy items of no agency, the query.
  void Show();
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  const TCodeBox& Box(TBox box) const;

  // The boxes' changes (the index chosen).
  void SbjbjgChanged(int index);
  void DwsbbmChanged(int index);
  void ZsxmChanged(int index);
  void ZspmChanged(int index);
  void ZszmChanged(int index);

  // The query object of every count, page and export.
  nlohmann::json QueryObject();
  // "查询": the records without lines (the download dialog), then the full reload.
  void Search();
  void FullReload();
  void LoadPage();
  // Months this month, every box its first entry, name empty, number its placeholder.
  void Reset();

  int RowCount() const { return static_cast<int>(page_.size()); }
  const nlohmann::json& Line(int row) const { return page_.at(row); }
  std::string CellText(int row, int column) const;
  bool ExportEnabled() const { return !page_.empty(); }
  void Export(IViewPrompts& prompts);

 private:
  TCodeBox& BoxRef(TBox box);
  void FillBox(TBox box, const declservice::TCodeList& codes, int level);
  void RefillZsxm();
  std::string LineCell(const nlohmann::json& line, int column, bool book) const;
  bool WriteBook(const std::string& fileName, const nlohmann::json& lines);

  ISbmxcxEnv& env_;
  ISbmxcxView& view_;
  declview::TPageTable& pages_;
  std::vector<std::string> zjlxNames_, zjlxCodes_;
  TCodeBox boxes_[5];
  nlohmann::json page_ = nlohmann::json::array();
};

// ---- The download dialog ----

inline constexpr const char* kDownloadTitle = "下载申报明细";
inline constexpr const char* kDownloadProgress = "申报明细下载中";
inline constexpr const char* kDownloadDone = "下载成功";
inline constexpr const char* kDownloadFailed = "下载失败，错误原因为：";
inline constexpr int kDownloadColumnCount = 3;
inline constexpr TColumnDef kDownloadColumns[kDownloadColumnCount] = {
    {"主管税务机关", 240, false}, {"费款所属期起", 120, false}, {"费款所属止", 120, false}};

class TDownloadSbmxPresenter {
 public:
  TDownloadSbmxPresenter(ISbmxcxEnv& env, nlohmann::json records);
  int RowCount() const { return static_cast<int>(records_.size()); }
  std::string CellText(int row, int column) const;
  // "下载": true when every record's lines were stored ("下载成功" shown; the dialog ends
  // with OK); otherwise the errors are shown and the dialog stays.
  bool Download();

 private:
  ISbmxcxEnv& env_;
  nlohmann::json records_;
};

}  // namespace dunmere::sbmxcx
