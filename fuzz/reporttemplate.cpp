// The report engine's print templates: the template reader on arbitrary text, then the
// layout of what it read over one small dataset named as templates name theirs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/ReportCore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dunmere::TfrxReport report;
  if (!report.LoadFromText(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  dunmere::TClientDataSet rows;
  rows.AddFieldDef("id", dunmere::TFieldKind::ftInteger);
  rows.AddFieldDef("zsxmmc", dunmere::TFieldKind::ftString, 40);
  rows.Open();
  for (int i = 0; i < 3; ++i) rows.Append({"1", "养老保险"});
  dunmere::TfrxDBDataset ds{"frxDBDataset", "myDataSet", &rows};
  report.AddDataSet(&ds);
  if (dunmere::TfrxMemo* m = report.FindMemo("Yhdcxjspzxh")) m->Text = "A0001";
  report.PrepareReport();
  return 0;
}
