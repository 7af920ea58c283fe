#pragma once
// The backup and restore runs' period logic, free of entries and dialogs: ordered period
// sets, the candidate periods of the restore check, the month count of a first backup, the
// period texts of logs, questions and events, the restore question's range, the rows of the
// period dialog and the conflict questions' texts. Everything here is a function of its
// arguments (dates, answers and log lines come in through them).
//
// A period is a text: a year "YYYY" (the annual data), a month "YYYYMM", a day "YYYYMMDD" or
// "full" (the base data of no period).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/clouddialogs.h"
#include "cloud/tavrincloudinterface.h"
#include "data/orderlist.h"

namespace corvell::cloud {

inline constexpr std::string_view kFullPeriod = "full";

// An ordered set of periods over TStrOrderList: ascending byte order without duplicates, so
// "full" comes after every period and a year before its months. Copyable; a moved-from set
// is empty.
class TPeriodSet {
 public:
  TPeriodSet();
  TPeriodSet(std::initializer_list<std::string_view> periods);
  explicit TPeriodSet(const std::vector<std::string>& periods);
  TPeriodSet(const TPeriodSet& other);
  TPeriodSet(TPeriodSet&& other);
  TPeriodSet& operator=(const TPeriodSet& other);
  TPeriodSet& operator=(TPeriodSet&& other);
  ~TPeriodSet();

  bool Add(std::string_view period);  // false when it was there
  void AddAll(const std::vector<std::string>& periods);
  void AddAll(const TPeriodSet& periods);
  bool Remove(std::string_view period);  // false when it was not there
  bool Contains(std::string_view period) const;
  int Count() const;
  bool Empty() const { return Count() == 0; }
  void Clear();
  // The periods in order.
  std::vector<std::string> Items() const;
  // The first / last period ("" when empty).
  std::string First() const;
  std::string Last() const;
  const TStrOrderList<int>& List() const { return *list_; }

 private:
  std::unique_ptr<TStrOrderList<int>> list_;
};

// ---- the restore check's candidates
struct TCandidatePeriods {
  std::vector<std::string> periods;  // in the order they were found
  std::vector<int> years;            // the years met, in order
};
// The periods the restore after a company switch asks the cloud about, for the current year
// and month (1-12). First: the year, "full", the months of the year up to this one and the
// previous year with its twelve months. Not first: the year, "full", the fourteen months up
// to this one and every earlier year they reach (also the year before a final January).
TCandidatePeriods RestoreCandidatePeriods(bool first, int year, int month);

// ---- the month count of a first backup
// All months since 2007: (year - 2007) * 12, 12 when the year is 2007 or earlier.
int AllBackupMonthCount(int year);
inline constexpr int kRecentBackupMonthCount = 13;

// What GetBackupMonthCount needs to know. Callbacks are called only when their answer is
// needed; an unset callback answers "nothing".
struct TBackupMonthCountInput {
  int year = 0;            // the current year
  std::string nsrsbh;      // the taxpayer number of the logs' "[%s]"
  std::string useDefault;  // [SysCofig] "UseDefaultCloudBackupCfg" of the system configuration
  bool hasDjxh = false;    // the company has its registration number
  // Whether any active entry's database has version rows.
  std::function<bool()> hasVersionRows;
  // For the count: the first active entry that has local business months in that range
  // (true, its sub-system code, path and the months); false when every database is empty.
  std::function<bool(int count, std::string& subSystem, std::string& path, std::vector<std::string>& months)>
      localMonths;
  // The scope dialog.
  std::function<TBackupScope()> askScope;
  // Log lines.
  std::function<void(const std::string&)> log;
};
// The number of months the first backup covers; first may turn false (version rows found).
// The scope dialog is asked only for a first backup of a non-empty database of a company
// with a registration number, and never when the configuration value is "1". A dialog
// closed without a choice counts as the last 12 months.
int GetBackupMonthCount(const TBackupMonthCountInput& input, bool& first);

// ---- texts
// The period text of questions and events. The short form of more than five periods is
// "有" n "个税款所属期". Otherwise each period in order: "YYYY年MM月DD日", "YYYY年MM月",
// "YYYY年报" or itself, joined by "、", "full" left out; "办税" when only "full" was there.
std::string PeriodText(const std::vector<std::string>& periods, bool shortForm);
// The texts joined by separator ("" for none).
std::string JoinTexts(const std::vector<std::string>& texts, std::string_view separator);
// The texts each followed by "\n" (the logs' "one per line").
std::string LinesText(const std::vector<std::string>& texts);

// The caption of a first backup while it backs up a period: "full" (any case)
// "正在备份基础数据，请稍候…", a year "正在备份" YYYY "年的数据，请稍候…", a month or day
// "正在备份" YYYY "年" MM "月的数据，请稍候…"; any other period keeps the current caption.
std::string FirstBackupCaption(const std::string& period, const std::string& current);

// The restore question's range over the periods to restore: From the first period that is
// not "full", To the last; when From is a year and To a month, From is the first month.
// Both empty when there is no period but "full".
struct TRestoreRange {
  std::string from;
  std::string to;
};
TRestoreRange RestoreQuestionRange(const TPeriodSet& periods);

// ---- the period dialog's rows of a year
// Local: the local business months of the year (all active entries); modified: the periods
// changed locally (the restore list: months with local change records; both lists: the
// periods whose cloud copy differs and that exist locally); records: the cloud pack lines of
// every entry. Per period the record with the greatest time counts; "full" gets no row.
// Backup: one row per local period, 3 (same as the cloud), 4 (a cloud copy exists and the
// period is modified) or 5 (no cloud copy, time empty). Restore: one row per cloud period,
// 0 (same as local), 1 (modified) or 2 (not local), with the record's time. Rows unchecked.
TRestoreInfoList MonthRows(bool backup, const TPeriodSet& local, const TPeriodSet& modified,
                           const TCldGroupdInfoList& records);
// The record of each period with the greatest time (ties: the first), in period order.
std::vector<const TCldGroupdInfo*> NewestRecords(const TCldGroupdInfoList& records);

// ---- the conflict questions
// The rich text of the conflict dialog (kind 1 backup, kind 0 restore): the company caption
// (empty: "您") and the short period text of the periods.
std::string BackupConflictText(const std::string& caption, const std::vector<std::string>& periods);
std::string RestoreConflictText(const std::string& caption, const std::vector<std::string>& periods);

// A usage event's name, caption, keys and values for SendGatherData.
struct TCloudEventTexts {
  std::string name;
  std::string caption;
  std::vector<std::string> keys;
  std::vector<std::string> values;
};
// "ep_ColudConflictInfo": "云备份文件冲突", OptType "备份冲突"/"恢复冲突", KJNY the long period
// text, SubSys the sub-systems joined by ",".
TCloudEventTexts ConflictEventTexts(bool backup, const std::vector<std::string>& periods,
                                    const std::vector<std::string>& subSystems);
// "ep_CloudManualBRInfo": "手工备份恢复情况", OptType "手工备份"/"手工恢复", KJNY the periods
// joined by ",", SubSys the sub-systems joined by ",", OptTimeCost the timing texts joined.
TCloudEventTexts ManualRunEventTexts(bool backup, const std::vector<std::string>& periods,
                                     const std::vector<std::string>& subSystems, const std::string& timings);

}  // namespace corvell::cloud
