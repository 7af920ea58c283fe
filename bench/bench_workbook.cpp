// The workbook component against the libraries it stands on, on one sheet of 10,000 rows by
// 9 columns (texts through shared strings, and numbers):
//   reading: Open + CellText of every cell, against libzip + pugixml walking the same cells;
//   writing: the same 90,000 cells into a template copy + Save, against libxlsxwriter
//   writing them from nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "workbook/workbook.h"

namespace {

// Four timed loops share one lazily built set of input files and cell texts. The first benchmark
// to call F() creates a temporary folder with a data workbook and a heading-only template, and it
// does so before its timed loop, so that cost stays out of the figures. The readers go through the
// data workbook and add up text lengths. The writers take the remembered texts and put their
// output in the same folder, which is removed at program exit.
constexpr int kRows = 10000, kCols = 9;

struct Files {
  std::string dir, data, tmpl;
  std::vector<std::string> texts;  // row-major, what each cell holds as text
  Files() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal.
    char buf[] = "/tmp/bench-workbook-XXXXXX";
    dir = mkdtemp(buf);
    data = dir + "/data.xlsx";
    tmpl = dir + "/template.xlsx";
    texts.reserve(kRows * kCols);
    lxw_workbook* wb = workbook_new(data.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        // Even columns hold texts and odd ones numbers: five text and four number columns, so
        // 50,000 texts and 40,000 numbers. Row and column are part of each text, so no two are
        // equal and sharing strings saves no entries.
        if (c % 2 == 0) {
          std::string t = "职工" + std::to_string(r) + "-" + std::to_string(c);
          worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), t.c_str(), nullptr);
          texts.push_back(t);
        } else {
          double v = r * 10.25 + c;
          worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), v, nullptr);
          // std::to_string gives six decimals: row 2, column 1 is 2 * 10.25 + 1 = 21.5, remembered
          // as "21.500000".
          texts.push_back(std::to_string(v));
        }
      }
    // Closing is what writes the file, and it also frees the workbook, so wb and ws can be reused
    // for the template.
    workbook_close(wb);
    wb = workbook_new(tmpl.c_str());
    ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (int c = 0; c < kCols; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), ("列" + std::to_string(c)).c_str(), bold);
    workbook_close(wb);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and destroyed at normal program exit.
Files& F() {
  static Files f;
  return f;
}

std::string Entry(zip_t* za, const char* name) {
  zip_stat_t st;
  zip_stat(za, name, 0, &st);
  // The buffer takes the uncompressed size from the archive's directory, so one read fetches the
  // whole entry; the name must exist in the archive.
  std::string out(st.size, '\0');
  zip_file_t* f = zip_fopen(za, name, 0);
  zip_fread(f, out.data(), st.size);
  zip_fclose(f);
  return out;
}

void BM_ReadWorkbook(benchmark::State& state) {
  const std::string& file = F().data;
  for (auto _ : state) {
    workbook::TWorkbook book;
    book.Open(file);
    workbook::TWorksheet& s = book.Sheet(0);
    std::size_t total = 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) total += s.CellText(c, r).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_ReadRawLibzipPugixml(benchmark::State& state) {
  const std::string& file = F().data;
  for (auto _ : state) {
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, nullptr);
    std::string sheetXml = Entry(za, "xl/worksheets/sheet1.xml");
    std::string sstXml = Entry(za, "xl/sharedStrings.xml");
    zip_close(za);
    pugi::xml_document sheet, sst;
    sheet.load_buffer(sheetXml.data(), sheetXml.size());
    sst.load_buffer(sstXml.data(), sstXml.size());
    std::vector<std::string> strings;
    for (pugi::xml_node si : sst.document_element().children("si")) strings.emplace_back(si.child("t").text().get());
    std::size_t total = 0;
    for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row"))
      for (pugi::xml_node c : row.children("c")) {
        const char* v = c.child("v").text().get();
        // A cell of type "s" holds an index into the shared strings, not its text; for other cells
        // the value's own text is counted.
        if (std::string_view(c.attribute("t").value()) == "s")
          total += strings[std::size_t(std::atoi(v))].size();
        else
          total += std::string(v).size();
      }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_WriteWorkbookIntoTemplateCopy(benchmark::State& state) {
  const Files& f = F();
  const std::string out = f.dir + "/out.xlsx";
  for (auto _ : state) {
    // A fresh copy each time makes every pass start from the heading row alone, not from the
    // previous output; the copying is timed too.
    std::filesystem::copy_file(f.tmpl, out, std::filesystem::copy_options::overwrite_existing);
    workbook::TWorkbook book;
    book.Open(out);
    workbook::TWorksheet& s = book.Sheet(0);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) s.SetCellText(c, r + 1, f.texts[std::size_t(r * kCols + c)]);
    book.Save();
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_WriteRawLibxlsxwriter(benchmark::State& state) {
  const Files& f = F();
  const std::string out = f.dir + "/raw.xlsx";
  for (auto _ : state) {
    lxw_workbook* wb = workbook_new(out.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), f.texts[std::size_t(r * kCols + c)].c_str(), nullptr);
    workbook_close(wb);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

}  // namespace

BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRawLibzipPugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteWorkbookIntoTemplateCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRawLibxlsxwriter)->Unit(benchmark::kMillisecond);
