/*
 * Holds the state behind a paged grid of declared contribution wages and turns the form's events
 * into service calls, messages and refreshed views. Create fills the kind, the mode and the lists,
 * and the later calls build on them; it fetches no page itself, Load does. FullReload counts the
 * rows that match the conditions and selects page 1, and the page table then calls back into
 * LoadPage, which replaces rows_ and checked_ together. Edits and row actions hand copies of rows
 * to the service, and a refused edit is undone by reading the page again.
 */
#include "views/jfgzsb/JfgzsbPresenter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "utils/CommonUtils.h"
#include "utils/DateUtils.h"
#include "views/ViewGuards.h"
#include "workbook/workbook.h"

namespace dunmere::jfgzsb {

// The position in this table is the column number that CellText, ColumnVisible, kColWage (8) and
// kColMonth (9) use, so inserting or moving an entry means changing those as well.
const TColumnDef kColumns[kColumnCount] = {
    {"", 30, false},
    {"主管税务机关", 240, false},
    {"姓名", 100, false},
    {"证件类型", 150, false},
    {"证件号码", 200, false},
    {"征收项目", 200, false},
    {"征收品目", 200, false},
    {"原缴费工资（元）", 140, true},
    {"新缴费工资（元）", 140, true},
    {"生效年月", 100, false},
};

namespace {

// Text of blanks alone gives "", because the second loop stops at b. The casts matter:
// std::isspace is undefined for negative values, which the bytes of Chinese text can be where char
// is signed.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Undoes the thousands separators for the wage editor, since WageFromEditText reads "1,234.50" as
// 0 but "1234.50" as the number.
std::string WithoutCommas(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ',') out += c;
  return out;
}

// The text with each "%s" / "%d" replaced by the next argument.
std::string Format(std::string_view text, std::initializer_list<std::string> args) {
  // Inserted arguments are not scanned again, so a file name containing "%s" stays as it is.
  // Placeholders beyond the last argument are copied unchanged. With the arguments "10" and "8",
  // "共 %d 条数据，成功导入 %d 条数据。" becomes "共 10 条数据，成功导入 8 条数据。".
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd') && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The other windows disabled while it lives.
class TWindowsGuard {
 public:
  explicit TWindowsGuard(IJfgzsbView& view) : view_(view) { view_.DisableOtherWindows(); }
  // Runs on early returns and exceptions too. What the view throws is swallowed, because an
  // exception leaving a destructor ends the program.
  ~TWindowsGuard() {
    try {
      view_.EnableOtherWindows();
    } catch (...) {
    }
  }
  // A copy would enable the windows a second time, and earlier than the long call ends.
  TWindowsGuard(const TWindowsGuard&) = delete;
  TWindowsGuard& operator=(const TWindowsGuard&) = delete;

 private:
  IJfgzsbView& view_;
};

}  // namespace

// Copying through the base class alone would slice a by-item row and lose its zsxmdm and zspmdm,
// so the derived class is tested first.
std::unique_ptr<declservice::TJfgzsbEntity> CopyRow(const declservice::TJfgzsbEntity& row) {
  if (auto* xz = dynamic_cast<const declservice::TJfgzsbxzEntity*>(&row))
    return std::make_unique<declservice::TJfgzsbxzEntity>(*xz);
  return std::make_unique<declservice::TJfgzsbEntity>(row);
}

// The whole trimmed text must be one number: " 3500.5 " gives 3500.5, while "3500元" leaves
// characters unread and gives 0. A number outside the range of double (ERANGE) or one that
// Currency cannot hold also gives 0.
win::Currency WageFromEditText(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return {};
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE) return {};
  auto c = win::Currency::FromDouble(static_cast<double>(TCommonUtils::RoundTo(4, v)));
  return c ? *c : win::Currency{};
}

TJfgzsbPresenter::TJfgzsbPresenter(IJfgzsbEnv& env, IJfgzsbView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

// The kind is read first because PendingCount sends sbtype_ to the service. An exception from a
// service leaves the members set so far as they are.
void TJfgzsbPresenter::Create() {
  sbtype_ = env_.Sbtype();
  rows_.clear();
  checked_.clear();
  itemCodes_ = env_.ZspmCodes(env_.Djxh());
  ygzs_ = env_.Ygzs(env_.Djxh());
  // Rows of the by-item mode of this kind decide the start mode.
  int byItem = PendingCount(1);
  SetMode(byItem > 0 ? 1 : 0);
  switchVisible_ = EqualsNoCase(Trim(env_.SysDiffer("showAxzJfgz")), "01") && env_.IsJgsydw(env_.Djxh());
}

// Fetches the rows just to count them. Callers test for more than 0, so a failed call (-1) takes
// the same way as no pending rows; in Create that means mode 0.
int TJfgzsbPresenter::PendingCount(int sbly) {
  declservice::TOwningList<declservice::TJfgzsbEntity> all;
  std::string error;
  if (!env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly, all, error, -1, 0, "", "", "", "")) return -1;
  return static_cast<int>(all.size());
}

void TJfgzsbPresenter::SetMode(int sbly) {
  // Every value but 1 becomes 0, which SwitchMode relies on when it computes the other mode as 1 -
  // sbly_.
  sbly_ = sbly == 1 ? 1 : 0;
  zjlxNames_.clear();
  zjlxCodes_.clear();
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt goes in front of both lists so that one combo index fits names and codes alike;
  // index 0 then means no choice, and Query leaves it out.
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), kPleaseChoose);
  ResetConditions();
  view_.ModeChanged();
}

// The number edit gets its placeholder text as a real value, which Query has to recognise and drop
// again.
void TJfgzsbPresenter::ResetConditions() { view_.SetConditions(TConditions{"", 0, kZjhmPlaceholder}); }

void TJfgzsbPresenter::Load() {
  env_.Delay(100);
  // The guard lives to the end of the method, so the wait text covers the count as well as the
  // page that FullReload brings in.
  TWaitBoxGuard<IJfgzsbEnv> wait(env_, kLoadingText);
  FullReload();
}

TJfgzsbPresenter::TQuery TJfgzsbPresenter::Query() const {
  TConditions c = view_.Conditions();
  TQuery q;
  q.xm = Trim(c.xm);
  // Index 0 is the prompt and an index outside the list has no code; both give "", which means no
  // filter. Index 2 gives the second real code of the dictionary, because the prompt has shifted
  // the list by one.
  q.zjlx = c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size()) ? zjlxCodes_[c.zjlxIndex] : "";
  q.zjhm = Trim(c.zjhm);
  // Without this the hint text would be searched for as a document number.
  if (q.zjhm == kZjhmPlaceholder) q.zjhm.clear();
  return q;
}

// Page -1 asks for the matching rows without paging, and only their number is kept. The order
// counts: CalcPageCount works from RecordCount, and selecting page 1 comes last because it
// triggers LoadPage. After a failed call the count is 0 and page 1 is still selected.
void TJfgzsbPresenter::FullReload() {
  const TQuery q = Query();
  declservice::TOwningList<declservice::TJfgzsbEntity> all;
  std::string error;
  bool ok = env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, all, error, -1, pages_.PageSize, q.xm, q.zjlx,
                                          q.zjhm, "");
  pages_.RecordCount = ok ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJfgzsbPresenter::LoadPage() {
  const TQuery q = Query();
  std::string error;
  declservice::TOwningList<declservice::TJfgzsbEntity> page;
  // The rows the tree shows stay until the new ones are there (a call that throws
  // changes nothing); a failing call leaves the page empty.
  const bool ok = env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, page, error, pages_.CurrentPage,
                                                pages_.PageSize, q.xm, q.zjlx, q.zjhm, "");
  rows_.clear();
  if (ok) rows_ = std::move(page);
  // The marks belong to row positions, not to records, so each load clears them and sizes the list
  // to the new rows. CheckedCopies and States need both lists to be equally long.
  checked_.assign(rows_.size(), false);
  view_.RowsChanged();
  view_.StatesChanged();
}

void TJfgzsbPresenter::Search() { FullReload(); }

void TJfgzsbPresenter::Reset() { ResetConditions(); }

bool TJfgzsbPresenter::SwitchMode() {
  if (PendingCount(sbly_) > 0) {
    if (!env_.AskQuestion(kSwitchQuestion)) return false;
    // The pending rows are cleared while sbly_ still names the old mode; after SetMode the call
    // would hit the rows of the other one. Answering no returns before anything has changed.
    env_.JfgzsbService()->clearData(env_.Djxh(), sbtype_, sbly_, "");
  }
  SetMode(1 - sbly_);
  FullReload();
  return true;
}

std::string TJfgzsbPresenter::Hint1(bool shown) const {
  // The area's text comes before the choice by kind, so in area 32 a shown hint is the same for
  // the annual kind (0) as for the others.
  if (shown && env_.AreaCode() == kArea32) return kHint1Area32;
  return sbtype_ == 0 ? kHint1Annual : kHint1Default;
}

std::string TJfgzsbPresenter::SblyCaption() const {
  return sbly_ == 1 ? "按职工申报缴费工资" : "按险种申报缴费工资";
}

// With kind 0 and mode 0 the two item columns and the month column are hidden; with kind 1 and
// mode 1 every column from 0 to 9 is visible. Other numbers give false.
bool TJfgzsbPresenter::ColumnVisible(int column) const {
  if (column == 5 || column == 6) return sbly_ == 1;
  if (column == kColMonth) return sbtype_ != 0;
  return column >= 0 && column < kColumnCount;
}

// The keys are the ones AddMenuSelect compares with, so both places change together. Area 32 gets
// no single entry, in line with its hint, which does not mention it.
std::vector<TMenuItem> TJfgzsbPresenter::AddMenu() const {
  std::vector<TMenuItem> items;
  if (env_.AreaCode() != kArea32) items.push_back({"单个录入", "add_single"});
  items.push_back({"外部文件导入", "import"});
  items.push_back({"导入模板下载", "download_template"});
  items.push_back({"添加全部正常缴费职工", "add_zczg"});
  items.push_back({"按单位编号添加缴费职工", "add_dwbh"});
  return items;
}

std::vector<TMenuItem> TJfgzsbPresenter::ExportMenu() const {
  return {{"选中数据", "select_item"}, {"全部数据", "all_item"}};
}

std::vector<TMenuItem> TJfgzsbPresenter::ExportCbzgMenu() const {
  std::vector<TMenuItem> items;
  if (sbly_ != 1) return items;
  // The empty key is the empty sub-item code that ExportCbzg and ExportCbzgName take for all
  // employees.
  items.push_back({"所有参保职工", ""});
  for (const std::string& code : itemCodes_) items.push_back({"【" + env_.ZspmMc(code) + "】参保职工", code});
  return items;
}

// The pointer is owned by rows_ and is valid until the next LoadPage replaces the rows. An index
// outside the page gives null, which callers use as their range check.
const declservice::TJfgzsbEntity* TJfgzsbPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? rows_[row].get() : nullptr;
}

std::string TJfgzsbPresenter::CellText(int row, int column) const {
  const declservice::TJfgzsbEntity* r = Row(row);
  if (!r) return "";
  // Null for a row of the by-person class, whose two item columns are then empty.
  auto* xz = dynamic_cast<const declservice::TJfgzsbxzEntity*>(r);
  switch (column) {
    case 1: return env_.DictName("swjg", r->swjgdm);
    case 2: return r->xm;
    case 3: return env_.DictName("zjlx", r->zjlx);
    case 4: return r->zjhm;
    case 5: return xz ? env_.CbxmMc({xz->zsxmdm}) : "";
    case 6: return xz ? env_.CbxmMc({xz->zsxmdm, xz->zspmdm}) : "";
    case 7:
      // An old wage of -1 is shown as "--" instead of as an amount.
      if (TCommonUtils::FloatEquals(r->yjfgz.ToDouble(), -1)) return "--";
      return TCommonUtils::FormatMoney(r->yjfgz.ToDouble());
    case 8: return TCommonUtils::FormatMoney(r->xjfgz.ToDouble());
    case 9: return r->sxny.empty() ? kNoMonthText : r->sxny;
    default: return "";
  }
}

bool TJfgzsbPresenter::EditableFrame(int row, int column, int focusedRow) {
  return (column == kColWage || column == kColMonth) && row != focusedRow;
}

bool TJfgzsbPresenter::Checked(int row) const {
  return row >= 0 && row < static_cast<int>(checked_.size()) && checked_[row];
}

// A click that arrives for a row no longer on the page is ignored.
void TJfgzsbPresenter::SetChecked(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(checked_.size())) return;
  checked_[row] = checked;
  view_.StatesChanged();
}

void TJfgzsbPresenter::CheckAll(bool checked) {
  std::fill(checked_.begin(), checked_.end(), checked);
  view_.RowsChanged();
  view_.StatesChanged();
}

int TJfgzsbPresenter::CheckedCount() const {
  return static_cast<int>(std::count(checked_.begin(), checked_.end(), true));
}

TButtonStates TJfgzsbPresenter::States() const {
  TButtonStates s;
  int n = CheckedCount();
  s.deleteEnabled = n > 0;
  s.chkAllEnabled = !rows_.empty();
  // The test for rows is needed because on an empty page 0 marks would equal 0 rows and the box
  // would appear checked.
  s.chkAllChecked = !rows_.empty() && n == RowCount();
  s.submitEnabled = !rows_.empty() && !submitting_;
  return s;
}

std::string TJfgzsbPresenter::WageEditText(int row) const { return WithoutCommas(CellText(row, kColWage)); }

// The caller has already put the new value into rows_[row] and checked the index. The service gets
// a copy, so the row on the page stays owned here. On refusal the reload discards the edited
// value, and with it the page's check marks.
bool TJfgzsbPresenter::WriteRow(int row) {
  declservice::TOwningList<declservice::TJfgzsbEntity> copies;
  copies.push_back(CopyRow(*rows_[row]));
  std::string error;
  if (env_.JfgzsbService()->updateData(sbly_, copies, error)) {
    view_.RowsChanged();
    return true;
  }
  // The cell must show what is stored, not what was refused.
  env_.ShowError(error);
  LoadPage();
  return false;
}

bool TJfgzsbPresenter::CommitWage(int row, std::string_view text) {
  if (!Row(row)) return false;
  rows_[row]->xjfgz = WageFromEditText(text);
  return WriteRow(row);
}

std::optional<win::TDateTime> TJfgzsbPresenter::MonthEditDate(int row) const {
  std::string text = CellText(row, kColMonth);
  win::TDateTime probe = 0;
  // A stored "2024-05" becomes "2024-05-01" and passes as a date. The prompt shown for a missing
  // month fails the test, which leaves the picker empty.
  if (text.empty() || !win::TryStrToDate(text + "-01", probe)) return std::nullopt;
  return TDateUtils::StrToDateTimeByFormat(text, "yyyy-mm");
}

bool TJfgzsbPresenter::CommitMonth(int row, win::TDateTime picked) {
  if (!Row(row)) return false;
  std::string month = win::FormatDateTime("yyyy-mm", picked);
  // Comparing as text is enough because "yyyy-mm" has a fixed width with the year first: "2023-12"
  // sorts before "2024-01". The notice only informs; the month is stored either way.
  if (month < env_.CurrentMonth()) env_.ShowInformation(kBackPayNotice);
  rows_[row]->sxny = month;
  return WriteRow(row);
}

// ---- Actions ----

declservice::TOwningList<declservice::TJfgzsbEntity> TJfgzsbPresenter::CheckedCopies() const {
  declservice::TOwningList<declservice::TJfgzsbEntity> copies;
  for (int i = 0; i < RowCount(); ++i)
    if (Checked(i)) copies.push_back(CopyRow(*rows_[i]));
  return copies;
}

std::string TJfgzsbPresenter::TemplatePath() {
  // The parts are joined without a separator because SubAppPath and kTemplateFolder both end with
  // one.
  return env_.SubAppPath("M7") + kTemplateFolder + workbook::XlsxName(sbly_ == 1 ? kTemplateByItem : kTemplateByPerson);
}

std::string TJfgzsbPresenter::ExportCbzgName(const std::string& zspmdm) const {
  if (sbly_ != 1) return workbook::XlsxName(kExportName);
  if (zspmdm.empty()) return workbook::XlsxName(kAllCbzgName);
  // In mode 1 a code whose name is "X" proposes "【X】参保职工列表.xlsx".
  return workbook::XlsxName(Format(kItemCbzgName, {env_.ZspmMc(zspmdm)}));
}

std::string TJfgzsbPresenter::WorkbookProblem(const std::string& file) {
  // The reader reports by throwing, and here that becomes text, so Import can treat an unreadable
  // file like any other failure with a reason.
  try {
    workbook::TWorkbook book;
    book.Open(file);
    if (book.SheetCount() < 1) return kNoSheet + file;
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

void TJfgzsbPresenter::AddMenuSelect(std::string_view key, IViewPrompts& prompts, IJfgzsbDialogs& dialogs) {
  // The count is the one read in Create. With no employees every item of the menu is refused, the
  // template download included.
  if (ygzs_ == 0) {
    env_.ShowInformation(kNoStaffHint);
    return;
  }
  if (key == "add_single") {
    dialogs.AddSingle(sbtype_, sbly_);
    // Reloads whatever the dialog returned, so the grid shows what the service holds afterwards.
    FullReload();
  } else if (key == "import") {
    Import(prompts);
  } else if (key == "download_template") {
    DownloadTemplate(prompts);
  } else if (key == "add_zczg") {
    AddEmployees("");
  } else if (key == "add_dwbh") {
    std::string dwbh;
    if (dialogs.SelectDwbh(dwbh)) AddEmployees(dwbh);
  }
}

void TJfgzsbPresenter::AddEmployees(const std::string& dwbh) {
  bool ok = false;
  std::string error;
  std::vector<declservice::TSwjgEntity> closed;
  {
    TWaitBoxGuard<IJfgzsbEnv> wait(env_, kAddingText);
    auto service = env_.JfgzsbService();
    // Clearing comes before adding, otherwise the rows just added would be removed. An empty dwbh
    // stands for no restriction to one unit number.
    service->clearData(env_.Djxh(), sbtype_, sbly_, dwbh);
    ok = service->addZczg(env_.Djxh(), sbtype_, sbly_, error, dwbh);
    // Only the annual kind fills the list of closed offices; for other kinds it stays empty and
    // success gives the plain done message.
    if (sbtype_ == 0) {
      std::string ignored;
      service->delSwjgData(env_.Djxh(), sbtype_, sbly_, closed, ignored);
    }
    // Runs after a failure too, since the old rows were already cleared. The block ends here so
    // that the wait guard is gone before a message is shown.
    FullReload();
  }
  if (!ok) {
    env_.ShowInformation(kAddFailed + error);
    return;
  }
  if (closed.empty()) {
    env_.ShowInformation(kAddDone);
    return;
  }
  std::string lines;
  for (const declservice::TSwjgEntity& office : closed)
    lines += Format(kClosedOffice, {env_.DictName("swjg", office.swjgdm), office.kssj, office.jssj});
  env_.ShowInformation(lines);
}

void TJfgzsbPresenter::Import(IViewPrompts& prompts) {
  // The question is asked only when there is something to lose, and before the file dialog, so
  // refusing either one leaves the pending rows alone.
  if (PendingCount(sbly_) > 0 && !env_.AskQuestion(kImportQuestion)) return;
  std::optional<std::string> file = prompts.ChooseOpenFile(kOpenFilter);
  if (!file || file->empty()) return;
  env_.Delay(100);
  bool ok = false;
  int32_t total = 0, imported = 0;
  std::string error;
  {
    TWaitBoxGuard<IJfgzsbEnv> wait(env_, kImportingText);
    // Declared after the wait box and so destroyed before it: the windows are enabled again first,
    // then the wait guard ends, and only then do the messages follow.
    TWindowsGuard windows(view_);
    // A file that cannot be read leaves the pending rows as they are.
    error = WorkbookProblem(*file);
    if (error.empty()) {
      auto service = env_.JfgzsbService();
      service->clearData(env_.Djxh(), sbtype_, sbly_, "");
      ok = service->importData(env_.Djxh(), *file, sbtype_, sbly_, total, imported, error);
    }
  }
  if (!ok) {
    env_.ShowError(kImportFailed + error);
    return;
  }
  FullReload();
  std::string text = Format(kImportDone, {std::to_string(total), std::to_string(imported)});
  // With 10 rows read and 8 imported, a second line points to the error marks in the file; with
  // equal numbers it is left out.
  if (total != imported) text += std::string("\r\n") + kImportMarks;
  env_.ShowInformation(text);
}

void TJfgzsbPresenter::DownloadTemplate(IViewPrompts& prompts) {
  std::optional<std::string> file = prompts.ChooseSaveFile(kSaveFilter, workbook::XlsxName(kTemplateName));
  if (!file || file->empty()) return;
  // Checked here because CopyTemplate expects a target that does not exist yet.
  if (env_.FileExists(*file)) {
    env_.ShowInformation(Format(kFileExistsDot, {*file}));
    return;
  }
  std::string error;
  if (!env_.CopyTemplate(TemplatePath(), *file, error)) env_.ShowError(error);
}

void TJfgzsbPresenter::Delete() {
  declservice::TOwningList<declservice::TJfgzsbEntity> copies = CheckedCopies();
  if (copies.empty()) return;
  if (!env_.AskQuestion(Format(kDeleteQuestion, {std::to_string(copies.size())}))) return;
  bool ok = false;
  std::string error;
  {
    TWaitBoxGuard<IJfgzsbEnv> wait(env_, kDeletingText);
    TWindowsGuard windows(view_);
    ok = env_.JfgzsbService()->delData(sbly_, copies, error);
    // Done after a failure as well, so the grid shows what is really stored before the result
    // message appears.
    FullReload();
    LoadPage();
  }
  if (ok)
    env_.ShowInformation(kDeleteDone);
  else
    env_.ShowError(kDeleteFailed + error);
}

void TJfgzsbPresenter::BatchUpdate(IJfgzsbDialogs& dialogs) {
  declservice::TOwningList<declservice::TJfgzsbEntity> copies = CheckedCopies();
  if (!dialogs.BatchUpdate(sbtype_, sbly_, copies)) return;
  FullReload();
  env_.ShowInformation(kUpdateDone);
}

void TJfgzsbPresenter::Submit() {
  declservice::TOwningList<declservice::TJfgzsbEntity> all;
  std::string error;
  if (!env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, all, error, -1, 0, "", "", "", "")) all.clear();
  if (!env_.AskQuestion(Format(kSubmitQuestion, {std::to_string(all.size())}))) return;
  {
    // The button stays disabled until the submit is over, whatever happens.
    struct TBusy {
      // As a local class of a member function it may use the presenter's private members. States
      // reads submitting_, so each change has to be followed by StatesChanged for the button to
      // follow.
      TJfgzsbPresenter& p;
      explicit TBusy(TJfgzsbPresenter& presenter) : p(presenter) {
        p.submitting_ = true;
        p.view_.StatesChanged();
      }
      ~TBusy() {
        p.submitting_ = false;
        try {
          p.view_.StatesChanged();
        } catch (...) {
        }
      }
    } busy(*this);
    bool monthMissing = false, wageMissing = false;
    for (const auto& row : all) {
      if (sbtype_ == 1 && row->sxny.empty()) {
        monthMissing = true;
        // One row without a month is enough to refuse the submit. A missing wage does not end the
        // loop, because a later row may still lack its month, and that outweighs the wage
        // question.
        break;
      }
      if (TCommonUtils::FloatEquals(row->xjfgz.ToDouble(), 0)) wageMissing = true;
    }
    if (monthMissing) {
      env_.ShowError(kNoMonthRefusal);
    } else if (!wageMissing || env_.AskQuestion(kNoWageQuestion)) {
      env_.Delay(100);
      int32_t total = 0, submitted = 0;
      {
        TWaitBoxGuard<IJfgzsbEnv> wait(env_, kSubmittingText);
        env_.JfgzsbService()->submitData(env_.Djxh(), sbtype_, sbly_, total, submitted, error);
      }
      // Tested before the comparison with total, so 0 submitted of 0 is reported as a failure and
      // not as complete success.
      if (submitted == 0) {
        env_.ShowInformation(Format(kSubmitFailed, {error}));
      } else if (submitted == total) {
        env_.ShowInformation(kSubmitDone);
        std::string params;
        if (EqualsNoCase(Trim(env_.SysDifferOfArea(kAutoFeedbackSwitch, env_.AreaCode())), "true"))
          env_.SetParamValue(params, "autoresponse", "1");
        env_.RunPortalFunction(kRecordsFunction, params);
      } else {
        env_.ShowInformation(Format(kSubmitPartly, {std::to_string(total), std::to_string(submitted),
                                                    std::to_string(total - submitted), error}));
      }
    }
  }
  // Selecting the same page again makes the table call LoadPage, so the user stays on the page and
  // sees the rows as they are after the submit. It also runs when the submit was refused or the
  // wage question was answered with no.
  pages_.SetCurrentPage(pages_.CurrentPage);
}

void TJfgzsbPresenter::Export(std::string_view key, IViewPrompts& prompts) {
  const bool everything = key == "all_item";
  // An empty text means that nothing has gone wrong yet. The checks and calls below fill it, and
  // each path that does not return early ends in the one failure message at the bottom.
  std::string failure;
  if (!everything && CheckedCount() == 0)
    failure = kExportNoneChecked;
  else if (everything && rows_.empty())
    failure = kExportNothing;
  if (failure.empty()) {
    std::optional<std::string> file = prompts.ChooseSaveFile(kSaveFilter, workbook::XlsxName(kExportName));
    if (!file || file->empty()) return;
    if (env_.FileExists(*file)) {
      failure = Format(kFileExists, {*file});
    } else if (env_.CopyTemplate(TemplatePath(), *file, failure)) {
      declservice::TOwningList<declservice::TJfgzsbEntity> rows;
      bool ok = true;
      if (everything) {
        const TQuery q = Query();
        // Page -1 takes the rows of every page that match the conditions, not just the loaded one.
        // The checked rows, by contrast, can only come from the current page.
        ok = env_.JfgzsbService()->getData(env_.Djxh(), sbtype_, sbly_, rows, failure, -1, pages_.PageSize, q.xm,
                                           q.zjlx, q.zjhm, "");
      } else {
        rows = CheckedCopies();
      }
      if (ok && env_.JfgzsbService()->exportData(*file, sbtype_, sbly_, rows, failure)) {
        env_.ShowInformation(kExportDone);
        return;
      }
    }
  }
  env_.ShowInformation(kExportFailed + failure);
}

void TJfgzsbPresenter::ExportCbzg(const std::string& zspmdm, IViewPrompts& prompts) {
  std::optional<std::string> file = prompts.ChooseSaveFile(kSaveFilter, ExportCbzgName(zspmdm));
  if (!file || file->empty()) return;
  if (env_.FileExists(*file)) {
    env_.ShowInformation(Format(kFileExists, {*file}));
    return;
  }
  std::string error;
  // The template must be in place before the service is given the file, and && skips the export
  // when the copy fails.
  const bool ok = env_.CopyTemplate(TemplatePath(), *file, error) &&
                  env_.JfgzsbService()->exportCbzgData(env_.Djxh(), *file, sbtype_, sbly_, error, zspmdm);
  env_.ShowInformation(ok ? kExportDone : kExportCbzgFailed);
}

void TJfgzsbPresenter::Guard(const std::function<void()>& handler) {
  GuardHandler(env_, handler);
}

}  // namespace dunmere::jfgzsb
