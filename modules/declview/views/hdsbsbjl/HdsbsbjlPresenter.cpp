/*
 * Holds the logic of two lists, the declaration records and the employee lines of one item, and
 * reaches the screen only through view interfaces. In both, the conditions become a JSON query
 * kept in query_, its count sets up the paging, and LoadPage fetches one page into rows_, from
 * which the cell texts are computed. Page loads reuse the stored query, so edits to the conditions
 * take effect only with the next search. Create has to run first, because it reads the switches or
 * the dictionary that later calls depend on. Void and FetchAll change records through the manager
 * and then refresh a row or the whole list.
 */
#include "views/hdsbsbjl/HdsbsbjlPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "views/JsonFields.h"
#include "utils/CodeTexts.h"
#include "workbook/workbook.h"
#include "win/text.h"

namespace dunmere::hdsbsbjl {
namespace {

using nlohmann::json;
using jsonfields::TextOf;
using jsonfields::IntOf;
using jsonfields::NumOf;
using jsonfields::ParseArray;

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through untouched, so file
// names with Chinese text survive.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }
void Remove(std::vector<int>& v, int x) { v.erase(std::remove(v.begin(), v.end(), x), v.end()); }

std::string Trimmed(const std::string& s) { return win::Trim(s); }

}  // namespace

std::string RowNumber(int number, int count) {
  const int digits = static_cast<int>(std::to_string(std::max(count, 0)).size());
  char buf[32];
  // The precision pads with zeros but does not cut: number 7 of count 120 gives "007", and a
  // number longer than the count keeps all its digits.
  std::snprintf(buf, sizeof buf, "%.*d", digits, number);
  return buf;
}

// Comparing text gives date order only while both sides use the same zero-padded form, as in
// "yyyy-mm-dd": "2024-02-01" against "2024-01-31" is reversed.
bool DatesReversed(std::string_view from, std::string_view to) { return Lower(from) > Lower(to); }

// ---- Records ----

THdsbsbjlPresenter::THdsbsbjlPresenter(hdsb::IHdsbEnv& env, IHdsbsbjlEnv& more, IHdsbsbjlView& view,
                                       declview::TPageTable& pages)
    : env_(env), more_(more), view_(view), pages_(pages) {}

void THdsbsbjlPresenter::Create() {
  showPayment_ = hdsb::SameKey(env_.SysDiffer("sfktKkjgCx", ""), "Y");
  hideKind_ = hdsb::SameKey(env_.SysDiffer("sbftsjfms", ""), "y");
}

int THdsbsbjlPresenter::FixedWidth(int column) const {
  switch (column) {
    case kColKind: return hideKind_ ? 0 : kRecordColumns[kColKind].width;
    case kColPayment: return showPayment_ ? kRecordColumns[kColPayment].width : 0;
    case kColPay: return showPayment_ ? kRecordColumns[kColPay].width : 0;
    default: return -1;
  }
}

json THdsbsbjlPresenter::BuildQuery() {
  const TRecordConditions c = view_.Conditions();
  json q = json::object();
  q["sbzl"] = "1";
  // Index 0 is the "请选择" entry, whose value is only a blank, so it must not reach the query as a
  // filter.
  if (c.stateIndex > 0) q["sbjkzt"] = c.stateValue;
  if (!c.from.empty()) q["sbrqq"] = c.from;
  if (!c.to.empty()) q["sbrqz"] = c.to;
  return q;
}

void THdsbsbjlPresenter::Count() {
  pages_.RecordCount = env_.Manager()->GetCount(query_.dump());
  pages_.CalcPageCount();
  view_.ShowRecordCount();
  // Comes last because the page load it leads to needs query_ and the new page count in place.
  pages_.SetCurrentPage(1);
}

void THdsbsbjlPresenter::Search() {
  const TRecordConditions c = view_.Conditions();
  // Checked only when both ends are given, since an open range cannot be reversed. On an error the
  // previous query_ and the list stay as they were.
  if (!c.from.empty() && !c.to.empty() && DatesReversed(c.from, c.to)) {
    env_.ShowError(kDatesReversed);
    return;
  }
  query_ = BuildQuery();
  Count();
}

void THdsbsbjlPresenter::Reload() {
  query_ = BuildQuery();
  Count();
}

void THdsbsbjlPresenter::LoadPage() {
  rows_ = json::array();
  // Both lists hold row indexes of the current page, so they lose their meaning once rows_ is
  // replaced.
  voidShown_.clear();
  voidHidden_.clear();
  std::string text;
  // When the fetch fails rows_ stays an empty array, and the view is still told, so it does not go
  // on showing the previous page.
  if (env_.Manager()->GetData(query_.dump(), text, pages_.CurrentPage, pages_.PageSize)) rows_ = ParseArray(text);
  view_.RowsChanged();
}

void THdsbsbjlPresenter::Reset() {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(more_.Today(), y, m, d);
  TRecordConditions c;
  c.stateIndex = 0;
  c.stateValue = kStates[0].value;
  c.from = win::FormatDateTime("yyyy-mm-dd", win::EncodeDate(y, m, 1));
  // The last day of the month is the day before the first of the next, which also covers leap
  // years. In December 2024 the next month is 2025-01-01, and one day less gives 2024-12-31.
  const int nextY = m == 12 ? y + 1 : y, nextM = m == 12 ? 1 : m + 1;
  c.to = win::FormatDateTime("yyyy-mm-dd", win::EncodeDate(nextY, nextM, 1) - 1);
  view_.SetConditions(c);
}

std::string THdsbsbjlPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const json& r = rows_[static_cast<size_t>(row)];
  // A missing field reads as -99, which matches none of the states tested below, so an incomplete
  // record offers neither payment nor void.
  const int64_t sbzt = IntOf(r, "sbzt", -99), jkzt = IntOf(r, "jkzt", -99);
  switch (column) {
    // Numbers run on across pages: page 3 with 20 rows a page and row 4 gives (3 - 1) * 20 + 4 + 1
    // = 45.
    case 0: return std::to_string((std::max(pages_.CurrentPage, 1) - 1) * pages_.PageSize + row + 1);
    case 1: {
      auto it = r.find("sbsj");
      if (it != r.end() && it->is_number()) return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", it->get<double>());
      return TextOf(r, "sbsj");
    }
    case 2: return IntOf(r, "sbms", 0) == 0 ? "日常申报" : "特殊缴费申报";
    case 3: return hdsb::MoneyText(NumOf(r, "yjfehj"));
    case 4: return env_.DictName("swjg", TextOf(r, "swjgdm"));
    case 5: return DataSourceText(TextOf(r, "sjly"));
    case 6: return DeclarationStatusText(static_cast<int>(sbzt));
    case 7: return sbzt == 1 ? PaymentStatusText(static_cast<int>(jkzt)) : std::string();
    case 8: return "查看";
    case 9: return sbzt == 1 && (jkzt == 0 || jkzt == 2) ? "缴款" : "";
    case 10:
      // The outcome of a void made on this page outranks the record's own fields: a link shown
      // again wins over a hidden one, and only then do sbzt and jkzt decide.
      if (Contains(voidShown_, row)) return "作废";
      if (Contains(voidHidden_, row)) return "";
      return sbzt == 1 && jkzt == 0 ? "作废" : "";
    default: return {};
  }
}

int THdsbsbjlPresenter::CellAlign(int column) const {
  if (column == kColState) return showPayment_ ? 2 : 0;
  return column >= 0 && column < kRecordColumnCount ? kRecordColumns[column].align : 0;
}

bool THdsbsbjlPresenter::CellLink(int row, int column) const {
  // Whole columns count as links here, even where a cell is blank. HandCursor and Click test the
  // text separately.
  if (column >= kColOpen && column <= kColVoid) return true;
  return column == kColState && CellUnderlined(row, column);
}

bool THdsbsbjlPresenter::CellUnderlined(int row, int column) const {
  if (column != kColState || row < 0 || row >= RowCount()) return false;
  const int64_t sbzt = IntOf(rows_[static_cast<size_t>(row)], "sbzt", -99);
  return sbzt == 2 || sbzt == 5;
}

void THdsbsbjlPresenter::Click(int row, int column) {
  // An empty cell ignores the click, so a payment or void link that CellText leaves out cannot be
  // triggered.
  if (row < 0 || row >= RowCount() || CellText(row, column).empty()) return;
  const json& r = rows_[static_cast<size_t>(row)];
  if (column == kColState) {
    if (CellUnderlined(row, column)) env_.ShowInformation(TextOf(r, "sbjgxxxx"));
  } else if (column == kColOpen) {
    more_.ShowDeclaredDetail(static_cast<int>(IntOf(r, "ID", -1)), static_cast<int>(IntOf(r, "sbms", 0)),
                             static_cast<int>(IntOf(r, "sbzt", -99)), TextOf(r, "yzpzxh"));
  } else if (column == kColPay) {
    env_.RunPortalFunction(kPaymentFuncCode, "");
  } else if (column == kColVoid) {
    Void(row);
  }
}

void THdsbsbjlPresenter::DblClick(int row, int column) {
  if (column >= 0 && column <= 5) Click(row, kColOpen);
}

void THdsbsbjlPresenter::Void(int row) {
  if (row < 0 || row >= RowCount()) return;
  const json& r = rows_[static_cast<size_t>(row)];
  const int64_t sbzt = IntOf(r, "sbzt", -99);
  // Checked again here because Void is public and can be called without Click. State 5, a failed
  // void, is accepted so that the void can be repeated, but jkzt must be 0 in either case.
  if ((sbzt != 1 && sbzt != 5) || IntOf(r, "jkzt", -99) != 0) return;
  if (!env_.AskQuestion(kVoidQuestion)) return;
  auto mgr = env_.Manager();
  std::string record = r.dump();
  bool ok = false;
  {
    // The inner scope destroys the progress object before any of the messages below is shown.
    hdsb::TProgressScope progress(env_, kVoidProgress);
    ok = mgr->Sbzf(record, progress.get(), 100);
  }
  if (!ok) {
    env_.ShowError(std::string(kVoidFailed) + mgr->GetErrorMsg());
    return;
  }
  // Sbzf works on the record as text, which is read back here. Parsing without exceptions yields a
  // non-object for bad text, and the row then keeps its old content.
  json after = json::parse(record, nullptr, false);
  if (after.is_object()) rows_[static_cast<size_t>(row)] = after;
  Remove(voidShown_, row);
  // Hides the link even if the returned record still has sbzt 1 and jkzt 0, so the same void is
  // not sent twice from this page.
  voidHidden_.push_back(row);
  view_.RowChanged(row);
  if (env_.SysDiffer("zdfk_sbzf", env_.AreaCode()) == "true")
    AutoVoidResult(row);
  else
    env_.ShowInformation(kVoidSent);
}

void THdsbsbjlPresenter::AutoVoidResult(int row) {
  const std::string text = env_.SysDiffer("zdfk_sbzf_ddms", env_.AreaCode());
  int seconds = kDefaultCountDown;
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used);
    // The whole text has to be a number: "15" gives 15, while "15s" stops after two of three
    // characters and keeps the default of 10. Text without a number, or one too large for int,
    // throws and also keeps the default.
    if (used == text.size()) seconds = v;
  } catch (const std::exception&) {
  }
  // If the count-down returns false the void stays submitted and its link hidden; the result can
  // still be had through FetchAll.
  if (!env_.ShowCountDown(kVoidCountDown, seconds, kCountDownTitle)) return;
  auto mgr = env_.Manager();
  std::string record = rows_[static_cast<size_t>(row)].dump();
  bool ok = false;
  {
    hdsb::TProgressScope progress(env_, kVoidResultProgress);
    ok = mgr->SbzfFk(record, progress.get(), 100);
  }
  if (!ok) {
    env_.ShowError(std::string(kResultFailed) + mgr->GetErrorMsg());
    return;
  }
  json after = json::parse(record, nullptr, false);
  if (after.is_object()) rows_[static_cast<size_t>(row)] = after;
  const json& r = rows_[static_cast<size_t>(row)];
  // Any state but 4 counts as a failed void. The row moves from voidHidden_ to voidShown_, which
  // brings the link back for another try.
  if (IntOf(r, "sbzt", -99) != 4) {
    Remove(voidHidden_, row);
    voidShown_.push_back(row);
    view_.RowChanged(row);
    env_.ShowError(std::string(kVoidFailed) + TextOf(r, "sbjgxxxx"));
  } else {
    view_.RowChanged(row);
    if (!TextOf(r, "sbjgxxxx").empty())
      env_.ShowError(TextOf(r, "sbjgxxxx"));
    else
      env_.ShowInformation(kVoidDone);
  }
}

void THdsbsbjlPresenter::FetchAll(bool withMessages) {
  // Clears the busy state on every way out, including the early returns and exceptions. Its
  // destructor swallows errors because an exception leaving a destructor would end the program.
  struct TBusy {
    IHdsbsbjlView& v;
    explicit TBusy(IHdsbsbjlView& view) : v(view) { v.SetBusy(true); }
    ~TBusy() {
      try {
        v.SetBusy(false);
      } catch (...) {
      }
    }
  } busy(view_);
  auto mgr = env_.Manager();
  std::string text;
  if (!mgr->GetAllSbdfkjl(text)) {
    // The silent run has to end with a list, so it reloads even on failure. With messages, the
    // error is shown and the present list is left alone.
    if (withMessages)
      env_.ShowError(mgr->GetErrorMsg());
    else
      Reload();
    return;
  }
  // Parsed before the next call, which reuses text for its own result.
  const json pending = ParseArray(text);
  json unpaid = json::array();
  if (showPayment_) {
    if (!mgr->GetAllWjkjl(text)) {
      if (withMessages)
        env_.ShowError(mgr->GetErrorMsg());
      else
        Reload();
      return;
    }
    unpaid = ParseArray(text);
  }
  if (pending.empty() && unpaid.empty()) {
    if (withMessages)
      env_.ShowInformation(kNothingPending);
    else
      Reload();
    return;
  }
  if (withMessages && !env_.AskQuestion(kFetchQuestion)) return;
  std::vector<std::string> errors;
  // Many records tend to fail for the same reason, so each distinct text is kept once, in order of
  // first appearance.
  auto add = [&errors](const std::string& e) {
    if (std::find(errors.begin(), errors.end(), e) == errors.end()) errors.push_back(e);
  };
  {
    hdsb::TProgressScope progress(env_, kFetchProgress);
    // Each record gets an equal share of the 100 progress points, rounded: 3 records give 33 each.
    // The sum is not zero here, because the case of two empty lists has returned above.
    const int32_t step = static_cast<int32_t>(std::lround(100.0 / static_cast<double>(pending.size() + unpaid.size())));
    for (const json& r : pending) {
      std::string one = r.dump();
      const int64_t sbzt = IntOf(r, "sbzt", -99);
      bool ok = true;
      // State 0 awaits the result of a declaration and state 3 that of a void, each with its own
      // call. Other states are passed over without an error.
      if (sbzt == 0)
        ok = mgr->SbFk(one, progress.get(), step);
      else if (sbzt == 3)
        ok = mgr->SbzfFk(one, progress.get(), step);
      if (!ok) add(mgr->GetErrorMsg());
    }
    if (!unpaid.empty()) {
      // Requested only when there is something to query, because getting the payment manager can
      // throw.
      auto payment = more_.PaymentMgr();
      for (const json& r : unpaid) {
        const std::string yzpzxh = TextOf(r, "yzpzxh");
        std::string result;
        // The deduction result is handed to the declaration manager to be stored. A failed query
        // only adds its error, and the loop goes on with the next record.
        if (payment->Kkqkcx(yzpzxh, result, progress.get(), step))
          mgr->UpdateKkjg(yzpzxh, result);
        else
          add(payment->GetErrorMsg());
      }
    }
  }
  if (withMessages) {
    if (errors.empty()) {
      env_.ShowInformation(kFetchDone);
    } else {
      std::string message = kFetchFailed;
      for (size_t i = 0; i < errors.size(); ++i) message += (i ? "\r\n" : "") + errors[i];
      env_.ShowError(message);
    }
  }
  Reload();
}

// ---- Pre-processing detail ----

THdsbryxxPresenter::THdsbryxxPresenter(hdsb::IHdsbEnv& env, IHdsbsbjlEnv& more, IHdsbryxxView& view,
                                       declview::TPageTable& pages, hdsb::TItem item)
    : env_(env), more_(more), view_(view), pages_(pages), item_(std::move(item)) {}

void THdsbryxxPresenter::Create() {
  zjlxNames_.clear();
  zjlxCodes_.clear();
  more_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt goes to index 0 of both lists, which keeps names and codes parallel. Query and
  // CellText rely on this by treating index 0 as no document type.
  zjlxNames_.insert(zjlxNames_.begin(), "请选择");
  zjlxCodes_.insert(zjlxCodes_.begin(), "请选择");
}

void THdsbryxxPresenter::Query() {
  const TDetailConditions c = view_.Conditions();
  query_ = json::object();
  if (item_ && item_->GetZbID() > 0) {
    query_["zbid"] = item_->GetZbID();
    query_["dwhdid"] = item_->GetDwhdid();
  }
  if (const std::string xm = Trimmed(c.xm); !xm.empty()) query_["xm"] = xm;
  // The range check also covers the -1 that a combo box without a selection reports.
  if (c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size())) query_["zjlx"] = zjlxCodes_[c.zjlxIndex];
  if (const std::string zjhm = Trimmed(c.zjhm); !zjhm.empty()) query_["zjhm"] = zjhm;
  pages_.RecordCount = item_ ? item_->GetCount(query_.dump()) : 0;
  digits_ = static_cast<int>(std::to_string(std::max(pages_.RecordCount, 0)).size());
  pages_.CalcPageCount();
  view_.ShowRecordCount();
  view_.SetExportEnabled(pages_.RecordCount > 0);
  // The form passes itself in as pages_, so this call arrives at its SetCurrentPage, which calls
  // LoadPage. It must therefore follow the query and the counts.
  pages_.SetCurrentPage(1);
}

void THdsbryxxPresenter::LoadPage() {
  rows_ = json::array();
  std::string text;
  if (item_ && item_->GetData(query_.dump(), text, pages_.CurrentPage, pages_.PageSize)) rows_ = ParseArray(text);
  view_.RowsChanged();
}

std::string THdsbryxxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const json& r = rows_[static_cast<size_t>(row)];
  switch (column) {
    // Padded to the width of the total: the first row of page 2, with 50 rows a page and 120
    // records, shows "051".
    case 0: return RowNumber((std::max(pages_.CurrentPage, 1) - 1) * pages_.PageSize + row + 1, pages_.RecordCount);
    case 1: return TextOf(r, "xm");
    case 2: {
      const std::string code = TextOf(r, "zjlx");
      // Starts at 1 to skip the prompt. A code the dictionary does not hold shows as an empty
      // cell.
      for (size_t i = 1; i < zjlxCodes_.size(); ++i)
        if (zjlxCodes_[i] == code) return zjlxNames_[i];
      return {};
    }
    case 3: return TextOf(r, "zjhm");
    case 4: return hdsb::MoneyText(NumOf(r, "zzgz"));
    case 5: return hdsb::MoneyText(NumOf(r, "jfjs"));
    case 6: return hdsb::RateText(NumOf(r, "fl"));
    case 7: return hdsb::MoneyText(NumOf(r, "yjfe"));
    case 8: return TextOf(r, "grsbbm");
    default: return {};
  }
}

std::string THdsbryxxPresenter::ProposedFileName() const {
  if (!item_) return "预处理信息明细.xlsx";
  return env_.CbxmMc({item_->GetZsxmDm(), item_->GetZspmDm()}) + "_" + item_->GetFkssqq() + "至" +
         item_->GetFkssqz() + "_预处理信息明细.xlsx";
}

void THdsbryxxPresenter::Export() {
  if (!item_) return;
  const std::string templ = more_.M7Path() + workbook::XlsxName(kExportTemplate);
  if (!env_.FileExists(templ)) {
    env_.ShowError(kNoTemplate);
    return;
  }
  std::string file;
  if (!env_.ChooseSaveFile(kExportFilter, ProposedFileName(), file)) return;
  // Any other extension becomes ".xlsx".
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  // A dot counts only after the last slash: "/a.b/list" has no extension and becomes
  // "/a.b/list.xlsx", "list.xls" becomes "list.xlsx", and "list.XLSX" stays as it is.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!hasExt)
    file += ".xlsx";
  else if (Lower(file.substr(dot)) != ".xlsx")
    file = file.substr(0, dot) + ".xlsx";
  // Tested after the extension is settled, because the final name may differ from the one chosen
  // in the dialog.
  if (env_.FileExists(file)) {
    env_.ShowError("\"" + file + "\"" + kFileExists);
    return;
  }
  if (!more_.CopyNewFile(templ, file)) {
    env_.ShowError(kExportFailed);
    return;
  }
  bool ok = false;
  {
    hdsb::TProgressScope progress(env_, kExportProgress);
    // Fills the copied template using the query of the last search, with no page passed, so
    // neither the page on screen nor later edits to the conditions matter.
    ok = item_->ExportToXLS(file, query_.dump(), 100, progress.get());
  }
  if (ok)
    env_.ShowInformation(kExportDone);
  else
    env_.ShowError(std::string(kExportFailedWith) + item_->GetErrorMsg());
}

}  // namespace dunmere::hdsbsbjl
