// The queries' text rules: the end month of a payment filter counted to its last day, and
// the export name's extension.
#include <gtest/gtest.h>

#include "views/query/QueryPresenters.h"

namespace {

using dunmere::query::MonthEnd;
using dunmere::query::WithXlsxExtension;

// Leap years follow the century rule: 1900 divides by 100 but not by 400 and gets 28 days, 2000
// gets 29. Text that is not a valid "yyyy-mm", such as "2024-13", "2024-3" or a full date, comes
// back unchanged.
TEST(QueryRules, MonthEndIsTheMonthsLastDay) {
  const struct {
    const char* month;
    const char* end;
  } cases[] = {
      {"2024-01", "2024-01-31"}, {"2024-02", "2024-02-29"}, {"2023-02", "2023-02-28"}, {"1900-02", "1900-02-28"},
      {"2000-02", "2000-02-29"}, {"2024-04", "2024-04-30"}, {"2024-12", "2024-12-31"}, {"2024-13", "2024-13"},
      {"2024-3", "2024-3"},      {"", ""},                  {"2024-03-05", "2024-03-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(MonthEnd(c.month), c.end) << c.month;
}

// An extension other than xlsx is replaced, and xlsx in any case is kept. The dot in the folder
// "v1.2" does not count as one.
TEST(QueryRules, ExportNamesEndInXlsx) {
  const struct {
    const char* chosen;
    const char* file;
  } cases[] = {
      {"/tmp/a.txt", "/tmp/a.xlsx"}, {"/tmp/a", "/tmp/a.xlsx"},          {"/tmp/a.xlsx", "/tmp/a.xlsx"},
      {"/tmp/a.XLSX", "/tmp/a.XLSX"}, {"/tmp/a.xls", "/tmp/a.xlsx"},     {"/tmp/v1.2/记录", "/tmp/v1.2/记录.xlsx"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithXlsxExtension(c.chosen), c.file) << c.chosen;
}

}  // namespace
