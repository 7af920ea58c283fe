/*
 * Turns period texts into the choices and wording of backup and restore: which periods to ask the
 * cloud about, how many months a first backup takes, and which range, rows and warnings the user
 * sees. TPeriodSet supplies the ascending order that RestoreQuestionRange and MonthRows rely on.
 * MonthRows reduces the cloud records through NewestRecords, then compares them with the local and
 * modified sets. PeriodText words the periods for the conflict questions and their event.
 */
#include "access/cloudperiods.h"

#include <cstdio>

namespace corvell::cloud {

// ---- TPeriodSet

TPeriodSet::TPeriodSet() : list_(std::make_unique<TStrOrderList<int>>()) {}

TPeriodSet::TPeriodSet(std::initializer_list<std::string_view> periods) : TPeriodSet() {
  for (const std::string_view p : periods) Add(p);
}

TPeriodSet::TPeriodSet(const std::vector<std::string>& periods) : TPeriodSet() { AddAll(periods); }

TPeriodSet::TPeriodSet(const TPeriodSet& other) : TPeriodSet() { AddAll(other); }

// The delegated constructor gives this set an empty list and the swap hands that list to other. So
// list_ is never null, which the methods rely on when they use it unchecked.
TPeriodSet::TPeriodSet(TPeriodSet&& other) : TPeriodSet() { std::swap(list_, other.list_); }

TPeriodSet& TPeriodSet::operator=(const TPeriodSet& other) {
  if (this != &other) {
    // The copy is built before anything changes, so an exception while copying leaves this set as
    // it was.
    TPeriodSet copy(other);
    std::swap(list_, copy.list_);
  }
  return *this;
}

TPeriodSet& TPeriodSet::operator=(TPeriodSet&& other) {
  if (this != &other) {
    // Allocated before the move: if this throws, both sets still own their lists.
    auto empty = std::make_unique<TStrOrderList<int>>();
    list_ = std::move(other.list_);
    other.list_ = std::move(empty);
  }
  return *this;
}

TPeriodSet::~TPeriodSet() = default;


// Just the keys matter for a set, so the list's value is a constant 0.
bool TPeriodSet::Add(std::string_view period) { return list_->Add(period, 0); }

void TPeriodSet::AddAll(const std::vector<std::string>& periods) {
  for (const std::string& p : periods) Add(p);
}

void TPeriodSet::AddAll(const TPeriodSet& periods) {
  // Adding a set to itself changes nothing, and the loop would otherwise walk the list it is
  // inserting into.
  if (&periods == this) return;
  for (int i = 0; i < periods.list_->Count(); ++i) Add(periods.list_->Items(i)->Key);
}

bool TPeriodSet::Remove(std::string_view period) { return list_->Remove(period); }

bool TPeriodSet::Contains(std::string_view period) const { return list_->Exists(period); }

int TPeriodSet::Count() const { return list_->Count(); }

void TPeriodSet::Clear() { list_->Clear(); }

std::vector<std::string> TPeriodSet::Items() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(list_->Count()));
  for (int i = 0; i < list_->Count(); ++i) out.push_back(list_->Items(i)->Key);
  return out;
}

std::string TPeriodSet::First() const { return Count() ? list_->First()->Key : std::string(); }
std::string TPeriodSet::Last() const { return Count() ? list_->Last()->Key : std::string(); }


// ---- candidates

namespace {

std::string MonthText(int year, int month) {
  char buf[16];
  // Zero padding keeps byte order equal to time order: 2024 and 3 give "202403", which sorts
  // before "202410".
  std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
  return buf;
}

bool IsFull(std::string_view period) {
  if (period.size() != kFullPeriod.size()) return false;
  for (std::size_t i = 0; i < period.size(); ++i) {
    char c = period[i];
    // Folds ASCII letters of the argument only, so kFullPeriod itself must stay in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kFullPeriod[i]) return false;
  }
  return true;
}

}  // namespace

TCandidatePeriods RestoreCandidatePeriods(bool first, int year, int month) {
  TCandidatePeriods c;
  // Both loops step down to month 0 to change the year. A month of 0 would step past that test,
  // and the first branch has no other exit.
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  int y = year, m = month;
  c.periods.push_back(std::to_string(y));
  c.years.push_back(y);
  c.periods.emplace_back(kFullPeriod);
  if (first) {
    // Counts the years whose text is already in the list. For 2024 and month 3 the result is
    // "2024", "full", "202403" to "202401", "2023", "202312" to "202301"; the second time the
    // month reaches 0 the loop ends before "2022" is added.
    int yearsDone = 1;
    for (;;) {
      c.periods.push_back(MonthText(y, m));
      if (--m == 0) {
        --y;
        if (yearsDone >= 2) break;
        ++yearsDone;
        c.periods.push_back(std::to_string(y));
        c.years.push_back(y);
        m = 12;
      }
    }
  } else {
    // For 2024 and month 2 the fourteenth month is "202301", so the step after it still adds
    // "2022", though no month of that year follows.
    for (int i = 0; i < 14; ++i) {
      c.periods.push_back(MonthText(y, m));
      if (--m == 0) {
        --y;
        c.periods.push_back(std::to_string(y));
        c.years.push_back(y);
        m = 12;
      }
    }
  }
  return c;
}

// ---- month count

int AllBackupMonthCount(int year) { return year <= 2007 ? 12 : (year - 2007) * 12; }

// Works in two stages: the first decides whether the scope question makes sense and corrects
// first, the second applies the configuration, the registration number and the user's answer. Only
// the answer All leads to a count other than kRecentBackupMonthCount.
int GetBackupMonthCount(const TBackupMonthCountInput& in, bool& first) {
  const auto log = [&](const std::string& line) {
    if (in.log) in.log(line);
  };
  const std::string tag = "[" + in.nsrsbh + "]";
  log("检测无记录及有版本时不弹选择框！");
  if (first) {
    if (in.hasVersionRows && in.hasVersionRows()) {
      log("外部检测到是首次备份操作，但发现库中有版本信息，所以置为非首次！");
      first = false;
    } else {
      log("检测到当前所有库中都没有版本信息！");
    }
  }
  bool withDialog = false;
  if (!first) {
    log("非首次，不弹选择框");
  } else {
    std::string subSystem, path;
    std::vector<std::string> months;
    // The months, path and sub-system returned here go into the log line only; the decision rests
    // on the true or false answer.
    if (in.localMonths && in.localMonths(AllBackupMonthCount(in.year), subSystem, path, months)) {
      log("检测到子系统：" + subSystem + "[" + path + "]返回有数据：[" + JoinTexts(months, ",") + "]！");
      log("外部检测到是首次备份操作，但发现当前库非空库，所以需要弹出选择框！");
      withDialog = true;
    } else {
      log("外部检测到是首次备份操作，但发现当前为空库，所以不弹出备份范围选择！");
    }
  }
  // Tested after the checks above, so first is corrected and their log lines are written even when
  // the configuration rules out the question.
  if (in.useDefault == "1") {
    log(tag + (withDialog ? "首次备份时当前配置为不需要用户选择备份范围，使用默认值；"
                          : "非首次备份时当前配置为不需要用户选择备份范围，使用默认值；"));
    return kRecentBackupMonthCount;
  }
  if (!withDialog) return kRecentBackupMonthCount;
  if (!in.hasDjxh) {
    log(tag + "首次备份时当前企业为新建企业，不需要选择备份数据。");
    return kRecentBackupMonthCount;
  }
  const TBackupScope scope = in.askScope ? in.askScope() : TBackupScope::None;
  if (scope == TBackupScope::All) {
    log(tag + "首次备份，选择备份全部数据。");
    // For 2024 this is (2024 - 2007) * 12 = 204 months.
    return AllBackupMonthCount(in.year);
  }
  if (scope == TBackupScope::Last12Months) log(tag + "首次备份，选择备份近12个月数据。");
  return kRecentBackupMonthCount;
}

// ---- texts

std::string JoinTexts(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Empty texts keep their separator: "a", "" and "b" joined by "," give "a,,b".
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

std::string LinesText(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    out += t;
    out += '\n';
  }
  return out;
}

std::string PeriodText(const std::vector<std::string>& periods, bool shortForm) {
  // The count is of all entries, "full" included, although the long form leaves that one out.
  if (shortForm && periods.size() > 5) return "有" + std::to_string(periods.size()) + "个税款所属期";
  static constexpr std::string_view kSep = "、";
  std::string out;
  bool full = false;
  for (const std::string& p : periods) {
    if (IsFull(p)) {
      full = true;
      continue;
    }
    // The length alone selects the form; the characters are not checked for being digits.
    switch (p.size()) {
      case 8:
        out += p.substr(0, 4) + "年" + p.substr(4, 2) + "月" + p.substr(6, 2) + "日";
        break;
      case 6:
        out += p.substr(0, 4) + "年" + p.substr(4, 2) + "月";
        break;
      case 4:
        out += p + "年报";
        break;
      default:
        out += p;
    }
    out += kSep;
  }
  // The separator takes several bytes, so the trailing one is cut by its size. "2024", "202401"
  // and "full" give "2024年报、2024年01月".
  if (out.size() >= kSep.size()) out.resize(out.size() - kSep.size());
  if (out.empty() && full) out = "办税";
  return out;
}

std::string FirstBackupCaption(const std::string& period, const std::string& current) {
  if (IsFull(period)) return "正在备份基础数据，请稍候…";
  if (period.size() == 4) return "正在备份" + period + "年的数据，请稍候…";
  // The length test also keeps substr within the text. A day such as "20240105" is shown by its
  // month, 01.
  if (period.size() > 5) return "正在备份" + period.substr(0, 4) + "年" + period.substr(4, 2) + "月的数据，请稍候…";
  return current;
}

TRestoreRange RestoreQuestionRange(const TPeriodSet& periods) {
  TRestoreRange r;
  const std::vector<std::string> items = periods.Items();
  for (const std::string& p : items) {
    if (IsFull(p)) continue;
    if (r.from.empty()) r.from = p;
    r.to = p;
  }
  // Years sort before their months, so "2023", "202301", "202402" first give the range "2023" to
  // "202402"; this step makes it "202301" to "202402". A range that ends in a year stays as it is.
  if (r.from.size() == 4 && r.to.size() == 6) {
    for (const std::string& p : items) {
      if (p.size() == 6) {
        r.from = p;
        break;
      }
    }
  }
  return r;
}

// ---- rows

std::vector<const TCldGroupdInfo*> NewestRecords(const TCldGroupdInfoList& records) {
  // The list holds plain pointers into records, as does the returned vector, so records must
  // outlive the result.
  TStrOrderList<const TCldGroupdInfo*> newest;
  for (const auto& record : records) {
    if (!record) continue;
    TStrOrderList<const TCldGroupdInfo*>::Node* node = nullptr;
    if (newest.Find(record->Period, node)) {
      // Only a strictly greater time replaces the pointer, which keeps the first record on a tie.
      // The key is untouched, so the order holds.
      if (CompareOrderKeys(record->Time, node->Data->Time) > 0) node->Data = record.get();
    } else {
      newest.Add(record->Period, record.get());
    }
  }
  std::vector<const TCldGroupdInfo*> out;
  for (int i = 0; i < newest.Count(); ++i) out.push_back(newest.Items(i)->Data);
  return out;
}

TRestoreInfoList MonthRows(bool backup, const TPeriodSet& local, const TPeriodSet& modified,
                           const TCldGroupdInfoList& records) {
  TRestoreInfoList rows;
  const std::vector<const TCldGroupdInfo*> newest = NewestRecords(records);
  if (backup) {
    // Index of the newest records by period, for the lookup made for each local period below.
    TStrOrderList<const TCldGroupdInfo*> byPeriod;
    for (const TCldGroupdInfo* r : newest) byPeriod.Add(r->Period, r);
    for (const std::string& p : local.Items()) {
      if (IsFull(p)) continue;
      TRestoreInfo row;
      row.period = p;
      row.status = kRestoreStatusSameAsCloud;
      TStrOrderList<const TCldGroupdInfo*>::Node* node = nullptr;
      if (byPeriod.Find(p, node)) {
        row.time = node->Data->Time;
        // A modified period without a cloud copy never gets here and is reported as having no
        // cloud data.
        if (modified.Contains(p)) row.status = kRestoreStatusCloudDiffers;
      } else {
        row.status = kRestoreStatusNoCloudData;
      }
      rows.push_back(std::move(row));
    }
  } else {
    for (const TCldGroupdInfo* r : newest) {
      if (IsFull(r->Period)) continue;
      TRestoreInfo row;
      row.period = r->Period;
      row.time = r->Time;
      row.status = kRestoreStatusSameAsLocal;
      // The modified test comes first, so a period in both modified and local is shown as changed,
      // not as the same.
      if (modified.Contains(r->Period)) row.status = kRestoreStatusLocalChanged;
      else if (!local.Contains(r->Period)) row.status = kRestoreStatusNoLocalData;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// ---- conflict questions and events

namespace {

// The RTF codes switch to colour 2 at 13 points (\fs counts half points) and back to colour 1 at
// 11 points, the state the callers' sentences start in.
std::string Who(const std::string& caption) {
  if (caption.empty()) return "您";
  return "[\\cf2\\fs26 " + caption + "\\cf1\\fs22]";
}

}  // namespace

std::string BackupConflictText(const std::string& caption, const std::vector<std::string>& periods) {
  return "\\cf1\\fs22" + Who(caption) + "要备份的数据中，\\cf2\\fs26 " + PeriodText(periods, true) +
         "\\cf1\\fs22 的数据与云端不一致，如果您选择继续备份，云端数据将被覆盖。一旦覆盖，云端数据无法找回！";
}

std::string RestoreConflictText(const std::string& caption, const std::vector<std::string>& periods) {
  return "\\cf1\\fs22" + Who(caption) + "要恢复的数据中，\\cf2\\fs26 " + PeriodText(periods, true) +
         "\\cf1\\fs22 的数据与本地不一致， "
         "如果您选择继续恢复，本地数据将被云端数据覆盖。一旦覆盖，本地数据无法找回！";
}

TCloudEventTexts ConflictEventTexts(bool backup, const std::vector<std::string>& periods,
                                    const std::vector<std::string>& subSystems) {
  // Keys and values are matched by position, so an addition must go into both lists at the same
  // place. The long period form is used here, so more than five periods are still listed one by
  // one.
  return {"ep_ColudConflictInfo",
          "云备份文件冲突",
          {"OptType", "KJNY", "SubSys"},
          {backup ? "备份冲突" : "恢复冲突", PeriodText(periods, false), JoinTexts(subSystems, ",")}};
}

TCloudEventTexts ManualRunEventTexts(bool backup, const std::vector<std::string>& periods,
                                     const std::vector<std::string>& subSystems, const std::string& timings) {
  // Unlike the conflict event, the periods are sent raw: "202401" and "full" give "202401,full".
  return {"ep_CloudManualBRInfo",
          "手工备份恢复情况",
          {"OptType", "KJNY", "SubSys", "OptTimeCost"},
          {backup ? "手工备份" : "手工恢复", JoinTexts(periods, ","), JoinTexts(subSystems, ","), timings}};
}

}  // namespace corvell::cloud
