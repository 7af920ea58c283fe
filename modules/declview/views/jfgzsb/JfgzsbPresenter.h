#pragma once
// The contribution-wage declaration view without widgets: its state (kind, mode, the rows
// of the current page and their check marks, item codes, employee count), every service
// call, the cell texts, column visibility, menu items, button states and the in-cell edit
// commits. The form (ViewJfgzsb.h) lays the controls out, forwards its events here and
// shows what the presenter reports through IJfgzsbView. GUI thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/company.h"
#include "declservice/jfgzsb.h"
#include "declview/pagetable.h"
#include "sorrel/intf.h"
#include "views/ViewPrompts.h"
#include "win/values.h"

namespace dunmere::jfgzsb {

inline constexpr const char* kCaption = "缴费工资申报";
inline constexpr const char* kWidthSection = "jfgzsb";
inline constexpr const char* kZjhmPlaceholder = "支持模糊查询";
inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kLoadingText = "数据加载中...";
inline constexpr const char* kNoMonthText = "请选择生效年月";
inline constexpr const char* kBackPayNotice = "生效年月早于当前月份将产生补缴信息，请确认";
inline constexpr const char* kSwitchQuestion =
    "你添加的数据还未提交申报，切换申报模式将清空数据，是否确认切换？";
inline constexpr const char* kHint1Default =
    "温馨提示：1.您可以单个添加职工，也可以点击“下载参保职工”按钮下载参保职工列表，录入新缴费工资和生效年月后进行导入";
inline constexpr const char* kHint1Annual =
    "温馨提示：1.您可以单个添加职工，也可以点击“下载参保职工”按钮下载参保职工列表，录入新缴费工资后进行导入";
inline constexpr const char* kHint1Area32 =
    "温馨提示：1.您可以点击“下载参保职工”按钮下载参保职工列表，录入新缴费工资和生效年月后进行导入";
inline constexpr const char* kHint2 =
    "               2.职工在多个主管税务机关参保时，需分别按主管税务机关进行缴费工资申报";
inline constexpr const char* kArea32 = "32";

// The actions' texts.
inline constexpr const char* kNoStaffHint = "请从【职工参保信息更新】菜单下载数据后再进行操作。";
inline constexpr const char* kFileExistsDot = "[%s]已经存在，请选择其他文件名。";
inline constexpr const char* kFileExists = "[%s]已经存在，请选择其他文件名";
inline constexpr const char* kAddingText = "正在处理中...";
inline constexpr const char* kAddDone = "添加成功。";
inline constexpr const char* kAddFailed = "添加失败：";
inline constexpr const char* kClosedOffice = "【%s】当前时间不允许进行年度缴费工资申报，允许申报时间【%s】至【%s】。";
inline constexpr const char* kImportQuestion = "您添加的数据还未提交申报，导入文件将清空原有数据，是否确认继续导入？";
inline constexpr const char* kImportingText = "正在导入职工缴费工资...";
inline constexpr const char* kImportFailed = "导入失败：";
inline constexpr const char* kImportDone = "共 %d 条数据，成功导入 %d 条数据。";
inline constexpr const char* kImportMarks = "可打开导入文件，查询导入错误信息。";
inline constexpr const char* kNoSheet = "无法读取工作簿：";
inline constexpr const char* kDeleteQuestion = "是否确认删除选择的 %d 条数据？";
inline constexpr const char* kDeletingText = "正在删除...";
inline constexpr const char* kDeleteDone = "删除成功。";
inline constexpr const char* kDeleteFailed = "删除失败：";
inline constexpr const char* kUpdateDone = "更新成功。";
inline constexpr const char* kSubmitQuestion = "共[%d]条数据，是否确认提交申报？";
inline constexpr const char* kNoMonthRefusal = "存在未选择生效年月的数据，不能申报。";
inline constexpr const char* kNoWageQuestion = "存在未填写新缴费工资的数据，是否继续申报？";
inline constexpr const char* kSubmittingText = "正在提交申请...";
inline constexpr const char* kSubmitFailed = "提交失败：\r\n%s";
inline constexpr const char* kSubmitDone = "提交成功，请稍后获取反馈。";
inline constexpr const char* kSubmitPartly =
    "本次共提交[%d]条数据\r\n成功[%d]条，请在“申报记录”模块获取反馈\r\n失败[%d]条，错误原因 \r\n%s";
inline constexpr const char* kRecordsFunction = "M7300-01-03-02-00";
inline constexpr const char* kAutoFeedbackSwitch = "zdfk_jfgzsb";
inline constexpr const char* kExportNoneChecked = "请先选择要导出的数据。";
inline constexpr const char* kExportNothing = "没有数据可以导出。";
inline constexpr const char* kExportDone = "导出成功。";
inline constexpr const char* kExportFailed = "导出失败：";
inline constexpr const char* kExportCbzgFailed = "导出失败。";
// The workbooks: save and open filters, the templates' folder under the sub-application
// folder of "M7", the templates by mode and the proposed names (the ".xls" names of the
// forms become ".xlsx" through workbook::XlsxName).
inline constexpr const char* kSaveFilter = "*.xlsx";
inline constexpr const char* kOpenFilter = "*.xlsx *.xls";
inline constexpr const char* kTemplateFolder = "Templates/Export/";
inline constexpr const char* kTemplateByPerson = "缴费工资申报_按人员.xls";
inline constexpr const char* kTemplateByItem = "缴费工资申报_按险种.xls";
inline constexpr const char* kTemplateName = "参保职工列表模板.xls";
inline constexpr const char* kExportName = "参保职工列表.xls";
inline constexpr const char* kAllCbzgName = "所有参保职工列表.xls";
inline constexpr const char* kItemCbzgName = "【%s】参保职工列表.xls";

// The grid's columns.
inline constexpr int kColumnCount = 10;
inline constexpr int kColWage = 8;
inline constexpr int kColMonth = 9;
struct TColumnDef {
  const char* header;
  int width;
  bool rightAligned;
};
extern const TColumnDef kColumns[kColumnCount];

// A menu item of a pop control: caption and key.
struct TMenuItem {
  std::string caption;
  std::string key;
  bool operator==(const TMenuItem&) const = default;
};

struct TConditions {
  std::string xm;     // the name edit's text
  int zjlxIndex = 0;  // the document-type combo's index (0: "请选择")
  std::string zjhm;   // the number edit's text (may be the placeholder)
};

struct TButtonStates {
  bool deleteEnabled = false;     // btnDelete and btnBatchUpdate
  bool chkAllChecked = false;
  bool chkAllEnabled = false;
  bool submitEnabled = false;
  bool operator==(const TButtonStates&) const = default;
};

// What the presenter needs of its surroundings: the services, the messages, the wait box
// and the clock. TJfgzsbServicesEnv (JfgzsbEnv.h) is the real one.
class IJfgzsbEnv {
 public:
  virtual ~IJfgzsbEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // The view's "sbtype" parameter; 0 when missing or not a number.
  virtual int Sbtype() = 0;
  virtual std::string AreaCode() = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() = 0;
  virtual declservice::TCodeList ZspmCodes(std::string_view djxh) = 0;
  virtual int Ygzs(std::string_view djxh) = 0;
  virtual bool IsJgsydw(std::string_view djxh) = 0;
  // The regional switch of the code, asked without an area code.
  virtual std::string SysDiffer(std::string_view code) = 0;
  // The name of the code in the dictionary of the kind ("swjg", "zjlx"); "" when unknown.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  // The dictionary's names and codes in code order.
  virtual void DictItems(std::string_view kind, std::vector<std::string>& names, std::vector<std::string>& codes) = 0;
  // The insurance-item rules' name of the path of codes; of a sub-item code in any item.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual std::string ZspmMc(std::string_view zspmdm) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  // Waits the milliseconds while running the waiting messages.
  virtual void Delay(uint32_t milliseconds) = 0;
  // The current month "yyyy-mm".
  virtual std::string CurrentMonth() = 0;
  // The regional switch of the code for the area.
  virtual std::string SysDifferOfArea(std::string_view code, std::string_view area) = 0;
  // Puts key=value into the parameter text.
  virtual void SetParamValue(std::string& params, std::string_view key, std::string_view value) = 0;
  // Opens the portal function with the parameter text.
  virtual void RunPortalFunction(std::string_view funcCode, std::string_view params) = 0;
  // The folder of the sub-application (ends with a separator).
  virtual std::string SubAppPath(std::string_view subAppCode) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  // Copies the template onto a file that does not exist yet; false with the reason.
  virtual bool CopyTemplate(std::string_view from, std::string_view to, std::string& error) = 0;
};

// The view's dialogs (JfgzsbDialogs.h); tests answer them.
class IJfgzsbDialogs {
 public:
  virtual ~IJfgzsbDialogs() = default;
  virtual bool AddSingle(int sbtype, int sbly) = 0;
  virtual bool BatchUpdate(int sbtype, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows) = 0;
  virtual bool SelectDwbh(std::string& dwbh) = 0;
};

// What the presenter tells the form.
class IJfgzsbView {
 public:
  virtual ~IJfgzsbView() = default;
  // The mode was set: menus, document types, columns, the mode label and the conditions.
  virtual void ModeChanged() = 0;
  // The rows of the page were replaced (or edited): node count and repaint.
  virtual void RowsChanged() = 0;
  virtual void StatesChanged() = 0;
  // "共%d条记录" with the pages' record count.
  virtual void ShowRecordCount() = 0;
  // The conditions as the edits hold them, and putting them back.
  virtual TConditions Conditions() = 0;
  virtual void SetConditions(const TConditions& c) = 0;
  // The other visible windows of the application disabled for a long call, and enabled
  // again.
  virtual void DisableOtherWindows() {}
  virtual void EnableOtherWindows() {}
};

class TJfgzsbPresenter {
 public:
  // The page table is the form's (its SetCurrentPage runs LoadPage).
  TJfgzsbPresenter(IJfgzsbEnv& env, IJfgzsbView& view, declview::TPageTable& pages);

  // ---- Creation, mode, loading ----
  // Kind, item codes, employee count, start mode, switch visibility, hint. Throws what the
  // services throw (creation fails then).
  void Create();
  int Sbtype() const { return sbtype_; }
  int Sbly() const { return sbly_; }
  // Sets the mode and rebuilds what depends on it (menus, document types, conditions).
  void SetMode(int sbly);
  // The load after the first show: delay, wait text, full reload.
  void Load();
  // Count with the conditions, pages, page 1.
  void FullReload();
  // The current page with the conditions (the form's SetCurrentPage calls it).
  void LoadPage();
  // "查询": the full reload with the conditions. "重置": conditions cleared, no load.
  void Search();
  void Reset();
  // The mode switch; true when the mode changed.
  bool SwitchMode();

  // ---- What the form shows ----
  bool SwitchVisible() const { return switchVisible_; }
  std::string Hint1(bool shown) const;
  std::string SblyCaption() const;
  bool ColumnVisible(int column) const;
  std::vector<TMenuItem> AddMenu() const;
  std::vector<TMenuItem> ExportMenu() const;
  // Mode 1 only; empty in mode 0 (the plain button is shown then).
  std::vector<TMenuItem> ExportCbzgMenu() const;
  bool ExportCbzgIsMenu() const { return sbly_ == 1; }
  const std::vector<std::string>& ZjlxNames() const { return zjlxNames_; }
  const std::vector<std::string>& ZjlxCodes() const { return zjlxCodes_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const declservice::TJfgzsbEntity* Row(int row) const;
  std::string CellText(int row, int column) const;
  // The editable frame in columns 8 and 9 of every row but the focused one.
  static bool EditableFrame(int row, int column, int focusedRow);
  const std::vector<std::string>& ItemCodes() const { return itemCodes_; }
  int EmployeeCount() const { return ygzs_; }

  // ---- Check marks and states ----
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  void CheckAll(bool checked);
  int CheckedCount() const;
  TButtonStates States() const;

  // ---- In-cell editing ----
  // The wage editor's text for the cell: its text with every "," removed.
  std::string WageEditText(int row) const;
  // Stores the editor text in the row ("" or unreadable: 0); a refused write shows the
  // service's text and loads the page again. False when nothing was stored.
  bool CommitWage(int row, std::string_view text);
  // The picker's date for the cell; nullopt (empty picker) when its text is no month.
  std::optional<win::TDateTime> MonthEditDate(int row) const;
  // The month picked for the row: the back-pay notice for a month before the current one,
  // then stored. False when nothing was stored.
  bool CommitMonth(int row, win::TDateTime picked);

  // ---- Actions ----
  // "添加" by the item's key.
  void AddMenuSelect(std::string_view key, IViewPrompts& prompts, IJfgzsbDialogs& dialogs);
  // Every pending row of the mode replaced by those paying normally (of the unit number).
  void AddEmployees(const std::string& dwbh);
  void Import(IViewPrompts& prompts);
  void DownloadTemplate(IViewPrompts& prompts);
  void Delete();
  void BatchUpdate(IJfgzsbDialogs& dialogs);
  void Submit();
  // "导出" by the item's key ("all_item": the rows of the conditions; otherwise the checked).
  void Export(std::string_view key, IViewPrompts& prompts);
  // "下载参保职工" of the sub-item code (empty: every registered employee).
  void ExportCbzg(const std::string& zspmdm, IViewPrompts& prompts);
  bool Submitting() const { return submitting_; }
  // The template of the mode and the proposed names.
  std::string TemplatePath();
  std::string ExportCbzgName(const std::string& zspmdm) const;

  // Runs a handler: an escaping exception is shown as an error message.
  void Guard(const std::function<void()>& handler);

 private:
  // The conditions as the service takes them.
  struct TQuery {
    std::string xm, zjlx, zjhm;
  };
  TQuery Query() const;
  declservice::TOwningList<declservice::TJfgzsbEntity> CheckedCopies() const;
  // "" when the file is a workbook with a sheet; the reader's text otherwise.
  static std::string WorkbookProblem(const std::string& file);
  // The pending rows of the mode (no conditions); -1 when the call failed.
  int PendingCount(int sbly);
  bool WriteRow(int row);
  void ResetConditions();

  IJfgzsbEnv& env_;
  IJfgzsbView& view_;
  declview::TPageTable& pages_;
  int sbtype_ = 0;
  int sbly_ = 0;
  bool switchVisible_ = false;
  int ygzs_ = 0;
  std::vector<std::string> itemCodes_;
  std::vector<std::string> zjlxNames_;
  std::vector<std::string> zjlxCodes_;
  declservice::TOwningList<declservice::TJfgzsbEntity> rows_;
  std::vector<bool> checked_;
  bool submitting_ = false;
};

// A copy of the row of its own class (by item rows stay by item).
std::unique_ptr<declservice::TJfgzsbEntity> CopyRow(const declservice::TJfgzsbEntity& row);
// The wage editor's text read as a number rounded to 4 decimals; 0 when unreadable.
win::Currency WageFromEditText(std::string_view text);

}  // namespace dunmere::jfgzsb
