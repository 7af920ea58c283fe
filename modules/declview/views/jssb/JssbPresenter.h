#pragma once
// The settlement declaration form (view "01-08-01-00") and its records (view
// "01-08-02-00") without widgets. TJssbBbtxPresenter holds the declaration (head and
// lines), the wizard's pages, the editing rules, the computation (TJssbSheets), saving and
// leaving; TJssbSbjlPresenter the records' conditions, counters, the page of heads, the
// check marks, opening and deleting. The forms (ViewJssbBbtx.h, ViewJssbSbjl.h) lay the
// controls out, forward their events and show what the presenters report through
// IJssbBbtxView / IJssbSbjlView. GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/declaration.h"
#include "declview/pagetable.h"
#include "sorrel/interfaces.h"
#include "views/jssb/JssbSheets.h"
#include "win/values.h"

namespace dunmere::jssb {

inline constexpr const char* kFormCaption = "结算申报";
inline constexpr const char* kRecordsCaption = "结算申报记录";
inline constexpr const char* kFormFuncCode = "M7300-01-08-01-00";
inline constexpr const char* kRecordsFuncCode = "M7300-01-08-02-00";
inline constexpr const char* kParamHead = "zbdata";
inline constexpr const char* kParamRecordsView = "ViewJssbSbjl_Handle";
inline constexpr const char* kAdjWidthSection = "jssbbbtx_fb";
inline constexpr const char* kMainWidthSection = "jssbbbtx_zb";
inline constexpr const char* kRecordsWidthSection = "jssbsbjl";
inline constexpr const char* kPleaseChoose = "请选择";
inline constexpr const char* kNoYear = "请选择结算年份。";
inline constexpr const char* kNoOffice = "请选择主管税务机关。";
inline constexpr const char* kPendingExists = "当前主管税务机关及结算年份存在待申报的核定信息，不可进行结算申报";
inline constexpr const char* kDeclaredQuestion = "当前主管税务机关及结算年份已进行结算申报，是否继续申报？";
inline constexpr const char* kDownloadText = "初始信息下载";
inline constexpr const char* kProgressCaption = "进度";
inline constexpr const char* kSaved = "保存成功";
inline constexpr const char* kSaveQuestion = "报表已经修改，是否保存？";
inline constexpr const char* kYuan = "元";
inline constexpr const char* kSubmittedNotDeletable = "已提交的记录不能删除";
inline constexpr const char* kChooseToDelete = "请选择要删除的记录";
inline constexpr const char* kDeleteQuestion = "确定要删除选中的%d条记录？";
inline constexpr const char* kDeleted = "删除成功";
inline constexpr const char* kChangeText = "修改";
inline constexpr const char* kViewText = "查看";
inline constexpr const char* kVoidText = "作废";
inline constexpr const char* kPlanCodes[3] = {"00", "01", "02"};

inline constexpr int kTotalColor = 551935;
inline constexpr int kCellColor = 15789033;
inline constexpr int kTextColor = 3355443;
inline constexpr int kLinkColor = 16024898;

// A condition item: the text shown and its related value.
struct TChoice {
  const char* name;
  const char* value;
};
inline constexpr TChoice kRecordStates[] = {
    {"请选择", "99"},     {"待提交", "-1"},    {"申报待反馈", "0"}, {"申报成功", "1"},
    {"申报失败", "2"},    {"作废待反馈", "3"}, {"作废成功", "4"},   {"作废失败", "5"},
};

inline constexpr int kRecordColumnCount = 10;
inline constexpr int kRecordColState = 5;
inline constexpr int kRecordColOpen = 8;
inline constexpr int kRecordColVoid = 9;
struct TRecordColumn {
  const char* title;
  int width;
  int align;  // 0 left, 1 centre, 2 right
};
inline constexpr TRecordColumn kRecordColumns[kRecordColumnCount] = {
    {"", 40, 1},          {"申报单号", 100, 0}, {"主管税务机关", 200, 0}, {"结算年份", 90, 1},
    {"应补缴费额合计", 140, 2}, {"申报状态", 120, 0}, {"缴款状态", 120, 0},     {"申报时间", 130, 0},
    {"操作", 60, 1},      {"", 60, 1},
};

// What the presenters need of their surroundings. TJssbServicesEnv (JssbEnv.h) is the real
// one.
class IJssbEnv {
 public:
  virtual ~IJssbEnv() = default;
  virtual std::string Djxh() = 0;
  // A value of the view's parameter text ("" when absent).
  virtual std::string Param(std::string_view key) = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IJssbIntf> Jssb() = 0;
  // The payer's tax offices (ICompanyService::getSwjgData); false when they cannot be read.
  virtual bool SwjgCodes(std::vector<std::string>& codes) = 0;
  // The name of the code in the dictionary of the kind ("swjg", "sbjbjg"); "" when unknown.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual bool AskQuestion(std::string_view text) = 0;
  // 1 yes, 2 no, 3 the third answer.
  virtual int AskYesNoCancel(std::string_view text) = 0;
  // The host's progress window (may be null).
  virtual sorrel::Ref<sorrel::ICustomProgress> Progress() = 0;
  virtual win::TDateTime Now() = 0;
  virtual void SetParamValue(std::string& params, std::string_view key, std::string_view value) = 0;
  virtual void RunPortalFunction(std::string_view funcCode, std::string_view params) = 0;
  virtual bool IsWindow(uint64_t handle) = 0;
  virtual void SendRecordsReload(uint64_t handle) = 0;
};

// Runs a handler: an escaping exception is shown as an error message.
void Guard(IJssbEnv& env, const std::function<void()>& handler);

// The decimal handle of the text; 0 when it is not a number.
uint64_t HandleFromText(std::string_view text);

// ---- The declaration form ----

enum class TBbtxPage { Choose = 0, Adjustment = 1, Main = 2 };

class IJssbBbtxView {
 public:
  virtual ~IJssbBbtxView() = default;
  virtual void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) = 0;
  // The chosen year "yyyy" ("" none) and the office box's index and related value.
  virtual std::string ChosenYear() = 0;
  virtual int ChosenOfficeIndex() = 0;
  virtual std::string ChosenOfficeCode() = 0;
  virtual void SetYearToday(win::TDateTime today) = 0;
  // The wizard's page, the header's year and office, editability.
  virtual void ShowPage(TBbtxPage page) = 0;
  virtual void SetHeader(const std::string& year, const std::string& office) = 0;
  virtual void SetEditable(bool editable) = 0;
  // Both sheets anew from the presenter's sheets; one line's cells again.
  virtual void FillSheets() = 0;
  virtual void LineChanged(int line) = 0;
  virtual void SetTotalText(const std::string& text) = 0;
  // The memo's text without marking the form modified; the plan attribute's radio button
  // ("" none checked).
  virtual void SetMemo(const std::string& text) = 0;
  virtual std::string Memo() = 0;
  virtual void SetPlan(const std::string& jhsx) = 0;
  virtual std::string Plan() = 0;
  virtual void CloseForm() = 0;
};

class TJssbBbtxPresenter {
 public:
  TJssbBbtxPresenter(IJssbEnv& env, IJssbBbtxView& view);

  // From the parameters: the saved declaration ("zbdata" and "ViewJssbSbjl_Handle"
  // present) or a new one (today's year, the payer's offices).
  void Show();
  // "确定" of the first page.
  void Confirm();
  // Typed texts of editor cells (nothing when the cell takes none).
  void EditAdj(int row, int column, std::string_view text);
  void EditMain(int line, std::string_view text);
  // "下一步" / "上一步".
  void Step();
  // "保存": true when saved or nothing to save.
  bool Save();
  // "取消" of the footer.
  void Cancel();
  // The memo or a radio button changed (by the user).
  void MarkModified() { modified_ = true; }

  const Json& Head() const { return head_; }
  const TJssbSheets& Sheets() const { return sheets_; }
  const TSheetNames& Names() const { return names_; }
  TBbtxPage Page() const { return page_; }
  bool Editable() const { return editable_; }
  bool Modified() const { return modified_; }
  uint64_t RecordsView() const { return recordsView_; }
  bool AdjEditable(int row, int column) const { return editable_ && sheets_.AdjCellEditable(row, column); }
  bool MainEditable(int line, int column) const { return editable_ && sheets_.MainCellEditable(line, column); }
  std::string OfficeName(const std::string& code) const;
  std::string TotalText() const;

 private:
  void Fill();
  void UpdateTotal();

  IJssbEnv& env_;
  IJssbBbtxView& view_;
  Json head_ = Json::object();
  TJssbSheets sheets_;
  TSheetNames names_;
  TBbtxPage page_ = TBbtxPage::Choose;
  bool editable_ = false;
  bool modified_ = false;
  uint64_t recordsView_ = 0;
};

// ---- The records ----

struct TSbjlConditions {
  std::string swjgdm;  // "" none chosen
  std::string jsnf;    // "" none chosen
  int stateIndex = 0;
  std::string stateValue;
};

class IJssbSbjlView {
 public:
  virtual ~IJssbSbjlView() = default;
  virtual void SetOfficeCount(const std::string& text) = 0;
  virtual void SetDeclaredCount(const std::string& text) = 0;
  virtual void SetOffices(const std::vector<std::string>& names, const std::vector<std::string>& codes) = 0;
  virtual void SetYears(const std::vector<std::string>& years) = 0;
  virtual TSbjlConditions Conditions() = 0;
  virtual void ShowRecordCount() = 0;
  virtual void RowsChanged() = 0;
  // The check marks (header and rows) and the buttons' states changed.
  virtual void ChecksChanged() = 0;
  // The view's window handle, handed to the form it opens.
  virtual uint64_t Handle() = 0;
};

class TJssbSbjlPresenter {
 public:
  TJssbSbjlPresenter(IJssbEnv& env, IJssbSbjlView& view, declview::TPageTable& pages);

  // The counters and boxes, then the query.
  void Show();
  // The conditions, the count, pages, page 1.
  void Query();
  // The current page (the form's SetCurrentPage calls it).
  void LoadPage();
  // "删 除".
  void Delete();
  // A click in the cell.
  void Click(int row, int column);
  // Opens the declaration of the row in the form.
  void Open(int row);

  void SetRowCheck(int row, bool checked);
  void SetHeaderCheck(bool checked);
  bool RowChecked(int row) const { return row >= 0 && row < RowCount() && checks_[static_cast<size_t>(row)]; }
  bool HeaderChecked() const { return headerCheck_; }
  bool AnyChecked() const;

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const Json& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  int State(int row) const;
  std::string CellText(int row, int column) const;
  std::string CellHint(int row, int column) const;
  // The failed state with its reason, the operation columns: link colour (and underline).
  bool CellLink(int row, int column) const;
  bool CellUnderlined(int row, int column) const;
  bool HandCursor(int row, int column) const;

 private:
  IJssbEnv& env_;
  IJssbSbjlView& view_;
  declview::TPageTable& pages_;
  Json rows_ = Json::array();
  std::vector<bool> checks_;
  bool headerCheck_ = false;
  std::string query_ = "{}";
};

}  // namespace dunmere::jssb
