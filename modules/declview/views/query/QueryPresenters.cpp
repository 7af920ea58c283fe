/*
 * Runs the three insurance queries without widgets, reaching services and messages through the
 * environment and the form through a view interface. In each presenter Search counts the matching
 * rows, passes the count to the page table and goes to page 1, while LoadPage fetches the current
 * page into page_, from which CellText answers. No presenter calls LoadPage itself; the page has
 * to be loaded from outside. The unit query keeps its conditions in code boxes, the
 * contribution-base query reads them from the view at each fetch, and the payment query freezes
 * them in filter_ when searching. The contribution-base query may first have to wait for a
 * download, which Start begins and Finished or TimedOut ends.
 */
#include "views/query/QueryPresenters.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "views/JsonFields.h"
#include "views/StaffNotices.h"
#include "win/text.h"
#include "declservice/commonutils.h"
#include "utils/CodeTexts.h"
#include "views/ViewGuards.h"
#include "views/ViewPrompts.h"
#include "workbook/workbook.h"

namespace dunmere::query {
namespace {

using json = nlohmann::json;
using jsonfields::ParseArray;
using win::Trim;

// A member as text: strings as they are, numbers as written.
std::string Text(const json& line, const char* key) { return jsonfields::TextOf(line, key); }

// Replaces the first occurrence only. A "%s" inside the inserted file name is therefore left
// alone.
std::string Replace(std::string text, std::string_view what, std::string_view with) {
  if (size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// A missing member, null, a fraction or text without a leading number gives 0. stoi stops at the
// first character that doesn't fit, so "2x" reads as 2; a value out of range throws and ends as 0
// too.
int Int(const json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end()) return 0;
  if (it->is_number_integer()) return it->get<int>();
  if (it->is_string()) {
    try {
      return std::stoi(it->get<std::string>());
    } catch (...) {
    }
  }
  return 0;
}

// A missing or null amount stays blank instead of showing as zero. Text that can't be read as
// money is shown as it came.
std::string MoneyText(const json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || it->is_null()) return {};
  if (it->is_number()) return declservice::TCommonUtils::FormatMoney(it->get<double>());
  win::Currency c;
  if (it->is_string() && declservice::TCommonUtils::TryStrToMoney(it->get<std::string>(), c))
    return declservice::TCommonUtils::FormatMoney(c.ToDouble());
  return Text(line, key);
}

// The marker for a period without an end is shown as a blank cell.
std::string OpenEnd(const std::string& month) { return month == kOpenEnd ? std::string() : month; }

// Closes the progress window on every way out.
struct TProgressCloser {
  sorrel::ICustomProgress* p;
  ~TProgressCloser() {
    // This may run while another exception is unwinding, and one escaping a destructor would end
    // the program, so a failure to close is swallowed.
    try {
      if (p) p->Close();
    } catch (...) {
    }
  }
  void Close() {
    // The pointer is cleared first, so the destructor doesn't close the window a second time even
    // if this Close throws.
    sorrel::ICustomProgress* q = p;
    p = nullptr;
    if (q) q->Close();
  }
};

// The steps the registration and contribution-base exports share: the choice of the file,
// the refusal of an existing one and the copy of the template. The file, or nullopt when
// the export goes no further (a failed copy reported): the writer fills only a copy made
// here.
std::optional<std::string> PrepareExport(IQueryEnv& env, IViewPrompts& prompts, bool hasRows,
                                         const char* defaultName, const char* templateName) {
  // Comes before the file dialog, so nobody picks a name for an export with nothing in it.
  if (!hasRows) {
    env.ShowInformation(std::string(kExportFailed) + kNothingToExport);
    return std::nullopt;
  }
  const std::optional<std::string> file =
      prompts.ChooseSaveFile(kExportFilter, workbook::XlsxName(defaultName));
  // A cancelled dialog ends the export without a message.
  if (!file || file->empty()) return std::nullopt;
  if (env.FileExists(*file)) {
    env.ShowInformation(kExportFailed + Replace(kExistsChooseOther, "%s", *file));
    return std::nullopt;
  }
  std::string error;
  if (!env.CopyFile(env.SubAppPath("M7") + kExportFolder + workbook::XlsxName(templateName), *file, error)) {
    // A failed copy leaves nothing: a file now under the name appeared since the check.
    env.ShowInformation(kExportFailed + (env.FileExists(*file) ? Replace(kExistsChooseOther, "%s", *file) : error));
    return std::nullopt;
  }
  return file;
}

}  // namespace

// Entry 0 is the prompt and stands for "no condition", so it gives an empty code, as does an index
// outside the list.
std::string TCodeBox::Chosen() const {
  return index > 0 && index < static_cast<int>(codes.size()) ? codes[index] : std::string();
}

// Names and codes run in parallel, and both start with the prompt's entry. Anything appended to
// one must be appended to the other, or a chosen name would yield the wrong code.
void TCodeBox::Clear(bool enable) {
  names.assign(1, kPleaseChoose);
  codes.assign(1, "");
  index = 0;
  enabled = enable;
}

// An index out of range, such as -1 for no selection, falls back to the prompt.
void TCodeBox::Select(int i) { index = i >= 0 && i < static_cast<int>(codes.size()) ? i : 0; }

// Turns a month into its last day: "2026-04" gives "2026-04-30" and "2024-02" gives "2024-02-29",
// as 2024 is divisible by 4 but not by 100. Text that isn't a valid month comes back unchanged,
// "2026-13" for one.
std::string MonthEnd(std::string_view month) {
  int y = 0, m = 0;
  char tail = 0;
  const std::string text(month);
  // The extra character catches trailing text: "2026-1x" has seven characters too, but fills three
  // fields and not two, so it is rejected.
  if (text.size() != 7 || std::sscanf(text.c_str(), "%4d-%2d%c", &y, &m, &tail) != 2 || m < 1 || m > 12)
    return text;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int days = kDays[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) days = 29;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, days);
  return buf;
}

// Upper or lower case makes no difference, so "a.XLSX" is kept. Any other ending after the last
// dot is replaced, not extended: "list.xls" and "list.v2" both become "list.xlsx".
std::string WithXlsxExtension(const std::string& file) {
  std::filesystem::path p(file);
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".xlsx") return file;
  p.replace_extension(".xlsx");
  return p.string();
}

// ---- 单位参保信息查询 ----

TDwcbxxcxPresenter::TDwcbxxcxPresenter(IQueryEnv& env, IQueryView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {
  // Disabled from the start, because its entries depend on an agency that hasn't been chosen yet.
  boxes_[dwcbxx::kDwsbbm].Clear(false);
}

void TDwcbxxcxPresenter::Load() {
  // The environment's delay pumps messages, which lets the form paint before the loading below
  // holds it up.
  env_.Delay(100);
  TWaitBoxGuard<IQueryEnv> wait(env_, kLoading);
  sorrel::Ref<declservice::ICompanyService> company = env_.CompanyService();
  const std::string djxh = env_.Djxh();
  auto fill = [&](int box, const char* dictionary, const declservice::TCodeList& codes) {
    TCodeBox& b = boxes_[box];
    b.Clear(true);
    for (const std::string& code : codes) {
      b.codes.push_back(code);
      b.names.push_back(env_.DictName(dictionary, code));
    }
    view_.BoxChanged(box);
  };
  declservice::TCodeList codes;
  // If the service has no answer, the box stays as it was and the view isn't told. The list is
  // emptied before the second request so that the two sets of codes can't mix.
  if (company->getSwjgData(djxh, codes)) fill(dwcbxx::kSwjg, "swjg", codes);
  codes.clear();
  if (company->getSbjbjgData(djxh, codes)) fill(dwcbxx::kSbjbjg, "sbjbjg", codes);
  // Brings the dependent unit box into its empty, disabled state before the first search reads it.
  SbjbjgChanged(0);
  Search();
}

void TDwcbxxcxPresenter::SwjgChanged(int index) { boxes_[dwcbxx::kSwjg].Select(index); }

void TDwcbxxcxPresenter::SbjbjgChanged(int index) {
  TCodeBox& agency = boxes_[dwcbxx::kSbjbjg];
  // Select may fall back to 0, so the code below tests the box's index and not the argument.
  agency.Select(index);
  TCodeBox& unit = boxes_[dwcbxx::kDwsbbm];
  unit.Clear(agency.index != 0);
  if (agency.index != 0) {
    declservice::TCodeList codes;
    if (env_.CompanyService()->getDwsbbmData(env_.Djxh(), agency.Chosen(), codes))
      for (const std::string& c : codes) {
        // These codes have no names of their own, so the code serves as both.
        unit.names.push_back(c);
        unit.codes.push_back(c);
      }
  }
  view_.BoxChanged(dwcbxx::kDwsbbm);
}

void TDwcbxxcxPresenter::DwsbbmChanged(int index) { boxes_[dwcbxx::kDwsbbm].Select(index); }

// A page number and size of -1 request the whole list, as Search and Export do; LoadPage passes
// the real values. The boxes are read at each call, and an empty code means no restriction.
bool TDwcbxxcxPresenter::Rows(declservice::TDwcbxxList& rows, int32_t pageNo, int32_t pageSize, std::string& error) {
  rows.clear();
  return env_.DwcbxxService()->getData(env_.Djxh(), rows, error, pageNo, pageSize, boxes_[dwcbxx::kSwjg].Chosen(),
                                       boxes_[dwcbxx::kSbjbjg].Chosen(), boxes_[dwcbxx::kDwsbbm].Chosen());
}

void TDwcbxxcxPresenter::Search() {
  declservice::TDwcbxxList all;
  std::string error;
  // Counts by fetching every matching row. A failed fetch counts as zero and its error text isn't
  // shown. The page count is derived from the record count, so the order down to SetCurrentPage
  // matters.
  pages_.RecordCount = Rows(all, -1, -1, error) ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TDwcbxxcxPresenter::LoadPage() {
  std::string error;
  // After a failure the page is emptied and the view still told, so rows of an earlier page don't
  // stay on screen.
  if (!Rows(page_, pages_.CurrentPage, pages_.PageSize, error)) page_.clear();
  view_.RowsChanged();
}

void TDwcbxxcxPresenter::Reset() {
  boxes_[dwcbxx::kSwjg].Select(0);
  view_.BoxChanged(dwcbxx::kSwjg);
  boxes_[dwcbxx::kSbjbjg].Select(0);
  view_.BoxChanged(dwcbxx::kSbjbjg);
  // Also empties and disables the unit box and reports it to the view. The list stays as it is
  // until the next search.
  SbjbjgChanged(0);
}

void TDwcbxxcxPresenter::Update() {
  sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
  // Closes the progress window if the download throws; a null window is allowed.
  TProgressCloser closer{progress.get()};
  if (progress) {
    progress->Show(dwcbxx::kUpdating, 100, "");
    progress->SetPosition(20);
  }
  sorrel::Ref<declservice::ICompanyService> company = env_.CompanyService();
  const bool ok = company->DownLoadCbxx(true, progress.get(), 80);
  if (progress) progress->SetPosition(100);
  // Closed before the message, so the progress window isn't still open while the user reads it.
  closer.Close();
  if (ok)
    env_.ShowInformation(dwcbxx::kUpdated);
  else
    env_.ShowInformation(dwcbxx::kUpdateFailed + company->GetErrorMsg());
  // Runs after a failure as well, so the list shows whatever data is there now.
  Search();
}

void TDwcbxxcxPresenter::Export(IViewPrompts& prompts) {
  const std::optional<std::string> file =
      PrepareExport(env_, prompts, !page_.empty(), dwcbxx::kExportName, dwcbxx::kExportTemplate);
  if (!file) return;
  // The loaded page only decides whether there is something to export; what gets written is the
  // full list for the current box selections, on all pages.
  declservice::TDwcbxxList all;
  std::string error;
  if (!Rows(all, -1, -1, error)) {
    env_.ShowInformation(kExportFailed + error);
    return;
  }
  if (env_.DwcbxxService()->exportData(*file, all, error))
    env_.ShowInformation(kExportDone);
  else
    env_.ShowInformation(kExportFailed + error);
}

std::string TDwcbxxcxPresenter::RowCell(const declservice::TDwcbxxEntity& e, int column) const {
  switch (column) {
    // An item is named by its whole path, so columns 1 to 3 pass one, two and three codes. The
    // case numbers have to follow the order of the column table.
    case 1: return env_.CbxmMc({e.zsxmdm});
    case 2: return env_.CbxmMc({e.zsxmdm, e.zspmdm});
    case 3: return env_.CbxmMc({e.zsxmdm, e.zspmdm, e.zszmdm});
    case 4: return e.ksjfyf;
    case 5: return OpenEnd(e.tzjfyf);
    case 6: return e.dwcbjfztMc;
    case 7: return e.dwcbtslbMc;
    case 8: return env_.DictName("djzclx", e.djzclxDm);
    case 9: return env_.DictName("sshy", e.sshyDm);
    case 10: return e.dwsbbm;
    case 11: return env_.DictName("sbjbjg", e.sbjbjgdm);
    case 12: return env_.DictName("swjg", e.swjgdm);
    default: return {};
  }
}

std::string TDwcbxxcxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= dwcbxx::kColumnCount) return {};
  // Numbers rows across pages: on page 3 with 20 rows per page the first row is 2 * 20 + 0 + 1 =
  // 41.
  if (column == 0) return std::to_string((pages_.CurrentPage - 1) * pages_.PageSize + row + 1);
  return RowCell(page_[row], column);
}

// ---- 员工缴费基数查询 ----

TYgjfjscxPresenter::TYgjfjscxPresenter(IQueryEnv& env, IYgjfjscxView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TYgjfjscxPresenter::Create() {
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt goes to the front of both lists, so index 0 means no choice and the two stay
  // parallel.
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), "");
}

void TYgjfjscxPresenter::Shown(int64_t handle) { env_.SetGlobalHandle(ygjfjs::kHandleKey, handle); }

// Returns false when the bases were already downloaded in this process and the list has been
// searched at once. True means that a download is running: the wait box stays open and the view
// blocked until Finished or TimedOut ends the wait.
bool TYgjfjscxPresenter::Start() {
  env_.ShowWaitBox(kLoading);
  bool done = false;
  try {
    done = env_.GlobalBool(ygjfjs::kDoneKey);
  } catch (...) {
    env_.CloseWaitBox();
    throw;
  }
  if (done) {
    try {
      Search();
    } catch (...) {
      env_.CloseWaitBox();
      throw;
    }
    env_.CloseWaitBox();
    return false;
  }
  view_.Block();
  // Set before the service is called; if that call throws, EndWait undoes both the block and the
  // wait box.
  waiting_ = true;
  try {
    sorrel::Ref<declservice::IEmployeeService> service = env_.EmployeeService();
    sorrel::Ref<declservice::IEmployeeUpdateInfo> info;
    service->GetUpdateInfo(info);
    // An earlier download's outcome would end this wait at the first notice. The result
    // object has only the whole reset (the staff download's outcome goes too, as the staff
    // popup's start clears this one); both waits hold the application, so they do not overlap.
    if (info) info->Reset();
    service->StartUpdateYgjfjs(env_.Djxh());
  } catch (...) {
    EndWait();
    throw;
  }
  return true;
}

void TYgjfjscxPresenter::EndWait() {
  // Cleared first, so a later Finished or TimedOut finds nothing left to end. The wait box closes
  // last, after the search, and also when unblocking or searching throws.
  waiting_ = false;
  try {
    view_.Unblock();
    Search();
  } catch (...) {
    env_.CloseWaitBox();
    throw;
  }
  env_.CloseWaitBox();
}

bool TYgjfjscxPresenter::Finished() {
  // Answers true once the wait is over for another reason, such as a timeout, so a caller that
  // polls can stop.
  if (!waiting_) return true;
  bool ok = false;
  std::string error;
  try {
    sorrel::Ref<declservice::IEmployeeUpdateInfo> info;
    env_.EmployeeService()->GetUpdateInfo(info);
    // False here means "ask again later". Without a result object the wait ends as a failure with
    // no error text.
    if (info && !BasesOutcomeKnown(*info)) return false;
    if (info) {
      ok = info->GetYgjfjsSuccess();
      if (!ok) error = info->GetYgjfjsErrorText();
    }
    // Only a download that succeeded counts for this run: a failed one is asked again at
    // the next opening.
    if (ok) env_.SetGlobalBool(ygjfjs::kDoneKey, true);
  } catch (...) {
    EndWait();
    throw;
  }
  EndWait();
  // Shown after EndWait, when the view is unblocked and the wait box gone.
  if (!ok) env_.ShowInformation(ygjfjs::kUpdateFailed + error);
  return true;
}

// Leaves the done flag unset and reports nothing, so the next Start begins a download again.
void TYgjfjscxPresenter::TimedOut() {
  if (waiting_) EndWait();
}

void TYgjfjscxPresenter::Closed(int64_t handle) {
  // Clears the shared handle only if it is still this form's own; a form shown later may have
  // stored its handle there.
  if (handle != 0 && env_.GlobalHandle(ygjfjs::kHandleKey) == handle) env_.SetGlobalHandle(ygjfjs::kHandleKey, 0);
}

bool TYgjfjscxPresenter::Rows(declservice::TYgjfjscxList& rows, int32_t pageNo, int32_t pageSize, std::string& error) {
  rows.clear();
  // Read from the view at each call, so paging and exporting use what the fields hold at that
  // moment.
  const ygjfjs::TConditions c = view_.Conditions();
  const std::string zjlx =
      c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size()) ? zjlxCodes_[c.zjlxIndex] : "";
  std::string zjhm = Trim(c.zjhm);
  // The hint text standing in the field is not a number to search for; Reset puts the same hint
  // back.
  if (zjhm == ygjfjs::kZjhmPlaceholder) zjhm.clear();
  return env_.EmployeeService()->getJfjscxData(env_.Djxh(), rows, error, pageNo, pageSize, zjlx, zjhm, Trim(c.xm));
}

void TYgjfjscxPresenter::Search() {
  declservice::TYgjfjscxList all;
  std::string error;
  pages_.RecordCount = Rows(all, -1, -1, error) ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TYgjfjscxPresenter::LoadPage() {
  std::string error;
  if (!Rows(page_, pages_.CurrentPage, pages_.PageSize, error)) page_.clear();
  view_.RowsChanged();
}

void TYgjfjscxPresenter::Reset() { view_.SetConditions(ygjfjs::TConditions{"", 0, ygjfjs::kZjhmPlaceholder}); }

void TYgjfjscxPresenter::Export(IViewPrompts& prompts) {
  const std::optional<std::string> file =
      PrepareExport(env_, prompts, !page_.empty(), ygjfjs::kExportName, ygjfjs::kExportTemplate);
  if (!file) return;
  declservice::TYgjfjscxList all;
  std::string error;
  if (!Rows(all, -1, -1, error)) {
    env_.ShowInformation(kExportFailed + error);
    return;
  }
  if (env_.EmployeeService()->exportJfjscxData(*file, all, error))
    env_.ShowInformation(kExportDone);
  else
    env_.ShowInformation(kExportFailed + error);
}

std::string TYgjfjscxPresenter::RowCell(const declservice::TYgjfjscxEntity& e, int column) const {
  switch (column) {
    case 1: return e.xm;
    // The entity holds this type as a number, while the dictionary is asked by text, so 1 becomes
    // "1".
    case 2: return env_.DictName("zjlx", std::to_string(e.zjlx));
    case 3: return e.zjhm;
    case 4: return declservice::TCommonUtils::FormatMoney(e.jfjs.ToDouble());
    case 5: return declservice::TCommonUtils::FormatMoney(e.jfgz.ToDouble());
    case 6: return env_.CbxmMc({e.zsxmdm});
    case 7: return env_.CbxmMc({e.zsxmdm, e.zspmdm});
    case 8: return env_.CbxmMc({e.zsxmdm, e.zspmdm, e.zszmdm});
    case 9: return e.ksjfyf;
    case 10: return OpenEnd(e.tzjfyf);
    case 11: return e.grsbbm;
    case 12: return e.dwsbbm;
    case 13: return env_.DictName("sbjbjg", e.sbjbjgdm);
    default: return {};
  }
}

std::string TYgjfjscxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ygjfjs::kColumnCount) return {};
  if (column == 0) return std::to_string((pages_.CurrentPage - 1) * pages_.PageSize + row + 1);
  return RowCell(page_[row], column);
}

// ---- 缴费记录查询 ----

TJfjlcxPresenter::TJfjlcxPresenter(IQueryEnv& env, IJfjlcxView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

std::optional<json> TJfjlcxPresenter::Filter() {
  const jfjl::TConditions c = view_.Conditions();
  const std::string from = Trim(c.skssqq), to = Trim(c.skssqz);
  // Plain text comparison works because year and month have fixed widths: "2025-12" sorts before
  // "2026-01". With only one end given the range stays open at the other, and equal months are
  // allowed.
  if (!from.empty() && !to.empty() && to < from) {
    env_.ShowInformation(jfjl::kBadRange);
    return std::nullopt;
  }
  json filter = json::object();
  if (!from.empty()) filter["skssqq"] = from;
  // The lines' periods end on days: the end month counts up to its last day.
  if (!to.empty()) filter["skssqz"] = MonthEnd(to);
  return filter;
}

void TJfjlcxPresenter::Search() {
  std::optional<json> filter = Filter();
  // A refused range leaves the previous filter, count and list untouched.
  if (!filter) return;
  // Kept for paging and export, so both match the counted rows even if the fields have been edited
  // since.
  filter_ = std::move(*filter);
  const int count = env_.PaymentMgr()->GetCount(filter_.dump());
  // A negative count is treated as no records.
  pages_.RecordCount = count > 0 ? count : 0;
  view_.ShowRecordCount();
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TJfjlcxPresenter::LoadPage() {
  std::string list;
  // Emptied first, so a failed request shows no rows.
  page_ = json::array();
  if (env_.PaymentMgr()->GetData(filter_.dump(), list, pages_.CurrentPage, pages_.PageSize)) page_ = ParseArray(list);
  view_.RowsChanged();
}

// Only the view's fields are reset; filter_ keeps its value until the next Search.
void TJfjlcxPresenter::Reset() { view_.SetConditions(jfjl::TConditions{}); }

void TJfjlcxPresenter::Export(IViewPrompts& prompts) {
  const std::optional<std::string> chosen = prompts.ChooseSaveFile(kExportFilter, jfjl::kExportName);
  if (!chosen || chosen->empty()) return;
  // The ending is settled before the existence check: for a chosen "list.xls" the file to look for
  // is "list.xlsx".
  const std::string file = WithXlsxExtension(*chosen);
  if (env_.FileExists(file)) {
    env_.ShowError("\"" + file + "\"" + jfjl::kExists);
    return;
  }
  sorrel::Ref<declservice::IPaymentMgr> mgr = env_.PaymentMgr();
  std::string list;
  // Fetched before the progress window opens, so a failure here has no window to close. The -1
  // pair asks for all rows of the last search, not just the page shown.
  if (!mgr->GetData(filter_.dump(), list, -1, -1)) {
    env_.ShowInformation(kExportFailed + mgr->GetErrorMsg());
    return;
  }
  sorrel::Ref<sorrel::ICustomProgress> progress = env_.Progress();
  TProgressCloser closer{progress.get()};
  if (progress) progress->Show(jfjl::kExportProgress, 100, "");
  const bool ok = mgr->ExportXls_Sfxyjkjl(list, file, progress.get(), 100);
  closer.Close();
  if (ok)
    env_.ShowInformation(kExportDone);
  else
    env_.ShowInformation(kExportFailed + mgr->GetErrorMsg());
}

std::string TJfjlcxPresenter::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= jfjl::kColumnCount) return {};
  if (column == 0) return std::to_string((pages_.CurrentPage - 1) * pages_.PageSize + row + 1);
  const json& line = page_[row];
  switch (column) {
    case 1: return Text(line, "dzsphm");
    case 2: return MoneyText(line, "qfje");
    case 3: return Text(line, "skssqq");
    case 4: return Text(line, "skssqz");
    case 5: return Text(line, "jkqx");
    // Keeps the date of a timestamp: "2026-01-15 10:20:30" becomes "2026-01-15". Shorter or empty
    // text passes unchanged.
    case 6: return Text(line, "jksj").substr(0, 10);
    case 7: return PaymentMethodText(Int(line, "jkfs"));
    case 8: return env_.CbxmMc({Text(line, "zsxmdm")});
    case 9: return env_.CbxmMc({Text(line, "zsxmdm"), Text(line, "zspmdm")});
    case 10: return Text(line, "yzpzxh");
    case 11: return Text(line, "yzpzmxxh");
    default: return {};
  }
}

}  // namespace dunmere::query
