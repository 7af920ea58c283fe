/*
 * Runs the period dialog for manual backup and restore without touching a widget. Setup stores the
 * mode, rows and callbacks; FormShow then fills the view, and later events go through
 * YearSelChange, ExecuteClick and SetChecked. The rows, the loaded year and the mode are shared by
 * these flows, and each change to the rows is followed by a new tree or summary. The company name
 * is set separately and has to be there before FormShow, because the summary quotes it. A null
 * view is allowed: the state still changes, but nothing is drawn.
 */
#include "access/clouddatarestoremodel.h"

#include <string_view>
#include <utility>

namespace corvell::cloud {

namespace {

// The byte length of the first `count` code points of a UTF-8 text (all of it when shorter).
std::size_t Utf8PrefixBytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < count; ++n) {
    // Steps over one lead byte without testing it, so the loop advances even on a stray
    // continuation byte. The inner loop then takes the rest of the character: "税a" with a count of
    // 1 gives 3 bytes, never a split character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx).
std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Works byte by byte, which is correct for UTF-8: bytes of multi-byte characters are all 0x80 or
// above and cannot equal one of these ASCII signs. "A{1}" becomes "A\{1\}".
std::string EscapeRtf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

// Runs a workflow callback; an exception counts as a failure (the workflow reports its own
// errors before it answers).
bool RunCallback(const TPeriodDialogCallback& callback, bool backup, int year, TRestoreInfoList& rows) {
  try {
    return callback(backup, year, rows);
  } catch (...) {
    return false;
  }
}

// Calls `undo` when it leaves its scope, whatever way.
template <class F>
struct TScopeExit {
  F undo;
  ~TScopeExit() { undo(); }
};
// Lets the braced lambdas below supply F, since a closure type cannot be written out.
template <class F>
TScopeExit(F) -> TScopeExit<F>;

}  // namespace

TPeriodDialogTexts TCloudDataRestoreModel::Texts(bool backup) {
  TPeriodDialogTexts t;
  t.columns[0] = "税款所属期";
  if (backup) {
    t.columns[1] = "与云端数据关系";
    t.columns[2] = "备份时间";
    t.columns[3] = "是否备份";
    t.title = "数据备份";
    t.executeButton = "立即备份";
    t.direction = "本地数据备份到云端";
  } else {
    t.columns[1] = "与本地数据关系";
    t.columns[2] = "备份时间";
    t.columns[3] = "是否恢复";
    t.title = "数据恢复";
    t.executeButton = "立即恢复";
    t.direction = "云端数据恢复到本地";
  }
  return t;
}

std::vector<TPeriodYearItem> TCloudDataRestoreModel::YearItems(int currentYear) {
  std::vector<TPeriodYearItem> items;
  for (int i = 0; i <= 10; ++i) {
    const int year = currentYear - i;
    items.push_back({std::to_string(year) + "年 ", year});
  }
  return items;
}

void TCloudDataRestoreModel::ApplyDefaultChecks(TRestoreInfoList& rows) {
  for (TRestoreInfo& r : rows) r.checked = r.status == kRestoreStatusNoLocalData || r.status == kRestoreStatusNoCloudData;
}

std::string TCloudDataRestoreModel::SummaryPrefix(const std::string& companyName) {
  static constexpr std::string_view kStart = "\\cf1\\fs18[";
  // The start takes 10 characters, which leaves 80 for the name. Escaping after the cut may
  // lengthen the result, but it cannot separate a backslash from the sign it escapes.
  const std::size_t room = kPeriodSummaryPrefixMax - Utf8Length(kStart);
  return std::string(kStart) + EscapeRtf(std::string_view(companyName).substr(0, Utf8PrefixBytes(companyName, room)));
}

std::string TCloudDataRestoreModel::SummaryText(bool backup, const std::string& companyName,
                                                const TRestoreInfoList& rows, bool flag, bool failure) {
  std::string s = SummaryPrefix(companyName);
  // The flag decides before the rows are looked at, and failure matters only together with it.
  // Each ending begins with the "]" that closes the bracket opened by SummaryPrefix.
  if (flag) {
    if (failure) return s + "]获取云端备份信息失败。";
    return s + (backup ? "]当前年无数据可以备份。" : "]当前年云端未备份数据。");
  }
  if (!backup) return s + "]在云端共备份了\\cf2\\fs18 " + std::to_string(rows.size()) + "个税款所属期的\\cf1\\fs18 业务数据:";
  std::size_t inCloud = 0;
  for (const TRestoreInfo& r : rows)
    if (r.status == kRestoreStatusSameAsCloud || r.status == kRestoreStatusCloudDiffers) ++inCloud;
  // Everything not counted above falls here, so the two numbers add up to the total. A sentence
  // whose number is 0 is left out.
  const std::size_t others = rows.size() - inCloud;
  s += "]在本软件中共有\\cf2\\fs18 " + std::to_string(rows.size()) + "个税款所属期\\cf1\\fs18 的业务数据:";
  if (inCloud > 0) s += "其中\\cf2\\fs18 " + std::to_string(inCloud) + "个税款所属期\\cf1\\fs18 的数据在云端已有备份。";
  if (others > 0) s += "还有\\cf2\\fs18 " + std::to_string(others) + "个税款所属期\\cf1\\fs18 的数据在云端没有备份。";
  return s;
}

std::string TCloudDataRestoreModel::SummaryRtf(const std::string& text) {
  std::string frame = kPeriodSummaryFrame;
  // The text goes in unescaped because it carries RTF control words. The frame must contain "%s",
  // or replace throws std::out_of_range.
  frame.replace(frame.find("%s"), 2, text);
  return frame;
}

std::string TCloudDataRestoreModel::CellText(bool backup, const TRestoreInfo& row, int column) {
  switch (column) {
    case 0: return row.period;
    case 1: return RestoreStatusText(row.status);
    case 2: return row.time;
    case 3: return backup ? "本地数据备份到云端" : "云端数据恢复到本地";
    default: return {};
  }
}

std::optional<std::uint32_t> TCloudDataRestoreModel::CellColor(const TRestoreInfo& row, int column) {
  if (column != 1) return std::nullopt;
  return row.status == kRestoreStatusLocalChanged || row.status == kRestoreStatusCloudDiffers ? kPeriodTextRed
                                                                                               : kPeriodTextBlack;
}

void TCloudDataRestoreModel::Setup(bool backup, std::string header, TRestoreInfoList rows,
                                   TPeriodDialogCallback execute, TPeriodDialogCallback year) {
  backup_ = backup;
  header_ = std::move(header);
  rows_ = std::move(rows);
  execute_ = std::move(execute);
  year_ = std::move(year);
  texts_ = Texts(backup);
}

void TCloudDataRestoreModel::WriteSummary(bool flag, bool failure) {
  summary_ = SummaryText(backup_, companyName_, rows_, flag, failure);
  if (view_) view_->ShowRichText(SummaryRtf(summary_));
}

void TCloudDataRestoreModel::DefaultChecks() {
  ApplyDefaultChecks(rows_);
  if (view_) {
    // ShowRows adds a node for each row, so the old nodes have to go first.
    view_->ClearTree();
    view_->ShowRows();
  }
}

void TCloudDataRestoreModel::FormShow(int currentYear) {
  if (view_) view_->ShowRichText(header_);
  // Marks the rows given to Setup as this year's, so choosing the same year again does not reload
  // them.
  loadedYear_ = currentYear;
  if (view_) view_->ShowYearItems(YearItems(currentYear), 0);
  DefaultChecks();
  WriteSummary(rows_.empty(), false);
}

void TCloudDataRestoreModel::YearSelChange() {
  const int year = view_ ? view_->SelectedYear() : -1;
  if (year < 0 || year == loadedYear_ || !year_) return;
  rows_.clear();
  if (view_) {
    view_->ClearTree();
    view_->SetYearBoxEnabled(false);
  }
  // Unlocks the year box on each way out, also when a view call throws.
  TScopeExit enable{[this] {
    if (view_) view_->SetYearBoxEnabled(true);
  }};
  if (RunCallback(year_, backup_, year, rows_)) {
    loadedYear_ = year;
    if (rows_.empty()) {
      WriteSummary(true, false);
    } else {
      WriteSummary(false, false);
      DefaultChecks();
    }
  } else {
    // A failed callback may have left some rows behind; they must not be shown or executed.
    rows_.clear();
    if (view_) view_->ClearTree();
    WriteSummary(true, true);
    // No year counts as loaded now, so choosing the same year again retries.
    loadedYear_ = -1;
  }
}

void TCloudDataRestoreModel::ExecuteClick() {
  if (rows_.empty()) {
    if (view_) view_->ShowInfo(backup_ ? "请选择需要备份的数据。" : "请选择需要恢复的数据。");
    return;
  }
  if (!execute_) return;
  if (view_) view_->SetDialogEnabled(false);
  TScopeExit enable{[this] {
    if (view_) view_->SetDialogEnabled(true);
  }};
  // The callback gets a copy: what it does to it leaves the rows the tree's nodes point at.
  TRestoreInfoList rows = rows_;
  if (RunCallback(execute_, backup_, loadedYear_, rows)) {
    // Forgets the loaded year so that YearSelChange does not return early; the selected year is
    // read again and shows the new statuses. The dialog stays disabled until that is done.
    loadedYear_ = -1;
    YearSelChange();
  } else if (view_) {
    view_->ShowAgain();
  }
}

void TCloudDataRestoreModel::SetChecked(std::size_t row, bool checked) {
  if (row < rows_.size()) rows_[row].checked = checked;
}

}  // namespace corvell::cloud
