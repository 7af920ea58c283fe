/*
 * Answers a paged query over employees' declaration lines without touching widgets. A change in
 * one code box runs down through the boxes that depend on it, and QueryObject then joins their
 * chosen codes with the view's free conditions into the JSON behind count, page and export.
 * FullReload counts the lines, sizes the page table and moves it to page 1; the form's
 * SetCurrentPage answers by calling LoadPage, which replaces page_, the store behind the cell
 * texts. Create has to run first, because the document type index is looked up in the lists it
 * fills. A second presenter fetches the lines of records that still lack them.
 */
#include "views/sbmxcx/SbmxcxPresenter.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <set>

#include "views/JsonFields.h"
#include "win/text.h"
#include "declservice/commonutils.h"
#include "declservice/items.h"
#include "utils/CodeTexts.h"
#include "views/ViewGuards.h"
#include "views/ViewPrompts.h"
#include "workbook/workbook.h"

namespace dunmere::sbmxcx {
namespace {

using json = nlohmann::json;
using jsonfields::ParseArray;
using win::Trim;

// A member as text: strings as they are, numbers as written.
std::string Text(const json& line, const char* key) { return jsonfields::TextOf(line, key); }

// Replaces the first occurrence and does not scan the inserted text again, so a file name that
// itself contains "%s" comes out unchanged.
std::string Replace(std::string text, std::string_view what, std::string_view with) {
  if (size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// A missing member, a null, or a string the money parser rejects counts as 0, so a cell built on
// it shows a zero amount and no error.
double Number(const json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    win::Currency c;
    if (declservice::TCommonUtils::TryStrToMoney(it->get<std::string>(), c)) return c.ToDouble();
  }
  return 0;
}

std::string Money(const json& line, const char* key) { return declservice::TCommonUtils::FormatMoney(Number(line, key)); }

// The boxes' level in the insurance-item rules (levy item 0, sub-item 1, sub-item code 2).
constexpr int kNoLevel = -1;

}  // namespace

void Guard(ISbmxcxEnv& env, const std::function<void()>& handler) { GuardHandler(env, handler); }

// Fifteen digits hide the noise of binary fractions: 0.07 * 100 is 7.000000000000001 as a double,
// yet prints as "7%".
std::string RateListText(double fl) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", fl * 100);
  return std::string(buf) + "%";
}

std::string RateBookText(double fl) { return declservice::TCommonUtils::FormatMoney(fl * 100) + "%"; }

// The text must be seven characters long and yield exactly two conversions. The extra %c catches
// trailing characters: "2024-2x" gives three conversions and is returned as it came, while
// "2024-02" becomes "2024-02-29".
std::string MonthEnd(std::string_view month) {
  int y = 0, m = 0;
  char tail = 0;
  const std::string text(month);
  if (text.size() != 7 || std::sscanf(text.c_str(), "%4d-%2d%c", &y, &m, &tail) != 2 || m < 1 || m > 12)
    return text;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[m - 1];
  // Gregorian leap years: 2024 and 2000 get 29 days, 1900 keeps 28.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) days = 29;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, days);
  return buf;
}

// Entry 0 is the prompt, so it gives "" just as an index outside the list does.
std::string TCodeBox::Chosen() const {
  return index > 0 && index < static_cast<int>(codes.size()) ? codes[index] : std::string();
}

// Both lists restart with one entry, the prompt and its empty code, so that an index means the
// same item in each.
void TCodeBox::Clear(bool enable) {
  names.assign(1, kPleaseChoose);
  codes.assign(1, "");
  index = 0;
  enabled = enable;
}

// ---- The view ----

TSbmxcxPresenter::TSbmxcxPresenter(ISbmxcxEnv& env, ISbmxcxView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {
  for (TCodeBox& b : boxes_) b.Clear(true);
  // These three stay disabled until the box above them has a choice, since their lists are asked
  // for with that choice's code.
  BoxRef(TBox::Dwsbbm).enabled = false;
  BoxRef(TBox::Zspm).enabled = false;
  BoxRef(TBox::Zszm).enabled = false;
}

// The enumerator's value is the slot in boxes_, so a new TBox member also needs the array
// enlarged.
TCodeBox& TSbmxcxPresenter::BoxRef(TBox box) { return boxes_[static_cast<int>(box)]; }
const TCodeBox& TSbmxcxPresenter::Box(TBox box) const { return boxes_[static_cast<int>(box)]; }

void TSbmxcxPresenter::Create() {
  zjlxNames_.clear();
  zjlxCodes_.clear();
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt goes in front of both lists, so the combo's index can be used on zjlxCodes_ without
  // an offset.
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), "");
  const std::string month = env_.CurrentMonth();
  view_.SetConditions(TConditions{month, month, 0, "", kZjhmPlaceholder});
}

// The level says how a code gets its name: kNoLevel looks it up among the agencies, while 0 to 2
// ask the item rules with the choices above in front. With levy item A and sub-item B chosen, code
// C at level 2 is named by {A, B, C}. The boxes above must therefore hold their final selection
// before this runs. The filled box goes back to its prompt.
void TSbmxcxPresenter::FillBox(TBox box, const declservice::TCodeList& codes, int level) {
  TCodeBox& b = BoxRef(box);
  b.Clear(true);
  for (const std::string& code : codes) {
    b.codes.push_back(code);
    if (level == kNoLevel) {
      b.names.push_back(env_.DictName("sbjbjg", code));
    } else {
      std::vector<std::string> path;
      if (level >= 1) path.push_back(Box(TBox::Zsxm).Chosen());
      if (level >= 2) path.push_back(Box(TBox::Zspm).Chosen());
      path.push_back(code);
      b.names.push_back(env_.CbxmMc(path));
    }
  }
  view_.BoxChanged(box);
}

void TSbmxcxPresenter::Show() {
  declservice::TCodeList codes;
  if (env_.CompanyService()->getSbjbjgData(env_.Djxh(), codes)) FillBox(TBox::Sbjbjg, codes, kNoLevel);
  // The boxes are settled before Search, which builds its query from them.
  RefillZsxm();
  Search();
}

void TSbmxcxPresenter::SbjbjgChanged(int index) {
  TCodeBox& agency = BoxRef(TBox::Sbjbjg);
  // An index outside the list, such as the -1 of a combo without a selection, is taken as the
  // prompt.
  agency.index = index >= 0 && index < static_cast<int>(agency.codes.size()) ? index : 0;
  TCodeBox& unit = BoxRef(TBox::Dwsbbm);
  if (agency.index == 0) {
    unit.Clear(false);
    view_.BoxChanged(TBox::Dwsbbm);
  } else {
    unit.enabled = true;
    declservice::TCodeList codes;
    if (env_.CompanyService()->getDwsbbmData(env_.Djxh(), agency.Chosen(), codes)) {
      unit.Clear(true);
      // A unit has no separate name: its code is also the text shown, which is why QueryObject can
      // send the entry from names.
      for (const std::string& c : codes) {
        unit.names.push_back(c);
        unit.codes.push_back(c);
      }
    }
    view_.BoxChanged(TBox::Dwsbbm);
  }
  // The levy items are listed for an agency and a unit together, so a change of either one ends in
  // this refill.
  RefillZsxm();
}

void TSbmxcxPresenter::DwsbbmChanged(int index) {
  TCodeBox& unit = BoxRef(TBox::Dwsbbm);
  unit.index = index >= 0 && index < static_cast<int>(unit.codes.size()) ? index : 0;
  RefillZsxm();
}

void TSbmxcxPresenter::RefillZsxm() {
  declservice::TCodeList codes;
  if (env_.CompanyService()->getZsxmData(env_.Djxh(), codes, Box(TBox::Sbjbjg).Chosen(), Box(TBox::Dwsbbm).Chosen()))
    FillBox(TBox::Zsxm, codes, 0);
  // The lower boxes follow the levy item now chosen, so no code of another one stays.
  ZsxmChanged(Box(TBox::Zsxm).index);
}

// Handles a choice by the user as well as the step down from RefillZsxm. The item's own combo is
// not notified, only the boxes below it.
void TSbmxcxPresenter::ZsxmChanged(int index) {
  TCodeBox& item = BoxRef(TBox::Zsxm);
  item.index = index >= 0 && index < static_cast<int>(item.codes.size()) ? index : 0;
  TCodeBox& sub = BoxRef(TBox::Zspm);
  if (item.index == 0) {
    sub.Clear(false);
    view_.BoxChanged(TBox::Zspm);
  } else {
    sub.enabled = true;
    declservice::TCodeList codes;
    if (env_.CompanyService()->getZspmData(env_.Djxh(), codes, Box(TBox::Sbjbjg).Chosen(), Box(TBox::Dwsbbm).Chosen(),
                                           item.Chosen()))
      FillBox(TBox::Zspm, codes, 1);
    else
      view_.BoxChanged(TBox::Zspm);
  }
  // Runs on both branches, so the lowest box is brought into line whether the sub-items were
  // cleared or listed.
  ZspmChanged(Box(TBox::Zspm).index);
}

void TSbmxcxPresenter::ZspmChanged(int index) {
  TCodeBox& sub = BoxRef(TBox::Zspm);
  sub.index = index >= 0 && index < static_cast<int>(sub.codes.size()) ? index : 0;
  TCodeBox& code = BoxRef(TBox::Zszm);
  // Codes are listed for a levy item and a sub-item together; if either is at its prompt, the box
  // is emptied and disabled.
  if (Box(TBox::Zsxm).index == 0 || sub.index == 0) {
    code.Clear(false);
    view_.BoxChanged(TBox::Zszm);
    return;
  }
  code.enabled = true;
  declservice::TCodeList codes;
  if (env_.CompanyService()->getZszmData(env_.Djxh(), codes, Box(TBox::Sbjbjg).Chosen(), Box(TBox::Dwsbbm).Chosen(),
                                         Box(TBox::Zsxm).Chosen(), sub.Chosen()))
    FillBox(TBox::Zszm, codes, 2);
  else
    view_.BoxChanged(TBox::Zszm);
}

// Nothing depends on this last box, so the index is only checked and stored.
void TSbmxcxPresenter::ZszmChanged(int index) {
  TCodeBox& code = BoxRef(TBox::Zszm);
  code.index = index >= 0 && index < static_cast<int>(code.codes.size()) ? index : 0;
}

// Reads the view and the boxes anew at each call and keeps nothing from the previous search. A
// condition that is not set goes out as an empty string, not as a missing member.
json TSbmxcxPresenter::QueryObject() {
  const TConditions c = view_.Conditions();
  json q = json::object();
  q["ssqq"] = c.ssqq;
  // The lines' end dates are days: the end month counts up to its last day.
  q["ssqz"] = MonthEnd(c.ssqz);
  q["sbjbjgdm"] = Box(TBox::Sbjbjg).Chosen();
  const TCodeBox& unit = Box(TBox::Dwsbbm);
  q["dwsbbm"] = unit.index > 0 && unit.index < static_cast<int>(unit.names.size()) ? unit.names[unit.index] : "";
  q["zsxmdm"] = Box(TBox::Zsxm).Chosen();
  q["zspmdm"] = Box(TBox::Zspm).Chosen();
  q["zszmdm"] = Box(TBox::Zszm).Chosen();
  q["zjlx"] = c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size()) ? zjlxCodes_[c.zjlxIndex] : "";
  const std::string zjhm = Trim(c.zjhm);
  // The edit holds the placeholder text while nothing is entered; sent as it is, it would be
  // searched for as a number.
  q["zjhm"] = zjhm == kZjhmPlaceholder ? "" : zjhm;
  q["xm"] = Trim(c.xm);
  q["sbzt"] = kDeclaredStates;
  return q;
}

// The dialog has ended before the count is taken, so lines it has just stored are included. Its
// result is not used: the list reloads after a cancelled download too.
void TSbmxcxPresenter::Search() {
  std::string list;
  if (env_.RcsbDAO()->GetWxzrymxData(list)) {
    const json records = ParseArray(list);
    if (!records.empty()) env_.ShowDownload(records);
  }
  FullReload();
}

void TSbmxcxPresenter::FullReload() {
  const int count = env_.RcsbRyxxDAO()->GetCount(QueryObject().dump());
  // A negative count is treated as no lines. The count has to be set before CalcPageCount, and the
  // page count before the move to page 1.
  pages_.RecordCount = count > 0 ? count : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TSbmxcxPresenter::LoadPage() {
  std::string list;
  // The old lines go first, so a failed read leaves an empty page and not the previous one. The
  // view is told in both cases, which also updates the export button.
  page_ = json::array();
  if (env_.RcsbRyxxDAO()->GetData(QueryObject().dump(), list, pages_.CurrentPage, pages_.PageSize))
    page_ = ParseArray(list);
  view_.RowsChanged();
}

// Only the conditions go back; no query runs, so the lines on display stay until the next search.
void TSbmxcxPresenter::Reset() {
  const std::string month = env_.CurrentMonth();
  view_.SetConditions(TConditions{month, month, 0, "", kZjhmPlaceholder});
  SbjbjgChanged(0);
  // With the agency none, the unit box is cleared and the levy items refilled for no
  // agency; the levy item and the boxes below go back to their first entries.
  ZsxmChanged(0);
}

// The column numbers follow kColumns. List and workbook share these texts and differ only in the
// rate of column 6. Column 0, the serial number, is not handled here, because each caller counts
// rows in its own way.
std::string TSbmxcxPresenter::LineCell(const json& line, int column, bool book) const {
  switch (column) {
    case 1: return Text(line, "xm");
    case 2: return env_.DictName("zjlx", Text(line, "zjlx"));
    case 3: return Text(line, "zjhm");
    case 4: return Money(line, "zzgz");
    case 5: return Money(line, "jfjs");
    case 6: return book ? RateBookText(Number(line, "fl")) : RateListText(Number(line, "fl"));
    case 7: return Money(line, "yjfe");
    case 8: return Text(line, "grsbbm");
    case 9: return env_.CbxmMc({Text(line, "zsxmdm")});
    case 10: return env_.CbxmMc({Text(line, "zsxmdm"), Text(line, "zspmdm")});
    case 11: return env_.CbxmMc({Text(line, "zsxmdm"), Text(line, "zspmdm"), Text(line, "zszmdm")});
    case 12: return Text(line, "ssqq");
    case 13: return Text(line, "ssqz");
    case 14: return DataSourceText(Text(line, "sjly"));
    case 15: return PlanAttributeText(Text(line, "jhsx"));
    case 16: return env_.DictName("swjg", Text(line, "swjgdm"));
    case 17: return env_.DictName("sbjbjg", Text(line, "sbjbjgdm"));
    case 18: return Text(line, "dwsbbm");
    case 19: return Text(line, "sblsh");
    default: return {};
  }
}

std::string TSbmxcxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) return {};
  // The numbering runs on across pages: with 50 lines a page, the first row of page 3 shows (3 -
  // 1) * 50 + 0 + 1 = 101.
  if (column == 0) return std::to_string((pages_.CurrentPage - 1) * pages_.PageSize + row + 1);
  return LineCell(page_[row], column, false);
}

// Expects fileName to be the copy of the template that Export has just made. Exceptions are logged
// and turned into false, so the caller has one failure result to report.
bool TSbmxcxPresenter::WriteBook(const std::string& fileName, const json& lines) {
  try {
    workbook::TWorkbook book;
    book.Open(fileName);
    workbook::TWorksheet& sheet = book.Sheet(0);
    // Writing starts below row 0, which stays as the template has it, so the row index also serves
    // as the serial number.
    int row = 1;
    for (const json& line : lines) {
      sheet.SetCellText(0, row, std::to_string(row));
      for (int c = 1; c < kColumnCount; ++c) sheet.SetCellText(c, row, LineCell(line, c, true));
      ++row;
    }
    book.Save();
    return true;
  } catch (const std::exception& e) {
    env_.LogText(Replace(kExportException, "%s", e.what()));
  } catch (...) {
    env_.LogText(Replace(kExportException, "%s", "未知错误"));
  }
  return false;
}

void TSbmxcxPresenter::Export(IViewPrompts& prompts) {
  // The page on display decides whether there is anything to export, but the lines written come
  // from a new query below.
  if (page_.empty()) {
    env_.ShowInformation(kNothingToExport);
    return;
  }
  const std::optional<std::string> file = prompts.ChooseSaveFile(kExportFilter, workbook::XlsxName(kExportName));
  if (!file || file->empty()) return;
  if (env_.FileExists(*file)) {
    env_.ShowInformation(Replace(kFileExists, "%s", *file));
    return;
  }
  const std::string from =
      env_.SubAppPath("M7") + kExportFolder + workbook::XlsxName(kExportTemplate);
  // The writer fills only a copy made here; a failed copy leaves nothing, so a file now
  // under the name appeared since the check.
  if (!env_.CopyFile(from, *file)) {
    env_.ShowInformation(env_.FileExists(*file) ? Replace(kFileExists, "%s", *file) : std::string(kExportFailed));
    return;
  }
  std::string list;
  json lines = json::array();
  // Passes -1 for both page number and page size, where LoadPage passes the current ones; the
  // conditions are read again from the view.
  if (env_.RcsbRyxxDAO()->GetData(QueryObject().dump(), list, -1, -1)) lines = ParseArray(list);
  env_.ShowInformation(WriteBook(*file, lines) ? kExportDone : kExportFailed);
}

// ---- The download dialog ----

TDownloadSbmxPresenter::TDownloadSbmxPresenter(ISbmxcxEnv& env, json records)
    : env_(env), records_(records.is_array() ? std::move(records) : json::array()) {}

std::string TDownloadSbmxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  const json& r = records_[row];
  switch (column) {
    case 0: return env_.DictName("swjg", Text(r, "swjgdm"));
    case 1: return Text(r, "ssqq");
    case 2: return Text(r, "ssqz");
    default: return {};
  }
}

// Asks the manager for each record's items and lets every item fetch its own lines. A failure is
// noted and the run goes on, so one bad record does not hold up the rest.
bool TDownloadSbmxPresenter::Download() {
  sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
  // Closes the progress window when an exception leaves the loop. The destructor swallows errors
  // from Close, since a second exception during unwinding would end the process.
  struct TCloser {
    sorrel::ICustomProgress* p;
    ~TCloser() {
      try {
        if (p) p->Close();
      } catch (...) {
      }
    }
  } closer{progress.get()};
  if (progress) progress->Show(kDownloadProgress, 100, "进度");
  // Each record's share of the 100 steps, rounded down: three records get 33 each, more than a
  // hundred get 0. The test for an empty list avoids a division by zero.
  const int step = records_.empty() ? 0 : 100 / static_cast<int>(records_.size());
  // A set, so a text reported by many items is shown once; the messages come out in sorted order.
  std::set<std::string> errors;
  sorrel::Ref<declservice::IHdsbMgr> mgr = env_.HdsbMgr();
  for (const json& r : records_) {
    auto id = r.find("ID");
    // A record without an integer ID is asked for with -1.
    const int32_t zbid = id != r.end() && id->is_number_integer() ? id->get<int32_t>() : -1;
    const std::string yzpzxh = Text(r, "yzpzxh");
    sorrel::Ref<declservice::IItems> items;
    if (!mgr->GetSbmxList(zbid, items)) {
      // A record whose lines cannot be listed is not downloaded: it counts as a failure.
      std::string error = mgr->GetErrorMsg();
      errors.insert(error.empty() ? "申报记录" + yzpzxh + "的明细读取失败" : error);
      continue;
    }
    // The list may be null even though the call succeeded; that counts as no items.
    for (int32_t i = 0; items && i < items->GetCount(); ++i) {
      sorrel::Ref<sorrel::IInterface> entry;
      items->Get(i, entry);
      auto item = sorrel::QueryAs<declservice::IRcsbMx>(entry);
      if (!item) continue;
      if (!item->SbmxjlXz(yzpzxh, progress.get(), step)) errors.insert(item->GetErrorMsg());
    }
  }
  // Disarms the guard first, so Close is not called a second time and an exception from it reaches
  // the caller.
  closer.p = nullptr;
  if (progress) progress->Close();
  if (errors.empty()) {
    env_.ShowInformation(kDownloadDone);
    return true;
  }
  std::string text = kDownloadFailed;
  bool first = true;
  for (const std::string& e : errors) {
    if (!first) text += "\r\n";
    text += e;
    first = false;
  }
  env_.ShowInformation(text);
  return false;
}

}  // namespace dunmere::sbmxcx
