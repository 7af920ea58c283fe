// The runs' period logic: ordered period sets, the restore check's candidates, the first
// backup's month count with its logs, the period texts, the restore question's range, the
// period dialog's rows and the conflict questions' texts and events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/cloudperiods.h"

namespace corvell::cloud {
namespace {

using Texts = std::vector<std::string>;

// Builds expected lists newest month first: Months(2024, 3, 1) gives 202403, 202402, 202401. Both
// ends are included, and a from below to gives an empty list. Six digits and the terminator fit
// the eight-byte buffer.
Texts Months(int year, int from, int to) {  // from down to to
  Texts out;
  for (int m = from; m >= to; --m) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d%02d", year, m);
    out.push_back(buf);
  }
  return out;
}

// Joins the parts in the order given, without sorting or dropping duplicates, so the expected
// lists also pin the order of the periods.
Texts Cat(std::initializer_list<Texts> parts) {
  Texts out;
  for (const Texts& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PeriodSet, OrdersFullLastAndYearsBeforeTheirMonths) {
  // Seven entries go in, but 202401 appears twice, so the set counts six.
  TPeriodSet s{"full", "202401", "2024", "202312", "2023", "20240105", "202401"};
  EXPECT_EQ(s.Count(), 6);
  // The order matches plain character order: a year is a prefix of its months and so precedes
  // them, 20240105 follows 202401 for the same reason, and the letter f sorts after the digits.
  EXPECT_EQ(s.Items(), (Texts{"2023", "202312", "2024", "202401", "20240105", "full"}));
  EXPECT_EQ(s.First(), "2023");
  EXPECT_EQ(s.Last(), "full");
  // Add reports whether the set changed, so a period already present gives false; Remove does
  // likewise for a period that is gone.
  EXPECT_FALSE(s.Add("2024"));
  EXPECT_TRUE(s.Remove("full"));
  EXPECT_FALSE(s.Remove("full"));
  EXPECT_FALSE(s.Contains("full"));

  // The copy must be independent: s holds five periods after losing full and keeps five when 2022
  // goes into the copy, which then has six.
  TPeriodSet copy(s);
  copy.Add("2022");
  EXPECT_EQ(s.Count(), 5);
  EXPECT_EQ(copy.First(), "2022");
  TPeriodSet moved(std::move(copy));
  EXPECT_EQ(moved.Count(), 6);
  EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): a moved-from set is empty
  // A moved-from set must remain usable and must not bring back old periods when something is
  // added.
  copy.Add("2020");
  EXPECT_EQ(copy.Items(), Texts{"2020"});
  s = moved;
  EXPECT_EQ(s.Items(), moved.Items());
  s.Clear();
  EXPECT_TRUE(s.Empty());
  // First on an empty set returns an empty text, so callers need no check before asking for it.
  EXPECT_EQ(s.First(), "");
}

// A first check covers the current year up to the given month and the whole previous year, so its
// length varies: 3 + 12 = 15 months for March, 13 for January. Later checks go back exactly
// fourteen months, across the year boundary: March 2024 gives 3 + 11 and ends at 202302. For
// February, 2 + 12 ends at 202301, and the year 2022 is still listed although none of its months
// is.
TEST(RestoreCandidates, FollowTheDateAndTheFirstFlag) {
  struct Case {
    bool first;
    int year, month;
    Texts periods;
    std::vector<int> years;
  } cases[] = {
      {true, 2024, 3, Cat({{"2024", "full"}, Months(2024, 3, 1), {"2023"}, Months(2023, 12, 1)}), {2024, 2023}},
      {false, 2024, 3, Cat({{"2024", "full"}, Months(2024, 3, 1), {"2023"}, Months(2023, 12, 2)}), {2024, 2023}},
      {false, 2024, 2,
       Cat({{"2024", "full"}, Months(2024, 2, 1), {"2023"}, Months(2023, 12, 1), {"2022"}}),
       {2024, 2023, 2022}},
      {true, 2024, 1, Cat({{"2024", "full"}, Months(2024, 1, 1), {"2023"}, Months(2023, 12, 1)}), {2024, 2023}},
      {false, 2024, 12, Cat({{"2024", "full"}, Months(2024, 12, 1), {"2023"}, Months(2023, 12, 11)}), {2024, 2023}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.year) + "-" + std::to_string(c.month));
    const TCandidatePeriods got = RestoreCandidatePeriods(c.first, c.year, c.month);
    EXPECT_EQ(got.periods, c.periods);
    EXPECT_EQ(got.years, c.years);
    int months = 0;
    // Only months have six characters; years and full have four and add nothing to the count.
    for (const std::string& p : got.periods) months += p.size() == 6;
    // The fixed number of fourteen holds only for later checks, so first checks are compared by
    // their full lists alone.
    if (!c.first) {
      EXPECT_EQ(months, 14);
    }
  }
}

// One run of GetBackupMonthCount: what the callbacks report, the answer the user would give, and
// what must come out. The first flag goes in and out, so first is its value before the call and
// firstAfter the one expected afterwards.
struct CountCase {
  const char* name;
  int year;
  bool first;
  std::string useDefault;
  bool hasDjxh;
  bool versionRows;
  bool localData;
  TBackupScope answer;
  int expected;
  bool firstAfter;
  // Whether the scope question must appear. Rows with an answer but asked false prove that the
  // answer has no influence when the dialog is skipped.
  bool asked;
  std::vector<std::string> logs;  // lines that must be among the logs
};

TEST(BackupMonthCount, AsksTheScopeOnlyForAFirstBackupOfData) {
  const std::string n = "[91440300TEST]";
  // Choosing everything in 2024 gives 204 months, seventeen years of twelve, while 2007 and 2000
  // both give 12, so the count does not fall below one year. Every other path gives 13, including
  // a dialog closed without a choice. The question appears only when the run is a first one, no
  // default is configured, a registration number exists, there are no version rows and local data
  // is found.
  const CountCase cases[] = {
      {"all in 2024", 2024, true, "", true, false, true, TBackupScope::All, 204, true, true,
       {"检测到当前所有库中都没有版本信息！", "检测到子系统：ZW[/db/zw]返回有数据：[202401,202402]！",
        "外部检测到是首次备份操作，但发现当前库非空库，所以需要弹出选择框！", n + "首次备份，选择备份全部数据。"}},
      {"all in 2007", 2007, true, "", true, false, true, TBackupScope::All, 12, true, true, {}},
      {"all in 2000", 2000, true, "", true, false, true, TBackupScope::All, 12, true, true, {}},
      {"last 12", 2024, true, "", true, false, true, TBackupScope::Last12Months, 13, true, true,
       {n + "首次备份，选择备份近12个月数据。"}},
      {"no choice", 2024, true, "", true, false, true, TBackupScope::None, 13, true, true, {}},
      {"default config", 2024, true, "1", true, false, true, TBackupScope::All, 13, true, false,
       {n + "首次备份时当前配置为不需要用户选择备份范围，使用默认值；"}},
      {"default config, not first", 2024, false, "1", true, false, true, TBackupScope::All, 13, false, false,
       {"非首次，不弹选择框", n + "非首次备份时当前配置为不需要用户选择备份范围，使用默认值；"}},
      {"no registration number", 2024, true, "", false, false, true, TBackupScope::All, 13, true, false,
       {n + "首次备份时当前企业为新建企业，不需要选择备份数据。"}},
      {"version rows", 2024, true, "", true, true, true, TBackupScope::All, 13, false, false,
       {"外部检测到是首次备份操作，但发现库中有版本信息，所以置为非首次！", "非首次，不弹选择框"}},
      {"empty database", 2024, true, "", true, false, false, TBackupScope::All, 13, true, false,
       {"外部检测到是首次备份操作，但发现当前为空库，所以不弹出备份范围选择！"}},
      {"not first", 2024, false, "", true, false, true, TBackupScope::All, 13, false, false, {"非首次，不弹选择框"}},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> logs;
    // The -1 marks a localMonths callback that was not called, which a count of zero could not be
    // told apart from.
    int asked = 0, countAsked = -1, versionAsked = 0;
    TBackupMonthCountInput in;
    in.year = c.year;
    in.nsrsbh = "91440300TEST";
    in.useDefault = c.useDefault;
    in.hasDjxh = c.hasDjxh;
    // Version rows turn a supposed first backup into a later one, which is why this callback can
    // change the first flag.
    in.hasVersionRows = [&] {
      ++versionAsked;
      return c.versionRows;
    };
    // Stands in for the search for local data: it notes the month count it was asked with, and on
    // success fills the sub-system, path and months that the log line repeats. Returning false
    // means an empty database.
    in.localMonths = [&](int count, std::string& sub, std::string& path, std::vector<std::string>& months) {
      countAsked = count;
      if (!c.localData) return false;
      sub = "ZW";
      path = "/db/zw";
      months = {"202401", "202402"};
      return true;
    };
    in.askScope = [&] {
      ++asked;
      return c.answer;
    };
    in.log = [&](const std::string& line) { logs.push_back(line); };
    // The cases are const and the function changes the flag through a reference, so each run works
    // on its own copy.
    bool first = c.first;
    EXPECT_EQ(GetBackupMonthCount(in, first), c.expected);
    EXPECT_EQ(first, c.firstAfter);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    // The version check runs exactly once when the run comes in as first, even with a configured
    // default or no registration number, and not at all otherwise.
    EXPECT_EQ(versionAsked, c.first ? 1 : 0);
    // A run that stays first must have searched the whole history for local data, not just the
    // months it ends up backing up. For the other runs countAsked is left unchecked.
    if (c.firstAfter) {
      EXPECT_EQ(countAsked, AllBackupMonthCount(c.year));
    }
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.front(), "检测无记录及有版本时不弹选择框！");
    for (const std::string& want : c.logs) {
      // Only presence is tested, so further lines and another order among them do not fail the
      // case.
      EXPECT_NE(std::find(logs.begin(), logs.end(), want), logs.end()) << want;
    }
  }
}

// With all callbacks unset the function must not call them: it falls back to 13 months and leaves
// the flag true, since nothing reported version rows.
TEST(BackupMonthCount, WorksWithoutCallbacks) {
  TBackupMonthCountInput in;
  in.year = 2024;
  bool first = true;
  EXPECT_EQ(GetBackupMonthCount(in, first), 13);
  EXPECT_TRUE(first);
}

TEST(PeriodTexts, ShortAndLongForms) {
  // The base data, full, is named only when it stands alone and is dropped beside other periods;
  // its case does not matter. The short form replaces a long list by its number: six periods
  // become a count, while four months plus full are still written out. A text that is no period,
  // such as x1, passes through unchanged.
  const struct {
    Texts periods;
    bool shortForm;
    std::string text;
  } cases[] = {
      {{"202401", "202402", "202403", "202404", "202405", "202406"}, true, "有6个税款所属期"},
      {{"202401", "202402", "202403", "202404", "202405", "202406"}, false,
       "2024年01月、2024年02月、2024年03月、2024年04月、2024年05月、2024年06月"},
      {{"202401", "202402", "202403", "202404", "full"}, true, "2024年01月、2024年02月、2024年03月、2024年04月"},
      {{"202401", "2023", "full"}, true, "2024年01月、2023年报"},
      {{"202401", "2023", "full"}, false, "2024年01月、2023年报"},
      {{"full"}, true, "办税"},
      {{"FULL"}, false, "办税"},
      {{"20240105"}, true, "2024年01月05日"},
      {{"x1", "202401"}, true, "x1、2024年01月"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PeriodText(c.periods, c.shortForm), c.text);
  }
  EXPECT_EQ(JoinTexts({"a", "b", "c"}, ","), "a,b,c");
  EXPECT_EQ(JoinTexts({}, ","), "");
  // LinesText ends every line with a break, the last one too, whereas JoinTexts puts its separator
  // only between items.
  EXPECT_EQ(LinesText({"202401", "full"}), "202401\nfull\n");
}

TEST(PeriodTexts, FirstBackupCaptionFollowsThePeriod) {
  const std::string current = "正在对当前企业进行首次云备份，请稍候…";
  EXPECT_EQ(FirstBackupCaption("full", current), "正在备份基础数据，请稍候…");
  EXPECT_EQ(FirstBackupCaption("Full", current), "正在备份基础数据，请稍候…");
  EXPECT_EQ(FirstBackupCaption("2023", current), "正在备份2023年的数据，请稍候…");
  EXPECT_EQ(FirstBackupCaption("202401", current), "正在备份2024年01月的数据，请稍候…");
  // A day period is captioned by its month, so 20240105 reads the same as 202401.
  EXPECT_EQ(FirstBackupCaption("20240105", current), "正在备份2024年01月的数据，请稍候…");
  // Five characters match no period form, so the caption passed in is kept.
  EXPECT_EQ(FirstBackupCaption("20241", current), current);
}

TEST(RestoreRange, FromTheFirstToTheLastPeriod) {
  // Full is never an end of the range. Years give way to months when the set has any: 2023 sorts
  // before 202301, yet the range starts at 202301. With years alone, the years themselves are the
  // ends, and a set without either gives two empty texts.
  const struct {
    TPeriodSet periods;
    std::string from, to;
  } cases[] = {
      {{"2023", "202301", "202312", "full"}, "202301", "202312"},
      {{"202402", "full"}, "202402", "202402"},
      {{"2023", "2024", "full"}, "2023", "2024"},
      {{"202311", "2024", "202401"}, "202311", "202401"},
      {{"full"}, "", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + "-" + c.to);
    const TRestoreRange r = RestoreQuestionRange(c.periods);
    EXPECT_EQ(r.from, c.from);
    EXPECT_EQ(r.to, c.to);
  }
}

// The returned list owns the records. NewestRecords hands out plain pointers into it, so a test
// must keep the list alive while it uses them.
TCldGroupdInfoList Records(std::initializer_list<std::pair<const char*, const char*>> lines) {
  TCldGroupdInfoList out;
  for (const auto& [period, time] : lines) {
    auto r = std::make_unique<TCldGroupdInfo>();
    r->Period = period;
    r->Time = time;
    out.push_back(std::move(r));
  }
  return out;
}

struct Row {
  std::string period, time;
  int status;
  // The defaulted comparison is what lets EXPECT_EQ compare whole vectors of rows.
  bool operator==(const Row&) const = default;
};
// Reduces the rows to the compared fields and checks on the way that no row arrives ticked, so
// every test using it covers that rule as well.
std::vector<Row> Rows(const TRestoreInfoList& rows) {
  std::vector<Row> out;
  for (const TRestoreInfo& r : rows) {
    EXPECT_FALSE(r.checked);
    out.push_back({r.period, r.time, r.status});
  }
  return out;
}
// GoogleTest finds this by argument-dependent lookup and prints a failing row as
// period/time/status.
void PrintTo(const Row& r, std::ostream* os) { *os << r.period << "/" << r.time << "/" << r.status; }

// Backup rows follow the local periods. Status 3 is a period with a cloud record and no local
// change, 4 one with a record and a change, and 5 one without a record, even if modified, like
// 202403. 202312 exists only in the cloud and full is base data, so neither gets a row. For 202402
// the latest of three times counts, although it is not the last in the list.
TEST(MonthRows, BackupRowsPerLocalPeriod) {
  const TPeriodSet local{"2024", "202401", "202402", "202403", "full"};
  const TPeriodSet modified{"202402", "202403"};
  const auto records = Records({{"202401", "2024-02-01 10:00:00"},
                                {"202402", "2024-03-01 09:00:00"},
                                {"202402", "2024-03-02 09:00:00"},
                                {"202402", "2024-02-28 09:00:00"},
                                {"full", "2024-03-02 09:00:00"},
                                {"202312", "2024-01-01 09:00:00"}});
  EXPECT_EQ(Rows(MonthRows(true, local, modified, records)),
            (std::vector<Row>{{"2024", "", 5},
                              {"202401", "2024-02-01 10:00:00", 3},
                              {"202402", "2024-03-02 09:00:00", 4},
                              {"202403", "", 5}}));
  EXPECT_TRUE(MonthRows(true, TPeriodSet{}, modified, records).empty());
  EXPECT_TRUE(MonthRows(true, TPeriodSet{"full"}, modified, records).empty());
}

// Restore rows follow the cloud records instead, sorted by period whatever order they came in.
// Status 0 is a local period without changes, 1 a locally changed one and 2 one that is missing
// locally. 202405 is modified but has no record, so it gives no row.
TEST(MonthRows, RestoreRowsPerCloudPeriod) {
  const TPeriodSet local{"202401", "202402", "full"};
  const TPeriodSet modified{"202402", "202405"};
  const auto records = Records({{"202403", "2024-04-01 08:00:00"},
                                {"202401", "2024-02-01 10:00:00"},
                                {"202402", "2024-03-01 09:00:00"},
                                {"202402", "2024-03-05 09:00:00"},
                                {"full", "2024-03-02 09:00:00"}});
  EXPECT_EQ(Rows(MonthRows(false, local, modified, records)),
            (std::vector<Row>{{"202401", "2024-02-01 10:00:00", 0},
                              {"202402", "2024-03-05 09:00:00", 1},
                              {"202403", "2024-04-01 08:00:00", 2}}));
  EXPECT_TRUE(MonthRows(false, local, modified, TCldGroupdInfoList{}).empty());
}

TEST(MonthRows, NewestRecordPerPeriodKeepsTheFirstOfEqualTimes) {
  const auto records = Records({{"202401", "t1"}, {"202401", "t1"}, {"2023", "t0"}});
  const auto newest = NewestRecords(records);
  ASSERT_EQ(newest.size(), 2u);
  // The result is ordered by period, so 2023 comes first although it was added last. The pointers
  // are compared because the two 202401 records have equal content and only their addresses show
  // which was kept.
  EXPECT_EQ(newest[0], records[2].get());
  EXPECT_EQ(newest[1], records[0].get());
}

TEST(ConflictTexts, NameTheCompanyAndThePeriods) {
  // The texts are RTF: cf picks a colour and fs a size in half points. Company and periods switch
  // to cf2 and fs26, and each time the text must switch back, or the rest of the sentence would
  // keep the emphasis.
  EXPECT_EQ(BackupConflictText("甲公司", {"202401"}),
            "\\cf1\\fs22[\\cf2\\fs26 甲公司\\cf1\\fs22]要备份的数据中，\\cf2\\fs26 2024年01月\\cf1\\fs22 "
            "的数据与云端不一致，如果您选择继续备份，云端数据将被覆盖。一旦覆盖，云端数据无法找回！");
  // Without a company name the bracketed part disappears and the sentence addresses the user
  // directly.
  EXPECT_EQ(BackupConflictText("", {"202401"}),
            "\\cf1\\fs22您要备份的数据中，\\cf2\\fs26 2024年01月\\cf1\\fs22 "
            "的数据与云端不一致，如果您选择继续备份，云端数据将被覆盖。一旦覆盖，云端数据无法找回！");
  EXPECT_EQ(RestoreConflictText("甲公司", {"full"}),
            "\\cf1\\fs22[\\cf2\\fs26 甲公司\\cf1\\fs22]要恢复的数据中，\\cf2\\fs26 办税\\cf1\\fs22 "
            "的数据与本地不一致， 如果您选择继续恢复，本地数据将被云端数据覆盖。一旦覆盖，本地数据无法找回！");
  // A find result of 0 means the text starts this way, so only the beginning is compared. Six
  // periods show that the question uses the short form.
  EXPECT_EQ(RestoreConflictText("", Texts(6, "202401")).find("\\cf1\\fs22您要恢复的数据中，\\cf2\\fs26 有6个税款所属期"),
            0u);
}

TEST(ConflictTexts, EventsCarryTheirValues) {
  const Texts periods = {"202401", "202402", "202403", "202404", "202405", "202406", "full"};
  const TCloudEventTexts backup = ConflictEventTexts(true, periods, {"ZW", "SB"});
  EXPECT_EQ(backup.name, "ep_ColudConflictInfo");
  EXPECT_EQ(backup.caption, "云备份文件冲突");
  EXPECT_EQ(backup.keys, (Texts{"OptType", "KJNY", "SubSys"}));
  // Unlike the question, the event writes all six months out; full is dropped beside them.
  EXPECT_EQ(backup.values, (Texts{"备份冲突",
                                  "2024年01月、2024年02月、2024年03月、2024年04月、2024年05月、2024年06月",
                                  "ZW,SB"}));
  EXPECT_EQ(ConflictEventTexts(false, {"full"}, {}).values, (Texts{"恢复冲突", "办税", ""}));

  // The manual run's event carries the raw period codes joined by commas, so full stays in the
  // list here.
  const TCloudEventTexts manual = ManualRunEventTexts(false, {"202401", "full"}, {"ZW", "SB"}, "ZW:12ms");
  EXPECT_EQ(manual.name, "ep_CloudManualBRInfo");
  EXPECT_EQ(manual.caption, "手工备份恢复情况");
  EXPECT_EQ(manual.keys, (Texts{"OptType", "KJNY", "SubSys", "OptTimeCost"}));
  EXPECT_EQ(manual.values, (Texts{"手工恢复", "202401,full", "ZW,SB", "ZW:12ms"}));
  EXPECT_EQ(ManualRunEventTexts(true, {}, {}, "").values[0], "手工备份");
}

}  // namespace
}  // namespace corvell::cloud
