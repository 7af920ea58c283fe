/*
 * Holds the state and rules behind the add and batch-update dialogs, reaching services, message
 * boxes and the clock through the env interface. In the add dialog, choosing an employee loads its
 * offices, the chosen office then yields the old wage (sbly 0) or the item grid (sbly 1), and Save
 * validates, builds one row with its items and sends both in one call. The employee and office are
 * kept as indexes into lists, so reloading a list must also reset its index. The batch path
 * changes the caller's rows in place and then writes them.
 */
#include "views/jfgzsb/DialogLogic.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <unordered_set>

#include "utils/CommonUtils.h"
#include "utils/DateUtils.h"
#include "views/ViewGuards.h"
#include "views/jfgzsb/JfgzsbPresenter.h"

namespace dunmere::jfgzsb {

// The order is fixed by other code: kItemColWage is index 4, kItemColMonth is index 5, and
// ItemText switches on the same numbers. Column 0 has no text of its own.
const TItemColumnDef kItemColumns[kItemColumnCount] = {
    {"", 30, false},
    {"征收项目", 200, false},
    {"征收品目", 200, false},
    {"原缴费工资", 120, true},
    {"新缴费工资", 120, true},
    {"生效年月", 130, false},
};

namespace {

std::string WithoutCommas(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ',') out += c;
  return out;
}

// The pattern with each "%s" replaced by the next argument.
std::string FormatS(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// An old wage of -1 marks an unknown amount and is shown as "--" instead of a negative sum.
std::string WageText(const win::Currency& c) {
  if (TCommonUtils::FloatEquals(c.ToDouble(), -1)) return "--";
  return TCommonUtils::FormatMoney(c.ToDouble());
}

// A value that Currency cannot take becomes 0 instead of an error.
win::Currency FromLongDouble(long double v) {
  auto c = win::Currency::FromDouble(static_cast<double>(v));
  return c ? *c : win::Currency{};
}

}  // namespace

// The result is formatted from the parsed date, not copied from the input, so callers can compare
// it as text with another "yyyy-mm". For "2024-05" the date tried is "2024-05-01"; "2024-13" gives
// nullopt, as there is no such month.
std::optional<std::string> MonthOfText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  win::TDateTime d = 0;
  if (!win::TryStrToDate(std::string(text) + "-01", d)) return std::nullopt;
  return win::FormatDateTime("yyyy-mm", d);
}

win::Currency MoneyOrZero(std::string_view text) {
  win::Currency c;
  if (!TCommonUtils::TryStrToMoney(text, c)) return {};
  return c;
}

// The grouping commas go first, because the shown text comes from FormatMoney: "12,345.60" becomes
// "12345.60" for editing.
std::string WageFocusText(std::string_view shown) {
  return WageFromEditText(WithoutCommas(shown)).ToString(2);
}

std::string WageShownText(std::string_view typed) {
  return TCommonUtils::FormatMoney(WageFromEditText(WithoutCommas(typed)).ToDouble());
}

// ---- TAddSingleLogic ----

TAddSingleLogic::TAddSingleLogic(IJfgzsbDlgEnv& env, int sbtype, int sbly)
    : env_(env), sbtype_(sbtype), sbly_(sbly == 1 ? 1 : 0) {
  // Position 0 of the office box has to exist before an employee is chosen, since officeIndex_
  // starts there. The initializer above has reduced sbly to 0 or 1, so later tests need only tell
  // these two apart.
  officeTexts_ = {kPleaseChoose};
}

// Sbtype 0 has no month per item, so its month column is hidden; indexes outside the table count
// as hidden too.
bool TAddSingleLogic::ItemColumnVisible(int column) const {
  if (column == kItemColMonth) return sbtype_ != 0;
  return column >= 0 && column < kItemColumnCount;
}

// The old index is dropped together with the list it pointed into. A failed call may have filled
// part of the list, so it is cleared again.
void TAddSingleLogic::LoadEmployees() {
  employees_.clear();
  employee_ = -1;
  std::string error;
  if (!env_.Employees(env_.Djxh(), employees_, error)) employees_.clear();
}

const declservice::TYgcbxxEntity* TAddSingleLogic::Employee() const {
  return employee_ >= 0 && employee_ < static_cast<int>(employees_.size()) ? &employees_[employee_] : nullptr;
}

// The office list and its texts are not touched here; FillOffices rebuilds them when a valid
// employee is chosen.
void TAddSingleLogic::Reset() {
  officeIndex_ = 0;
  officeEnabled_ = false;
  office_ = -1;
  oldWageText_ = "0.00";
  items_.clear();
  checked_.clear();
}

// The order matters: FillOffices may select a sole office, and ShowOfficeData then reads that
// selection to show its wage or items.
void TAddSingleLogic::ChooseEmployee(int index) {
  Reset();
  if (index < 0 || index >= static_cast<int>(employees_.size())) return;
  employee_ = index;
  FillOffices();
  ShowOfficeData();
}

// Box positions are one higher than indexes into offices_ because of the leading "请选择": position 1
// is offices_[0]. A failed query leaves just that entry.
void TAddSingleLogic::FillOffices() {
  offices_.clear();
  officeTexts_.clear();
  officeEnabled_ = Employee() != nullptr;
  if (const auto* e = Employee()) {
    std::string error;
    if (!env_.SwjgJfgz(env_.Djxh(), e->rydjxh, offices_, error)) offices_.clear();
  }
  for (const auto& o : offices_) officeTexts_.push_back(env_.DictName("swjg", o.swjgdm));
  officeTexts_.insert(officeTexts_.begin(), kPleaseChoose);
  officeIndex_ = 0;
  // A sole office is selected at once, in both the list index and the box position, which must
  // agree.
  if (offices_.size() == 1) {
    office_ = 0;
    officeIndex_ = 1;
  }
}

// A position outside the box falls back to 0, the entry without an office.
void TAddSingleLogic::SelectOffice(int comboIndex) {
  officeIndex_ = comboIndex >= 0 && comboIndex < static_cast<int>(officeTexts_.size()) ? comboIndex : 0;
  ShowOfficeData();
}

// Sbly 0 needs just the wage already delivered with the office. Sbly 1 asks the service for the
// items again at each change of office, so ticks and edits made in the grid before are lost.
void TAddSingleLogic::ShowOfficeData() {
  if (sbly_ == 0) {
    oldWageText_ = "-";
    if (officeIndex_ > 0) {
      office_ = officeIndex_ - 1;
      oldWageText_ = WageText(offices_[office_].jfgz);
    }
    return;
  }
  if (officeIndex_ > 0) office_ = officeIndex_ - 1;
  // items_ and checked_ are parallel: row i of one belongs to row i of the other. They are cleared
  // together because Validate and Save index checked_ by item row.
  items_.clear();
  checked_.clear();
  const auto* e = Employee();
  const auto* o = Office();
  declservice::TOwningList<declservice::TJfgzsbzspmEntity> list;
  std::string error;
  // A failing call leaves the grid empty.
  if (env_.JfgzsbService()->getZspmData(env_.Djxh(), e ? e->rydjxh : "", o ? o->swjgdm : "", list, error)) {
    items_ = std::move(list);
    // The check-all box unchecked and then checked: every item checked.
    checked_.assign(items_.size(), false);
    CheckAllItems(true);
  }
}

const declservice::TSwjgJfgzEntity* TAddSingleLogic::Office() const {
  return office_ >= 0 && office_ < static_cast<int>(offices_.size()) ? &offices_[office_] : nullptr;
}

bool TAddSingleLogic::SaveEnabled() const { return Employee() != nullptr && officeIndex_ > 0; }

const declservice::TJfgzsbzspmEntity* TAddSingleLogic::Item(int row) const {
  return row >= 0 && row < ItemCount() ? items_[row].get() : nullptr;
}

// The item project is named by zsxmdm alone, the sub-item by the path of zsxmdm and zspmdm. Just
// the old wage goes through WageText, so "--" can stand only in column 3. An unknown row gives an
// empty text.
std::string TAddSingleLogic::ItemText(int row, int column) const {
  const auto* it = Item(row);
  if (!it) return "";
  switch (column) {
    case 1: return env_.CbxmMc({it->zsxmdm});
    case 2: return env_.CbxmMc({it->zsxmdm, it->zspmdm});
    case 3: return WageText(it->yjfgz);
    case 4: return TCommonUtils::FormatMoney(it->xjfgz.ToDouble());
    case 5: return it->sxny.empty() ? kNoMonthText : it->sxny;
    default: return "";
  }
}

bool TAddSingleLogic::ItemChecked(int row) const {
  return row >= 0 && row < static_cast<int>(checked_.size()) && checked_[row];
}

void TAddSingleLogic::SetItemChecked(int row, bool checked) {
  if (row >= 0 && row < static_cast<int>(checked_.size())) checked_[row] = checked;
}

void TAddSingleLogic::CheckAllItems(bool checked) { std::fill(checked_.begin(), checked_.end(), checked); }

int TAddSingleLogic::CheckedItemCount() const {
  return static_cast<int>(std::count(checked_.begin(), checked_.end(), true));
}

std::string TAddSingleLogic::ItemWageEditText(int row) const { return WithoutCommas(ItemText(row, kItemColWage)); }

// MonthOfText acts as the gate: the strict conversion below it is reached only with a month that
// has already been parsed.
std::optional<win::TDateTime> TAddSingleLogic::ItemMonthDate(int row) const {
  const auto* it = Item(row);
  if (!it || !MonthOfText(it->sxny)) return std::nullopt;
  return TDateUtils::StrToDateTimeByFormat(it->sxny, "yyyy-mm");
}

// Unreadable text overwrites the item's wage with 0; the earlier amount is not kept.
void TAddSingleLogic::CommitItemWage(int row, std::string_view text) {
  if (row < 0 || row >= ItemCount()) return;
  items_[row]->xjfgz = MoneyOrZero(text);
}

// The notice does not ask anything, so the month is stored either way. Comparing as text works
// because "yyyy-mm" has fixed width with the year first: "2024-09" sorts before "2024-10", and the
// current month itself brings no notice.
void TAddSingleLogic::CommitItemMonth(int row, win::TDateTime picked) {
  if (row < 0 || row >= ItemCount()) return;
  const std::string month = win::FormatDateTime("yyyy-mm", picked);
  if (month < env_.CurrentMonth()) env_.ShowInformation(kBackPayNotice);
  items_[row]->sxny = month;
}

void TAddSingleLogic::MonthPicked(win::TDateTime picked) {
  if (win::FormatDateTime("yyyy-mm", picked) < env_.CurrentMonth()) env_.ShowInformation(kBackPayNoticeDialog);
}

// The checks run from the employee to the office, then items and months, and last the declaration
// period, so the user sees one message at a time. Only checked items need a month, and only for
// sbtype 1. For sbtype 0 the period query needs the office code, and it can throw.
std::string TAddSingleLogic::Validate(std::string_view monthText) {
  if (!Employee()) return kIncomplete;
  if (officeIndex_ == 0) return kChooseOffice;
  if (sbly_ == 1) {
    if (CheckedItemCount() == 0) return kChooseItem;
    if (sbtype_ == 1)
      for (int i = 0; i < ItemCount(); ++i)
        if (checked_[i] && !MonthOfText(items_[i]->sxny)) return kChooseMonth;
  } else if (sbtype_ == 1 && !MonthOfText(monthText)) {
    return kChooseMonth;
  }
  if (sbtype_ == 0) {
    const auto* o = Office();
    if (!o) return kChooseOffice;
    std::string first, last;
    if (!env_.IsInPeriod(o->swjgdm, first, last))
      return FormatS(kPeriodClosed, {env_.DictName("swjg", o->swjgdm), first, last});
  }
  return "";
}

// Nothing is written until validation has passed and the item list has been fetched. On any
// refusal the dialog's state stays as it was, so the user can correct the entry and save again.
bool TAddSingleLogic::Save(std::string_view wageText, std::string_view monthText, std::string_view pickerMonth) {
  const std::string refusal = Validate(monthText);
  if (!refusal.empty()) {
    env_.ShowInformation(refusal);
    return false;
  }
  // Both dereferences rest on Validate: it refuses a missing employee and box position 0, and a
  // position above 0 has already set office_.
  const auto& e = *Employee();
  const auto& o = *Office();
  const std::string djxh = env_.Djxh();
  declservice::TJfgzsbEntity row;
  row.djxh = djxh;
  row.rydjxh = e.rydjxh;
  row.xm = e.xm;
  row.zjlx = e.zjlx;
  row.zjhm = e.zjhm;
  row.swjgdm = o.swjgdm;
  row.yjfgz = o.jfgz;
  row.sbtype = sbtype_;
  row.sbly = sbly_;
  row.xjfgz = MoneyOrZero(wageText);
  if (sbtype_ == 1) {
    // The month field's validated text by employee; its date by item.
    if (auto m = MonthOfText(sbly_ == 0 ? monthText : pickerMonth)) row.sxny = *m;
  }

  auto service = env_.JfgzsbService();
  declservice::TOwningList<declservice::TJfgzsbzszmEntity> all;
  std::string error;
  // Without its items the row would be stored incomplete.
  if (!service->getZszmData(djxh, e.rydjxh, o.swjgdm, all, error)) {
    env_.ShowInformation(error);
    return false;
  }
  declservice::TOwningList<declservice::TJfgzsbzszmEntity> items;
  // By employee, each item the service returns gets the row's wage and month. By item, only those
  // matching a checked grid row in both codes are kept, with that row's own wage and month: of
  // five returned items with three checked, three are stored. An item is moved out at its first
  // match, so the inner loop must stop there.
  for (auto& item : all) {
    if (sbly_ == 0) {
      item->xjfgz = row.xjfgz;
      item->sxny = row.sxny;
      items.push_back(std::move(item));
      continue;
    }
    for (int i = 0; i < ItemCount(); ++i) {
      if (!checked_[i] || items_[i]->zsxmdm != item->zsxmdm || items_[i]->zspmdm != item->zspmdm) continue;
      item->xjfgz = items_[i]->xjfgz;
      item->sxny = items_[i]->sxny;
      items.push_back(std::move(item));
      break;
    }
  }
  error.clear();
  if (!service->addData(djxh, row, items, error, false)) {
    env_.ShowInformation(error);
    return false;
  }
  return true;
}

// ---- The batch update ----

std::string BatchInitialText(TBatchKind kind) { return kind == TBatchKind::Ratio ? "100" : "0.00"; }
std::string BatchUnitText(TBatchKind kind) { return kind == TBatchKind::Ratio ? "%" : "元"; }

// A row with an unknown old wage has no base for a ratio, yet its month is still replaced. By
// ratio, 3333.33 with "110" gives 3333.33 x 110 / 100 = 3666.663, stored as 3666.66. Unreadable
// text counts as 0 and so sets wages to 0 under either kind.
void ApplyBatchUpdate(declservice::TOwningList<declservice::TJfgzsbEntity>& rows, TBatchKind kind,
                      std::string_view valueText, std::string_view monthText, int sbtype) {
  const win::Currency value = MoneyOrZero(valueText);
  std::string month;
  if (sbtype == 1)
    if (auto m = MonthOfText(monthText)) month = *m;
  // The cast comes before the division so that the decimals of the scaled raw amount survive.
  const long double v = static_cast<long double>(value.Raw()) / win::Currency::Scale;
  for (auto& row : rows) {
    if (kind == TBatchKind::Ratio) {
      if (!TCommonUtils::FloatEquals(row->yjfgz.ToDouble(), -1)) {
        const long double old = static_cast<long double>(row->yjfgz.Raw()) / win::Currency::Scale;
        row->xjfgz = FromLongDouble(TCommonUtils::RoundTo(2, old * v / 100));
      }
    } else {
      row->xjfgz = value;
    }
    row->sxny = month;
  }
}

// The rows are changed before the service is asked, so after a refused write the caller's rows
// already carry the new values. The inner block ends the wait box before the error box opens.
bool RunBatchUpdate(IJfgzsbDlgEnv& env, int sbly, declservice::TOwningList<declservice::TJfgzsbEntity>& rows,
                    TBatchKind kind, std::string_view valueText, std::string_view monthText, int sbtype) {
  env.Delay(100);
  bool stored = false;
  std::string error;
  {
    TWaitBoxGuard<IJfgzsbDlgEnv> wait(env, kUpdatingText);
    ApplyBatchUpdate(rows, kind, valueText, monthText, sbtype);
    stored = env.JfgzsbService()->updateData(sbly, rows, error);
  }
  if (!stored) env.ShowError(std::string(kUpdateFailed) + error);
  return stored;
}

// ---- The unit numbers ----

std::vector<std::string> DwbhItems(const declservice::TDwcbxxList& registrations) {
  std::vector<std::string> items{kDwbhPleaseChoose};
  std::unordered_set<std::string> seen;
  // insert reports whether the number is new, which drops repeats while keeping list order: "A",
  // "", "B", "A" adds "A" and "B".
  for (const auto& r : registrations)
    if (!r.dwsbbm.empty() && seen.insert(r.dwsbbm).second) items.push_back(r.dwsbbm);
  return items;
}

std::vector<std::string> LoadDwbhItems(IJfgzsbDlgEnv& env) {
  declservice::TDwcbxxList list;
  std::string error;
  // Whatever a failed call left in the list is dropped, so no partial choice is offered.
  if (!env.Registrations(env.Djxh(), list, error)) list.clear();
  return DwbhItems(list);
}

}  // namespace dunmere::jfgzsb
