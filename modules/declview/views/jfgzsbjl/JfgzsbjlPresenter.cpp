/*
 * Drives two paged lists: the declaration records with their feedback request, and the employees
 * of one record with summary and export. In both, FullReload asks for the whole list with page -1
 * only to count it, lets the page table work out its pages and goes to page 1; LoadPage fetches
 * the current page into the rows from which the cell methods answer. Conditions are read from the
 * view at each query. Opening a record hands its keys on as parameters, which the second
 * presenter's Create reads back, so Create has to run before any load.
 */
#include "views/jfgzsbjl/JfgzsbjlPresenter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>

#include "utils/CodeTexts.h"
#include "utils/CommonUtils.h"
#include "views/ViewPrompts.h"
#include "views/ViewGuards.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace dunmere::jfgzsbjl {
namespace {

// The casts matter for UTF-8 text: isspace is undefined for the negative values its bytes have
// where char is signed.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Money(const win::Currency& value) { return TCommonUtils::FormatMoney(value.ToDouble()); }

// Replaces the first occurrence only; a text without it comes back unchanged.
std::string Replace(std::string text, std::string_view what, std::string_view with) {
  if (size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

// The whole text must be one number that fits an int, apart from spaces around it: " 12 " gives 12
// and "+5" gives 5, while "", "12a" and "99999999999" give nothing.
std::optional<int> ParseInt(std::string_view text) {
  std::string t = Trim(text);
  std::string_view v = t;
  // from_chars does not accept a leading plus sign, so it is removed here.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

// -1 is what the service gets when no state is chosen. The first entry of the list and a value
// that is not a number both lead to it.
int StateCondition(int index, std::string_view value) {
  if (index <= 0) return -1;
  return ParseInt(value).value_or(-1);
}

// Turns a month into its first and last day: "2024-02" gives "2024-02-01" and "2024-02-29". Any
// text that is not a valid month of seven characters gives two empty strings.
std::pair<std::string, std::string> MonthBounds(std::string_view month) {
  win::TDateTime first = 0;
  if (month.size() != 7 || !win::TryStrToDate(std::string(month) + "-01", first)) return {};
  int y = 0, m = 0, d = 0;
  win::DecodeDate(first, y, m, d);
  char from[16], to[16];
  std::snprintf(from, sizeof from, "%04d-%02d-01", y, m);
  std::snprintf(to, sizeof to, "%04d-%02d-%02d", y, m, win::DaysInMonth(y, m));
  return {from, to};
}

void Guard(IJfgzsbjlEnv& env, const std::function<void()>& handler) {
  GuardHandler(env, handler);
}

// ---- The declaration records ----

TJfgzsbjlPresenter::TJfgzsbjlPresenter(IJfgzsbjlEnv& env, IJfgzsbjlView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

TRecordConditions TJfgzsbjlPresenter::DefaultConditions() const {
  TRecordConditions c;
  c.ztIndex = 0;
  c.ztValue = kRecordStates[0].value;
  std::tie(c.from, c.to) = MonthBounds(env_.CurrentMonth());
  return c;
}

void TJfgzsbjlPresenter::Create() {
  rows_.clear();
  view_.SetConditions(DefaultConditions());
  autoResponse_ = EqualsNoCase(env_.Param("autoresponse"), "1");
}

void TJfgzsbjlPresenter::Load() {
  env_.Delay(100);
  {
    // The inner block ends the guard, and with it the wait box, before the count-down prompt
    // appears.
    TWaitBoxGuard<IJfgzsbjlEnv> wait(env_, kLoadingText);
    FullReload();
  }
  if (!autoResponse_) return;
  // A switch that is empty or not a number falls back to the default seconds.
  const int seconds =
      ParseInt(env_.SysDiffer(kCountDownSwitch, env_.AreaCode())).value_or(kDefaultCountDown);
  if (env_.ShowCountDown(kCountDownText, seconds, kCountDownTitle)) Feedback();
  // Runs whether or not the prompt was accepted; after a feedback request it shows the new states
  // of the records.
  FullReload();
}

void TJfgzsbjlPresenter::FullReload() {
  const TRecordConditions c = view_.Conditions();
  std::vector<declservice::TJfgzsbjlEntity> all;
  std::string error;
  const bool ok = env_.RecordService()->getData(env_.Djxh(), all, error, -1, pages_.PageSize,
                                                StateCondition(c.ztIndex, c.ztValue), c.from, c.to);
  // The count has to be set before CalcPageCount, and the pages worked out before page 1 is set. A
  // failed call counts as no records.
  pages_.RecordCount = ok ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJfgzsbjlPresenter::LoadPage() {
  const TRecordConditions c = view_.Conditions();
  std::vector<declservice::TJfgzsbjlEntity> page;
  std::string error;
  // The rows shown stay until the new ones are there (a call that throws changes
  // nothing); a failing call leaves the page empty.
  const bool ok = env_.RecordService()->getData(env_.Djxh(), page, error, pages_.CurrentPage, pages_.PageSize,
                                                StateCondition(c.ztIndex, c.ztValue), c.from, c.to);
  rows_.clear();
  if (ok) rows_ = std::move(page);
  view_.RowsChanged();
}

void TJfgzsbjlPresenter::Reset() { view_.SetConditions(DefaultConditions()); }

// Asks for the results of all waiting records, whatever the view's conditions are: state 1 and
// empty month bounds are passed, not the user's choice.
void TJfgzsbjlPresenter::Feedback() {
  auto service = env_.RecordService();
  const std::string djxh = env_.Djxh();
  std::vector<declservice::TJfgzsbjlEntity> waiting;
  std::string error;
  if (!service->getData(djxh, waiting, error, -1, pages_.PageSize, 1, "", "")) {
    // The waiting records are unknown: saying there are none would be wrong.
    env_.ShowInformation(kFeedbackFailed + error);
    return;
  }
  if (waiting.empty()) {
    env_.ShowInformation(kNothingWaiting);
    return;
  }
  // With autoResponse_ set, the accepted count-down has already taken the place of this question.
  if (!autoResponse_ && !env_.AskQuestion(kFeedbackQuestion)) return;
  env_.Delay(100);
  int32_t count = 0;
  // Emptied so that the messages below carry only the text of the feedback call.
  error.clear();
  {
    TWaitBoxGuard<IJfgzsbjlEnv> wait(env_, kFeedbackWaitText);
    service->getResponseData(djxh, waiting, count, error);
  }
  // With three waiting records, a count of 0 reports failure, 3 reports that all are done, and 1
  // or 2 a partial result with the service's text.
  if (count == 0)
    env_.ShowInformation(kFeedbackFailed + error);
  else if (count == static_cast<int32_t>(waiting.size()))
    env_.ShowInformation(kFeedbackAllDone);
  else
    env_.ShowInformation(kFeedbackPartly + error);
}

void TJfgzsbjlPresenter::FeedbackClick() {
  Feedback();
  // Reloads the current page only, so the user stays where the button was pressed.
  LoadPage();
}

void TJfgzsbjlPresenter::Open(int row) {
  const declservice::TJfgzsbjlEntity* r = Row(row);
  if (!r) return;
  // The keys zbid, swjgdm, sbtype and sbly are read again by TJfgzsbjlmxPresenter::Create, so a
  // name changed here must be changed there too.
  std::string params;
  env_.SetParamValue(params, "swjgdm", r->swjgdm);
  env_.SetParamValue(params, "zbid", std::to_string(r->id));
  env_.SetParamValue(params, "sbtype", std::to_string(r->sbtype));
  env_.SetParamValue(params, "sbly", std::to_string(r->sbly));
  env_.SetParamValue(params, "PrevFuncCode", kRecordsFuncCode);
  env_.RunPortalFunction(kResultsFuncCode, params);
}

// Null for a row out of range. The pointer is good only until the next load replaces rows_.
const declservice::TJfgzsbjlEntity* TJfgzsbjlPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? &rows_[row] : nullptr;
}

std::string TJfgzsbjlPresenter::CellText(int row, int column) const {
  const declservice::TJfgzsbjlEntity* r = Row(row);
  if (!r) return "";
  switch (column) {
    // The number runs on over the pages: with 10 rows a page, the first row of page 2 shows 0 + 1
    // + 1 * 10 = 11. The max keeps numbers from going negative while CurrentPage is still 0.
    case 0: return std::to_string(row + 1 + (std::max(pages_.CurrentPage, 1) - 1) * pages_.PageSize);
    case 1: return r->sbrq;
    case 2: return r->sbtype == 0 ? "年度缴费工资申报" : r->sbtype == 1 ? "日常缴费工资申报" : "";
    case 3: return env_.DictName("swjg", r->swjgdm);
    case 4: return std::to_string(r->zgzs);
    case 5: return DeclarationBatchStatusText(r->zt);
    case kRecordColOpen: return kOpenText;
    default: return "";
  }
}

std::string TJfgzsbjlPresenter::CellHint(int row, int column) const {
  const declservice::TJfgzsbjlEntity* r = Row(row);
  // The state cell shows the service's feedback text as its hint when there is one; the other
  // cells repeat their text.
  if (r && column == 5 && !r->fkjg.empty()) return r->fkjg;
  return CellText(row, column);
}

// ---- The employees of a record ----

TJfgzsbjlmxPresenter::TJfgzsbjlmxPresenter(IJfgzsbjlEnv& env, IJfgzsbjlmxView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TJfgzsbjlmxPresenter::Create() {
  rows_.clear();
  zbid_ = ParseInt(env_.Param("zbid")).value_or(0);
  sbtype_ = ParseInt(env_.Param("sbtype")).value_or(0);
  sbly_ = ParseInt(env_.Param("sbly")).value_or(0);
  swjgdm_ = env_.Param("swjgdm");
  // "edit" and "isfirst" come with the parameters but change nothing here.
  env_.Param("edit");
  env_.Param("isfirst");
  // Without a record id and an office the view stays empty: loading, paging and export all return
  // at once. A missing or unreadable zbid becomes 0 and so ends up here.
  valid_ = zbid_ != 0 && !swjgdm_.empty();
  swjgName_ = env_.DictName("swjg", swjgdm_);
  zjlxNames_.clear();
  zjlxCodes_.clear();
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt is put in front of both lists, so that an index chosen in the view still picks the
  // matching code. Query treats index 0 as no choice.
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), kPleaseChoose);
  view_.SetConditions(TResultConditions{0, "", 0, kZjhmPlaceholder});
}

// Columns 3 and 4 hold the insurance item and its sub-item, which only the by-item rows carry;
// column 7 holds the month and is hidden for sbtype 0.
bool TJfgzsbjlmxPresenter::ColumnVisible(int column) const {
  if (column == 3 || column == 4) return sbly_ != 0;
  if (column == 7) return sbtype_ != 0;
  return column >= 0 && column < kResultColumnCount;
}

void TJfgzsbjlmxPresenter::Load() {
  if (!valid_) return;
  LoadSummary();
  env_.Delay(100);
  FullReload();
}

void TJfgzsbjlmxPresenter::LoadSummary() {
  TSummary s;
  std::string error;
  // The figures go into a local first, so a failed call leaves the summary shown before untouched.
  if (!env_.DetailService()->getStatisticalData(zbid_, sbly_, s.total, s.succeeded, s.partly, s.failed, error)) return;
  summary_ = s;
  view_.SummaryChanged();
}

TJfgzsbjlmxPresenter::TQuery TJfgzsbjlmxPresenter::Query() {
  const TResultConditions c = view_.Conditions();
  TQuery q;
  // Index 0 and an index outside the table leave the state at its default, so no entry past the
  // end is read.
  if (c.ztIndex > 0 && c.ztIndex < static_cast<int>(std::size(kResultStates)))
    q.zt = ParseInt(kResultStates[c.ztIndex].value).value_or(-1);
  q.xm = Trim(c.xm);
  if (c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size())) q.zjlx = zjlxCodes_[c.zjlxIndex];
  q.zjhm = Trim(c.zjhm);
  // The placeholder is set as the field's real text by Create and Reset, so it has to be taken out
  // here or it would be searched for as a number.
  if (q.zjhm == kZjhmPlaceholder) q.zjhm.clear();
  return q;
}

void TJfgzsbjlmxPresenter::FullReload() {
  if (!valid_) return;
  env_.Delay(100);
  // The guard lives to the end of the method, so the box also covers setting page 1 and whatever
  // that starts.
  TWaitBoxGuard<IJfgzsbjlEnv> wait(env_, kLoadingText);
  const TQuery q = Query();
  declservice::TOwningList<declservice::TJfgzsbjlmxEntity> all;
  std::string error;
  const bool ok = env_.DetailService()->getData(zbid_, sbly_, all, error, -1, pages_.PageSize, q.xm, q.zjlx, q.zjhm, q.zt);
  pages_.RecordCount = ok ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJfgzsbjlmxPresenter::LoadPage() {
  if (!valid_) return;
  const TQuery q = Query();
  declservice::TOwningList<declservice::TJfgzsbjlmxEntity> page;
  std::string error;
  const bool ok = env_.DetailService()->getData(zbid_, sbly_, page, error, pages_.CurrentPage, pages_.PageSize, q.xm,
                                                q.zjlx, q.zjhm, q.zt);
  // The old rows are dropped only after the call has returned; if it throws, they stay as they
  // were.
  rows_.clear();
  if (ok) rows_ = std::move(page);
  view_.RowsChanged();
}

void TJfgzsbjlmxPresenter::Reset() { view_.SetConditions(TResultConditions{0, "", 0, kZjhmPlaceholder}); }

void TJfgzsbjlmxPresenter::Export(IViewPrompts& prompts) {
  // A view without its record has nothing to export.
  if (!valid_) return;
  // Both a cancelled dialog and an empty name end the export without a message.
  std::optional<std::string> file = prompts.ChooseSaveFile(kExportFilter, workbook::XlsxName(kExportName));
  if (!file || file->empty()) return;
  // An existing file is never replaced: the user is told its name and has to start again with
  // another.
  if (env_.FileExists(*file)) {
    env_.ShowInformation(Replace(kFileExists, "%s", *file));
    return;
  }
  const std::string templ = env_.SubAppPath("M7") + kExportFolder + workbook::XlsxName(kExportTemplate);
  // The template is copied to the chosen place first, and the service then writes the rows into
  // that copy.
  bool ok = env_.CopyFile(templ, *file);
  if (ok) {
    const TQuery q = Query();
    declservice::TOwningList<declservice::TJfgzsbjlmxEntity> all;
    std::string error;
    auto service = env_.DetailService();
    // Page -1 asks for all rows that match the conditions, not just the page shown. If that fails,
    // the && skips the writing, and the one message below reports the failure.
    ok = service->getData(zbid_, sbly_, all, error, -1, pages_.PageSize, q.xm, q.zjlx, q.zjhm, q.zt) &&
         service->ExportToXls(*file, sbtype_, sbly_, all, error);
  }
  env_.ShowInformation(ok ? kExportDone : kExportFailed);
}

const declservice::TJfgzsbjlmxEntity* TJfgzsbjlmxPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? rows_[row].get() : nullptr;
}

std::string TJfgzsbjlmxPresenter::CellText(int row, int column) const {
  const declservice::TJfgzsbjlmxEntity* r = Row(row);
  if (!r) return "";
  // Only rows of the by-item class have the item codes; for the others the cast gives null and
  // columns 3 and 4 stay empty.
  const auto* xz = dynamic_cast<const declservice::TJfgzsbjlmxxzEntity*>(r);
  switch (column) {
    case 0: return r->xm;
    case 1: return env_.DictName("zjlx", r->zjlx);
    case 2: return r->zjhm;
    case 3: return xz ? env_.CbxmMc({xz->zsxmdm}) : "";
    case 4: return xz ? env_.CbxmMc({xz->zsxmdm, xz->zspmdm}) : "";
    // The path with both codes names the sub-item, where column 3 passes the item code alone.
    case 5:
      // A previous wage of -1 stands for no amount and is shown as "--", so it cannot be taken for
      // a real figure; 0 is still shown as money.
      if (TCommonUtils::FloatEquals(r->yjfgz.ToDouble(), -1)) return "--";
      return Money(r->yjfgz);
    case 6: return Money(r->xjfgz);
    case 7: return r->sxny;
    case kResultColState: return SuccessStateText(r->zt);
    default: return "";
  }
}

std::string TJfgzsbjlmxPresenter::CellHint(int row, int column) const {
  const declservice::TJfgzsbjlmxEntity* r = Row(row);
  if (r && column == kResultColState && !r->fkjg.empty()) return r->fkjg;
  return CellText(row, column);
}

// Only the state cell of a row with zt 2 is marked; a row out of range gives false.
bool TJfgzsbjlmxPresenter::Highlighted(int row, int column) const {
  const declservice::TJfgzsbjlmxEntity* r = Row(row);
  return r && column == kResultColState && r->zt == 2;
}

}  // namespace dunmere::jfgzsbjl
