/*
 * Drives the settlement's declaration form and its list of records, without touching a widget:
 * both presenters work through a view interface and reach services only through the surroundings.
 * The form's presenter keeps the declaration as one JSON head plus the sheets of its lines; edits
 * go into the sheets, the total into the head, and Save writes both together. The list's presenter
 * turns conditions into a stored query, loads pages by it and keeps a check for each row. Opening
 * a row hands its whole record and the list's window handle to the form as parameters.
 */
#include "views/jssb/JssbPresenter.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "utils/CodeTexts.h"
#include "views/ViewGuards.h"

namespace dunmere::jssb {
namespace {

// Never throws on odd data: a missing member, a null or a value that is no object gives an empty
// text. A number is written out, so 2026 becomes "2026".
std::string Text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The integer of a member (a number or a decimal text); the fallback otherwise.
int64_t IntOf(const Json& object, const char* key, int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  // A fraction is cut towards zero: 2.9 gives 2.
  if (it->is_number()) return static_cast<int64_t>(it->get<double>());
  if (it->is_string()) {
    const std::string s = it->get<std::string>();
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be a number: "12" gives 12, while "12a" and an empty text give the
    // fallback.
    if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return value;
  }
  return fallback;
}

// Parses without exceptions; broken text or anything but an array becomes an empty array, so
// callers can loop over the result directly.
Json ParseArray(const std::string& text) {
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_array() ? parsed : Json::array();
}

// Closes the progress window on every path.
struct TProgressCloser {
  // Not owned. The closer must be declared after the reference that holds the window, so that it
  // closes before that reference is released.
  sorrel::ICustomProgress* progress;
  ~TProgressCloser() {
    if (progress) progress->Close();
  }
};

}  // namespace

void Guard(IJssbEnv& env, const std::function<void()>& handler) {
  GuardHandler(env, handler);
}

// Reads a window handle back from its decimal text. Anything but digits to the end, such as "12x"
// or "-1", gives 0, which means no window.
uint64_t HandleFromText(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// ---- The declaration form ----

TJssbBbtxPresenter::TJssbBbtxPresenter(IJssbEnv& env, IJssbBbtxView& view) : env_(env), view_(view) {
  // Both functions capture this, so the presenter must stay where it was constructed.
  names_.agency = [this](std::string_view code) { return env_.DictName("sbjbjg", code); };
  names_.cbxm = [this](const std::vector<std::string>& path) { return env_.CbxmMc(path); };
}

std::string TJssbBbtxPresenter::OfficeName(const std::string& code) const {
  const std::string name = env_.DictName("swjg", code);
  // An office without a dictionary entry is shown by its code.
  return name.empty() ? code : name;
}

// Reads the total from the head and not from the sheets, so the head must be brought up to date
// first.
std::string TJssbBbtxPresenter::TotalText() const { return AmountText(AmountOf(head_, "ybjfehj")) + kYuan; }

// Opens a stored declaration when the parameters carry both a record and the list's window handle,
// and otherwise starts a new one on the choice page.
void TJssbBbtxPresenter::Show() {
  const std::string saved = env_.Param(kParamHead);
  const std::string handle = env_.Param(kParamRecordsView);
  Json head = saved.empty() ? Json() : Json::parse(saved, nullptr, false);
  // A record that is no valid JSON object also falls through to a new declaration.
  if (!saved.empty() && !handle.empty() && head.is_object()) {
    head_ = std::move(head);
    recordsView_ = HandleFromText(handle);
    const int64_t state = IntOf(head_, "sbzt", -1);
    // State -1 is not yet submitted, and a record without a state counts as such; 2 may be changed
    // again. Any other state opens for reading only.
    editable_ = state == -1 || state == 2;
    page_ = TBbtxPage::Adjustment;
    view_.ShowPage(page_);
    view_.SetHeader(Text(head_, "jsnf"), OfficeName(Text(head_, "swjgdm")));
    view_.SetEditable(editable_);
    auto jssb = env_.Jssb();
    std::string lines;
    if (!jssb->GetMxbData(static_cast<int32_t>(IntOf(head_, "id", -1)), lines)) {
      env_.ShowError(jssb->GetErrorMsg());
      // After the error the form still opens, with empty sheets under the stored heading.
      lines = "[]";
    }
    sheets_.SetLines(ParseArray(lines));
    Fill();
    return;
  }
  // A new declaration.
  view_.SetYearToday(env_.Now());
  std::vector<std::string> codes, names;
  // The result is not needed: without codes the office list is simply empty.
  env_.SwjgCodes(codes);
  for (const std::string& code : codes) names.push_back(OfficeName(code));
  view_.SetOffices(names, codes);
  editable_ = true;
  page_ = TBbtxPage::Choose;
  view_.ShowPage(page_);
  view_.SetEditable(editable_);
}

// Checks the choice, then the stored declarations, and only then downloads. The head and the
// sheets are replaced after the download succeeded, so a failure or a refused question leaves the
// form on the choice page.
void TJssbBbtxPresenter::Confirm() {
  const std::string year = view_.ChosenYear();
  if (year.empty()) {
    env_.ShowError(kNoYear);
    return;
  }
  // Index 0 is not an office, so the first real choice is 1.
  if (view_.ChosenOfficeIndex() <= 0) {
    env_.ShowError(kNoOffice);
    return;
  }
  const std::string code = view_.ChosenOfficeCode();
  auto jssb = env_.Jssb();

  // Every stored declaration of the office and year counts: one still to be submitted
  // blocks, one declared asks.
  std::string list;
  if (!jssb->GetZbData(Json{{"swjgdm", code}, {"jsnf", year}}.dump(), list, -1, -1)) {
    env_.ShowError(jssb->GetErrorMsg());
    return;
  }
  bool pending = false, declared = false;
  for (const Json& record : ParseArray(list)) {
    const int64_t state = IntOf(record, "sbzt", 0);
    pending = pending || state == -1;
    declared = declared || state == 1;
  }
  // Checked before the question: if one record is pending and another declared, the pending one
  // blocks and nothing is asked.
  if (pending) {
    env_.ShowError(kPendingExists);
    return;
  }
  if (declared && !env_.AskQuestion(kDeclaredQuestion)) return;

  std::string lines;
  bool ok = false;
  {
    // The inner block closes the progress window before an error message can appear.
    sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
    TProgressCloser closer{progress.get()};
    if (progress) progress->Show(kDownloadText, 100, kProgressCaption);
    ok = jssb->Jssbsjxz(year, code, lines, progress.get(), 100);
  }
  if (!ok) {
    env_.ShowError(jssb->GetErrorMsg());
    return;
  }
  // The id -1 marks a declaration that has no stored record yet. The number is made of month, day
  // and time without the year: 5 March, 14:22:10 gives "0305142210".
  head_ = Json{{"id", -1},     {"sbzl", 2},    {"sbdh", win::FormatDateTime("mmddhhnnss", env_.Now())},
               {"swjgdm", code}, {"sbzt", -1},   {"jkzt", 0},
               {"jsnf", year}};
  sheets_.SetLines(ParseArray(lines));
  page_ = TBbtxPage::Adjustment;
  view_.ShowPage(page_);
  view_.SetHeader(year, OfficeName(code));
  Fill();
}

void TJssbBbtxPresenter::Fill() {
  view_.FillSheets();
  view_.SetTotalText(TotalText());
  view_.SetMemo(Text(head_, "bz"));
  view_.SetPlan(Text(head_, "jhsx"));
}

// To be called after each change to the sheets: the head's total is what the text shows and what
// Save writes.
void TJssbBbtxPresenter::UpdateTotal() {
  head_["ybjfehj"] = sheets_.Total().ToDouble();
  view_.SetTotalText(TotalText());
}

void TJssbBbtxPresenter::EditAdj(int row, int column, std::string_view text) {
  if (!AdjEditable(row, column)) return;
  sheets_.CommitAdj(row, column, text);
  UpdateTotal();
  modified_ = true;
  // In the adjustment sheet each line is a column, standing after the label columns; taking those
  // off gives the line's index.
  view_.LineChanged(column - kAdjLabelColumns);
}

void TJssbBbtxPresenter::EditMain(int line, std::string_view text) {
  // In the main sheet a line is a row, and the wage column is the one this edit writes to.
  if (!MainEditable(line, kMainColGzze)) return;
  sheets_.CommitGzze(line, text);
  UpdateTotal();
  modified_ = true;
  view_.LineChanged(line);
}

// Switches between the two sheets; the choice page can be left only through Confirm.
void TJssbBbtxPresenter::Step() {
  if (page_ == TBbtxPage::Adjustment)
    page_ = TBbtxPage::Main;
  else if (page_ == TBbtxPage::Main)
    page_ = TBbtxPage::Adjustment;
  else
    return;
  view_.ShowPage(page_);
}

// Returns true when nothing is left to save, so a caller may close the form on true. On failure
// the modified mark stays and the save can be repeated.
bool TJssbBbtxPresenter::Save() {
  if (!modified_) return true;
  const std::string plan = view_.Plan();
  // An empty plan keeps the one already in the head, while the memo below is taken over even when
  // empty.
  if (!plan.empty()) head_["jhsx"] = plan;
  head_["bz"] = view_.Memo();
  head_["mxlb"] = sheets_.Lines();
  auto jssb = env_.Jssb();
  // Goes in as the record to store and comes back as the service completed it.
  std::string record = head_.dump();
  if (!jssb->SaveData(record)) {
    env_.ShowError(jssb->GetErrorMsg());
    return false;
  }
  // The keys the service wrote: a second save changes the same declaration.
  Json saved = Json::parse(record, nullptr, false);
  if (saved.is_object()) {
    head_ = std::move(saved);
    if (head_.contains("mxlb")) sheets_.SetLines(head_["mxlb"]);
  }
  modified_ = false;
  env_.ShowInformation(kSaved);
  // The handle is 0 for a new declaration, and the list may have been closed since it opened this
  // form, so the window is checked before it is told to reload.
  if (recordsView_ != 0 && env_.IsWindow(recordsView_)) env_.SendRecordsReload(recordsView_);
  return true;
}

void TJssbBbtxPresenter::Cancel() {
  if (!modified_) {
    view_.CloseForm();
    return;
  }
  // Answer 1 saves and closes only if that succeeded, 2 closes and drops the changes, and any
  // other answer stays in the form.
  switch (env_.AskYesNoCancel(kSaveQuestion)) {
    case 1:
      if (Save()) view_.CloseForm();
      return;
    case 2: view_.CloseForm(); return;
    default: return;
  }
}

// ---- The records ----

TJssbSbjlPresenter::TJssbSbjlPresenter(IJssbEnv& env, IJssbSbjlView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

// Fills the choices for office and year first and queries last, since the query reads its
// conditions from the view.
void TJssbSbjlPresenter::Show() {
  std::vector<std::string> codes;
  if (env_.SwjgCodes(codes)) view_.SetOfficeCount(std::to_string(codes.size()));
  auto jssb = env_.Jssb();
  std::string list;
  if (jssb->GetSwjgList(list)) {
    std::vector<std::string> names, offices;
    for (const Json& r : ParseArray(list)) {
      const std::string code = Text(r, "swjgdm");
      const std::string name = env_.DictName("swjg", code);
      offices.push_back(code);
      names.push_back(name.empty() ? code : name);
    }
    view_.SetOffices(names, offices);
  }
  if (jssb->GetJsnfList(list)) {
    std::vector<std::string> years;
    for (const Json& r : ParseArray(list)) years.push_back(Text(r, "jsnf"));
    view_.SetYears(years);
  }
  Query();
}

// Only conditions that are set go into the query. The order at the end matters: the page count
// follows from the record count, and a page can be chosen only after that.
void TJssbSbjlPresenter::Query() {
  const TSbjlConditions c = view_.Conditions();
  auto jssb = env_.Jssb();
  Json q = Json::object();
  if (!c.swjgdm.empty()) q["swjgdm"] = c.swjgdm;
  if (!c.jsnf.empty()) {
    q["jsnf"] = c.jsnf;
    view_.SetDeclaredCount(std::to_string(jssb->GetYjssbSwjgsl(c.jsnf)));
  } else {
    view_.SetDeclaredCount("0");
  }
  // The index decides and not the value, because -1 is a real state; index 0 sets no condition.
  if (c.stateIndex > 0) q["sbzt"] = c.stateValue;
  // Kept for LoadPage, so that turning pages goes by the conditions of this query even if the
  // fields have changed since.
  query_ = q.dump();
  pages_.RecordCount = jssb->GetZbCount(query_);
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJssbSbjlPresenter::LoadPage() {
  auto jssb = env_.Jssb();
  std::string list;
  const bool ok = jssb->GetZbData(query_, list, pages_.CurrentPage, pages_.PageSize);
  rows_ = ok ? ParseArray(list) : Json::array();
  // One check for each row, all cleared: checks do not survive a change of page, so Delete
  // concerns only the rows now loaded.
  checks_.assign(rows_.size(), false);
  headerCheck_ = false;
  view_.RowsChanged();
  view_.ChecksChanged();
}

bool TJssbSbjlPresenter::AnyChecked() const {
  for (bool c : checks_)
    if (c) return true;
  return false;
}

void TJssbSbjlPresenter::SetRowCheck(int row, bool checked) {
  if (row < 0 || row >= RowCount()) return;
  checks_[static_cast<size_t>(row)] = checked;
  bool all = true;
  for (bool c : checks_) all = all && c;
  // The heading is checked only when this check completes the rows: of three rows, checking the
  // third sets it and clearing one takes it away.
  headerCheck_ = checked && all;
  view_.ChecksChanged();
}

void TJssbSbjlPresenter::SetHeaderCheck(bool checked) {
  if (rows_.empty()) return;
  headerCheck_ = checked;
  checks_.assign(rows_.size(), checked);
  view_.ChecksChanged();
}

int TJssbSbjlPresenter::State(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return static_cast<int>(IntOf(Row(row), "sbzt", 0));
}

// Collects the ids of the checked rows before asking. A single row that is not in state -1 stops
// the whole deletion, so either all the checked rows are sent to the service or none.
void TJssbSbjlPresenter::Delete() {
  std::vector<int32_t> ids;
  for (int r = 0; r < RowCount(); ++r) {
    if (!checks_[static_cast<size_t>(r)]) continue;
    if (State(r) != -1) {
      env_.ShowError(kSubmittedNotDeletable);
      return;
    }
    ids.push_back(static_cast<int32_t>(IntOf(Row(r), "id", -1)));
  }
  if (ids.empty()) {
    env_.ShowError(kChooseToDelete);
    return;
  }
  char question[128];
  std::snprintf(question, sizeof question, kDeleteQuestion, static_cast<int>(ids.size()));
  if (!env_.AskQuestion(question)) return;
  auto jssb = env_.Jssb();
  if (!jssb->DeleteSbjl(ids)) {
    env_.ShowError(jssb->GetErrorMsg());
    return;
  }
  env_.ShowInformation(kDeleted);
  // Counts and pages have changed, so the query runs afresh and starts from page 1.
  Query();
}

void TJssbSbjlPresenter::Click(int row, int column) {
  if (row < 0 || row >= RowCount()) return;
  if (column == kRecordColState) {
    const std::string reason = Text(Row(row), "sbjgxxxx");
    const int state = State(row);
    // Only these two states have a reason worth showing; without a text the click does nothing.
    if ((state == 2 || state == 5) && !reason.empty()) env_.ShowInformation(reason);
  } else if (column == kRecordColOpen) {
    Open(row);
  }
}

void TJssbSbjlPresenter::Open(int row) {
  if (row < 0 || row >= RowCount()) return;
  std::string params;
  // The form's Show reads both parameters back: the record spares it a query for the head, and the
  // handle lets its Save have this list reloaded.
  env_.SetParamValue(params, kParamHead, Row(row).dump());
  env_.SetParamValue(params, kParamRecordsView, std::to_string(view_.Handle()));
  env_.RunPortalFunction(kFormFuncCode, params);
}

std::string TJssbSbjlPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const Json& r = Row(row);
  const int state = State(row);
  switch (column) {
    case 1: return Text(r, "sbdh");
    case 2: {
      const std::string code = Text(r, "swjgdm");
      const std::string name = env_.DictName("swjg", code);
      return name.empty() ? code : name;
    }
    case 3: return Text(r, "jsnf");
    case 4: return AmountText(AmountOf(r, "ybjfehj"));
    case 5: return DeclarationStatusText(state);
    case 6: return PaymentStatusText(static_cast<int>(IntOf(r, "jkzt", 0)));
    case 7: return Text(r, "sbsj");
    // Goes by the same two states that make the form editable in Show.
    case 8: return state == -1 || state == 2 ? kChangeText : kViewText;
    case 9: return state == 1 || state == 5 ? kVoidText : "";
    default: return {};
  }
}

std::string TJssbSbjlPresenter::CellHint(int row, int column) const {
  // Where the state is underlined, the hint gives the reason behind it instead of repeating the
  // cell.
  if (column == kRecordColState && CellUnderlined(row, column)) return Text(Row(row), "sbjgxxxx");
  return CellText(row, column);
}

// Marks the states whose reason Click shows, 2 and 5; the hint, the link look and the hand cursor
// all go by this.
bool TJssbSbjlPresenter::CellUnderlined(int row, int column) const {
  if (column != kRecordColState || row < 0 || row >= RowCount()) return false;
  const int state = State(row);
  return state == 2 || state == 5;
}

bool TJssbSbjlPresenter::CellLink(int row, int column) const {
  return column == kRecordColOpen || column == kRecordColVoid || CellUnderlined(row, column);
}

bool TJssbSbjlPresenter::HandCursor(int row, int column) const {
  if (row < 0 || row >= RowCount()) return false;
  if (column == kRecordColOpen) return true;
  if (column == kRecordColState) return CellUnderlined(row, column);
  return column == kRecordColVoid && State(row) == 1;
}

}  // namespace dunmere::jssb
