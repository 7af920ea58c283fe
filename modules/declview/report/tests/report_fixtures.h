/*
 * Builds a ready-to-prepare report in one constructor: three in-memory tables are filled, each is
 * wrapped in a report data set, and the loaded template is given the wrappers and a before-print
 * handler. The wrappers hold the tables' addresses and the handler captures this, so the struct
 * must not be copied or moved, and must outlive each preparation.
 */
#pragma once
// The report tests' fixtures: the template folder and the three-voucher report (three page
// templates over "myDataSet", "myDataSet2" and "myDataSet3" of 2, 1 and 3 rows, whose
// before-print handler fills each page's number, company name and total).
#include <memory>
#include <string>

#include "report/ReportCore.h"

namespace report_test {

inline std::string Fixture(const std::string& name) {
  return std::string(CORVELL_SOURCE_DIR) + "/modules/declview/report/tests/templates/" + name;
}

struct TThreeVouchers {
  dunmere::TClientDataSet data[3];
  dunmere::TfrxDBDataset ds[3];
  dunmere::TfrxReport report;
  int beforePrintRuns = 0;

  TThreeVouchers() {
    const char* rows[3][3][3] = {
        {{"养老保险", "职工基本养老保险", "934.50"}, {"医疗保险", "职工基本医疗保险", "300.00"}},
        {{"工伤保险", "工伤保险费", "300.00"}},
        {{"失业保险", "失业保险费", "10.00"}, {"生育保险", "生育保险费", "20.00"}, {"大病保险", "大病医疗", "30.00"}}};
    const int counts[3] = {2, 1, 3};
    for (int i = 0; i < 3; ++i) {
      dunmere::TClientDataSet& d = data[i];
      d.AddFieldDef("zsxmmc", dunmere::TFieldKind::ftString, 40);
      d.AddFieldDef("zspmmc", dunmere::TFieldKind::ftString, 40);
      d.AddFieldDef("yjfe", dunmere::TFieldKind::ftString, 12);
      d.AddFieldDef("id", dunmere::TFieldKind::ftInteger, 0, true);
      d.Open();
      for (int r = 0; r < counts[i]; ++r) d.Append({rows[i][r][0], rows[i][r][1], rows[i][r][2], std::to_string(r)});
      // The first set carries no number: i = 0 gives "myDataSet", i = 2 gives "myDataSet3". The
      // memo names below follow the same rule.
      const std::string suffix = i == 0 ? "" : std::to_string(i + 1);
      ds[i] = {"frxDBDataset" + suffix, "myDataSet" + suffix, &d};
    }
    // After a failed load the object still exists, but without data sets or handler.
    if (!report.LoadFromFile(Fixture("three_pages.fr3"))) return;
    for (auto& d : ds) report.AddDataSet(&d);
    report.OnBeforePrint = [this](dunmere::TfrxReport& r) {
      ++beforePrintRuns;
      // Written by hand, not computed: 934.50 + 300.00 is 1,234.50 and 10 + 20 + 30 is 60.00.
      // Changing a row means changing these too.
      const char* totals[3] = {"1,234.50", "300.00", "60.00"};
      for (int i = 0; i < 3; ++i) {
        const std::string suffix = i == 0 ? "" : std::to_string(i + 1);
        if (auto* m = r.FindMemo("Yhdcxjspzxh" + suffix)) m->Text = "A000" + std::to_string(i + 1);
        if (auto* m = r.FindMemo("nsrmc" + suffix)) m->Text = "测试单位" + suffix;
        if (auto* m = r.FindMemo("jehjxx" + suffix)) m->Text = std::string("金额合计(小写)：") + totals[i];
      }
    };
  }
};

}  // namespace report_test
