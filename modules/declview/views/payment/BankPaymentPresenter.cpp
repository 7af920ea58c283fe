/*
 * Runs the bank voucher list: it reads the area's two mode switches, searches by issue date, loads
 * one page of rows and answers for each cell's text, look and click. Create has to run first,
 * since both modes start out false and decide which columns and actions appear. Search stores the
 * filter in filter_ and selects page 1 of the shared page table, which leads to LoadPage; that
 * refills rows_ from the same filter. Clicks go through CellClick to the detail dialog or to
 * PayOrPrint, which ends by selecting the current page again so that changed states are reloaded.
 */
#include "views/payment/BankPaymentPresenter.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "utils/CodeTexts.h"
#include "utils/CommonUtils.h"
#include "views/payment/YhjkdPrint.h"
#include "win/values.h"

namespace dunmere::payment {
namespace {

using nlohmann::json;

// Exactly one character counts: "y" gives true, while "Yes", "Y " and an empty text give false.
bool IsY(std::string_view text) { return text.size() == 1 && (text[0] == 'Y' || text[0] == 'y'); }

// Tolerates a number sent as a text: 4, 4.7 and "4" all give 4. A missing key, another JSON type
// or a text that std::stoi rejects gives 0.
int IntOf(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return 0;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_number()) return static_cast<int>(it->get<double>());
  if (it->is_string()) {
    try {
      return std::stoi(it->get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// A date as a text ("yyyy-mm-dd ..." keeps its first ten characters) or a day number.
std::string DayOf(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return {};
  if (it->is_string()) return it->get<std::string>().substr(0, 10);
  // Day number 0 stands for no date and gives an empty text instead of a formatted day.
  if (it->is_number() && it->get<double>() != 0) return win::FormatDateTime("yyyy-mm-dd", it->get<double>());
  return {};
}

// Amounts may arrive as numbers or as money texts; whatever cannot be read counts as 0, so one bad
// amount does not lose the row.
double AmountOf(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return 0;
  if (it->is_number()) return it->get<double>();
  win::Currency c;
  if (it->is_string() && TCommonUtils::TryStrToMoney(it->get<std::string>(), c)) return c.ToDouble();
  return 0;
}

// States 0 and 4 leave the voucher open for payment. IntOf gives 0 for a missing jkzt, so such a
// row counts as unpaid too.
bool Unpaid(int jkzt) { return jkzt == 0 || jkzt == 4; }

// Closes the progress window on every path.
struct TProgressCloser {
  sorrel::ICustomProgress* p = nullptr;
  ~TProgressCloser() {
    try {
      // An exception leaving a destructor ends the process, so a failing Close is swallowed.
      if (p) p->Close();
    } catch (...) {
    }
  }
};

// Sets the global boolean for the scope, false again on every path.
struct TGlobalFlag {
  IBankPaymentEnv& env;
  const char* name;
  TGlobalFlag(IBankPaymentEnv& e, const char* n) : env(e), name(n) { env.SetGlobalBoolean(name, true); }
  ~TGlobalFlag() {
    try {
      env.SetGlobalBoolean(name, false);
    } catch (...) {
    }
  }
};

}  // namespace

std::vector<TBankVoucherRow> ParseVoucherRows(std::string_view list) {
  std::vector<TBankVoucherRow> rows;
  // With exceptions turned off, malformed text parses to a discarded value, which is no array and
  // so ends in an empty list. An empty text is read as "[]".
  const json parsed = json::parse(list.empty() ? std::string_view("[]") : list, nullptr, false);
  if (!parsed.is_array()) return rows;
  for (const json& o : parsed) {
    if (!o.is_object()) continue;
    TBankVoucherRow r;
    r.dzsphm = LineText(o, "dzsphm");
    r.zsjgDm = LineText(o, "zsjgDm");
    r.dysj = DayOf(o, "dysj");
    r.zje = AmountOf(o, "zje");
    r.dyzt = IntOf(o, "dyzt");
    r.jkzt = IntOf(o, "jkzt");
    rows.push_back(std::move(r));
  }
  return rows;
}

TBankPaymentPresenter::TBankPaymentPresenter(IBankPaymentEnv& env, IBankPaymentView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TBankPaymentPresenter::Create() {
  online_ = IsY(env_.SysDiffer("sdmsylzf"));
  resultQuery_ = IsY(env_.SysDiffer("sfktKkjgCx"));
}

int TBankPaymentPresenter::ColumnWidth(int column) const {
  if (column < 0 || column >= kBankColumnCount) return 0;
  // Width 0 takes the second state column out of view while the column numbers of the later cells
  // stay the same.
  if (column == kColPayState && !PayStateShown()) return 0;
  return kBankColumns[column].width;
}

void TBankPaymentPresenter::TimerSearch() {
  sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
  // Declared after the reference it points into, so it is destroyed first and Close runs while the
  // window is still held.
  TProgressCloser closer{progress.get()};
  if (progress) progress->Show(kSearchProgress, 100, "进度");
  if (resultQuery_) {
    sorrel::Ref<declservice::IPaymentMgr> mgr = Mgr();
    std::string list;
    if (mgr->GetWjkYhjkpzLb(list)) {
      const json waiting = json::parse(list, nullptr, false);
      if (waiting.is_array() && !waiting.empty()) {
        // Each voucher gets an equal, rounded part of the 100 progress steps: 3 waiting vouchers
        // give 33 each.
        const int share = static_cast<int>(std::lround(100.0 / static_cast<double>(waiting.size())));
        for (const json& v : waiting) {
          const std::string yzpzxh = LineText(v, "yzpzxh");
          std::string reply;
          // A result is stored only when the query for that voucher succeeded; a failed one is
          // passed over and the loop goes on.
          if (mgr->Kkqkcx(yzpzxh, reply, progress.get(), share)) mgr->UpdateKkjg(yzpzxh, reply);
        }
      }
    }
  }
  // Runs after the results are stored, so the list shows the updated states, and also runs when
  // there was nothing to query.
  Search();
}

void TBankPaymentPresenter::Search() {
  const auto [from, to] = view_.Dates();
  json filter = json::object();
  if (!from.empty()) filter["dyrqq"] = from;
  if (!to.empty()) filter["dyrqz"] = to;
  // Texts of the form "yyyy-mm-dd" sort as dates do, so "2024-02-01" < "2024-03-01" holds without
  // conversion. Returning here leaves filter_ and the rows of the previous search in place.
  if (!from.empty() && !to.empty() && to < from) {
    env_.ShowError(kDatesReversed);
    return;
  }
  filter_ = filter.dump();
  sorrel::Ref<declservice::IPaymentMgr> mgr = Mgr();
  const int count = mgr->GetPrintCount(filter_);
  // A negative count means failure, unlike 0, which is a valid empty result. The old rows are
  // cleared so that they do not stand beside a record count of 0.
  if (count < 0) {
    pages_.RecordCount = 0;
    view_.ShowRecordCount();
    rows_.clear();
    view_.RowsChanged();
    env_.ShowError(mgr->GetErrorMsg());
    return;
  }
  // The count must be set before the view shows it and before the page count is worked out from
  // it; selecting page 1 comes last because it loads the rows.
  pages_.RecordCount = count;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TBankPaymentPresenter::LoadPage() {
  sorrel::Ref<declservice::IPaymentMgr> mgr = Mgr();
  std::string list;
  // Uses the filter kept by the last Search, not the dates now in the edits, so paging stays
  // within one result. The page number is raised to at least 1.
  const bool ok = mgr->GetPrintData(filter_, list, std::max(1, pages_.CurrentPage), pages_.PageSize);
  rows_ = ok ? ParseVoucherRows(list) : std::vector<TBankVoucherRow>{};
  view_.RowsChanged();
  if (!ok) env_.ShowError(mgr->GetErrorMsg());
}

void TBankPaymentPresenter::Reset() { view_.ClearDates(); }

const TBankVoucherRow* TBankPaymentPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? &rows_[static_cast<size_t>(row)] : nullptr;
}

std::string TBankPaymentPresenter::CellText(int row, int column) const {
  const TBankVoucherRow* r = Row(row);
  if (!r) return {};
  switch (column) {
    case 0: return r->dzsphm;
    case 1: return r->dysj;
    case 2: return TCommonUtils::FormatMoney(r->zje);
    case 3: return PrintStatusText(r->dyzt);
    // The payment state is shown only for vouchers with dyzt 1; for others the cell is empty.
    case kColPayState: return r->dyzt == 1 ? PaymentStatusText(r->jkzt) : std::string();
    case kColDetail: return "查看";
    case kColAction:
      // Online, an unpaid row (jkzt 0 or 4) offers payment and another shows its state as plain
      // text. Offline, the cell offers a reprint when dyzt is 1 and is otherwise empty.
      if (online_) return Unpaid(r->jkzt) ? "缴费" : PaymentStatusText(r->jkzt);
      return r->dyzt == 1 ? "重新打印" : "";
    default: return {};
  }
}

bool TBankPaymentPresenter::IsAction(int row, int column) const {
  const TBankVoucherRow* r = Row(row);
  if (!r || CellText(row, column).empty()) return false;
  if (column == kColDetail) return true;
  // Online, a state text can fill this cell without being an action, so a non-empty text is not
  // enough.
  if (column == kColAction) return !online_ || Unpaid(r->jkzt);
  return false;
}

bool TBankPaymentPresenter::RightAligned(int column) const {
  // With both state columns shown, column 3 leans right against the left-aligned column 4, so the
  // two read as one.
  return column == 2 || column == kColDetail || (column == 3 && PayStateShown());
}

bool TBankPaymentPresenter::RightBorder(int column) const {
  if (column == kColDetail) return false;
  if (column == 3 && PayStateShown()) return false;
  return true;
}

void TBankPaymentPresenter::CellClick(int row, int column) {
  if (!Row(row) || CellText(row, column).empty()) return;
  if (column == kColDetail)
    ShowDetail(row);
  else if (column == kColAction)
    PayOrPrint(row);
}

void TBankPaymentPresenter::ShowDetail(int row) {
  const TBankVoucherRow* r = Row(row);
  if (!r) return;
  sorrel::Ref<declservice::IPaymentMgr> mgr = Mgr();
  std::string lines;
  if (!mgr->GetDataByDzsphm(r->dzsphm, lines)) {
    env_.ShowError(mgr->GetErrorMsg());
    return;
  }
  env_.ShowYhjkpzMx(lines);
}

void TBankPaymentPresenter::PayOrPrint(int row) {
  const TBankVoucherRow* r = Row(row);
  if (!r) return;
  // A voucher being paid or paid offers nothing to do.
  if (online_ && !Unpaid(r->jkzt)) return;
  // A copy, because r points into rows_ and would dangle if a page load replaced the rows during
  // the calls below.
  const TBankVoucherRow voucher = *r;
  sorrel::Ref<declservice::IPaymentMgr> mgr = Mgr();
  std::string lines;
  if (!mgr->GetDataByDzsphm(voucher.dzsphm, lines)) {
    env_.ShowError((online_ ? kPayFailed : kReprintFailed) + mgr->GetErrorMsg());
    return;
  }
  std::string yzpzxh;
  if (online_) {
    const json parsed = json::parse(lines, nullptr, false);
    if (parsed.is_array() && !parsed.empty()) yzpzxh = LineText(parsed[0], "yzpzxh");
    // Cleared before printing, so that a true found afterwards was set during this run and not
    // left from an earlier one.
    env_.SetGlobalBoolean("clickYljk", false);
  }
  std::string error;
  bool printed = false;
  {
    // Lives just for this block: the flag is false again before an error is shown or the payment
    // result is asked.
    TGlobalFlag fresh(env_, "yhdjkpzdy");
    env_.SetGlobalText("dzsphm", voucher.dzsphm);
    printed = env_.PrintJkpz(lines, error);
  }
  if (!printed) {
    env_.ShowError(error);
    return;
  }
  if (!online_ || !env_.GlobalBoolean("clickYljk", false)) return;
  // With result query on, state 1 is stored without asking, and TimerSearch later fetches results
  // for waiting vouchers. Otherwise the user is asked and a yes stores state 3. Neither state
  // counts as unpaid, so the pay action goes away.
  if (resultQuery_) {
    mgr->UpdateJkzt(yzpzxh, 1);
  } else if (env_.AskYljkResult(kYljkQuestion)) {
    mgr->UpdateJkzt(yzpzxh, 3);
  }
  // Selecting the same page again reloads its rows; this happens after a "no" as well.
  pages_.SetCurrentPage(pages_.CurrentPage);
}

}  // namespace dunmere::payment
