// xlsxtemplate <source.xlsx.tpl> <target.xlsx>
//
// Builds a workbook template from its text description, so that the installation's
// templates live in the source tree as text. The description is JSON:
//
// { "sheets": [ {
//     "name": "Sheet1",
//     "landscape": false, "fitToPage": [1, 0], "printArea": "A1:E20",
//     "columns": [ { "first": 0, "last": 2, "width": 5000, "textFormat": true } ],
//     "rows":    [ { "row": 0, "height": 30 } ],
//     "merges":  [ "A1:E1" ],
//     "cells":   [ { "ref": "A1", "text": "…", "font": "…", "size": 11, "bold": true,
//                    "color": "FF0000", "fill": "DDDDDD", "border": "thin",
//                    "align": "center", "valign": "center", "wrap": true, "textFormat": true } ] } ] }
//
// Widths are in 1/256 of a character, heights in points, colours "RRGGBB". Cells without a
// font take "WenQuanYi Micro Hei", which is also the workbook's default font.
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <unistd.h>

#include "../src/util.h"
#include "workbook/workbook.h"

using nlohmann::json;
using namespace workbook;

namespace {

// Turns a JSON sheet description into an xlsx file in three passes. Build has libxlsxwriter write
// everything but the column widths into a temporary file beside the target, SetDefaultFont then
// rewrites the styles part inside that finished package, and last the workbook library opens the
// result, sets the widths collected on the way and saves it under the target name. The order
// matters, since the font pass needs a closed file. Errors are thrown as exceptions, which main
// prints and turns into exit code 1.
const char* const kDefaultFont = "WenQuanYi Micro Hei";

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Without a colon, substr takes the whole text and the second corner repeats the first, so "B2" is
// a range of one cell.
void Range(const std::string& ref, int& c1, int& r1, int& c2, int& r2) {
  std::size_t colon = ref.find(':');
  if (!detail::ParseCellName(ref.substr(0, colon), c1, r1)) Fail("bad range: " + ref);
  if (colon == std::string::npos) {
    c2 = c1, r2 = r1;
  } else if (!detail::ParseCellName(ref.substr(colon + 1), c2, r2)) {
    Fail("bad range: " + ref);
  }
}

// One leading '#' is dropped before the length check, so "#FF0000" and "FF0000" both give
// 0xFF0000.
lxw_color_t Color(const json& v) {
  std::string s = v.get<std::string>();
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  if (s.size() != 6) Fail("bad colour: " + s);
  return lxw_color_t(std::stoul(s, nullptr, 16));
}

uint8_t Border(const std::string& s) {
  static const std::map<std::string, uint8_t> kinds = {
      {"none", LXW_BORDER_NONE},     {"thin", LXW_BORDER_THIN},     {"medium", LXW_BORDER_MEDIUM},
      {"thick", LXW_BORDER_THICK},   {"dashed", LXW_BORDER_DASHED}, {"dotted", LXW_BORDER_DOTTED},
      {"double", LXW_BORDER_DOUBLE}, {"hair", LXW_BORDER_HAIR}};
  auto it = kinds.find(s);
  if (it == kinds.end()) Fail("bad border: " + s);
  return it->second;
}

// Each call adds a new format, which the workbook owns and workbook_close frees. Every key is
// optional: an empty object gives the default font at 11 points, which Build uses for merges
// without a cell entry.
lxw_format* Format(lxw_workbook* wb, const json& c) {
  lxw_format* f = workbook_add_format(wb);
  format_set_font_name(f, c.value("font", std::string(kDefaultFont)).c_str());
  format_set_font_size(f, c.value("size", 11.0));
  if (c.value("bold", false)) format_set_bold(f);
  if (c.contains("color")) format_set_font_color(f, Color(c["color"]));
  if (c.contains("fill")) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, Color(c["fill"]));
  }
  if (c.contains("border")) format_set_border(f, Border(c["border"].get<std::string>()));
  std::string a = c.value("align", std::string());
  if (a == "left") format_set_align(f, LXW_ALIGN_LEFT);
  else if (a == "center") format_set_align(f, LXW_ALIGN_CENTER);
  else if (a == "right") format_set_align(f, LXW_ALIGN_RIGHT);
  else if (!a.empty()) Fail("bad align: " + a);
  // The writer stores horizontal and vertical alignment separately, so this second call does not
  // undo the first. An absent word leaves the default, an unknown one stops the build.
  std::string v = c.value("valign", std::string());
  if (v == "top") format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
  else if (v == "center") format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  else if (v == "bottom") format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
  else if (!v.empty()) Fail("bad valign: " + v);
  if (c.value("wrap", false)) format_set_text_wrap(f);
  // "@" is the spreadsheet's text format: what is typed into the cell later stays text, so "007"
  // keeps its zeros.
  if (c.value("textFormat", false)) format_set_num_format(f, "@");
  return f;
}

// The empty list is static because a reference to it is returned and callers loop over it. A
// missing key therefore behaves like an empty list.
const json& List(const json& s, const char* key) {
  static const json empty = json::array();
  auto it = s.find(key);
  return it == s.end() ? empty : *it;
}

void Check(lxw_error e, const std::string& what) {
  if (e != LXW_NO_ERROR) Fail(what + ": " + lxw_strerror(e));
}

// The writer's default font is replaced by the installation's one.
void SetDefaultFont(const std::string& file) {
  std::vector<detail::ZipEntry> entries;
  std::string reason;
  if (!detail::ReadZip(file, entries, reason)) Fail(reason);
  // The list points into entries, so entries must not grow or shrink until BuildZip has run.
  std::vector<std::pair<const std::string*, const std::string*>> list;
  for (auto& e : entries) {
    if (e.name == "xl/styles.xml") {
      pugi::xml_document doc;
      if (!doc.load_buffer(e.bytes.data(), e.bytes.size())) Fail("styles");
      // Only the first font is changed: it is the workbook's default one, while cell formats bring
      // their own entries.
      pugi::xml_node font = doc.document_element().child("fonts").child("font");
      font.child("name").attribute("val") = kDefaultFont;
      // A scheme would tie the font to the document theme, which takes precedence over the name
      // just set.
      font.remove_child("scheme");
      font.remove_child("family");
      std::ostringstream out;
      doc.save(out, "", pugi::format_raw);
      e.bytes = out.str();
    }
    list.emplace_back(&e.name, &e.bytes);
  }
  std::string zip;
  if (!detail::BuildZip(list, zip, reason) || !detail::WriteFileAtomic(file, zip, reason)) Fail(reason);
}

void Build(const json& src, const std::string& out) {
  std::string temp, reason;
  if (!detail::MakeTempBeside(out, temp, reason)) Fail(out + ": " + reason);
  // Deletes the temporary file on success and on every exception. The workbook object below is
  // declared later and so is destroyed before the file goes.
  struct Remover {
    std::string path;
    ~Remover() { unlink(path.c_str()); }
  } remover{temp};

  lxw_workbook* wb = workbook_new(temp.c_str());
  if (!wb) Fail("cannot create " + temp);
  // One map per sheet, in sheet order, from column to width. For a column named twice the later
  // entry wins.
  std::vector<std::map<int, int>> widths;
  for (const json& s : src.at("sheets")) {
    // An absent or empty name is passed as null, which makes the writer choose its own "SheetN"
    // name.
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.value("name", std::string()).empty() ? nullptr : s["name"].get<std::string>().c_str());
    if (!ws) Fail("bad sheet name");
    widths.emplace_back();
    for (const json& col : List(s, "columns")) {
      int first = col.at("first"), last = col.value("last", first);
      if (col.value("textFormat", false)) {
        lxw_format* f = Format(wb, json{{"textFormat", true}});
        // The default width is only a filler here; a described width is applied after the file is
        // reopened.
        Check(worksheet_set_column(ws, lxw_col_t(first), lxw_col_t(last), LXW_DEF_COL_WIDTH, f), "column");
      }
      if (col.contains("width"))
        for (int c = first; c <= last; ++c) widths.back()[c] = col["width"];
    }
    for (const json& r : List(s, "rows"))
      Check(worksheet_set_row(ws, lxw_row_t(r.at("row").get<int>()), r.at("height").get<double>(), nullptr), "row");
    // Keyed by row, then column, so cells are written row by row and a repeated position keeps its
    // last description. The pointers lead into src, which must stay unchanged meanwhile.
    std::map<std::pair<int, int>, const json*> cells;
    for (const json& c : List(s, "cells")) {
      int col, row;
      if (c.contains("ref")) {
        if (!detail::ParseCellName(c["ref"].get<std::string>(), col, row)) Fail("bad cell: " + c["ref"].dump());
      } else {
        col = c.at("col"), row = c.at("row");
      }
      cells[{row, col}] = &c;
    }
    // Merges go first: worksheet_merge_range writes the text into the top left cell and formatted
    // blanks into the rest. For "A1:E1" the entry of A1 supplies text and format and is then
    // erased, so that the loop below does not write it again.
    for (const json& m : List(s, "merges")) {
      int c1, r1, c2, r2;
      Range(m.get<std::string>(), c1, r1, c2, r2);
      auto it = cells.find({r1, c1});
      const json none = json::object();
      const json& c = it == cells.end() ? none : *it->second;
      Check(worksheet_merge_range(ws, lxw_row_t(r1), lxw_col_t(c1), lxw_row_t(r2), lxw_col_t(c2),
                                  c.value("text", std::string()).c_str(), Format(wb, c)),
            "merge " + m.get<std::string>());
      if (it != cells.end()) cells.erase(it);
    }
    for (const auto& [pos, c] : cells) {
      lxw_format* f = Format(wb, *c);
      std::string text = c->value("text", std::string());
      // A cell without text is still written as a blank, otherwise its border and fill would be
      // lost.
      if (text.empty())
        Check(worksheet_write_blank(ws, lxw_row_t(pos.first), lxw_col_t(pos.second), f), "cell");
      else
        Check(worksheet_write_string(ws, lxw_row_t(pos.first), lxw_col_t(pos.second), text.c_str(), f), "cell");
    }
    if (s.contains("printArea")) {
      int c1, r1, c2, r2;
      Range(s["printArea"].get<std::string>(), c1, r1, c2, r2);
      Check(worksheet_print_area(ws, lxw_row_t(r1), lxw_col_t(c1), lxw_row_t(r2), lxw_col_t(c2)), "print area");
    }
    if (s.value("landscape", false)) worksheet_set_landscape(ws);
    // Pages across, then down; 0 leaves that direction free, so [1, 0] means one page wide and as
    // long as needed.
    if (s.contains("fitToPage"))
      worksheet_fit_to_pages(ws, uint16_t(s["fitToPage"].at(0).get<int>()), uint16_t(s["fitToPage"].at(1).get<int>()));
  }
  // Closing is what writes the file and frees wb with its sheets and formats; none of them may be
  // used afterwards.
  Check(workbook_close(wb), "write " + temp);
  SetDefaultFont(temp);

  TWorkbook book;
  book.Open(temp);
  for (std::size_t i = 0; i < widths.size(); ++i)
    for (const auto& [col, w] : widths[i]) book.Sheet(int(i)).SetColumnWidth(col, w);
  book.SaveAs(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xlsxtemplate <source.xlsx.tpl> <target.xlsx>\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) Fail(std::string("cannot read ") + argv[1]);
    json src = json::parse(in);
    Build(src, argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "xlsxtemplate: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
