// The backup and restore runs of TCloudDataAccess: the first backup, the restore of newer
// cloud data after a login (with the backup of what only the local side has before a first
// restore), the manual runs of the period dialog, the two conflict handlers, the progress
// display and the modify-state buffer.
//
// Conflicts: a run keeps the periods the user accepted to overwrite (in a conflict dialog of
// the run, or the checked conflicting rows he confirmed in the period dialog) and hands only
// those to the file-version managers as decided beforehand (SetConverData). Any other
// conflict that turns up during a transfer ("full", or a period that began to differ after
// the check) reaches the run's handler, which asks unless the user already chose to continue
// in this run. A manual restore downloads, where the managers ask nothing: before it replaces
// local base data that has change records, the run asks itself.
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/cloudaccessinternal.h"
#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "brantle/config.h"
#include "brantle/records.h"
#include "data/cloudlog.h"
#include "startup/splashstatus.h"
#include "sync/filevermgnt.h"

namespace corvell::cloud {
namespace {

// Carries a run's own failure text to the handler around it. It derives from std::runtime_error,
// so handlers for std::exception, such as the one in GetMonthsListByYear, read the text through
// what().
class ECloudRunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr const char* kCheckCloudText = "正在检查云端是否有数据";
constexpr const char* kCheckNewerText = "正在检查云端是否有新数据";

using accessinternal::CloseStatus;
using accessinternal::Contains;
using accessinternal::DialogCompany;
using accessinternal::GuardedRun;
using accessinternal::JoinedTimings;
using accessinternal::SendException;
using accessinternal::ShowStatus;

// A conflict question the user answered with cancel (raised by the file-version manager).
bool Cancelled(const std::string& message) { return Contains(message, "用户取消"); }

// Appends the value unless it is already there, so the list keeps first-seen order, which a sorted
// set would lose.
void AddOnce(std::vector<std::string>& list, const std::string& value) {
  for (const std::string& v : list)
    if (v == value) return;
  list.push_back(value);
}

const std::string& SubSysOf(const TCloudInfEntry* e) { return e->Mgnt->Engine().SubSysCode; }

void Send(const TCloudEventTexts& t) { SendGatherData(t.name, t.caption, t.keys, t.values); }

// Removes the progress callback of the prepared entry when the entry is done, also when an
// exception leaves the loop.
class TPreparedEntry {
 public:
  TPreparedEntry() = default;
  TPreparedEntry(const TPreparedEntry&) = delete;
  TPreparedEntry& operator=(const TPreparedEntry&) = delete;
  ~TPreparedEntry() { Done(); }
  // Releases an interface set earlier before taking the new one, so one guard never leaves a
  // callback behind on the first. The argument is not owned; it has to outlive the guard.
  void Set(ITavrinCloudInf* intf) {
    Done();
    intf_ = intf;
  }
  // Runs from the destructor, possibly while another exception unwinds the loop, where a second
  // one escaping would end the program. Failures of the interface are therefore logged or dropped
  // here. Clearing intf_ makes a repeated call do nothing.
  void Done() noexcept {
    if (!intf_) return;
    try {
      intf_->SetOperationProgress(nullptr);
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("SetOperationProgress异常：") + e.what());
    } catch (...) {
    }
    intf_ = nullptr;
  }

 private:
  ITavrinCloudInf* intf_ = nullptr;
};

// The parsed cloud pack lines of a run, freed by the interface that parsed them.
class TCloudRecords {
 public:
  TCloudRecords() = default;
  // Not copyable, because two copies would each hand the same records to ClearCldGroupdInfo.
  TCloudRecords(const TCloudRecords&) = delete;
  TCloudRecords& operator=(const TCloudRecords&) = delete;
  ~TCloudRecords() {
    if (records.empty() || !owner_) return;
    try {
      owner_->ClearCldGroupdInfo(records);
    } catch (...) {
    }
  }
  // Runs once per entry into the same list. owner_ is replaced by each call, so the interface of
  // the last successful call is the one the destructor asks to free the list.
  void Parse(ITavrinCloudInf* intf, const std::vector<std::string>& lines) {
    intf->ParseCldGroupdInfo(lines, records);
    owner_ = intf;
  }
  TCldGroupdInfoList records;

 private:
  ITavrinCloudInf* owner_ = nullptr;
};

// What a restore of an entry does to its local data. `taken` are the periods whose cloud copy
// the transfer takes, `unsynced` those of them whose local version row was never synchronised
// (taken only when they have local changes), `modified` the periods with local change records.
struct TRestoreCheck {
  TPeriodSet restore;      // the periods to restore
  TPeriodSet conflicting;  // those of them whose local changes the cloud copy would overwrite
};

// Example: taken 202401, 202402, 202403; unsynced 202402, 202403; modified 202401, 202402, 202404.
// 202401 is restored and conflicts. 202402 was skipped as unsynced, but its change record brings
// it back as restored and conflicting. 202403 has no local change and is left out, and 202404 is
// not taken, so it appears in neither set.
TRestoreCheck CheckRestore(const std::vector<std::string>& taken, const std::vector<std::string>& unsynced,
                           const std::vector<std::string>& modified) {
  const TPeriodSet skipped(unsynced);
  TRestoreCheck check;
  for (const std::string& p : taken)
    if (!skipped.Contains(p)) check.restore.Add(p);
  for (const std::string& m : modified) {
    if (skipped.Contains(m)) {
      check.restore.Add(m);
      check.conflicting.Add(m);
    } else if (check.restore.Contains(m)) {
      check.conflicting.Add(m);
    }
  }
  return check;
}

// The periods of cloud version lines ("period|time|version|remark").
std::vector<std::string> LinePeriods(const std::vector<std::string>& lines) {
  std::vector<std::string> periods;
  // The period is the text before the first bar. A line without a bar gives find() the value npos,
  // so the whole line counts as the period.
  for (const std::string& l : lines) AddOnce(periods, l.substr(0, l.find('|')));
  return periods;
}

// The periods of a backup or restore step of one period per entry: 100 / count, at least 0.
int StepOf(std::size_t count) { return count == 0 ? 0 : static_cast<int>(100 / count); }

}  // namespace

// ---- run helpers

bool TCloudDataAccess::RefuseNestedRun(const char* name) const {
  // The public entry points ask this before they create their TRunMark. CheckIsHaveNeedBackup does
  // not ask, because RestoreNewerData calls it from within its own run and it would be refused.
  if (runDepth_ == 0) return false;
  WriteCloudLog(std::string(name) + "：另一项云备份操作正在进行，本次不执行");
  return true;
}

// Forgets the current interface and what the user agreed to overwrite. It has to run before a new
// set of questions: a leftover conflictAccepted_ would make DealConflict accept the next conflict
// without asking.
void TCloudDataAccess::ClearRunDecisions() {
  fCurrentCldInf_ = nullptr;
  conflictAccepted_ = false;
  acceptedUpload_.Clear();
  acceptedDownload_.Clear();
}

// Sets the two values DealConflict works with: the caption named in its question and the interface
// that receives the accepted periods. It has to be called before an entry's transfer can report a
// conflict.
void TCloudDataAccess::MakeCurrent(TCloudInfEntry* entry) {
  currentCaption_ = entry->Mgnt->Qymc();
  fCurrentCldInf_ = entry->Obj;
}

// The callback captures this, so it must not stay on the interface after the entry is done.
// Callers pair this call with a TPreparedEntry, which removes the callback on normal exit and on
// an exception.
void TCloudDataAccess::Prepare(TCloudInfEntry* entry) {
  MakeCurrent(entry);
  entry->Obj->SetOperationProgress(
      [this](const std::string& text, int maximum, int position) { OnOperationProgress(text, maximum, position); });
}

// Finds the month set of an entry, or appends an empty one on first use. Callers finish with the
// returned reference before they ask for another entry, since an append can move the stored sets.
TPeriodSet& TCloudDataAccess::EntryMonths(TCloudInfEntry* entry) {
  for (auto& [e, months] : entryMonths_)
    if (e == entry) return months;
  entryMonths_.emplace_back(entry, TPeriodSet());
  return entryMonths_.back().second;
}

// Takes the first four characters, so 202403 gives 2024. Text that does not start with a number
// makes std::stoi throw, and the result is 0 instead of an exception.
int TCloudDataAccess::CurrentYear() const {
  const std::string month = CurrentMonth();
  try {
    return std::stoi(month.substr(0, 4));
  } catch (const std::exception&) {
    return 0;
  }
}

// ---- progress

int TCloudDataAccess::SetProgressRange(const std::string& caption, int base, double factor, int span) {
  return progress_.SetProgressRange(caption, base, factor, span);
}

void TCloudDataAccess::OnOperationProgress(const std::string& text, int maximum, int position) {
  progress_.OnOperationProgress(text, maximum, position);
}

// ---- the month count of a first backup

int TCloudDataAccess::GetBackupMonthCount(bool& first) {
  // Collects the facts and callbacks for the free function of the same name, which makes the
  // decision. The callbacks capture this and run while that function is active, so version rows,
  // local months and the scope dialog are touched only when it asks for them.
  TBackupMonthCountInput input;
  input.year = CurrentYear();
  input.nsrsbh = CurCompanyNsrsbh();
  input.useDefault = brantle::GetSysConfigParam("SysCofig", "UseDefaultCloudBackupCfg", "");
  input.hasDjxh = !CurCompanyDjxh().empty();
  input.hasVersionRows = [this] {
    for (TCloudInfEntry* e : activeEntries_) {
      std::vector<std::string> months;
      // Either sign is enough: a true return, or months in the list even when the call returns
      // false.
      if (e->Mgnt->GetVersionMonths(months, true) || !months.empty()) return true;
    }
    return false;
  };
  // The first active entry that has business months supplies the subsystem, path and list; later
  // entries are not read. When none has any, the list is cleared so that the caller sees no
  // leftovers from the last attempt.
  input.localMonths = [this](int count, std::string& subSystem, std::string& path, std::vector<std::string>& months) {
    for (TCloudInfEntry* e : activeEntries_) {
      months.clear();
      if (e->Obj->GetDataBusinessMonths(count, months) && !months.empty()) {
        subSystem = SubSysOf(e);
        path = e->Mgnt->SubSysPath();
        return true;
      }
    }
    months.clear();
    return false;
  };
  input.askScope = [] { return CloudDialogs().ShowBackupScope(DialogCompany()); };
  input.log = [](const std::string& line) { WriteCloudLog(line); };
  return cloud::GetBackupMonthCount(input, first);
}

// ---- the first backup

TPeriodSet* TCloudDataAccess::ReadLocalMonths(TCloudInfEntry* e, int months, TPeriodSet& all) {
  // Reads one entry's local months into its own set and into the union of the run. Decisions and
  // callback from an earlier run are taken off the interface first. On failure it returns nullptr
  // and leaves the entry's set empty, so InnerBackup makes no data for that entry.
  MakeCurrent(e);
  e->Obj->SetConverData({}, {});
  e->Obj->SetOperationProgress(nullptr);
  TPeriodSet& own = EntryMonths(e);
  own.Clear();
  std::vector<std::string> list;
  if (!e->Obj->GetDataBusinessMonths(months, list)) return nullptr;
  own.AddAll(list);
  all.AddAll(list);
  return &own;
}

int TCloudDataAccess::BeginBackupRun(bool first) {
  // Common start of both automatic backups. A failed initialisation with a message throws, so the
  // message reaches the guard around the run. Without a message it returns -1, and the callers
  // then do nothing more. Any result from 0 up is the month count for ReadLocalMonths.
  ClearRunDecisions();
  std::string msg;
  if (!InitAllActive(activeEntries_, msg, false)) {
    WriteCloudLog("备份失败：" + msg);
    if (!msg.empty()) throw ECloudRunError(msg);
    return -1;
  }
  const int months = GetBackupMonthCount(first);
  ShowStatus(kCheckCloudText);
  progress_.ShowRingCaption(true);
  return months;
}

// Works in two stages: first every active entry is compared with the cloud and the conflicts are
// collected, then the user is asked once for all of them and InnerBackup transfers the lot. A
// cancel therefore comes before any period has been uploaded.
void TCloudDataAccess::CloudBackupDatas(bool first) {
  if (RefuseNestedRun("CloudBackupDatas")) return;
  TRunMark mark(*this);
  GuardedRun(*this, "CloudBackupDatas", "TCloudDataAccess.CloudBackupDatas", [&] {
    const int months = BeginBackupRun(first);
    if (months >= 0) {
      TPeriodSet all, conflicts;
      std::string codes;
      for (TCloudInfEntry* e : activeEntries_) {
        const TPeriodSet* own = ReadLocalMonths(e, months, all);
        if (!own) continue;
        std::vector<std::string> newer, lines;
        try {
          e->Obj->CheckHaveNewData(own->Items(), newer, lines);
        } catch (const std::exception& ex) {
          SendException("获取文件摘要", ex.what());
          throw;
        }
        if (!newer.empty()) {
          conflicts.AddAll(newer);
          codes += SubSysOf(e) + ",";
        }
      }
      CloseStatus();
      // The full period is kept out of this question. If it conflicts during the upload, the
      // handler passed by InnerBackup receives it.
      conflicts.Remove(kFullPeriod);
      bool cancel = false;
      if (!conflicts.Empty()) {
        if (!codes.empty()) codes.pop_back();
        OnDealUploadDict(codes, conflicts.Items(), cancel);
      }
      if (!cancel && !all.Empty()) {
        // Added after the test for emptiness. Added earlier, it would make the set non-empty and
        // start a backup although no local month was found.
        all.Add(kFullPeriod);
        InnerBackup(first, all.Items());
      }
    }
  });
  progress_.HideRing();
}

// ---- the restore after a login

void TCloudDataAccess::RestoreNewerData(bool first) {
  if (RefuseNestedRun("RestoreNewerData")) return;
  TRunMark mark(*this);
  TCloudRecords records;
  // Resets the display on each way out, early returns and exceptions included. Being declared
  // after the records and the run mark, it is destroyed before them, so the ring is gone before
  // the records are freed and the run ends.
  struct TEnd {
    TCloudDataAccess& a;
    ~TEnd() {
      a.progress_.SetSplashProgress(false);
      a.progress_.HideRing();
    }
  } end{*this};
  ClearRunDecisions();
  std::string msg;
  if (!InitAllActive(activeEntries_, msg, false)) return;
  CloseStatus();

  bool anyVersions = false;
  for (TCloudInfEntry* e : activeEntries_) {
    std::vector<std::string> months;
    if (e->Mgnt->GetVersionMonths(months, true) || !months.empty()) {
      anyVersions = true;
      break;
    }
  }
  // Replaces the caller's value: the run counts as a first restore exactly when no active entry
  // has version months.
  first = !anyVersions;
  WriteCloudLog("检查库中的版本信息，isFirst=%d", {static_cast<std::int64_t>(first ? 1 : 0)});

  const std::string month = CurrentMonth();
  // The month is the two characters after the year: 202403 gives year 2024 and month 3.
  const TCandidatePeriods found = RestoreCandidatePeriods(first, CurrentYear(), std::stoi(month.substr(4, 2)));
  const TPeriodSet candidates(found.periods);
  periodsArray_ = found.periods;

  ShowStatus(kCheckNewerText);
  progress_.SetSplashProgress(true);
  // Each entry gets an equal share of the percentage. With three entries the step is 33, and the
  // ranges start at 0, 33 and 66.
  const int step = StepOf(activeEntries_.size());
  TPeriodSet restore, versions;
  // Conflicting period -> the entries it conflicts in.
  std::map<std::string, std::vector<TCloudInfEntry*>> conflicts;
  // The same entry can report a period twice, once through CheckRestore and once through the
  // search for missing version rows below. The check keeps it listed once per period.
  auto addConflict = [&conflicts](const std::string& period, TCloudInfEntry* e) {
    auto& list = conflicts[period];
    for (TCloudInfEntry* x : list)
      if (x == e) return;
    list.push_back(e);
  };
  for (std::size_t i = 0; i < activeEntries_.size(); ++i) {
    TCloudInfEntry* e = activeEntries_[i];
    TPreparedEntry prepared;
    Prepare(e);
    prepared.Set(e->Obj);
    e->Obj->SetConverData({}, {});
    SetProgressRange(std::string(kCheckNewerText) + " ", static_cast<int>(i) * step, 1, step);
    std::vector<std::string> newer, lines, firstRestore;
    const std::uint64_t started = Ticks();
    try {
      // On a first restore firstRestore stays empty, so CheckRestore skips nothing and takes every
      // newer period. Otherwise the manager fills it with the periods whose version row was never
      // synchronised, and those are taken only when they have local changes.
      if (first)
        e->Obj->CheckHaveNewData(candidates.Items(), newer, lines);
      else
        e->Mgnt->CheckHaveNewData(candidates.Items(), newer, lines, &firstRestore, true);
    } catch (const std::exception& ex) {
      // The time is added here as well as after the block, so that a query that fails still
      // counts.
      fileInfoTime_ += static_cast<std::int64_t>(Ticks() - started);
      SendException("获取文件摘要", ex.what());
      throw;
    }
    fileInfoTime_ += static_cast<std::int64_t>(Ticks() - started);
    records.Parse(e->Obj, lines);

    std::vector<std::string> modified;
    e->Obj->GetModifyMonths(0, modified);
    const TRestoreCheck check = CheckRestore(newer, firstRestore, modified);
    const TPeriodSet& own = check.restore;
    restore.AddAll(own.Items());
    for (const std::string& c : check.conflicting.Items()) addConflict(c, e);
    std::vector<std::string> versionMonths;
    e->Mgnt->GetVersionMonths(versionMonths, false);
    for (const std::string& v : versionMonths)
      if (v != kFullPeriod) versions.Add(v);
    for (const int year : found.years) {
      std::vector<std::string> business;
      e->Obj->GetDataBusinessMonths(year, business);
      for (const std::string& b : business) {
        // What passes is a candidate month with local data that is about to be restored and for
        // which no version row has been seen. Change records alone might not reveal that local
        // data would be replaced, so the month is treated as a conflict and given a version
        // record.
        if (b == kFullPeriod || versions.Contains(b) || !candidates.Contains(b) || !own.Contains(b)) continue;
        addConflict(b, e);
        e->Mgnt->EnsureVersionRecord(b);
      }
    }
  }
  CloseStatus();
  progress_.SetSplashProgress(false);

  if (first) {
    WriteCloudLog("当前为首次数据还原：先备份本地有但服务端没有的月数据");
    TPeriodSet cloudPeriods;
    // Only periods with a parsed record count as present in the cloud; empty slots in the list are
    // passed over.
    for (const auto& r : records.records)
      if (r) cloudPeriods.Add(r->Period);
    CheckIsHaveNeedBackup(first, cloudPeriods, candidates);
    // What the user decided for the backup (continuing a conflict overwrites the cloud's
    // copy) says nothing about overwriting his local data: the restore asks anew.
    ClearRunDecisions();
  }
  if (restore.Empty()) return;

  // restore is not empty here, so there is a range to name. The range serves only the question of
  // a first restore; later restores go on without it and ask just about conflicts.
  const TRestoreRange range = RestoreQuestionRange(restore);
  CloseStatus();
  if (first && !CloudDialogs().ShowRestoreQuestion(DialogCompany(), range.from, range.to)) return;
  try {
    // The periods restored without local changes are decided by the run: taking the cloud
    // copy loses nothing there (a synchronisation reports every period it downloads over an
    // exported local pack as conflicting). Periods with local changes are decided only by
    // the user: here, or by the handler when they conflict during the transfer.
    for (const std::string& p : restore.Items())
      if (conflicts.find(p) == conflicts.end()) acceptedDownload_.Add(p);
    // Has to stay behind the loop above. That loop accepts each period missing from conflicts, so
    // erasing the full period or a month outside the candidates sooner would mark it as accepted.
    // Erased here, such a period is neither asked about now nor decided, and a conflict during the
    // transfer goes to the handler.
    conflicts.erase(std::string(kFullPeriod));
    for (auto it = conflicts.begin(); it != conflicts.end();) {
      if (candidates.Contains(it->first))
        ++it;
      else
        it = conflicts.erase(it);
    }
    if (!conflicts.empty()) {
      std::vector<std::string> codes, periods;
      for (const auto& [period, entries] : conflicts) {
        periods.push_back(period);
        for (TCloudInfEntry* e : entries) AddOnce(codes, SubSysOf(e));
      }
      std::string codesText;
      for (const std::string& c : codes) codesText += c + ",";
      bool cancel = false;
      OnDealDownloadDict(codesText, periods, cancel);
      if (cancel) return;
    }
    // Passing false selects RestoreDatas, the synchronising call that reports conflicts to the
    // handler. The manual restore passes true and downloads instead.
    InnerRestore(restore.Items(), false);
  } catch (const std::exception& e) {
    // A cancelled question is a normal end of the run and is only logged. Other exceptions go on
    // to the caller.
    if (!Cancelled(e.what())) throw;
    WriteCloudLog(std::string("RestoreNewerData：") + e.what());
  }
}

// ---- the backup of local months the cloud lacks, before a first restore

void TCloudDataAccess::CheckIsHaveNeedBackup(bool first, const TPeriodSet& cloudPeriods,
                                             const TPeriodSet& candidates) {
  GuardedRun(*this, "CheckIsHaveNeedBackup", "TCloudDataAccess.CheckIsHaveNeedBackup异常", [&] {
    const int months = BeginBackupRun(first);
    if (months >= 0) {
      TPeriodSet all;
      // The return value is not needed here. The call is made for what it fills: the union in all,
      // and each entry's own month set, which InnerBackup consults before it makes data.
      for (TCloudInfEntry* e : activeEntries_) ReadLocalMonths(e, months, all);
      CloseStatus();
      all.Remove(kFullPeriod);
      for (const std::string& m : all.Items())
        if (cloudPeriods.Contains(m) || !candidates.Contains(m)) all.Remove(m);
      if (!all.Empty()) {
        all.Add(kFullPeriod);
        InnerBackup(first, all.Items());
      }
    }
  });
  progress_.HideRing();
}

// ---- the backup of periods

bool TCloudDataAccess::InnerBackup(bool first, const std::vector<std::string>& periods) {
  bool result = false;
  // Switches from the splash text back to the ring, since RestoreNewerData may have used the
  // splash earlier in the same run.
  progress_.SetSplashProgress(false);
  std::string msg;
  if (!InitAllActive(activeEntries_, msg, false)) return false;
  ITavrinCloudInf* used = nullptr;
  std::string firstNsrsbh;
  // Called on both the normal and the failing path. It captures result by reference, so the modify
  // state is saved as soon as one upload call has returned, even if a later period throws.
  // Standard exceptions raised inside are logged, so they do not replace the one being rethrown.
  auto finish = [&] {
    try {
      WriteCloudLog("InnerBackup End");
      // used is null when the run failed before reaching any entry; there is then no interface to
      // send the collected decisions through.
      if (used) {
        const std::string text = optLog_.GetText();
        if (!text.empty()) used->SendCloudLog(0, text);
        optLog_.Clear();
      }
      if (result) SaveModifyState(firstNsrsbh);
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("InnerBackup End异常：") + e.what());
    }
    progress_.HideRing();
  };
  try {
    std::string caption = first ? "正在对当前企业进行首次云备份，请稍候…" : "正在进行云备份 ";
    CloseStatus();
    periodsArray_ = periods;
    progress_.ShowRingCaption(true);
    // Each period passes through every entry twice, once to make the data and once to upload it.
    // Two periods and three entries give 12 units of 100 / 12 = 8, so the position ends at 96.
    const int step = StepOf(periods.size() * activeEntries_.size() * 2);
    int position = 0;
    WriteCloudLog("备份数据范围：" + LinesText(periods));
    const auto handler = [this](const std::string& subSys, const std::vector<std::string>& months, bool& cancel) {
      OnDealUploadDict(subSys, months, cancel);
    };
    for (std::size_t p = 0; p < periods.size(); ++p) {
      const std::string& period = periods[p];
      if (first) caption = FirstBackupCaption(period, caption);
      AddOnce(processedPeriods_, period);
      // Making pass: the data library makes the period's data in every entry.
      for (std::size_t i = 0; i < activeEntries_.size(); ++i) {
        TCloudInfEntry* e = activeEntries_[i];
        // The modify state is saved under the Nsrsbh of the first active entry.
        if (i == 0) firstNsrsbh = e->Mgnt->Engine().Nsrsbh;
        if (p == 0) AddOnce(processedSubSystems_, SubSysOf(e));
        TPreparedEntry prepared;
        Prepare(e);
        prepared.Set(e->Obj);
        used = e->Obj;
        SetProgressRange(caption, position, 1, step);
        WriteCloudLog("当前税号：" + e->Mgnt->Engine().Nsrsbh + "正在手工备份数据！");
        // Data is made only in entries whose own month set holds the period; the others go
        // straight to the upload pass. A failure to make it ends the whole run, so this period is
        // not uploaded for any entry, while periods handled earlier stay uploaded.
        if (EntryMonths(e).Contains(period) && !e->Obj->MakeDataByBusinessMonth({period})) {
          WriteCloudLog("子系统%s  会计月%s 备份数据无法生成", {SubSysOf(e), period});
          throw ECloudRunError("数据无法生成");
        }
        position += step;
      }
      // Upload pass: only the periods the user accepted are decided beforehand.
      for (TCloudInfEntry* e : activeEntries_) {
        TPreparedEntry prepared;
        Prepare(e);
        prepared.Set(e->Obj);
        used = e->Obj;
        SetProgressRange(caption, position, 1, step);
        // Handed over again for every period and entry, because the handler may have added
        // accepted periods since the last call. The second list, for downloads, stays empty so
        // that no local data is given up by a backup.
        e->Obj->SetConverData(acceptedUpload_.Items(), {});
        const int code = e->Obj->RestoreDatas({period}, handler);
        WriteCloudLog("子系统%s  会计月%s 备份结果：%d", {SubSysOf(e), period, static_cast<std::int64_t>(code)});
        position += step;
        // Set once the call has returned, whatever its code; the code is only logged. Failure of a
        // transfer reaches the caller of this method as an exception.
        result = true;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

// ---- the restore of periods

bool TCloudDataAccess::InnerRestore(const std::vector<std::string>& periods, bool download) {
  bool result = false;
  progress_.SetSplashProgress(false);
  std::string msg;
  if (!InitAllActive(activeEntries_, msg, false)) {
    WriteCloudLog("数据还原时验证失败，无法继续");
    return false;
  }
  ITavrinCloudInf* used = nullptr;
  // Unlike the one in InnerBackup, this does not save the modify state. That happens further down,
  // after all entries have finished, so a restore that throws leaves the saved state as it was.
  auto finish = [&] {
    try {
      WriteCloudLog("InnerRestore End");
      if (used) {
        const std::string text = optLog_.GetText();
        WriteCloudLog("InnerRestore End GetDictOPtLogs " + text);
        if (!text.empty()) used->SendCloudLog(0, text);
        optLog_.Clear();
      }
    } catch (const std::exception& e) {
      WriteCloudLog(std::string("InnerRestore End异常：") + e.what());
    }
    progress_.HideRing();
  };
  try {
    progress_.ShowRingCaption(true);
    periodsArray_ = periods;
    WriteCloudLog("[%s]数据还原会计年月：%s", {CurCompanyNsrsbh(), LinesText(periods)});
    for (TCloudInfEntry* e : activeEntries_) {
      try {
        // Every active entry is told before the first transfer, with "1", and after the last one,
        // with "2". A standard exception from one entry's event is logged and does not keep the
        // others from being told or the restore from running.
        e->Mgnt->CallOnDealEvent("1", periods, "");
      } catch (const std::exception& ex) {
        WriteCloudLog("子系统" + SubSysOf(e) + " 调用OnDealEvent Before异常：" + ex.what());
      }
    }
    // One pass per entry here, so there is no factor of two: three periods and two entries give
    // 100 / 6 = 16 per unit.
    const int step = StepOf(periods.size() * activeEntries_.size());
    int position = 0;
    const auto handler = [this](const std::string& subSys, const std::vector<std::string>& months, bool& cancel) {
      OnDealDownloadDict(subSys, months, cancel);
    };
    for (std::size_t i = 0; i < activeEntries_.size(); ++i) {
      TCloudInfEntry* e = activeEntries_[i];
      TPreparedEntry prepared;
      Prepare(e);
      prepared.Set(e->Obj);
      used = e->Obj;
      AddOnce(processedSubSystems_, SubSysOf(e));
      for (const std::string& period : periods) {
        if (i == 0) AddOnce(processedPeriods_, period);
        // Only the periods the user accepted are decided beforehand.
        e->Obj->SetConverData({}, acceptedDownload_.Items());
        SetProgressRange("正在恢复数据中 ", position, 1, step);
        const int code =
            download ? e->Obj->DownloadDatas({period}, handler) : e->Obj->RestoreDatas({period}, handler);
        WriteCloudLog("子系统[%s]数据[%s]还原返回%d", {SubSysOf(e), period, static_cast<std::int64_t>(code)});
        position += step;
      }
      result = true;
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (result) {
    // result is true only after at least one entry has completed its periods, so front() exists.
    // The state is read after the transfer and thus describes the data as restored.
    SaveModifyState(activeEntries_.front()->Mgnt->Engine().Nsrsbh);
    for (TCloudInfEntry* e : activeEntries_) {
      try {
        e->Mgnt->CallOnDealEvent("2", periods, "");
      } catch (const std::exception& ex) {
        WriteCloudLog("子系统" + SubSysOf(e) + " 调用OnDealEvent After异常：" + ex.what());
      }
    }
  }
  return result;
}

// ---- conflict handlers

void TCloudDataAccess::OnDealUploadDict(const std::string& subSystems, const std::vector<std::string>& periods,
                                        bool& cancel) {
  // Both handlers share DealConflict; the flag selects the accepted list, the texts and the side
  // of SetConverData that is filled.
  DealConflict(true, subSystems, periods, cancel);
}

void TCloudDataAccess::OnDealDownloadDict(const std::string& subSystems, const std::vector<std::string>& periods,
                                          bool& cancel) {
  DealConflict(false, subSystems, periods, cancel);
}

void TCloudDataAccess::DealConflict(bool backup, const std::string& subSystems,
                                    const std::vector<std::string>& periods, bool& cancel) {
  const std::string accept = backup ? "Backup" : "Restore";
  TPeriodSet& accepted = backup ? acceptedUpload_ : acceptedDownload_;
  // Gives the whole accepted list to the current interface, uploads on the first side or downloads
  // on the second, with the other side empty. It dereferences fCurrentCldInf_, so each use is
  // preceded by a null test.
  const auto hand = [&] {
    if (backup)
      fCurrentCldInf_->SetConverData(accepted.Items(), {});
    else
      fCurrentCldInf_->SetConverData({}, accepted.Items());
  };
  const std::string longText = PeriodText(periods, false);
  // The user already chose to continue in this run. The new periods are accepted and recorded
  // without a dialog, and handed over at once so that the running transfer can use them.
  if (conflictAccepted_) {
    optLog_.Add(subSystems, longText, accept);
    accepted.AddAll(periods);
    if (fCurrentCldInf_) hand();
    return;
  }
  progress_.HideRing();
  // Sent before the dialog opens, so the event is reported whether the user continues or cancels.
  Send(ConflictEventTexts(backup, periods, processedSubSystems_));
  const std::string text =
      backup ? BackupConflictText(currentCaption_, periods) : RestoreConflictText(currentCaption_, periods);
  WriteCloudLog(text);
  if (CloudDialogs().ShowDealConflict(backup ? kDealConflictBackup : kDealConflictRestore, text)) {
    WriteCloudLog(backup ? "备份冲突时，用户选择备份" : "数据还原冲突时，用户选择继续还原");
    optLog_.Add(subSystems, longText, accept);
    // From here on, further conflicts of the run are accepted silently until ClearRunDecisions is
    // called.
    conflictAccepted_ = true;
    accepted.AddAll(periods);
    // The interface is null when the manual run asks before its transfer. The answer is not lost
    // then: the accepted list is kept, and InnerBackup or InnerRestore hands it to each entry.
    if (fCurrentCldInf_)
      hand();
    else
      WriteCloudLog(std::string(backup ? "OnDealUploadDict" : "OnDealDownloadDict") + "处理冲突时，发现FCurrentCldInf为nil  " +
                    text);
  } else {
    WriteCloudLog(backup ? "备份冲突时，用户选择取消备份" : "数据还原冲突时，用户选择取消还原");
    optLog_.Add(subSystems, longText, backup ? "CancelBackup" : "CancelRestore");
    // cancel is written only on refusal and never set to false, so the caller has to initialise
    // it.
    cancel = true;
  }
}

// ---- the manual runs

void TCloudDataAccess::ShowCloudDataBackupOrRestore(bool backup) {
  if (RefuseNestedRun("ShowCloudDataBackupOrRestore")) return;
  TRunMark mark(*this);
  try {
    // Comes first because the event at the end is decided by processedPeriods_; entries from an
    // earlier run would report work this one did not do.
    ResetRunState();
    RecheckDjxh("ShowCloudDataBackupOrRestore");
    TRestoreInfoList rows;
    if (GetMonthsListByYear(backup, CurrentYear(), rows)) {
      // The dialog calls back for the transfer and for the list of another year while it is open.
      // Both callbacks run within the run marked above, so neither checks for a nested run.
      CloudDialogs().ShowCloudDataRestore(
          backup, "", rows,
          [this](bool b, int year, TRestoreInfoList& r) { return OnBackupOrRestore(b, year, r); },
          [this](bool b, int year, TRestoreInfoList& r) { return GetMonthsListByYear(b, year, r); });
    }
    // InnerBackup and InnerRestore fill this list, so closing the dialog without starting a
    // transfer sends no event.
    if (!processedPeriods_.empty())
      Send(ManualRunEventTexts(backup, processedPeriods_, processedSubSystems_, JoinedTimings(activeEntries_)));
  } catch (const std::exception& e) {
    WriteCloudLog(std::string("ShowCloudDataBackupOrRestore异常：") + e.what());
  } catch (...) {
    WriteCloudLog("ShowCloudDataBackupOrRestore异常：");
  }
}

bool TCloudDataAccess::GetMonthsListByYear(bool backup, int year, TRestoreInfoList& rows) {
  bool result = true;
  rows.clear();
  TCloudRecords records;
  try {
    ClearRunDecisions();
    ShowStatus("正在从云端获取备份信息...");
    std::string msg;
    if (!InitAllActive(activeEntries_, msg, false) && !msg.empty()) throw ECloudRunError(msg);
    TPeriodSet local, modified;
    const std::string y = std::to_string(year);
    // For 2024 this gives 14 values: 2024, the months 202401 to 202412 and the full period. Months
    // below 10 need the added zero to match the six-character form.
    std::vector<std::string> periods = {y};
    for (int m = 1; m <= 12; ++m) periods.push_back(y + (m < 10 ? "0" : "") + std::to_string(m));
    periods.emplace_back(kFullPeriod);
    for (TCloudInfEntry* e : activeEntries_) {
      MakeCurrent(e);
      // Filled for the transfer that may follow: InnerBackup makes data only for periods in this
      // set. Listing another year replaces its content.
      TPeriodSet& own = EntryMonths(e);
      own.Clear();
      std::vector<std::string> list;
      e->Obj->GetDataBusinessMonths(year, list);
      own.AddAll(list);
      local.AddAll(list);
      // Local change records matter only for a restore, which would overwrite them. A backup is
      // marked by differences from the cloud alone.
      if (!backup) {
        std::vector<std::string> changed;
        e->Obj->GetModifyMonths(year, changed);
        modified.AddAll(changed);
      }
      std::vector<std::string> differing, lines;
      try {
        e->Mgnt->CheckHaveNewData(periods, differing, lines, nullptr, true);
      } catch (const std::exception& ex) {
        SendException("获取文件摘要", ex.what());
        throw;
      }
      records.Parse(e->Obj, lines);
      // A differing period counts as modified only if local data for it has been found. One that
      // exists in the cloud alone has nothing local to overwrite.
      for (const std::string& d : differing)
        if (local.Contains(d)) modified.Add(d);
    }
    rows = MonthRows(backup, local, modified, records.records);
  } catch (const std::exception& e) {
    result = false;
    // Leaves no partial list behind: after a failure the caller gets false and empty rows.
    rows.clear();
    CloseStatus();
    ShowCloudError("GetMonthsListByYear 异常：", e.what());
  } catch (...) {
    result = false;
    rows.clear();
    CloseStatus();
    ShowCloudError("GetMonthsListByYear 异常：", "");
  }
  return result;
}

bool TCloudDataAccess::OnBackupOrRestore(bool backup, int, TRestoreInfoList& rows) {
  bool result = false;
  GuardedRun(*this, "OnBackupOrRestore", "TCloudDataAccess.OnBackupOrRestore", [&] {
    std::vector<std::string> periods, conflicts;
    for (const TRestoreInfo& r : rows) {
      if (!r.checked) continue;
      periods.push_back(r.period);
      // Both states mean that one side would overwrite something the other lacks, so these rows
      // are put to the user before the transfer starts.
      if (r.status == kRestoreStatusLocalChanged || r.status == kRestoreStatusCloudDiffers)
        conflicts.push_back(r.period);
    }
    // The dialog can start several transfers, and each has to ask anew; consent given for one
    // selection must not carry over to the next.
    ClearRunDecisions();
    if (periods.empty()) {
      TFileVerMgnt::ShowResultMessage(backup ? "请选择需要备份的数据。" : "请选择需要恢复的数据。");
    } else {
      // Base data travels with every manual run. It is added after the test for an empty
      // selection, which would otherwise never be true, and it is not among the conflicts asked
      // about here.
      periods.emplace_back(kFullPeriod);
      // Listing the months left the last entry current. With null, the answer is only stored and
      // not handed to that one entry.
      fCurrentCldInf_ = nullptr;
      bool cancel = false;
      if (!conflicts.empty()) {
        if (backup)
          OnDealUploadDict("", conflicts, cancel);
        else
          OnDealDownloadDict("", conflicts, cancel);
      }
      if (!cancel) {
        if (backup) {
          WriteCloudLog("[%s]开始手工备份[%s]", {CurCompanyNsrsbh(), LinesText(periods)});
          result = InnerBackup(false, periods);
        } else if (ConfirmBaseDataDownload(periods)) {
          WriteCloudLog("[%s]开始手工还原[%s]", {CurCompanyNsrsbh(), LinesText(periods)});
          result = InnerRestore(periods, true);
        }
      }
    }
  });
  progress_.HideRing();
  return result;
}

// A download takes the cloud copy of every period it is given, newer or not, and the manager
// asks nothing in that mode. The base data is not among the period dialog's rows, so before
// the download replaces local base data that has change records the user is asked here, as
// the handler asks (unless he already accepted it or chose to continue in this run).
bool TCloudDataAccess::ConfirmBaseDataDownload(const std::vector<std::string>& periods) {
  const std::string full(kFullPeriod);
  // Consent already given covers the base data too, so neither the change records nor the cloud is
  // queried.
  if (conflictAccepted_ || acceptedDownload_.Contains(full)) return true;
  std::string msg;
  if (!InitAllActive(activeEntries_, msg, false)) return true;  // the restore reports it
  TCloudInfEntry* conflicting = nullptr;
  std::vector<std::string> codes;
  for (TCloudInfEntry* e : activeEntries_) {
    std::vector<std::string> modified;
    e->Obj->GetModifyMonths(0, modified);
    // Tested first to spare entries without changed base data the query to the cloud.
    if (!TPeriodSet(modified).Contains(full)) continue;
    // The same periods as the download: the manager downloads from this listing.
    std::vector<std::string> newer, lines;
    try {
      e->Mgnt->CheckHaveNewData(periods, newer, lines, nullptr, true);
    } catch (const std::exception& ex) {
      SendException("获取文件摘要", ex.what());
      throw;
    }
    // A download takes each listed period, so nothing is passed as unsynced. The full period
    // conflicts when it is both in the cloud listing and among the local change records; changed
    // base data that the cloud does not list is not replaced.
    if (!CheckRestore(LinePeriods(lines), {}, modified).conflicting.Contains(full)) continue;
    if (!conflicting) conflicting = e;
    AddOnce(codes, SubSysOf(e));
  }
  if (!conflicting) return true;
  // The question names the first conflicting entry and the codes of all of them. One answer serves
  // for each, because InnerRestore hands the accepted list to every entry.
  MakeCurrent(conflicting);
  bool cancel = false;
  OnDealDownloadDict(JoinTexts(codes, ","), {full}, cancel);
  return !cancel;
}

// ---- the modify-state buffer

TModifyState TCloudDataAccess::CurrentModifyState() const {
  // Condenses the active entries into one comparable value: the highest modify flag among them and
  // a summary of each subsystem's highest version.
  TModifyState state;
  std::vector<TModifyStateEntry> parts;
  for (TCloudInfEntry* e : activeEntries_) {
    if (!e || !e->Mgnt) continue;
    if (e->Mgnt->MaxModifyFlag() > state.maxId) state.maxId = e->Mgnt->MaxModifyFlag();
    TModifyStateEntry part;
    part.subSystem = SubSysOf(e);
    try {
      part.maxVersion = e->Mgnt->GetMaxVer();
    } catch (const std::exception&) {
      // An entry whose version cannot be read still takes part, with the marker for no version, so
      // the summary keeps a place for it.
      part.maxVersion = kModifyStateNoVersion;
    }
    parts.push_back(std::move(part));
  }
  state.summary = ModifyStateSummary(parts);
  return state;
}

// Compares the present state with the one stored for the entry's Nsrsbh. Without an entry or
// manager there is nothing to compare, and the answer is to check.
bool TCloudDataAccess::NeedCheckNewData(TCloudInfEntry* entry) {
  if (!entry || !entry->Mgnt) return true;
  std::string msg;
  InitAllActive(activeEntries_, msg, false);
  return modifyState_.NeedCheck(entry->Mgnt->Engine().Nsrsbh, CurrentModifyState());
}

bool TCloudDataAccess::SaveModifyState(const std::string& nsrsbh) {
  // Called after a transfer, so that the next NeedCheckNewData compares against the state that
  // transfer left.
  return modifyState_.Save(nsrsbh, CurrentModifyState());
}

}  // namespace corvell::cloud
