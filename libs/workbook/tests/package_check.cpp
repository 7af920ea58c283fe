/*
 * Writes fixture workbooks with libxlsxwriter and inspects saved .xlsx packages by their raw
 * parts. The fixture writers throw when closing the workbook fails, while the inspection helpers
 * report through GoogleTest expectations and so belong inside a running test. ReadEntries unpacks
 * the zip into a map from part name to bytes; the package check, the style counts and the bold
 * lookup start from that map and parse the parts they need with pugixml. Nothing is cached between
 * calls, so a check sees the file as it is on disk at that moment.
 */
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "test_util.h"

namespace wbtest {

TempDir::TempDir() {
  // mkdtemp replaces the trailing X characters in place, so the template is copied into a writable
  // buffer that ends with a zero byte.
  std::string tmpl = (std::filesystem::temp_directory_path() / "workbook-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec; an exception leaving a destructor
  // would end the test program.
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void MakeXlsxFixture(const std::string& file) {
  lxw_workbook* wb = workbook_new(file.c_str());
  // Zero initialisation leaves the properties not set below as null pointers.
  lxw_doc_properties props = {};
  props.title = const_cast<char*>("测试");
  props.author = const_cast<char*>("tests");
  workbook_set_properties(wb, &props);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "数据");
  lxw_worksheet* other = workbook_add_worksheet(wb, "其他");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* boxed = workbook_add_format(wb);
  format_set_border(boxed, LXW_BORDER_THIN);
  format_set_bg_color(boxed, 0xDDEEFF);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* month = workbook_add_format(wb);
  format_set_num_format(month, "yyyy-mm");
  const char* heads[] = {"姓名", "金额", "比例", "数量", "日期", "月份", "标志"};
  for (int c = 0; c < 7; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), heads[c], bold);
  worksheet_write_string(ws, 1, 0, "张三", boxed);
  worksheet_write_number(ws, 1, 1, 1234.5, nullptr);
  worksheet_write_number(ws, 1, 2, 0.0075, nullptr);
  worksheet_write_number(ws, 1, 3, 200, nullptr);
  lxw_datetime d1 = {2024, 3, 15, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 4, &d1, date);
  // The value is a full date; the month format alone makes it show as 2024-03.
  lxw_datetime d2 = {2024, 3, 1, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 5, &d2, month);
  worksheet_write_boolean(ws, 1, 6, 1, nullptr);
  // libxlsxwriter counts rows and columns from zero and takes the row first, so this is A4:C4. It
  // puts cells in the fourth row while the third stays empty, which is why the reading test
  // expects four rows.
  worksheet_merge_range(ws, 3, 0, 3, 2, "合计", boxed);
  worksheet_set_column(ws, 0, 0, 12, nullptr);
  worksheet_set_column(ws, 1, 7, 10, nullptr);
  worksheet_print_area(ws, 0, 0, 9, 7);
  worksheet_write_string(other, 0, 0, "别的表", nullptr);
  // The package is written here, and closing also frees the workbook with its sheets and formats,
  // so wb must not be used afterwards.
  if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("fixture");
}

void MakeVoucherFixture(const std::string& file) {
  lxw_workbook* wb = workbook_new(file.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "凭证");
  lxw_format* line = workbook_add_format(wb);
  format_set_border(line, LXW_BORDER_THIN);
  lxw_format* money = workbook_add_format(wb);
  format_set_border(money, LXW_BORDER_THIN);
  format_set_align(money, LXW_ALIGN_RIGHT);
  worksheet_write_string(ws, 0, 0, "银行端缴税凭证", nullptr);
  for (int r = 1; r < 7; ++r) worksheet_write_string(ws, lxw_row_t(r), 0, ("头" + std::to_string(r)).c_str(), nullptr);
  worksheet_merge_range(ws, 7, 0, 7, 1, "", line);
  // A blank cell is stored only because it carries a format; this gives C8 to E8 their borders
  // without any text.
  worksheet_write_blank(ws, 7, 2, line);
  worksheet_write_blank(ws, 7, 3, line);
  worksheet_write_blank(ws, 7, 4, money);
  worksheet_set_row(ws, 7, 24, nullptr);
  worksheet_write_string(ws, 11, 1, "小计", nullptr);
  worksheet_write_string(ws, 12, 1, "合计", nullptr);
  worksheet_print_area(ws, 0, 0, 13, 4);
  if (workbook_close(wb) != LXW_NO_ERROR) throw std::runtime_error("fixture");
}

// Reads through the central directory by index. A file that does not open as a zip records a test
// failure and gives an empty map, so callers must cope with absent parts.
std::map<std::string, std::string> ReadEntries(const std::string& file) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    ADD_FAILURE() << "not a zip: " << file;
    return out;
  }
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    zip_uint64_t got = 0;
    // zip_fread may deliver less than asked, so reading goes on until the declared size is
    // reached, or stops at the end of data or an error. An entry that cannot be opened skips the
    // loop with got at 0. The size expectation then reports a shortfall, and the unread tail stays
    // zero bytes.
    while (f && got < st.size) {
      zip_int64_t r = zip_fread(f, bytes.data() + got, st.size - got);
      if (r <= 0) break;
      got += zip_uint64_t(r);
    }
    if (f) zip_fclose(f);
    EXPECT_EQ(got, st.size) << st.name;
    out[st.name] = bytes;
  }
  zip_close(za);
  return out;
}

namespace {

std::string Folder(const std::string& p) {
  auto s = p.rfind('/');
  return s == std::string::npos ? "" : p.substr(0, s);
}

// Turns a relationship target into a zip entry name. A leading slash means the package root;
// otherwise the target is relative to the owner's folder. For owner xl/worksheets/sheet1.xml,
// target ../media/image1.png becomes xl/worksheets/../media/image1.png, and the ".." drops
// worksheets, leaving xl/media/image1.png.
std::string Resolve(const std::string& owner, const std::string& target) {
  std::string path = target[0] == '/' ? target.substr(1) : (Folder(owner).empty() ? "" : Folder(owner) + "/") + target;
  std::vector<std::string> segs;
  std::stringstream ss(path);
  std::string seg;
  while (std::getline(ss, seg, '/')) {
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
  }
  std::string r;
  for (auto& s : segs) r += (r.empty() ? "" : "/") + s;
  return r;
}

bool EndsWith(const std::string& s, const std::string& e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

void CheckPackage(const std::string& file) {
  auto parts = ReadEntries(file);
  // ASSERT leaves this function only; the calling test continues after it.
  ASSERT_TRUE(parts.count("[Content_Types].xml")) << file;
  std::map<std::string, pugi::xml_document> docs;
  for (auto& [name, bytes] : parts) {
    if (!EndsWith(name, ".xml") && !EndsWith(name, ".rels")) continue;
    pugi::xml_parse_result r = docs[name].load_buffer(bytes.data(), bytes.size());
    EXPECT_TRUE(r) << name << ": " << r.description();
  }
  for (pugi::xml_node o : docs["[Content_Types].xml"].document_element().children("Override")) {
    std::string part = o.attribute("PartName").value();
    // Part names in the content types start with a slash and zip entry names do not, hence
    // substr(1).
    EXPECT_TRUE(parts.count(part.substr(1))) << "content type of a missing part " << part;
  }
  for (auto& [name, doc] : docs) {
    if (!EndsWith(name, ".rels")) continue;
    std::size_t at = name.find("_rels/");
    // Removes the "_rels/" folder (6 characters) and the ".rels" ending (5). In
    // xl/worksheets/_rels/sheet1.xml.rels the folder starts at 14, so 35 - 14 - 6 - 5 = 10
    // characters remain, giving xl/worksheets/sheet1.xml. For _rels/.rels the owner is empty,
    // meaning the package itself.
    std::string owner = name.substr(0, at) + name.substr(at + 6, name.size() - at - 6 - 5);
    if (!owner.empty()) {
      EXPECT_TRUE(parts.count(owner)) << "relationships of a missing part " << name;
    }
    std::set<std::string> ids;
    for (pugi::xml_node r : doc.document_element().children("Relationship")) {
      EXPECT_TRUE(ids.insert(r.attribute("Id").value()).second) << name << " repeats " << r.attribute("Id").value();
      // An external target lies outside the package and has no entry to look for, but its id must
      // still be unique.
      if (std::string(r.attribute("TargetMode").value()) == "External") continue;
      std::string target = Resolve(owner, r.attribute("Target").value());
      EXPECT_TRUE(parts.count(target)) << name << " names a missing part " << target;
    }
  }
  // Every relationship id a sheet uses is one of its relationships.
  for (auto& [name, doc] : docs) {
    if (name.rfind("xl/worksheets/", 0) != 0 || !EndsWith(name, ".xml")) continue;
    std::string relsName = Folder(name) + "/_rels/" + name.substr(Folder(name).size() + 1) + ".rels";
    std::set<std::string> known;
    // A sheet without a .rels part leaves the set empty, so any r:id in it fails. The count test
    // also keeps operator[] from adding an empty document to the map being walked.
    if (docs.count(relsName))
      for (pugi::xml_node r : docs[relsName].document_element().children("Relationship")) known.insert(r.attribute("Id").value());
    for (pugi::xpath_node x : doc.select_nodes("//*[@r:id]"))
      EXPECT_TRUE(known.count(x.node().attribute("r:id").value())) << name << " uses a missing relationship " << x.node().name();
  }
  std::set<std::string> sheetIds, relIds, names;
  for (pugi::xml_node s : docs["xl/workbook.xml"].document_element().child("sheets").children("sheet")) {
    EXPECT_TRUE(sheetIds.insert(s.attribute("sheetId").value()).second) << "sheetId repeated";
    EXPECT_TRUE(relIds.insert(s.attribute("r:id").value()).second) << "r:id repeated";
    EXPECT_TRUE(names.insert(s.attribute("name").value()).second) << "sheet name repeated";
  }
}

namespace {
// The caller supplies the document because the returned node is only a handle into it and is valid
// no longer than it. The entry bytes may go away on return, since load_buffer parses its own copy.
pugi::xml_node StylesRoot(pugi::xml_document& doc, const std::string& file) {
  auto parts = ReadEntries(file);
  const std::string& b = parts["xl/styles.xml"];
  doc.load_buffer(b.data(), b.size());
  return doc.document_element();
}
}  // namespace

int FontCount(const std::string& file) {
  pugi::xml_document doc;
  auto root = StylesRoot(doc, file);
  auto fonts = root.child("fonts").children("font");
  int n = int(std::distance(fonts.begin(), fonts.end()));
  // The declared count must match the elements present; a missing attribute reads as 0.
  EXPECT_EQ(root.child("fonts").attribute("count").as_int(), n);
  return n;
}

int XfCount(const std::string& file) {
  pugi::xml_document doc;
  auto root = StylesRoot(doc, file);
  auto xfs = root.child("cellXfs").children("xf");
  int n = int(std::distance(xfs.begin(), xfs.end()));
  EXPECT_EQ(root.child("cellXfs").attribute("count").as_int(), n);
  return n;
}

// Follows the style chain: the cell's s attribute indexes cellXfs, that entry's fontId indexes
// fonts, and the font is bold if it has a b element. With s="2" and fontId="1", the third xf leads
// to the second font. A cell that is absent or has no s uses format 0, and an index past either
// list throws from at().
bool CellBold(const std::string& file, const std::string& sheetPart, const std::string& ref) {
  auto parts = ReadEntries(file);
  pugi::xml_document sheet, styles;
  sheet.load_buffer(parts[sheetPart].data(), parts[sheetPart].size());
  styles.load_buffer(parts["xl/styles.xml"].data(), parts["xl/styles.xml"].size());
  pugi::xml_node cell =
      sheet.select_node(("//c[@r='" + ref + "']").c_str()).node();
  int xf = cell.attribute("s").as_int(0);
  std::vector<pugi::xml_node> xfs, fonts;
  for (auto x : styles.document_element().child("cellXfs").children("xf")) xfs.push_back(x);
  for (auto f : styles.document_element().child("fonts").children("font")) fonts.push_back(f);
  int font = xfs.at(std::size_t(xf)).attribute("fontId").as_int();
  return bool(fonts.at(std::size_t(font)).child("b"));
}

}  // namespace wbtest
