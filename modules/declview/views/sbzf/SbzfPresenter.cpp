/*
 * Drives the void views: it downloads declared records, pages through them, tracks which are
 * ticked, submits voids and collects their results. Download fills the offices, then the periods,
 * then runs Query, whose stored conditions LoadPage uses to read one page into rows_. Ticks are
 * written both to rows_ and to the service, because Void takes its records from the service and
 * not from the visible page. The service is asked for anew in each operation and may be absent.
 * Records are JSON objects whose "sbzt" holds the state that decides texts, colours and which
 * result is fetched.
 */
#include "views/sbzf/SbzfPresenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "views/JsonFields.h"
#include "controls/dateedit/CalendarInfo.h"
#include "utils/CodeTexts.h"
#include "views/hdsb/HdsbPresenter.h"

namespace dunmere::sbzf {
namespace {

using nlohmann::json;
using jsonfields::TextOf;
using jsonfields::IntOf;
using jsonfields::NumOf;
using jsonfields::ParseArray;

// The format must take exactly one int. Output beyond 255 bytes is cut off, still terminated.
std::string Format(const char* format, int n) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// The progress window for the life of the scope.
class TProgressScope {
 public:
  // The environment may supply no window; the scope then does nothing and get() returns null,
  // which is passed on to the service calls.
  TProgressScope(ISbzfEnv& env, std::string_view text) : progress_(env.Progress()) {
    if (progress_) progress_->Show(text, 100, kProgressCaption);
  }
  ~TProgressScope() {
    // An exception leaving a destructor would end the program, so a failing Close is swallowed.
    try {
      if (progress_) progress_->Close();
    } catch (...) {
    }
  }
  sorrel::ICustomProgress* get() const { return progress_.get(); }

 private:
  sorrel::Ref<sorrel::ICustomProgress> progress_;
};

}  // namespace

// ---- Rules ----

std::pair<std::string, std::string> DefaultDates(int dateKind, win::TDateTime today) {
  int y = 0, m = 0, d = 0;
  win::DecodeDate(today, y, m, d);
  // With today at 2024-05-10, kind 2 gives 2023-01-01 to 2023-12-31 and any other kind gives
  // 2024-01-01 to 2024-05-10.
  if (dateKind == 2)
    return {win::FormatDateTime("yyyy-mm-dd", win::EncodeDate(y - 1, 1, 1)),
            win::FormatDateTime("yyyy-mm-dd", win::EncodeDate(y - 1, 12, 31))};
  return {win::FormatDateTime("yyyy-mm-dd", win::EncodeDate(y, 1, 1)), win::FormatDateTime("yyyy-mm-dd", today)};
}

std::string CheckDateSpan(win::TDateTime start, win::TDateTime end) {
  // Times of day are dropped so that only whole days are compared; start and end on the same day
  // pass.
  start = std::floor(start);
  end = std::floor(end);
  if (end < start) return kEndBeforeStart;
  // From 2024-01-15 the last accepted end is 2025-01-14; 2025-01-15 is already too long.
  if (end >= std::floor(IncMonth(start, 12))) return kSpanTooLong;
  return {};
}

std::string PeriodText(std::string_view ssqq) {
  std::string out;
  // "2024-03-01" becomes "20240301" and then "202403"; a text shorter than six characters is kept
  // whole.
  for (char c : ssqq)
    if (c != '-') out += c;
  return out.substr(0, std::min<size_t>(6, out.size()));
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool StillProcessing(std::string_view error) { return error.empty() || error.rfind("[10042]", 0) == 0; }

std::string VoidResultLine(const json& record, bool ok, std::string_view error) {
  const std::string head = "应征凭证序号:[" + TextOf(record, "yzpzxh") + "]";
  if (!ok) {
    if (StillProcessing(error)) return head + "正在处理中，请稍后重试\r\n";
    return head + "获取作废结果失败：" + std::string(error) + "\r\n";
  }
  // A call that succeeded only means an answer came; state 4 alone counts as voided. A missing
  // state reads as -99 and so lands in the failure text with the record's own message.
  if (IntOf(record, "sbzt", -99) == 4) return head + "作废成功";
  return head + "作废失败，" + TextOf(record, "sbjgxxxx");
}

bool FetchPendingDeclarationResults(declservice::IHdsbMgr& service, sorrel::ICustomProgress* progress,
                                    int32_t percent) {
  std::string text;
  if (!service.GetAllSbdfkjl(text)) return false;
  const json pending = ParseArray(text);
  // Nothing pending counts as success, and leaving here keeps the division below away from zero.
  if (pending.empty()) return true;
  // Each record gets an equal, rounded share of the percentage: 50 over 3 records is 16.67, so 17
  // each.
  const int32_t step = static_cast<int32_t>(std::lround(static_cast<double>(percent) / pending.size()));
  for (const json& record : pending) {
    std::string one = record.dump();
    const int64_t sbzt = IntOf(record, "sbzt", -99);
    // State 0 waits for a declaration result and state 3 for a void result. Records in any other
    // state are passed over as successful.
    bool ok = true;
    if (sbzt == 0)
      ok = service.SbFk(one, progress, step);
    else if (sbzt == 3)
      ok = service.SbzfFk(one, progress, step);
    if (!ok) return false;
  }
  return true;
}

// ---- Presenter ----

TSbzfPresenter::TSbzfPresenter(ISbzfEnv& env, ISbzfView& view, ISbzfKind& kind, declview::TPageTable& pages)
    : env_(env), view_(view), kind_(kind), pages_(pages) {}

sorrel::Ref<declservice::IHdsbMgr> TSbzfPresenter::Service() {
  sorrel::Ref<declservice::IHdsbMgr> service;
  kind_.GetService(service);
  return service;
}

// Runs in a fixed order: dates, pending results, download, offices, periods, query. Cancelling the
// dates or a failed or empty download leaves the boxes and rows as they were.
void TSbzfPresenter::Download() {
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  if (!service) return;  // a view without a service downloads nothing
  auto [start, end] = DefaultDates(kind_.GetDateKind(), env_.Today());
  if (!env_.ChooseDates(kind_.GetDateKind(), start, end)) return;
  int32_t count = 0;
  bool ok = false;
  {
    // The inner scope closes the progress window before any message box below is opened.
    TProgressScope progress(env_, kDownloadProgress);
    int32_t percent = 100;
    if (!resultsFetched_) {
      // A failed fetch does not stop the download, but the flag stays false so the next download
      // tries again. The fetch takes the first 50 percent and the download the other 50; once
      // fetched, later downloads use the full 100.
      resultsFetched_ = kind_.FetchPendingResults(progress.get(), 50);
      if (progress.get()) progress.get()->SetPosition(50);
      percent = 50;
    }
    ok = service->Ysbjlxz(count, start, end, progress.get(), percent);
  }
  if (!ok) {
    env_.ShowError(service->GetErrorMsg());
    return;
  }
  if (count <= 0) {
    env_.ShowInformation(kNothingDeclared);
    return;
  }
  std::string text;
  service->GetYsbSwjgList(text);
  // Kept in parallel: the name and the code at the same index belong to one office.
  std::vector<std::string> names, codes;
  for (const json& office : ParseArray(text)) {
    const std::string code = TextOf(office, "swjgdm");
    codes.push_back(code);
    names.push_back(env_.DictName("swjg", code));
  }
  view_.SetOffices(names, codes);
  // The periods must be in place before Query, which reads its conditions back from the view.
  OfficeChanged(codes.empty() ? std::string() : codes.front());
  Query();
}

// Without a service the period box is still set, to an empty list, so no periods of an earlier
// office remain.
void TSbzfPresenter::OfficeChanged(const std::string& swjgdm) {
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  std::vector<std::string> names, values;
  if (service) {
    std::string text;
    service->GetYsbSsqList(swjgdm, text);
    for (const json& period : ParseArray(text)) {
      const std::string ssqq = TextOf(period, "ssqq");
      values.push_back(ssqq);
      // The box shows the shortened text while the full ssqq stays as the value that Query sends.
      names.push_back(PeriodText(ssqq));
    }
  }
  view_.SetPeriods(names, values);
}

void TSbzfPresenter::Query() {
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  if (!service) return;
  const TConditions c = view_.Conditions();
  query_ = json::object();
  query_["swjgdm"] = c.swjgdm;
  query_["ssqq"] = c.ssqq;
  // Index 0 is the "请选择" entry, which means no filter on state, so its value "99" is not sent.
  if (c.stateIndex > 0) query_["sbzt"] = c.stateValue;
  // The count must be known before the page count is calculated and page 1 is chosen. query_ is
  // kept so that LoadPage reads each page under the same conditions, even if the boxes have
  // changed since.
  pages_.RecordCount = service->GetYsbCount(query_.dump());
  pages_.CalcPageCount();
  view_.ShowRecordCount();
  pages_.SetCurrentPage(1);
}

void TSbzfPresenter::LoadPage() {
  // Cleared first, so without a service the view shows no rows instead of the previous page.
  rows_ = json::array();
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  if (service) {
    std::string text;
    service->GetYsbData(query_.dump(), text, pages_.CurrentPage, pages_.PageSize);
    rows_ = ParseArray(text);
  }
  // all_of is true for an empty range, hence the separate check that keeps an empty page at state
  // 1. The is_object test comes first because value() throws on anything but an object.
  selectAll_ = !rows_.empty() && std::all_of(rows_.begin(), rows_.end(), [](const json& r) {
    return r.is_object() && r.value("selected", false) == true;
  }) ? 2 : 1;
  view_.RowsChanged();
  NotifyChecks();
}

bool TSbzfPresenter::RowChecked(int row) const {
  if (row < 0 || row >= RowCount()) return false;
  const json& r = rows_[static_cast<size_t>(row)];
  auto it = r.find("selected");
  // A missing or non-boolean "selected" counts as unchecked.
  return it != r.end() && it->is_boolean() && it->get<bool>();
}

bool TSbzfPresenter::AnyChecked() const {
  for (int r = 0; r < RowCount(); ++r)
    if (RowChecked(r)) return true;
  return false;
}

void TSbzfPresenter::NotifyChecks() { view_.ChecksChanged(); }

void TSbzfPresenter::SetChecked(int row, bool checked) {
  if (row < 0 || row >= RowCount()) return;
  json& r = rows_[static_cast<size_t>(row)];
  r["selected"] = checked;
  // The service's copy must follow the row, since Void asks the service for the chosen records.
  // The record is identified by its yzpzxh.
  if (sorrel::Ref<declservice::IHdsbMgr> service = Service()) service->SetYsbSelected(TextOf(r, "yzpzxh"), checked);
  bool all = true;
  for (int i = 0; i < RowCount(); ++i) all = all && RowChecked(i);
  // Only ticking the last open row turns the select-all image on; unticking any row turns it off.
  selectAll_ = checked && all ? 2 : 1;
  NotifyChecks();
}

// Flips the select-all state and applies it to the loaded page only; ticks on other pages are not
// touched here.
void TSbzfPresenter::SelectAllClick() {
  if (rows_.empty()) return;
  selectAll_ = selectAll_ == 2 ? 1 : 2;
  const bool checked = selectAll_ == 2;
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  for (json& r : rows_) {
    r["selected"] = checked;
    if (service) service->SetYsbSelected(TextOf(r, "yzpzxh"), checked);
  }
  NotifyChecks();
}

void TSbzfPresenter::Void() {
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  if (!service) return;
  std::string text;
  // The service supplies the chosen records, which may include some that are not on the current
  // page.
  if (!service->CanVoid(text)) {
    env_.ShowError(service->GetErrorMsg());
    return;
  }
  const json chosen = ParseArray(text);
  if (chosen.empty()) {
    env_.ShowError(kNothingChosen);
    return;
  }
  const int n = static_cast<int>(chosen.size());
  if (!env_.AskQuestion(Format(kVoidQuestion, n))) return;
  std::string error;
  {
    TProgressScope progress(env_, kVoidProgress);
    // The list is not empty here, so n is at least 1. Integer division keeps the sum within 100: 3
    // records get 33 each.
    const int32_t step = 100 / n;
    for (const json& record : chosen) {
      std::string one = record.dump();
      if (!service->Sbzf(one, progress.get(), step)) {
        // The first failure ends the loop. Later records are not submitted, and those already
        // submitted are not taken back here.
        error = service->GetErrorMsg();
        break;
      }
    }
  }
  if (!error.empty())
    env_.ShowError(error);
  else
    env_.ShowInformation(kVoidSent);
}

// Unlike Void, one failing record does not end the run: each pending record adds its own text to a
// single result box.
void TSbzfPresenter::FetchVoidResults() {
  sorrel::Ref<declservice::IHdsbMgr> service = Service();
  if (!service) return;
  std::string text;
  service->GetZfdfkList(text);
  const json pending = ParseArray(text);
  if (pending.empty()) {
    env_.ShowInformation(kNothingPending);
    return;
  }
  if (!env_.AskQuestion(kResultQuestion)) return;
  std::string result;
  {
    TProgressScope progress(env_, kResultProgress);
    const int32_t step = 100 / static_cast<int32_t>(pending.size());
    for (const json& record : pending) {
      std::string one = record.dump();
      const bool ok = service->SbzfFk(one, progress.get(), step);
      // The service may rewrite the text with the new state, so it is parsed again. Parsing
      // without exceptions yields a non-object for bad text, and the record as it was before the
      // call then stands in.
      json after = json::parse(one, nullptr, false);
      if (!after.is_object()) after = record;
      // A failed call uses the original record for the heading, and its error is read before the
      // next call can replace it.
      result += VoidResultLine(ok ? after : record, ok, ok ? std::string() : service->GetErrorMsg());
    }
  }
  if (!result.empty()) env_.ShowMessageBox(result, kResultButton, kResultTitle);
}

void TSbzfPresenter::ShowDetail(int row) {
  if (row < 0 || row >= RowCount()) return;
  const json& r = rows_[static_cast<size_t>(row)];
  auto lines = r.find("sbmxList");
  // A row without an array in "sbmxList" opens the dialog with no lines.
  env_.ShowDetailLines(TextOf(r, "swjgdm"), lines != r.end() && lines->is_array() ? *lines : json::array());
}

std::string TSbzfPresenter::RcsbCellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const json& r = rows_[static_cast<size_t>(row)];
  // Column numbers follow kRcsbColumns. Column 0 has no text and, like an unknown column, returns
  // an empty string.
  switch (column) {
    case 1: return TextOf(r, "yzpzxh");
    case 2: return TextOf(r, "ssqq");
    case 3: return TextOf(r, "ssqz");
    case 4: return env_.DictName("swjg", TextOf(r, "swjgdm"));
    case 5: {
      // The downloaded records carry the amount as ybtfehj.
      const double amount = r.contains("jehj") ? NumOf(r, "jehj") : NumOf(r, "ybtfehj");
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", amount);
      return buf;
    }
    case 6: return DeclarationStatusText(static_cast<int>(IntOf(r, "sbzt", -99)));
    case 7: return TextOf(r, "sbsj");
    default: return {};
  }
}

int TSbzfPresenter::StateColor(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const int64_t sbzt = IntOf(rows_[static_cast<size_t>(row)], "sbzt", -99);
  // Only 1, 2 and 5 have a colour of their own; a void that succeeded (4) keeps the text colour.
  if (sbzt == 1) return kSuccessColor;
  if (sbzt == 2 || sbzt == 5) return kFailedColor;
  return -1;
}

bool TSbzfPresenter::StateUnderlined(int row) const {
  if (row < 0 || row >= RowCount()) return false;
  const int64_t sbzt = IntOf(rows_[static_cast<size_t>(row)], "sbzt", -99);
  // The same two failure states that StateColor gives kFailedColor; keep both in step.
  return sbzt == 2 || sbzt == 5;
}

// Cases follow the order of kDetailColumns, so moving a column there means moving its case here.
// The office code is passed in by the caller and is the same for all lines of a declaration.
std::string DetailCellText(ISbzfEnv& env, const json& line, const std::string& swjgdm, int column) {
  const std::string xm = TextOf(line, "zsxmdm"), pm = TextOf(line, "zspmdm"), zm = TextOf(line, "zszmdm");
  switch (column) {
    case 0: return TextOf(line, "jfrs");
    case 1: return hdsb::MoneyText(NumOf(line, "jfjs"));
    case 2: return hdsb::RateText(NumOf(line, "fl"));
    case 3: return hdsb::MoneyText(NumOf(line, "yjfe"));
    case 4: return env.CbxmMc({xm});
    // The path grows by one code per column, because a lower code is looked up beneath the codes
    // above it.
    case 5: return env.CbxmMc({xm, pm});
    case 6: return env.CbxmMc({xm, pm, zm});
    case 7: return TextOf(line, "ssqq");
    case 8: return TextOf(line, "ssqz");
    case 9: return DataSourceText(TextOf(line, "sjly"));
    case 10: return PlanAttributeText(TextOf(line, "jhsx"));
    case 11: return env.DictName("swjg", swjgdm);
    case 12: return env.DictName("sbjbjg", TextOf(line, "sbjbjgdm"));
    case 13: return TextOf(line, "dwsbbm");
    default: return {};
  }
}

}  // namespace dunmere::sbzf
