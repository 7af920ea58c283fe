/*
 * Turns the list view's conditions into service queries, keeps the current page's rows with one
 * check mark per row, and runs the update popup from start to close. FullReload counts the matches
 * and sets up the shared page table, while LoadPage fetches the rows of the table's current page,
 * so the two query separately. The popup presenter goes through Start, then Finished or TimedOut,
 * then Closed, with a flag recording whether its wait text is still up. An update that reports
 * news leads back to FullReload and LoadSummary.
 */
#include "views/ygcbxx/YgcbxxPresenter.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "views/StaffNotices.h"
#include "views/ViewGuards.h"
#include "views/ViewPrompts.h"
#include "workbook/workbook.h"

namespace dunmere::ygcbxx {
namespace {

// The cast to unsigned char is needed because isspace is undefined for negative values, which the
// bytes of Chinese UTF-8 text can be where char is signed.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Replaces the first occurrence only and does not scan the inserted text, so a file name that
// itself contains "%s" stays intact.
std::string Replace(std::string text, std::string_view what, std::string_view with) {
  if (size_t at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

void Guard(IYgcbxxEnv& env, const std::function<void()>& handler) {
  GuardHandler(env, handler);
}

std::string SexText(int xb) { return xb == 1 ? "男" : xb == 2 ? "女" : ""; }
std::string JfztText(int jfzt) { return jfzt == 0 ? "停止缴费" : jfzt == 1 ? "正常缴费" : ""; }

TYgcbxxPresenter::TYgcbxxPresenter(IYgcbxxEnv& env, IYgcbxxView& view, declview::TPageTable& pages)
    : env_(env), view_(view), pages_(pages) {}

void TYgcbxxPresenter::Create() {
  rows_.clear();
  checked_.clear();
  zjlxNames_.clear();
  zjlxCodes_.clear();
  env_.DictItems("zjlx", zjlxNames_, zjlxCodes_);
  // The prompt goes to the front of both lists, so a name and its code keep the same index and
  // index 0 means no condition.
  zjlxNames_.insert(zjlxNames_.begin(), kPleaseChoose);
  zjlxCodes_.insert(zjlxCodes_.begin(), kPleaseChoose);
  dwbhItems_.assign(1, kPleaseChoose);
  declservice::TDwcbxxList regs;
  std::string error;
  if (env_.DwcbxxService()->getData(env_.Djxh(), regs, error, -1, -1, {}, {}, {})) {
    for (const auto& r : regs) {
      // The search starts behind the prompt. Registrations with units A, B, A give the prompt, A,
      // B; a failed call leaves the prompt alone.
      if (std::find(dwbhItems_.begin() + 1, dwbhItems_.end(), r.dwsbbm) == dwbhItems_.end())
        dwbhItems_.push_back(r.dwsbbm);
    }
  }
  // Set last, when the lists that the zero indexes point into are filled.
  view_.SetConditions(TConditions{"", 0, kZjhmPlaceholder, 0, 0});
}

void TYgcbxxPresenter::Load() {
  env_.Delay(100);
  TWaitBoxGuard<IYgcbxxEnv> wait(env_, kLoadingText);
  LoadSummary();
  FullReload();
}

void TYgcbxxPresenter::LoadSummary() {
  int total = 0, normal = 0, stopped = 0;
  std::string error;
  // A failed count leaves the previous summary standing and does not notify the view.
  if (env_.EmployeeService()->GetRyCounts(env_.Djxh(), total, normal, stopped, error)) {
    summary_ = {total, normal, stopped};
    view_.SummaryChanged();
  }
}

TYgcbxxPresenter::TQuery TYgcbxxPresenter::Query() {
  const TConditions c = view_.Conditions();
  TQuery q;
  // Index 0 is the prompt and leaves the condition empty, as does an index outside the list.
  if (c.zjlxIndex > 0 && c.zjlxIndex < static_cast<int>(zjlxCodes_.size())) q.zjlx = zjlxCodes_[c.zjlxIndex];
  const std::string zjhm = Trim(c.zjhm);
  if (zjhm != kZjhmPlaceholder) q.zjhm = zjhm;
  q.xm = Trim(c.xm);
  // The box index is not the state value: index 2 gives 0 (stopped) and index 0 gives -1 (all).
  if (c.jfztIndex >= 0 && c.jfztIndex < static_cast<int>(std::size(kJfztChoices)))
    q.jfzt = kJfztChoices[c.jfztIndex].value;
  if (c.dwbhIndex > 0 && c.dwbhIndex < static_cast<int>(dwbhItems_.size())) q.dwsbbm = dwbhItems_[c.dwbhIndex];
  return q;
}

void TYgcbxxPresenter::FullReload() {
  const TQuery q = Query();
  declservice::TYgcbxxList all;
  std::string error;
  // Page -1 asks for all matching rows, which are only counted here and then dropped; LoadPage is
  // what fills rows_.
  const bool ok = env_.EmployeeService()->GetYgcbxxList(env_.Djxh(), all, error, -1, pages_.PageSize, q.zjlx,
                                                        q.zjhm, q.xm, q.jfzt, q.dwsbbm);
  pages_.RecordCount = ok ? static_cast<int>(all.size()) : 0;
  view_.ShowRecordCount();
  // The page count is derived from RecordCount, so the order matters: record count, page count,
  // then the move to page 1.
  pages_.CalcPageCount();
  pages_.SetCurrentPage(1);
}

void TYgcbxxPresenter::LoadPage() {
  const TQuery q = Query();
  declservice::TYgcbxxList page;
  std::string error;
  // The shown rows stay until the new ones are there; a failing call empties the page.
  const bool ok = env_.EmployeeService()->GetYgcbxxList(env_.Djxh(), page, error, pages_.CurrentPage,
                                                        pages_.PageSize, q.zjlx, q.zjhm, q.xm, q.jfzt, q.dwsbbm);
  rows_.clear();
  if (ok) rows_ = std::move(page);
  // The marks must keep the length of rows_, because the row number indexes both. Marks therefore
  // do not survive a page change or reload.
  checked_.assign(rows_.size(), false);
  view_.RowsChanged();
}

void TYgcbxxPresenter::Reset() { view_.SetConditions(TConditions{"", 0, kZjhmPlaceholder, 0, 0}); }

void TYgcbxxPresenter::Inquery() {
  const std::string key = std::string(kInqueryKey) + env_.Djxh();
  if (env_.GlobalBool(key)) return;
  if (env_.EmployeeService()->GetYgzs(env_.Djxh()) != 0) return;
  // Set before the question, so a refusal also counts as asked. The key ends in the registration
  // number, which gives each company its own flag.
  env_.SetGlobalBool(key, true);
  if (env_.AskQuestion(kFirstQuestion)) Update();
}

void TYgcbxxPresenter::UpdateClick() {
  if (env_.AskQuestion(kUpdateQuestion)) Update();
}

void TYgcbxxPresenter::Update() {
  env_.LogEnter(kTraceName);
  // Writes the leaving trace on every way out, exceptions included. The destructor swallows trace
  // errors because an exception escaping it would end the program.
  struct TLeave {
    IYgcbxxEnv& env;
    ~TLeave() {
      try {
        env.LogLeave(kTraceName);
      } catch (...) {
      }
    }
  } leave{env_};
  if (env_.ShowUpdate(1, kUpdateWaitText)) {
    FullReload();
    LoadSummary();
  }
}

void TYgcbxxPresenter::Open(int row) {
  const declservice::TYgcbxxEntity* r = Row(row);
  if (r) env_.ShowDetail(env_.Djxh(), r->rydjxh);
}

void TYgcbxxPresenter::Export(std::string_view item, IViewPrompts& prompts) {
  const bool all = item == kExportAll;
  std::string failure;
  if (!all && std::none_of(checked_.begin(), checked_.end(), [](bool b) { return b; })) {
    failure = kNoneChecked;
  } else if (all && rows_.empty()) {
    failure = kNothingToExport;
  } else {
    std::optional<std::string> file = prompts.ChooseSaveFile(kExportFilter, workbook::XlsxName(kExportName));
    // A cancelled file choice ends quietly, without the failure message below.
    if (!file || file->empty()) return;
    if (env_.FileExists(*file)) {
      failure = Replace(kFileExists, "%s", *file);
    } else {
      const std::string templ = env_.SubAppPath("M7") + kExportFolder + workbook::XlsxName(kExportTemplate);
      // The writer fills only a copy made here; a failed copy leaves nothing, so a file now
      // under the name appeared since the check.
      if (!env_.CopyFile(templ, *file, failure)) {
        if (env_.FileExists(*file)) failure = Replace(kFileExists, "%s", *file);
      } else {
        declservice::TYgcbxxList list;
        bool ok = true;
        if (all) {
          // The conditions are passed empty, so "all" means the company's employees and not just
          // those matching the current search.
          ok = env_.EmployeeService()->GetYgcbxxList(env_.Djxh(), list, failure, -1, pages_.PageSize, {}, {}, {},
                                                     -1, {});
        } else {
          for (size_t i = 0; i < rows_.size(); ++i)
            if (checked_[i]) list.push_back(rows_[i]);
        }
        if (ok && env_.EmployeeService()->exportData(*file, list, failure)) {
          env_.ShowInformation(kExportDone);
          return;
        }
      }
    }
  }
  env_.ShowInformation(std::string(kExportFailed) + failure);
}

// The pointer goes into rows_ and is valid only until the next LoadPage replaces them.
const declservice::TYgcbxxEntity* TYgcbxxPresenter::Row(int row) const {
  return row >= 0 && row < RowCount() ? &rows_[row] : nullptr;
}

std::string TYgcbxxPresenter::CellText(int row, int column) const {
  const declservice::TYgcbxxEntity* r = Row(row);
  if (!r) return "";
  switch (column) {
    case 1: return r->xm;
    case 2: return SexText(r->xb);
    case 3: return env_.DictName("zjlx", r->zjlx);
    case 4: return r->zjhm;
    case 5: return r->csrq;
    case 6: return env_.DictName("gjdq", r->gjdq);
    case 7: return JfztText(r->jfzt);
    case kColOpen: return kOpenText;
    default: return "";
  }
}

bool TYgcbxxPresenter::Checked(int row) const { return row >= 0 && row < RowCount() && checked_[row]; }

void TYgcbxxPresenter::SetChecked(int row, bool checked) {
  if (row >= 0 && row < RowCount()) checked_[row] = checked;
}

void TYgcbxxPresenter::CheckAll(bool checked) { checked_.assign(rows_.size(), checked); }

bool TYgcbxxPresenter::AllChecked() const {
  // The empty test is needed because all_of is true for an empty range, which would tick the box
  // on a page without rows.
  return !rows_.empty() && std::all_of(checked_.begin(), checked_.end(), [](bool b) { return b; });
}

// ---- The update popup ----

bool TUpdateYgcbxxPresenter::Hidden() {
  const std::string area = env_.AreaCode();
  if (env_.SysDiffer("hide_menu_code", area).find(kPopupFuncCode) != std::string::npos) return true;
  // The second list of hidden codes applies only while the rule zsms is "01"; its default "00"
  // leaves it out. Both lists are searched for the code as a substring.
  if (env_.CskzRule("zsms", "00") == "01" &&
      env_.SysDiffer("dz_hide_menu_code", area).find(kPopupFuncCode) != std::string::npos)
    return true;
  return false;
}

bool TUpdateYgcbxxPresenter::Start(int64_t handle) {
  // Only mode 0 can be turned away, and this happens before the wait text or the stored handle
  // exists, so nothing has to be undone.
  if (mode_ == 0 && (Hidden() || env_.StoredParam(kUpdateTimeKey).empty())) return false;
  env_.ShowWaitBox(waitText_);
  waiting_ = true;
  env_.SetGlobalHandle(kHandleKey, handle);
  auto service = env_.EmployeeService();
  sorrel::Ref<declservice::IEmployeeUpdateInfo> info;
  service->GetUpdateInfo(info);
  // The old outcome must be cleared before the download starts, or Finished could take the
  // previous run's result for this one.
  if (info) info->Reset();
  service->StartUpdateYgcbxx(env_.Djxh());
  return true;
}

void TUpdateYgcbxxPresenter::HideWait() {
  // Lets Finished, TimedOut and Closed each call this freely: the wait box is closed once per
  // Start.
  if (!waiting_) return;
  waiting_ = false;
  env_.CloseWaitBox();
}

bool TUpdateYgcbxxPresenter::Finished() {
  sorrel::Ref<declservice::IEmployeeUpdateInfo> info;
  env_.EmployeeService()->GetUpdateInfo(info);
  if (info && !StaffOutcomeKnown(*info)) return false;
  HideWait();
  // Without a result object there is nothing to report; the run ends and result_ keeps its value,
  // false from the start.
  if (!info) return true;
  const int added = info->GetAddCount();
  const int changed = info->GetUpdateCount();
  if (info->GetSuccess() && (added != 0 || changed != 0)) {
    result_ = true;
    std::string text = "更新成功";
    // With 3 added and 0 changed the text names only the 3 additions. In mode 0 with the cleared
    // flag set, the counts are left out and just the success is told.
    if (!(mode_ == 0 && env_.GlobalBool(kClearedKey))) {
      if (added != 0) text += "，本次操作新增 " + std::to_string(added) + "条职工参保信息";
      if (changed != 0) text += "，变更 " + std::to_string(changed) + "条职工参保信息";
    }
    text += "。";
    env_.ShowInformation(text);
  } else if (info->GetSuccess()) {
    // Success without changes leaves result_ false, as there is nothing new to reload. Mode 0
    // stays silent here and on failure.
    if (mode_ == 1) env_.ShowInformation(kUpToDate);
  } else if (mode_ == 1) {
    env_.ShowInformation(Replace(kUpdateFailed, "%s", info->GetErrorText()));
  }
  return true;
}

void TUpdateYgcbxxPresenter::TimedOut() {
  HideWait();
  result_ = false;
  if (mode_ == 1) env_.ShowInformation(Replace(kUpdateFailed, "%s", kTimeoutText));
}

void TUpdateYgcbxxPresenter::Closed(int64_t handle) {
  HideWait();
  // The handle is compared first, so that closing an older popup does not remove a newer one's: if
  // the bag holds 200, closing 100 leaves it alone.
  if (handle != 0 && env_.GlobalHandle(kHandleKey) == handle) env_.SetGlobalHandle(kHandleKey, 0);
}

}  // namespace dunmere::ygcbxx
