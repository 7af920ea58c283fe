#pragma once
// The contribution-wage view's dialogs without widgets: the add dialog's state (employee,
// tax offices, insurance items), its validation and the row it stores (TAddSingleLogic);
// the batch computation and its update (ApplyBatchUpdate, RunBatchUpdate); the employer's
// distinct unit numbers. The forms (ViewAddSingle.h, ViewBatchUpdate.h, f_FrmSelectDwbh.h)
// lay the controls out and forward their events here. GUI thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/company.h"
#include "declservice/employee.h"
#include "declservice/employeedetail.h"
#include "declservice/jfgzsb.h"
#include "sorrel/intf.h"
#include "win/values.h"

namespace dunmere::jfgzsb {

inline constexpr const char* kAddSingleCaption = "添加单个职工";
inline constexpr const char* kBatchUpdateCaption = "批量修改";
inline constexpr const char* kSelectDwbhCaption = "请选择单位编号";
// The notice of a month picked in the dialogs' own month field (with the full stop; the
// one of an item cell is kBackPayNotice, without it).
inline constexpr const char* kBackPayNoticeDialog = "生效年月早于当前月份将产生补缴信息，请确认。";
inline constexpr const char* kIncomplete = "信息填写不完整";
inline constexpr const char* kChooseOffice = "请选择主管税务机关";
inline constexpr const char* kChooseItem = "请选择险种";
inline constexpr const char* kChooseMonth = "请选择生效年月";
inline constexpr const char* kPeriodClosed =
    "【%s】当前时间不允许进行年度缴费工资申报，允许申报时间【%s】至【%s】。";
inline constexpr const char* kUpdatingText = "正在更新...";
inline constexpr const char* kUpdateFailed = "更新失败：";
inline constexpr const char* kDwbhPleaseChoose = "  请选择  ";
inline constexpr const char* kChooseDwbh = "请选择单位编号。";

// What the dialogs need of their surroundings. TJfgzsbDlgServicesEnv (DialogEnv.h) is the
// real one.
class IJfgzsbDlgEnv {
 public:
  virtual ~IJfgzsbDlgEnv() = default;
  // The employer's registration number, read anew at every call.
  virtual std::string Djxh() = 0;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() = 0;
  // The employees paying normally, every page, no other condition.
  virtual bool Employees(std::string_view djxh, declservice::TYgcbxxList& list, std::string& error) = 0;
  // One record per tax office in charge of the employee, with the registered wage there.
  virtual bool SwjgJfgz(std::string_view djxh, std::string_view rydjxh,
                        std::vector<declservice::TSwjgJfgzEntity>& list, std::string& error) = 0;
  // The employer's insurance registrations, every page, no condition.
  virtual bool Registrations(std::string_view djxh, declservice::TDwcbxxList& list, std::string& error) = 0;
  // Whether the office's annual declaration period is open now, with its first and last
  // month. Throws when there are no period rules.
  virtual bool IsInPeriod(std::string_view swjgdm, std::string& firstMonth, std::string& lastMonth) = 0;
  // The name of the code in the dictionary of the kind ("swjg"); "" when unknown.
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  // The insurance-item rules' name of the path of codes.
  virtual std::string CbxmMc(const std::vector<std::string>& path) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  // Waits the milliseconds while running the waiting messages.
  virtual void Delay(uint32_t milliseconds) = 0;
  // The current month "yyyy-mm".
  virtual std::string CurrentMonth() = 0;
};

// "yyyy-mm" of a month text that followed by "-01" is a date; nullopt otherwise.
std::optional<std::string> MonthOfText(std::string_view text);
// The text read as money (commas removed, rounded to 2 decimals); 0 when unreadable.
win::Currency MoneyOrZero(std::string_view text);
// A wage edit's texts: while focused "%.2f" of the amount shown; after leaving it the
// typed number (0 when unreadable) rounded to 4 decimals and shown as "%.2n".
std::string WageFocusText(std::string_view shown);
std::string WageShownText(std::string_view typed);

// ---- The add dialog ----

// The item grid's columns.
inline constexpr int kItemColumnCount = 6;
inline constexpr int kItemColWage = 4;
inline constexpr int kItemColMonth = 5;
struct TItemColumnDef {
  const char* header;
  int width;
  bool rightAligned;
};
extern const TItemColumnDef kItemColumns[kItemColumnCount];

class TAddSingleLogic {
 public:
  TAddSingleLogic(IJfgzsbDlgEnv& env, int sbtype, int sbly);

  int Sbtype() const { return sbtype_; }
  int Sbly() const { return sbly_; }
  // 400 by employee, 600 by item.
  int DialogHeight() const { return sbly_ == 1 ? 600 : 400; }
  bool MonthVisible() const { return sbtype_ != 0; }
  bool ItemColumnVisible(int column) const;

  // The company's employees (a failure leaves the list empty).
  void LoadEmployees();
  const declservice::TYgcbxxList& Employees() const { return employees_; }
  // The chosen employee; null when none.
  const declservice::TYgcbxxEntity* Employee() const;

  // Back to no office and no items; the chosen employee is kept.
  void Reset();
  // The employee of the list index was chosen: reset, its offices, its old wage or items.
  void ChooseEmployee(int index);

  // The office box: "请选择" first, then the offices' names.
  const std::vector<std::string>& OfficeTexts() const { return officeTexts_; }
  int OfficeIndex() const { return officeIndex_; }
  bool OfficeEnabled() const { return officeEnabled_; }
  // The box's index was chosen: the office's old wage or items.
  void SelectOffice(int comboIndex);
  // The chosen office; null when none.
  const declservice::TSwjgJfgzEntity* Office() const;
  // "原缴费工资" of mode 0: "-" without an office, else "%.2n" or "--" when unknown.
  const std::string& OldWageText() const { return oldWageText_; }
  bool SaveEnabled() const;

  // ---- The items of mode 1 ----
  int ItemCount() const { return static_cast<int>(items_.size()); }
  const declservice::TJfgzsbzspmEntity* Item(int row) const;
  std::string ItemText(int row, int column) const;
  bool ItemChecked(int row) const;
  void SetItemChecked(int row, bool checked);
  void CheckAllItems(bool checked);
  int CheckedItemCount() const;
  bool CheckAllChecked() const { return !items_.empty() && CheckedItemCount() == ItemCount(); }
  bool CheckAllEnabled() const { return !items_.empty(); }
  // The wage editor's text of the item: its cell text without ",".
  std::string ItemWageEditText(int row) const;
  // The picker's date of the item; nullopt (empty picker) when it has no month.
  std::optional<win::TDateTime> ItemMonthDate(int row) const;
  // The editor's text read as money (0 when unreadable) into the item.
  void CommitItemWage(int row, std::string_view text);
  // The month into the item, after the back-pay notice when it lies before the current one.
  void CommitItemMonth(int row, win::TDateTime picked);
  // The month picked in the mode 0 field: only the notice.
  void MonthPicked(win::TDateTime picked);

  // ---- Saving ----
  // The first failing check's text; "" when the entry is complete. monthText is the month
  // field's text.
  std::string Validate(std::string_view monthText);
  // Validates, builds the row and its items and adds them; a refusal's text is shown as
  // information. wageText is the new wage's text, monthText the month field's text and
  // pickerMonth the field's date as "yyyy-mm". True when the row was stored.
  bool Save(std::string_view wageText, std::string_view monthText, std::string_view pickerMonth);

 private:
  void FillOffices();
  void ShowOfficeData();

  IJfgzsbDlgEnv& env_;
  int sbtype_;
  int sbly_;
  declservice::TYgcbxxList employees_;
  int employee_ = -1;
  std::vector<declservice::TSwjgJfgzEntity> offices_;
  std::vector<std::string> officeTexts_;
  int officeIndex_ = 0;
  bool officeEnabled_ = false;
  int office_ = -1;
  std::string oldWageText_ = "0.00";
  declservice::TOwningList<declservice::TJfgzsbzspmEntity> items_;
  std::vector<bool> checked_;
};

// ---- The batch update ----

enum class TBatchKind { Ratio = 0, Fixed = 1 };
// The update types' captions in the order of the box.
inline constexpr const char* kBatchKindCaptions[] = {"按比率", "按固定金额"};
// The edit's text and unit label when the type is chosen.
std::string BatchInitialText(TBatchKind kind);
std::string BatchUnitText(TBatchKind kind);

// Sets every row's new wage and month: value := the text read as money (0 when
// unreadable); by ratio a row whose old wage is unknown (-1) keeps its new wage, else the
// old wage x value / 100 rounded to 2 decimals; a fixed amount is the value. The month is
// monthText's for the daily kind when it is a month, else empty (annual rows lose theirs).
void ApplyBatchUpdate(declservice::TOwningList<declservice::TJfgzsbEntity>& rows, TBatchKind kind,
                      std::string_view valueText, std::string_view monthText, int sbtype);
// The update of the dialog: a wait of 100 ms, "正在更新..." while the rows are computed and
// written (closed on every path); a refused write shows "更新失败：" and the service's text
// as an error. True when the service stored the rows.
bool RunBatchUpdate(IJfgzsbDlgEnv& env, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows,
                    TBatchKind kind, std::string_view valueText, std::string_view monthText, int sbtype);

// ---- The unit numbers ----

// "  请选择  " first, then each distinct unit number once in list order (a registration
// without one adds nothing).
std::vector<std::string> DwbhItems(const declservice::TDwcbxxList& registrations);
// The items of the employer's registrations (a failure gives "  请选择  " alone).
std::vector<std::string> LoadDwbhItems(IJfgzsbDlgEnv& env);

}  // namespace dunmere::jfgzsb
