// The .xlsx package: parts kept as read, the edited ones parsed and written back.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <pugixml.hpp>

#include "book.h"
#include "util.h"

namespace workbook::detail {
namespace {

const char* const kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const char* const kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kWorksheetCT = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kSstCT = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const char* const kStylesCT = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

constexpr int kMaxCol = 16383;
constexpr int kMaxRow = 1048575;
// parse_ws_pcdata_single keeps a text node made of blanks when it is the only child, so a t
// element holding just spaces is not read as empty. The XML declaration is parsed too, so that it
// can be written back.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration;

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* o) : out(o) {}
  void write(const void* data, size_t size) override { out->append(static_cast<const char*>(data), size); }
};

std::string Serialize(const pugi::xml_document& doc) {
  std::string s;
  StringWriter w(&s);
  // format_no_declaration stops pugixml from adding a declaration of its own; one that was parsed
  // is part of the document and is written with it. Raw format adds no indentation or line breaks
  // to the markup.
  doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return s;
}

// The serialised element serves as a comparison key: two fonts or cell formats are taken as equal
// when their XML text is identical.
std::string NodeKey(const pugi::xml_node& n) {
  std::string s;
  StringWriter w(&s);
  n.print(w, "", pugi::format_raw, pugi::encoding_utf8);
  return s;
}

std::string_view Local(const char* name) {
  const char* c = std::strchr(name, ':');
  return c ? std::string_view(c + 1) : std::string_view(name);
}

pugi::xml_node ChildLocal(pugi::xml_node n, std::string_view local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  return {};
}

// The relationship id attribute ("r:id") of an element, whatever its prefix.
pugi::xml_attribute RelIdAttr(pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* colon = std::strchr(a.name(), ':');
    if (colon && std::strcmp(colon + 1, "id") == 0) return a;
  }
  return {};
}

void SetAttr(pugi::xml_node n, const char* name, const std::string& v) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(v.c_str());
}

std::string FolderOf(const std::string& part) {
  std::size_t p = part.rfind('/');
  return p == std::string::npos ? std::string() : part.substr(0, p);
}

// "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels"; the empty name stands
// for the package itself and gives "_rels/.rels".
std::string RelsNameOf(const std::string& part) {
  std::string folder = FolderOf(part);
  std::string base = part.substr(folder.empty() ? 0 : folder.size() + 1);
  return (folder.empty() ? std::string() : folder + "/") + "_rels/" + base + ".rels";
}

// Part names are kept without a leading slash and without dot segments, which lets Find compare
// them as plain strings. "../printerSettings/p1.bin" seen from "xl/worksheets/sheet1.xml" becomes
// "xl/printerSettings/p1.bin"; a ".." above the root is ignored.
std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
  std::string path = target[0] == '/' ? target.substr(1)
                                      : (FolderOf(sourcePart).empty() ? target : FolderOf(sourcePart) + "/" + target);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t e = path.find('/', i);
    if (e == std::string::npos) e = path.size();
    std::string seg = path.substr(i, e - i);
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!seg.empty() && seg != ".") {
      out.push_back(seg);
    }
    i = e + 1;
  }
  std::string r;
  for (auto& s : out) r += (r.empty() ? "" : "/") + s;
  return r;
}

// Target of `part` as written in a relationship of `source` (same or a parent folder).
std::string RelativeTarget(const std::string& source, const std::string& part) {
  std::string folder = FolderOf(source);
  if (folder.empty()) return part;
  // From "xl/workbook.xml", the part "xl/styles.xml" is written as "styles.xml"; from
  // "xl/worksheets/sheet2.xml", "xl/printerSettings/p2.bin" becomes "../printerSettings/p2.bin".
  // Anything farther away gets an absolute target.
  if (part.compare(0, folder.size() + 1, folder + "/") == 0) return part.substr(folder.size() + 1);
  std::string parent = FolderOf(folder);
  if (!parent.empty() && part.compare(0, parent.size() + 1, parent + "/") == 0)
    return "../" + part.substr(parent.size() + 1);
  return "/" + part;
}

// Zero-based corners, both inclusive. Inside and Meets expect c1 <= c2 and r1 <= r2.
struct Rect {
  int c1, r1, c2, r2;
  bool Inside(const Rect& o) const { return c1 >= o.c1 && c2 <= o.c2 && r1 >= o.r1 && r2 <= o.r2; }
  bool Meets(const Rect& o) const { return !(c2 < o.c1 || o.c2 < c1 || r2 < o.r1 || o.r2 < r1); }
};

// A single address becomes a one-cell rectangle. Whole-column or whole-row references such as
// "A:A" have no cell address at their ends and give false; after a failure `r` may be partly
// filled and must not be used.
bool ParseRect(std::string_view ref, Rect& r) {
  std::size_t colon = ref.find(':');
  if (!ParseCellName(ref.substr(0, colon), r.c1, r.r1)) return false;
  if (colon == std::string_view::npos) {
    r.c2 = r.c1, r.r2 = r.r1;
    return true;
  }
  return ParseCellName(ref.substr(colon + 1), r.c2, r.r2);
}

std::string RectText(const Rect& r) {
  std::string a = CellName(r.c1, r.r1);
  if (r.c1 == r.c2 && r.r1 == r.r2) return a;
  return a + ":" + CellName(r.c2, r.r2);
}

// A space-separated list of ranges with rows at and below `row` moved by `count`.
std::string ShiftSqref(const char* text, int row, int count) {
  std::string out;
  std::string_view s(text);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t e = s.find(' ', i);
    if (e == std::string_view::npos) e = s.size();
    std::string_view item = s.substr(i, e - i);
    Rect r;
    if (!item.empty()) {
      if (!out.empty()) out += ' ';
      if (ParseRect(item, r)) {
        // With row 2 and count 2, "A1:C3 E5" becomes "A1:C5 E7": a range that spans the insertion
        // point grows, one below it moves. Items that are no address are copied unchanged.
        if (r.r1 >= row) r.r1 += count;
        if (r.r2 >= row) r.r2 += count;
        out += RectText(r);
      } else {
        out += item;
      }
    }
    i = e + 1;
  }
  return out;
}

// Defined-name formulas of the simple kind print areas and titles use:
// "Sheet1!$A$1:$E$20", "'A b'!$1:$3,'A b'!$A:$B".
std::vector<std::string> SplitTop(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char ch : text) {
    // A doubled quote inside a name flips the flag twice, so it leaves the state as it was.
    if (ch == '\'') quoted = !quoted;
    if (ch == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out.push_back(cur);
  return out;
}

// Separates "'It''s'!$A$1" into the sheet It's, unquoted, and the area $A$1. Returns false when
// there is no exclamation mark outside quotes.
bool SplitSheet(const std::string& piece, std::string& sheet, std::string& area) {
  bool quoted = false;
  std::size_t bang = std::string::npos;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\'') quoted = !quoted;
    if (piece[i] == '!' && !quoted) bang = i;
  }
  if (bang == std::string::npos) return false;
  std::string s = piece.substr(0, bang);
  area = piece.substr(bang + 1);
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
    sheet.clear();
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
      sheet += s[i];
      if (s[i] == '\'' && s[i + 1] == '\'') ++i;
    }
  } else {
    sheet = s;
  }
  return true;
}

// Names of ASCII letters, digits, underscores and dots that do not start with a digit stay bare;
// others are put in quotes with inner quotes doubled, so It's becomes 'It''s'.
std::string QuoteSheet(const std::string& name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (unsigned char ch : name)
    if (!(std::isalnum(ch) || ch == '_' || ch == '.') || ch >= 0x80) plain = false;
  if (plain) return name;
  std::string q = "'";
  for (char ch : name) {
    q += ch;
    if (ch == '\'') q += '\'';
  }
  return q + "'";
}

// One end of an area ("$A$1", "$3", "B"), its row moved when at or below `row`.
bool ShiftEndpoint(std::string_view e, int row, int count, std::string& out) {
  // The pieces are read in order: optional $, letters, optional $, digits, and the text must end
  // there. An end without digits is a whole column and passes unchanged; "$3" with row 2 and count
  // 1 has index 2 and becomes "$4".
  std::size_t i = 0;
  std::string r;
  if (i < e.size() && e[i] == '$') r += e[i++];
  std::size_t ls = i;
  while (i < e.size() && std::isalpha(static_cast<unsigned char>(e[i]))) r += e[i++];
  bool letters = i > ls;
  if (i < e.size() && e[i] == '$') {
    // Without letters the first $ already belonged to the row, so a second one is malformed.
    if (!letters && !r.empty()) return false;
    r += e[i++];
  }
  std::size_t ds = i;
  long n = 0;
  while (i < e.size() && std::isdigit(static_cast<unsigned char>(e[i]))) n = n * 10 + (e[i++] - '0');
  if (i != e.size() || (!letters && i == ds)) return false;
  if (i > ds) {
    long idx = n - 1;
    if (idx >= row) idx += count;
    r += std::to_string(idx + 1);
  }
  out += r;
  return true;
}

// Only pieces naming `sheet` are changed, and a piece with an end that cannot be read is kept
// whole. "Sheet1!$A$1:$E$20" with row 4 and count 3 becomes "Sheet1!$A$1:$E$23"; the sheet prefix
// is taken over as written, quotes included.
std::string ShiftFormulaRows(const std::string& text, const std::string& sheet, int row, int count) {
  std::string out;
  bool first = true;
  for (const std::string& piece : SplitTop(text)) {
    if (!first) out += ',';
    first = false;
    std::string s, area;
    if (!SplitSheet(piece, s, area) || !EqualsNoCase(s, sheet)) {
      out += piece;
      continue;
    }
    std::string shifted;
    bool ok = true;
    std::size_t colon = area.find(':');
    ok = ShiftEndpoint(std::string_view(area).substr(0, colon), row, count, shifted);
    if (ok && colon != std::string::npos) {
      shifted += ':';
      ok = ShiftEndpoint(std::string_view(area).substr(colon + 1), row, count, shifted);
    }
    out += ok ? piece.substr(0, piece.size() - area.size()) + shifted : piece;
  }
  return out;
}

// The same formula naming `to` wherever it named the sheet `from`; `hit` tells whether it did.
std::string RenameFormulaSheet(const std::string& text, const std::string& from, const std::string& to, bool& hit) {
  std::string out;
  bool first = true;
  hit = false;
  for (const std::string& piece : SplitTop(text)) {
    if (!first) out += ',';
    first = false;
    std::string s, area;
    if (SplitSheet(piece, s, area) && EqualsNoCase(s, from)) {
      hit = true;
      out += QuoteSheet(to) + "!" + area;
    } else {
      out += piece;
    }
  }
  return out;
}

// Child elements of a worksheet in the order the format requires.
const char* const kSheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
    "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
    "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
    "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts",
    "extLst"};

int SheetOrder(std::string_view name) {
  for (int i = 0; i < int(std::size(kSheetOrder)); ++i)
    if (name == kSheetOrder[i]) return i;
  return -1;
}

// Finds the child or creates it where the format's sequence wants it: before the first known
// element that ranks later. "cols" thus goes ahead of "sheetData". Elements missing from
// kSheetOrder rank -1 and are passed over.
pugi::xml_node ChildInOrder(pugi::xml_node root, const char* name) {
  if (pugi::xml_node n = root.child(name)) return n;
  int want = SheetOrder(name);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    int o = SheetOrder(c.name());
    if (o > want) return root.insert_child_before(name, c);
  }
  return root.append_child(name);
}

const std::uint32_t kPalette[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Yields 0xRRGGBB. Of an eight-digit "FFFF0000" the last six digits count, which drops the alpha.
// Indexes 8 to 15 repeat the first eight entries, so 10 gives kPalette[2], 0xFF0000. A missing
// element or another way of naming the colour, such as a theme, gives 0.
std::uint32_t ColorOf(pugi::xml_node color) {
  if (!color) return 0;
  if (pugi::xml_attribute rgb = color.attribute("rgb")) {
    std::string_view v = rgb.value();
    if (v.size() >= 6) v = v.substr(v.size() - 6);
    std::uint32_t x = 0;
    std::from_chars(v.data(), v.data() + v.size(), x, 16);
    return x;
  }
  if (pugi::xml_attribute ix = color.attribute("indexed")) {
    unsigned i = ix.as_uint();
    if (i < 8) return kPalette[i];
    if (i < 16) return kPalette[i - 8];
  }
  return 0;
}

// Characters XML cannot carry are stored as "_xHHHH_", and a literal "_xHHHH_" as
// "_x005F_xHHHH_", as spreadsheet programs store them.
bool IsEscapeAt(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

std::string DecodeEscapes(std::string s) {
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (IsEscapeAt(s, i)) {
      unsigned v = unsigned(std::stoul(s.substr(i + 2, 4), nullptr, 16));
      // Surrogate values have no UTF-8 form of their own; such an escape is left in the text as
      // written.
      if (v < 0xD800 || v > 0xDFFF) {
        if (v < 0x80) {
          out += char(v);
        } else if (v < 0x800) {
          out += char(0xC0 | (v >> 6));
          out += char(0x80 | (v & 0x3F));
        } else {
          out += char(0xE0 | (v >> 12));
          out += char(0x80 | ((v >> 6) & 0x3F));
          out += char(0x80 | (v & 0x3F));
        }
        i += 7;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::string EncodeEscapes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    // Of a literal "_x0041_" only the first underscore is replaced, by "_x005F_"; the rest is
    // copied, which gives "_x005F_x0041_" and decodes back to the original.
    if ((ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') || IsEscapeAt(s, i)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "_x%04X_", unsigned(ch));
      out += buf;
    } else {
      out += char(ch);
    }
  }
  return out;
}

class XlsxBook;

// One file of the package. `bytes` is what gets zipped; `doc` is parsed on demand and holds later
// edits. Setting `dirty` has SaveTo serialise `doc` into `bytes`; parts that were not edited go
// out with the bytes they came in with.
struct Part {
  std::string name;
  std::string bytes;
  std::unique_ptr<pugi::xml_document> doc;
  bool dirty = false;
};

// Gives access to cells through the worksheet part's XML. The document holds the data; rows_ is an
// index of its row and cell nodes, sorted by number, and a cell or row added or removed has to
// change in both. XlsxBook::Sheet calls Load before handing a sheet out, which the other methods
// count on.
class XlsxSheet final : public TWorksheet {
 public:
  XlsxSheet(XlsxBook* book, std::string name, std::string part, std::string relId)
      : name_(std::move(name)), part_(std::move(part)), relId_(std::move(relId)), book_(book) {}

  std::string Name() const override { return name_; }
  std::string CellText(int col, int row) const override;
  void SetCellText(int col, int row, const std::string& text) override;
  std::uint32_t FontColor(int col, int row) const override;
  void SetFontColor(int col, int row, std::uint32_t rgb) override;
  int ColumnWidth(int col) const override;
  void SetColumnWidth(int col, int width) override;
  void InsertRows(int row, int count) override;
  void CopyRange(int firstCol, int firstRow, int lastCol, int lastRow, int destCol, int destRow) override;
  int RowCount() const override;
  int ColumnCount() const override;

  void Load();
  bool Loaded() const { return loaded_; }
  void Commit();  // brings the dimension up to date
  // Before Load there is no root and the answer is true, so load first.
  bool IsWorksheet() const { return !root_ || Local(root_.name()) == "worksheet"; }
  pugi::xml_node Root() const { return root_; }
  void SetSelected(bool on);

  std::string name_;
  std::string part_;
  std::string relId_;

 private:
  // `node` is a handle into the part's document and owns nothing; it ends with the removal of the
  // node or the part.
  struct CellRec {
    int c;
    pugi::xml_node node;
  };
  struct RowRec {
    int r;
    pugi::xml_node node;
    std::vector<CellRec> cells;
  };

  void RequireEditable() const;
  static void CheckCell(int col, int row);
  int FindRow(int row) const;  // index in rows_ or -1
  pugi::xml_node FindCell(int col, int row) const;
  pugi::xml_node MakeCell(int col, int row);
  int MakeRow(int row);
  pugi::xml_node InsertCell(int rowIdx, int col, pugi::xml_node proto);
  void RemoveCell(int rowIdx, int col);
  int StyleOf(pugi::xml_node cell) const;
  int DefaultStyle(int rowIdx, int col) const;
  pugi::xml_node ColFor(int col) const;
  pugi::xml_node SplitCol(int col);
  double DefaultWidth() const;
  void Touch();

  XlsxBook* book_;
  bool loaded_ = false;
  bool dirty_ = false;
  // Set by Load and valid until the part is removed, since the book holds parts by pointer.
  Part* part_ptr_ = nullptr;
  pugi::xml_node root_, data_;
  std::vector<RowRec> rows_;
};

// Keeps the package as a list of named parts plus what is derived from it: the sheets, the decoded
// shared strings and the style tables. One edit may touch several parts, such as the sheet, its
// relationships, the workbook and the content types, and marks them dirty; SaveTo turns the dirty
// ones into bytes. Strings, fonts and cell formats are only added, so the indexes that cells hold
// stay valid.
class XlsxBook final : public TWorkbook::Impl {
 public:
  explicit XlsxBook(const std::string& file) { fileName = file; }
  void Open();

  bool IsLegacy() const override { return false; }
  int SheetCount() const override { return int(sheets_.size()); }
  TWorksheet& Sheet(int index) override;
  TWorksheet& AppendSheetCopy(int source) override;
  void DeleteSheet(int index) override;
  void SaveTo(const std::string& file) override;

  // Parts.
  Part* Find(const std::string& name) {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
  }
  // Parts are allocated singly, so pointers to them survive the growth of parts_. The name must be
  // unused: an existing entry in byName_ would be redirected to the new part.
  Part& Add(const std::string& name, std::string bytes) {
    parts_.push_back(std::make_unique<Part>());
    Part& p = *parts_.back();
    p.name = name;
    p.bytes = std::move(bytes);
    byName_[name] = &p;
    return p;
  }
  // Destroys the part with its document, so node handles into it are dead afterwards.
  void Remove(const std::string& name) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return;
    Part* p = it->second;
    byName_.erase(it);
    parts_.erase(std::remove_if(parts_.begin(), parts_.end(), [p](auto& u) { return u.get() == p; }), parts_.end());
  }
  // Parses at the first request and stores the document only when that worked. From then on the
  // document is the current state and `bytes` may lag behind.
  pugi::xml_document& Doc(Part& p) {
    if (!p.doc) {
      auto d = std::make_unique<pugi::xml_document>();
      pugi::xml_parse_result r = d->load_buffer(p.bytes.data(), p.bytes.size(), kParse, pugi::encoding_auto);
      if (!r || !d->document_element()) ThrowUnreadable(fileName, "部件 " + p.name + " 已损坏");
      p.doc = std::move(d);
    }
    return *p.doc;
  }
  void Dirty(Part& p) { p.dirty = true; }

  // Shared strings and styles, used by the sheets.
  const std::string& SharedText(int index) const {
    static const std::string empty;
    return index >= 0 && std::size_t(index) < sst_.size() ? sst_[index] : empty;
  }
  int AddSharedText(const std::string& text);
  DateKind XfKind(int xf) const { return xf >= 0 && std::size_t(xf) < xfKind_.size() ? xfKind_[xf] : DateKind::None; }
  bool Date1904() const { return date1904_; }
  pugi::xml_node FontOfXf(int xf) const;
  int ColoredXf(int xf, std::uint32_t rgb);
  void ShiftNames(const XlsxSheet& sheet, int row, int count);
  int IndexOf(const XlsxSheet* s) const {
    for (std::size_t i = 0; i < sheets_.size(); ++i)
      if (sheets_[i].get() == s) return int(i);
    return -1;
  }

 private:
  static std::string SiText(pugi::xml_node si);
  pugi::xml_document& Rels(const std::string& part, bool create);
  std::string AddRel(const std::string& sourcePart, const std::string& type, const std::string& target);
  void RemoveRel(const std::string& sourcePart, const std::string& id);
  std::string RelTargetOfType(const std::string& sourcePart, const std::string& type);
  void AddOverride(const std::string& part, const char* contentType);
  void RemoveOverride(const std::string& part);
  std::string NewPartName(const std::string& prefix, const std::string& suffix);
  std::string CopyName(const std::string& source) const;
  void LoadStyles();
  void EnsureStyles();
  void EnsureSst();
  void UpdateAppTitles();
  void DropCalcChain();
  pugi::xml_node DefinedNames() { return Doc(*Find(wbName_)).document_element().child("definedNames"); }

  std::vector<std::unique_ptr<Part>> parts_;
  std::unordered_map<std::string, Part*> byName_;
  std::string wbName_;
  pugi::xml_node wbRoot_;
  bool date1904_ = false;
  std::vector<std::unique_ptr<XlsxSheet>> sheets_;

  std::string sstName_;
  std::vector<std::string> sst_;
  pugi::xml_node sstRoot_;
  // Maps a plain string to its index; built by the first AddSharedText and kept up by later ones.
  // sstIndexed_ tells whether it has been built.
  std::unordered_map<std::string, int> sstIndex_;
  bool sstIndexed_ = false;
  // Parallel to sst_: false for entries with formatted runs or phonetic text, which are not reused
  // for plain text because the cell would take those over too.
  std::vector<bool> sstPlain_;

  std::string stylesName_;
  pugi::xml_node fonts_, cellXfs_;
  // The position in these vectors is the id used in the XML: fontId for fontNodes_, a cell's s
  // attribute for xfNodes_ and xfKind_.
  std::vector<pugi::xml_node> fontNodes_, xfNodes_;
  std::vector<DateKind> xfKind_;
  std::unordered_map<std::string, int> fontKeys_, xfKeys_;
  bool styleKeys_ = false;
  // Caches ColoredXf by (cell format, colour), so that colouring many cells alike does not
  // serialise styles again.
  std::map<std::pair<int, std::uint32_t>, int> colored_;
};

// ---------------------------------------------------------------- sheet

void XlsxSheet::Load() {
  // Runs once; later calls return here, which keeps edits already made to rows_.
  if (loaded_) return;
  Part* p = book_->Find(part_);
  if (!p) ThrowUnreadable(book_->fileName, "缺少部件 " + part_);
  pugi::xml_document& doc = book_->Doc(*p);
  part_ptr_ = p;
  root_ = doc.document_element();
  data_ = root_.child("sheetData");
  rows_.clear();
  int prevRow = -1;
  bool sorted = true;
  for (pugi::xml_node rn = data_.child("row"); rn; rn = rn.next_sibling("row")) {
    // A row without a number follows the one before: prevRow is zero-based, so the default prevRow
    // + 2 is the next one-based number, and 1 for the first row.
    int r = rn.attribute("r").as_int(prevRow + 2) - 1;
    if (r < 0 || r > kMaxRow) continue;
    if (r <= prevRow) sorted = false;
    prevRow = r;
    RowRec rec{r, rn, {}};
    int prevCol = -1;
    for (pugi::xml_node cn = rn.child("c"); cn; cn = cn.next_sibling("c")) {
      int c = prevCol + 1, rr;
      if (pugi::xml_attribute ra = cn.attribute("r")) {
        // A cell with an unreadable address is left out of the index but stays in the XML.
        if (!ParseCellName(ra.value(), c, rr)) continue;
      }
      if (c > kMaxCol) continue;
      if (c <= prevCol) sorted = false;
      prevCol = c;
      rec.cells.push_back({c, cn});
    }
    // The lookups use binary search, so the index must be in order even if the file is not.
    // `sorted` stays false once a disorder is seen; sorting later rows that are in order changes
    // nothing.
    if (!sorted) std::stable_sort(rec.cells.begin(), rec.cells.end(), [](auto& a, auto& b) { return a.c < b.c; });
    rows_.push_back(std::move(rec));
  }
  if (!sorted) std::stable_sort(rows_.begin(), rows_.end(), [](auto& a, auto& b) { return a.r < b.r; });
  loaded_ = true;
}

void XlsxSheet::RequireEditable() const {
  // Chart sheets have no sheetData element; reading them gives empty cells, changing them throws.
  if (!data_) throw EWorkbookError("工作表“" + name_ + "”不是数据表，不能编辑：" + book_->fileName);
}

void XlsxSheet::CheckCell(int col, int row) {
  if (col < 0 || col > kMaxCol || row < 0 || row > kMaxRow)
    throw EWorkbookError("单元格位置超出范围：(" + std::to_string(col) + ", " + std::to_string(row) + ")");
}

void XlsxSheet::Touch() {
  // Two flags are set: dirty_ tells Commit to refresh the dimension, the part's flag tells SaveTo
  // to serialise.
  dirty_ = true;
  book_->Dirty(*part_ptr_);
}

int XlsxSheet::FindRow(int row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const RowRec& a, int r) { return a.r < r; });
  return it != rows_.end() && it->r == row ? int(it - rows_.begin()) : -1;
}

pugi::xml_node XlsxSheet::FindCell(int col, int row) const {
  int ri = FindRow(row);
  if (ri < 0) return {};
  const auto& cells = rows_[ri].cells;
  auto it = std::lower_bound(cells.begin(), cells.end(), col, [](const CellRec& a, int c) { return a.c < c; });
  return it != cells.end() && it->c == col ? it->node : pugi::xml_node();
}

// Returns the index of the row, creating element and record at the sorted place when there is
// none. An insertion shifts the later indexes, so one obtained earlier is no longer reliable.
int XlsxSheet::MakeRow(int row) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [](const RowRec& a, int r) { return a.r < r; });
  if (it != rows_.end() && it->r == row) return int(it - rows_.begin());
  pugi::xml_node n = it == rows_.end() ? data_.append_child("row") : data_.insert_child_before("row", it->node);
  n.append_attribute("r") = row + 1;
  it = rows_.insert(it, RowRec{row, n, {}});
  return int(it - rows_.begin());
}

// The column must not be taken yet. With `proto` the node is a copy of it, style and content
// included, and only its address is rewritten; without it the cell is bare.
pugi::xml_node XlsxSheet::InsertCell(int ri, int col, pugi::xml_node proto) {
  RowRec& rec = rows_[ri];
  auto it = std::lower_bound(rec.cells.begin(), rec.cells.end(), col, [](const CellRec& a, int c) { return a.c < c; });
  pugi::xml_node n;
  if (proto) {
    n = it == rec.cells.end() ? rec.node.append_copy(proto) : rec.node.insert_copy_before(proto, it->node);
    SetAttr(n, "r", CellName(col, rec.r));
  } else {
    n = it == rec.cells.end() ? rec.node.append_child("c") : rec.node.insert_child_before("c", it->node);
    n.append_attribute("r") = CellName(col, rec.r).c_str();
  }
  // `spans` is an optional hint about the columns in use, which the new cell may exceed.
  rec.node.remove_attribute("spans");
  rec.cells.insert(it, CellRec{col, n});
  return n;
}

// Drops the cell from XML and index; the row remains, with its height and format.
void XlsxSheet::RemoveCell(int ri, int col) {
  RowRec& rec = rows_[ri];
  auto it = std::lower_bound(rec.cells.begin(), rec.cells.end(), col, [](const CellRec& a, int c) { return a.c < c; });
  if (it == rec.cells.end() || it->c != col) return;
  rec.node.remove_child(it->node);
  rec.cells.erase(it);
}

pugi::xml_node XlsxSheet::MakeCell(int col, int row) {
  if (pugi::xml_node n = FindCell(col, row)) return n;
  int ri = MakeRow(row);
  // A new cell would lose the formatting that its row or column gives to empty cells, so that
  // style is written into it.
  int style = DefaultStyle(ri, col);
  pugi::xml_node n = InsertCell(ri, col, {});
  if (style > 0) n.append_attribute("s") = style;
  return n;
}

int XlsxSheet::StyleOf(pugi::xml_node cell) const {
  if (cell) return cell.attribute("s").as_int(0);
  return 0;
}

// The row's format wins over the column's, and it counts only when customFormat is set. A negative
// index means that the row does not exist, as FindRow reports it.
int XlsxSheet::DefaultStyle(int ri, int col) const {
  if (ri >= 0) {
    pugi::xml_node rn = rows_[ri].node;
    if (rn.attribute("customFormat").as_bool() && rn.attribute("s")) return rn.attribute("s").as_int(0);
  }
  if (pugi::xml_node c = ColFor(col)) return c.attribute("style").as_int(0);
  return 0;
}

// `min` and `max` are one-based and inclusive, hence the col + 1.
pugi::xml_node XlsxSheet::ColFor(int col) const {
  pugi::xml_node cols = root_.child("cols");
  for (pugi::xml_node c = cols.child("col"); c; c = c.next_sibling("col"))
    if (c.attribute("min").as_int() <= col + 1 && col + 1 <= c.attribute("max").as_int()) return c;
  return {};
}

double XlsxSheet::DefaultWidth() const {
  pugi::xml_node f = root_.child("sheetFormatPr");
  if (pugi::xml_attribute w = f.attribute("defaultColWidth")) return w.as_double();
  // Without any setting the result is 8 + 0.43 = 8.43 characters.
  return f.attribute("baseColWidth").as_double(8) + 0.43;
}

// Gives the column an entry of its own, so that a change does not reach its neighbours. For an
// entry over columns 1 to 5 and zero-based column 2, the result is 1-2, 3-3 and 4-5, the outer
// ones being copies with the same attributes. A column without an entry gets one at the default
// width, placed ahead of the first entry that starts later.
pugi::xml_node XlsxSheet::SplitCol(int col) {
  const int c1 = col + 1;
  pugi::xml_node cols = ChildInOrder(root_, "cols");
  for (pugi::xml_node c = cols.child("col"); c; c = c.next_sibling("col")) {
    int lo = c.attribute("min").as_int(), hi = c.attribute("max").as_int();
    if (lo <= c1 && c1 <= hi) {
      if (lo < c1) {
        pugi::xml_node before = cols.insert_copy_before(c, c);
        before.attribute("max") = c1 - 1;
      }
      if (hi > c1) {
        pugi::xml_node after = cols.insert_copy_after(c, c);
        after.attribute("min") = c1 + 1;
      }
      c.attribute("min") = c1;
      c.attribute("max") = c1;
      return c;
    }
    if (lo > c1) {
      pugi::xml_node n = cols.insert_child_before("col", c);
      n.append_attribute("min") = c1;
      n.append_attribute("max") = c1;
      n.append_attribute("width") = NumberText(DefaultWidth()).c_str();
      return n;
    }
  }
  pugi::xml_node n = cols.append_child("col");
  n.append_attribute("min") = c1;
  n.append_attribute("max") = c1;
  n.append_attribute("width") = NumberText(DefaultWidth()).c_str();
  return n;
}

std::string XlsxSheet::CellText(int col, int row) const {
  pugi::xml_node c = FindCell(col, row);
  if (!c) return {};
  // The t attribute tells how the value is stored; without one it is a number. For a formula the
  // result stored in v is returned, not the formula.
  const char* t = c.attribute("t").value();
  pugi::xml_node v = c.child("v");
  switch (t[0]) {
    case 's':
      // The value is an index into the shared strings; a missing one gives -1 and so an empty
      // result.
      if (t[1] == 0) return book_->SharedText(v.text().as_int(-1));
      if (std::strcmp(t, "str") == 0) return v.text().get();
      break;
    case 'i':
      if (std::strcmp(t, "inlineStr") == 0) {
        std::string out;
        pugi::xml_node is = c.child("is");
        if (pugi::xml_node tt = is.child("t")) out = tt.text().get();
        for (pugi::xml_node r = is.child("r"); r; r = r.next_sibling("r")) out += r.child("t").text().get();
        return DecodeEscapes(std::move(out));
      }
      break;
    case 'b': {
      std::string_view b = v.text().get();
      if (b == "1") return "TRUE";
      if (b == "0") return "FALSE";
      return std::string(b);
    }
    case 'e':
      return v.text().get();
    case 'd': {
      // ParseDateText yields a serial of the 1900 system, so SerialText gets false here whatever
      // the workbook uses.
      double serial;
      if (ParseDateText(v.text().get(), serial)) return SerialText(serial, false, DateKind::Date);
      return v.text().get();
    }
    default:
      break;
  }
  const char* s = v.text().get();
  if (!*s) return {};
  double d;
  const char* end = s + std::strlen(s);
  // The whole text has to be a number, otherwise it is returned as it is. The cell format decides
  // how a number is shown: in the 1900 system 45292 with a date format gives "2024-01-01", without
  // one "45292".
  auto r = std::from_chars(s, end, d);
  if (r.ec != std::errc() || r.ptr != end) return s;
  DateKind k = book_->XfKind(StyleOf(c));
  if (k != DateKind::None) return SerialText(d, book_->Date1904(), k);
  return NumberText(d);
}

void XlsxSheet::SetCellText(int col, int row, const std::string& text) {
  CheckCell(col, row);
  RequireEditable();
  if (Utf8Length(text) > 32767) throw EWorkbookError("文本超过单元格的长度上限（32767 个字符）");
  // Clearing only looks for the cell, so that an absent one is not created. An existing cell is
  // emptied but remains, and keeps its style.
  pugi::xml_node c = text.empty() ? FindCell(col, row) : MakeCell(col, row);
  if (!c) return;
  // Type, metadata references and children, a formula among them, belong to the old value and go
  // before the new one is written.
  c.remove_attribute("t");
  c.remove_attribute("cm");
  c.remove_attribute("vm");
  while (pugi::xml_node ch = c.first_child()) c.remove_child(ch);
  if (!text.empty()) {
    int idx = book_->AddSharedText(text);
    c.append_attribute("t") = "s";
    c.append_child("v").text() = idx;
  }
  Touch();
}

std::uint32_t XlsxSheet::FontColor(int col, int row) const {
  pugi::xml_node c = FindCell(col, row);
  // An absent cell shows the colour that its row or column format would give it.
  int xf = c ? StyleOf(c) : DefaultStyle(FindRow(row), col);
  return ColorOf(book_->FontOfXf(xf).child("color"));
}

void XlsxSheet::SetFontColor(int col, int row, std::uint32_t rgb) {
  CheckCell(col, row);
  RequireEditable();
  pugi::xml_node c = MakeCell(col, row);
  // Styles are shared between cells, so the cell is pointed at another format instead of changing
  // the one it uses.
  int xf = book_->ColoredXf(StyleOf(c), rgb & 0xFFFFFF);
  pugi::xml_attribute s = c.attribute("s");
  if (!s) s = c.attribute("r") ? c.insert_attribute_after("s", c.attribute("r")) : c.append_attribute("s");
  s = xf;
  Touch();
}

int XlsxSheet::ColumnWidth(int col) const {
  pugi::xml_node c = ColFor(col);
  if (c && c.attribute("hidden").as_bool()) return 0;
  double w = c && c.attribute("width") ? c.attribute("width").as_double() : DefaultWidth();
  // The unit is 1/256 of a character: the default 8.43 gives 2158. Hidden columns report 0.
  return int(std::lround(w * 256));
}

void XlsxSheet::SetColumnWidth(int col, int width) {
  CheckCell(col, 0);
  RequireEditable();
  if (width < 0 || width > 255 * 256) throw EWorkbookError("列宽超出范围：" + std::to_string(width));
  pugi::xml_node c = SplitCol(col);
  if (width == 0) {
    // Width 0 only hides the column; the stored width stays, and a later width above 0 shows it
    // again.
    SetAttr(c, "hidden", "1");
  } else {
    c.remove_attribute("hidden");
    SetAttr(c, "width", NumberText(width / 256.0));
    SetAttr(c, "customWidth", "1");
  }
  Touch();
}

void XlsxSheet::InsertRows(int row, int count) {
  CheckCell(0, row);
  RequireEditable();
  if (count <= 0) return;
  // Tested before anything is changed, so a refusal leaves the sheet as it was. Looking at the
  // last row is enough because rows_ is sorted.
  if (!rows_.empty() && rows_.back().r >= row && rows_.back().r + count > kMaxRow)
    throw EWorkbookError("插入行后超出工作表的最大行数");
  // Runs from the bottom and stops at the first row above the insertion. Elements keep their
  // places in the XML and only their numbers change, so the order of rows_ holds.
  for (auto it = rows_.rbegin(); it != rows_.rend() && it->r >= row; ++it) {
    it->r += count;
    SetAttr(it->node, "r", std::to_string(it->r + 1));
    for (CellRec& c : it->cells) SetAttr(c.node, "r", CellName(c.c, it->r));
  }
  // Ranges kept outside the cells have to follow the rows: merged areas, links, validations,
  // conditional formats and page breaks, then the print names in the workbook part.
  for (pugi::xml_node m = root_.child("mergeCells").child("mergeCell"); m; m = m.next_sibling("mergeCell"))
    SetAttr(m, "ref", ShiftSqref(m.attribute("ref").value(), row, count));
  for (pugi::xml_node h = root_.child("hyperlinks").child("hyperlink"); h; h = h.next_sibling("hyperlink"))
    SetAttr(h, "ref", ShiftSqref(h.attribute("ref").value(), row, count));
  for (pugi::xml_node v = root_.child("dataValidations").child("dataValidation"); v; v = v.next_sibling("dataValidation"))
    SetAttr(v, "sqref", ShiftSqref(v.attribute("sqref").value(), row, count));
  for (pugi::xml_node f = root_.child("conditionalFormatting"); f; f = f.next_sibling("conditionalFormatting"))
    SetAttr(f, "sqref", ShiftSqref(f.attribute("sqref").value(), row, count));
  for (pugi::xml_node b = root_.child("rowBreaks").child("brk"); b; b = b.next_sibling("brk")) {
    int id = b.attribute("id").as_int();  // a break below 1-based row id
    // With row 4, a break with id 5 stands below zero-based row 4, which moves, so the id goes up
    // with it.
    if (id - 1 >= row) SetAttr(b, "id", std::to_string(id + count));
  }
  book_->ShiftNames(*this, row, count);
  Touch();
}

void XlsxSheet::CopyRange(int firstCol, int firstRow, int lastCol, int lastRow, int destCol, int destRow) {
  CheckCell(firstCol, firstRow);
  CheckCell(lastCol, lastRow);
  CheckCell(destCol, destRow);
  RequireEditable();
  if (lastCol < firstCol || lastRow < firstRow) throw EWorkbookError("复制的区域无效");
  // The far corner of the destination has to fit as well, and this is tested before the first
  // change.
  CheckCell(destCol + lastCol - firstCol, destRow + lastRow - firstRow);
  const Rect src{firstCol, firstRow, lastCol, lastRow};
  const Rect dst{destCol, destRow, destCol + lastCol - firstCol, destRow + lastRow - firstRow};
  const int dc = destCol - firstCol, dr = destRow - firstRow;

  // Take the source first: the two blocks may overlap.
  pugi::xml_document tmp;
  struct Item {
    int col, row;
    pugi::xml_node node;
  };
  std::vector<Item> items;
  struct Height {
    int row;
    std::string ht, custom;
  };
  std::vector<Height> heights;
  for (const RowRec& rec : rows_) {
    if (rec.r < firstRow || rec.r > lastRow) continue;
    if (rec.node.attribute("ht"))
      heights.push_back({rec.r + dr, rec.node.attribute("ht").value(), rec.node.attribute("customHeight").value()});
    // The copy in `tmp` survives the clearing of the destination, which may include this very
    // source cell.
    for (const CellRec& c : rec.cells)
      if (c.c >= firstCol && c.c <= lastCol) items.push_back({c.c + dc, rec.r + dr, tmp.append_copy(c.node)});
  }
  // Destination cells go first. Source gaps thereby become gaps, and InsertCell finds each column
  // free.
  for (int r = dst.r1; r <= dst.r2; ++r) {
    int ri = FindRow(r);
    if (ri < 0) continue;
    for (int c = dst.c1; c <= dst.c2; ++c) RemoveCell(ri, c);
  }
  for (const Item& it : items) InsertCell(MakeRow(it.row), it.col, it.node);
  // A height belongs to the whole row, even if only some of its columns were copied.
  for (const Height& h : heights) {
    pugi::xml_node rn = rows_[MakeRow(h.row)].node;
    SetAttr(rn, "ht", h.ht);
    if (!h.custom.empty()) SetAttr(rn, "customHeight", h.custom);
  }
  // Merged ranges inside the source are repeated at the destination.
  std::vector<Rect> add;
  pugi::xml_node merges = root_.child("mergeCells");
  // Collected before the removal below, which may delete a source range that touches the
  // destination. Only ranges wholly inside the source count: A1:B1 copied nine rows down becomes
  // A10:B10.
  for (pugi::xml_node m = merges.child("mergeCell"); m; m = m.next_sibling("mergeCell")) {
    Rect r;
    if (ParseRect(m.attribute("ref").value(), r) && r.Inside(src))
      add.push_back({r.c1 + dc, r.r1 + dr, r.c2 + dc, r.r2 + dr});
  }
  for (pugi::xml_node m = merges.child("mergeCell"); m;) {
    // Fetched first, because a removed node no longer leads to its sibling.
    pugi::xml_node next = m.next_sibling("mergeCell");
    Rect r;
    if (ParseRect(m.attribute("ref").value(), r) && r.Meets(dst)) merges.remove_child(m);
    m = next;
  }
  if (!add.empty()) {
    merges = ChildInOrder(root_, "mergeCells");
    for (const Rect& r : add) merges.append_child("mergeCell").append_attribute("ref") = RectText(r).c_str();
  }
  if (merges) {
    int n = int(std::distance(merges.children("mergeCell").begin(), merges.children("mergeCell").end()));
    // The format does not allow an empty mergeCells element, so it is removed with its last range.
    if (n == 0)
      root_.remove_child(merges);
    else
      SetAttr(merges, "count", std::to_string(n));
  }
  Touch();
}

int XlsxSheet::RowCount() const {
  // Rows without cells, present only for a height or format, do not count.
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
    if (!it->cells.empty()) return it->r + 1;
  return 0;
}

int XlsxSheet::ColumnCount() const {
  int n = 0;
  for (const RowRec& r : rows_)
    if (!r.cells.empty()) n = std::max(n, r.cells.back().c + 1);
  return n;
}

void XlsxSheet::SetSelected(bool on) {
  Load();
  pugi::xml_node v = root_.child("sheetViews").child("sheetView");
  if (!v) return;
  if (on)
    SetAttr(v, "tabSelected", "1");
  else
    v.remove_attribute("tabSelected");
  Touch();
}

void XlsxSheet::Commit() {
  // Changes are already in the document; only the dimension is derived from them and has to be
  // recomputed.
  if (!loaded_ || !dirty_) return;
  if (pugi::xml_node dim = root_.child("dimension")) {
    // Starts inside out, so the first row with cells sets all four edges.
    Rect r{kMaxCol, kMaxRow, 0, 0};
    bool any = false;
    for (const RowRec& rec : rows_) {
      if (rec.cells.empty()) continue;
      any = true;
      r.r1 = std::min(r.r1, rec.r);
      r.r2 = std::max(r.r2, rec.r);
      r.c1 = std::min(r.c1, rec.cells.front().c);
      r.c2 = std::max(r.c2, rec.cells.back().c);
    }
    SetAttr(dim, "ref", any ? RectText(r) : "A1");
  }
  dirty_ = false;
}

// ---------------------------------------------------------------- book

std::string XlsxBook::SiText(pugi::xml_node si) {
  // Joins the plain text and the formatted runs; phonetic text sits in other elements and is not
  // included.
  std::string out;
  if (pugi::xml_node t = si.child("t")) out = t.text().get();
  for (pugi::xml_node r = si.child("r"); r; r = r.next_sibling("r")) out += r.child("t").text().get();
  return DecodeEscapes(std::move(out));
}

pugi::xml_document& XlsxBook::Rels(const std::string& part, bool create) {
  std::string name = RelsNameOf(part);
  Part* p = Find(name);
  if (!p) {
    if (!create) {
      // A shared empty document stands in, whose root is a null node, so loops over its
      // relationships end at once. It must only be read, since later calls return the same object.
      static pugi::xml_document empty;
      return empty;
    }
    p = &Add(name, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
                       kPkgRelNs + "\"/>");
    p->dirty = true;
  }
  return Doc(*p);
}

// Ids start at the count plus one and rise until one is free: with rId1 and rId3 present, rId3 is
// tried first and rId4 is used. The new id is returned for the element that is to refer to the
// target.
std::string XlsxBook::AddRel(const std::string& sourcePart, const std::string& type, const std::string& target) {
  pugi::xml_document& d = Rels(sourcePart, true);
  pugi::xml_node root = d.document_element();
  std::set<std::string> ids;
  for (pugi::xml_node r = root.child("Relationship"); r; r = r.next_sibling("Relationship")) ids.insert(r.attribute("Id").value());
  std::string id;
  for (int k = int(ids.size()) + 1;; ++k) {
    id = "rId" + std::to_string(k);
    if (!ids.count(id)) break;
  }
  pugi::xml_node r = root.append_child("Relationship");
  r.append_attribute("Id") = id.c_str();
  r.append_attribute("Type") = type.c_str();
  r.append_attribute("Target") = target.c_str();
  Dirty(*Find(RelsNameOf(sourcePart)));
  return id;
}

void XlsxBook::RemoveRel(const std::string& sourcePart, const std::string& id) {
  Part* p = Find(RelsNameOf(sourcePart));
  if (!p) return;
  pugi::xml_node root = Doc(*p).document_element();
  for (pugi::xml_node r = root.child("Relationship"); r; r = r.next_sibling("Relationship"))
    if (id == r.attribute("Id").value()) {
      root.remove_child(r);
      Dirty(*p);
      // Leaves at once, as the loop cannot go on from a removed node.
      return;
    }
}

// An empty source part means the relationships of the package itself. External targets are no
// parts and are skipped.
std::string XlsxBook::RelTargetOfType(const std::string& sourcePart, const std::string& type) {
  pugi::xml_node root = Rels(sourcePart, false).document_element();
  for (pugi::xml_node r = root.child("Relationship"); r; r = r.next_sibling("Relationship"))
    if (type == r.attribute("Type").value() && std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
      return ResolveTarget(sourcePart, r.attribute("Target").value());
  return {};
}

// Content types name parts with a leading slash. A second entry for the same part would be
// invalid, so an existing one is kept. Open has made sure that the content types part exists.
void XlsxBook::AddOverride(const std::string& part, const char* contentType) {
  Part& ct = *Find("[Content_Types].xml");
  pugi::xml_node root = Doc(ct).document_element();
  std::string name = "/" + part;
  for (pugi::xml_node o = root.child("Override"); o; o = o.next_sibling("Override"))
    if (name == o.attribute("PartName").value()) return;
  pugi::xml_node o = root.append_child("Override");
  o.append_attribute("PartName") = name.c_str();
  o.append_attribute("ContentType") = contentType;
  Dirty(ct);
}

void XlsxBook::RemoveOverride(const std::string& part) {
  Part& ct = *Find("[Content_Types].xml");
  pugi::xml_node root = Doc(ct).document_element();
  std::string name = "/" + part;
  for (pugi::xml_node o = root.child("Override"); o; o = o.next_sibling("Override"))
    if (EqualsNoCase(name, o.attribute("PartName").value())) {
      root.remove_child(o);
      Dirty(ct);
      return;
    }
}

// The relationship name is tested too, so a new part does not pick up a leftover .rels file.
std::string XlsxBook::NewPartName(const std::string& prefix, const std::string& suffix) {
  for (int k = 1;; ++k) {
    std::string n = prefix + std::to_string(k) + suffix;
    if (!Find(n) && !Find(RelsNameOf(n))) return n;
  }
}

std::string XlsxBook::CopyName(const std::string& source) const {
  for (int k = 2;; ++k) {
    std::string suffix = " (" + std::to_string(k) + ")";
    // Sheet names hold at most 31 characters. A 30-character source keeps 27 of its own beside "
    // (2)"; "Data" becomes "Data (2)", or "Data (3)" if that exists in any ASCII case.
    std::size_t room = 31 - suffix.size();
    std::string name = (Utf8Length(source) > room ? Utf8Prefix(source, room) : source) + suffix;
    bool taken = false;
    for (const auto& s : sheets_) taken = taken || EqualsNoCase(s->name_, name);
    if (!taken) return name;
  }
}

void XlsxBook::Open() {
  std::vector<ZipEntry> entries;
  std::string reason;
  if (!ReadZip(fileName, entries, reason)) ThrowUnreadable(fileName, reason);
  // Of several entries with the same name the first is kept.
  for (ZipEntry& e : entries)
    if (!Find(e.name)) Add(e.name, std::move(e.bytes));
  if (!Find("[Content_Types].xml")) ThrowUnreadable(fileName, "缺少 [Content_Types].xml");
  // Parsing now reports a damaged part at opening instead of at the first edit that needs it.
  Doc(*Find("[Content_Types].xml"));
  // The package relationships name the workbook part; the usual path serves when they do not.
  wbName_ = RelTargetOfType("", std::string(kRelBase) + "officeDocument");
  if (wbName_.empty() || !Find(wbName_)) {
    wbName_ = "xl/workbook.xml";
    if (!Find(wbName_)) ThrowUnreadable(fileName, "缺少 xl/workbook.xml");
  }
  wbRoot_ = Doc(*Find(wbName_)).document_element();
  if (Local(wbRoot_.name()) != "workbook") ThrowUnreadable(fileName, "部件 " + wbName_ + " 已损坏");
  date1904_ = wbRoot_.child("workbookPr").attribute("date1904").as_bool();

  // Links relationship ids to part names, because each sheet element refers to its part by such an
  // id. A sheet whose part is missing makes the opening fail, while the content of the sheet parts
  // is parsed later, on first use.
  std::map<std::string, std::string> targets;
  pugi::xml_node rels = Rels(wbName_, false).document_element();
  for (pugi::xml_node r = rels.child("Relationship"); r; r = r.next_sibling("Relationship"))
    targets[r.attribute("Id").value()] = ResolveTarget(wbName_, r.attribute("Target").value());
  for (pugi::xml_node s = wbRoot_.child("sheets").child("sheet"); s; s = s.next_sibling("sheet")) {
    std::string id = RelIdAttr(s).value();
    auto it = targets.find(id);
    if (it == targets.end() || !Find(it->second))
      ThrowUnreadable(fileName, std::string("缺少工作表“") + s.attribute("name").value() + "”");
    sheets_.push_back(std::make_unique<XlsxSheet>(this, s.attribute("name").value(), it->second, id));
  }

  sstName_ = RelTargetOfType(wbName_, std::string(kRelBase) + "sharedStrings");
  if (!sstName_.empty() && Find(sstName_)) {
    sstRoot_ = Doc(*Find(sstName_)).document_element();
    // One entry per si element, in order, because cells refer to strings by position.
    for (pugi::xml_node si = sstRoot_.child("si"); si; si = si.next_sibling("si")) {
      sst_.push_back(SiText(si));
      sstPlain_.push_back(!si.child("r") && !si.child("rPh"));
    }
  } else {
    sstName_.clear();
  }
  LoadStyles();
}

void XlsxBook::LoadStyles() {
  // Also called after EnsureStyles has extended the XML, so the vectors are cleared and rebuilt
  // from it.
  stylesName_ = RelTargetOfType(wbName_, std::string(kRelBase) + "styles");
  if (stylesName_.empty() || !Find(stylesName_)) {
    stylesName_.clear();
    return;
  }
  pugi::xml_node root = Doc(*Find(stylesName_)).document_element();
  std::unordered_map<int, std::string> codes;
  for (pugi::xml_node f = root.child("numFmts").child("numFmt"); f; f = f.next_sibling("numFmt"))
    codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  fonts_ = root.child("fonts");
  cellXfs_ = root.child("cellXfs");
  fontNodes_.clear();
  xfNodes_.clear();
  xfKind_.clear();
  for (pugi::xml_node f = fonts_.child("font"); f; f = f.next_sibling("font")) fontNodes_.push_back(f);
  for (pugi::xml_node x = cellXfs_.child("xf"); x; x = x.next_sibling("xf")) {
    xfNodes_.push_back(x);
    int id = x.attribute("numFmtId").as_int(0);
    auto it = codes.find(id);
    // A code given in the file takes precedence; ids without one are looked up as built-in
    // formats.
    xfKind_.push_back(it == codes.end() ? KindOfNumberFormat(id, {}, true) : KindOfNumberFormat(id, it->second, false));
  }
}

void XlsxBook::EnsureStyles() {
  // Nothing to do once there is at least one font and one cell format, on which ColoredXf can base
  // its copies.
  if (!stylesName_.empty() && !fontNodes_.empty() && !xfNodes_.empty()) return;
  if (stylesName_.empty()) {
    stylesName_ = FolderOf(wbName_) + "/styles.xml";
    Add(stylesName_,
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\"") + kMainNs +
            "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"WenQuanYi Micro Hei\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
            "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
            "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
            "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
            "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
            "builtinId=\"0\"/></cellStyles></styleSheet>")
        .dirty = true;
    // A new part needs a relationship from the workbook and an entry in the content types, or
    // readers will not find it.
    AddRel(wbName_, std::string(kRelBase) + "styles", RelativeTarget(wbName_, stylesName_));
    AddOverride(stylesName_, kStylesCT);
    LoadStyles();
    return;
  }
  // A style sheet without fonts or cell formats gets the defaults it lacks.
  pugi::xml_node root = Doc(*Find(stylesName_)).document_element();
  if (fontNodes_.empty()) {
    pugi::xml_node fonts = root.child("fonts");
    // The format wants fonts right after numFmts and before the rest, so the element cannot just
    // be appended.
    if (!fonts) fonts = root.child("numFmts") ? root.insert_child_after("fonts", root.child("numFmts")) : root.prepend_child("fonts");
    pugi::xml_node f = fonts.append_child("font");
    f.append_child("sz").append_attribute("val") = "11";
    f.append_child("name").append_attribute("val") = "WenQuanYi Micro Hei";
  }
  if (xfNodes_.empty()) {
    pugi::xml_node xfs = root.child("cellXfs");
    if (!xfs) {
      pugi::xml_node after = root.child("cellStyleXfs");
      if (!after) after = root.child("borders");
      if (!after) after = root.child("fills");
      if (!after) after = root.child("fonts");
      xfs = root.insert_child_after("cellXfs", after);
    }
    pugi::xml_node x = xfs.append_child("xf");
    x.append_attribute("numFmtId") = 0;
    x.append_attribute("fontId") = 0;
    x.append_attribute("fillId") = 0;
    x.append_attribute("borderId") = 0;
  }
  Dirty(*Find(stylesName_));
  LoadStyles();
}

pugi::xml_node XlsxBook::FontOfXf(int xf) const {
  if (xfNodes_.empty()) return {};
  if (xf < 0 || std::size_t(xf) >= xfNodes_.size()) xf = 0;
  std::size_t f = xfNodes_[xf].attribute("fontId").as_uint(0);
  return f < fontNodes_.size() ? fontNodes_[f] : pugi::xml_node();
}

// Returns a cell format equal to `xf` except for the font colour. A copy of the font gets the
// colour and a copy of the format gets that font; each copy is kept only if no identical element
// exists. With format 3 using font 1, red leads to a font with "FFFF0000" and a format using it,
// whose index later calls for format 3 and red take from the cache.
int XlsxBook::ColoredXf(int xf, std::uint32_t rgb) {
  EnsureStyles();
  if (xf < 0 || std::size_t(xf) >= xfNodes_.size()) xf = 0;
  auto cached = colored_.find({xf, rgb});
  if (cached != colored_.end()) return cached->second;
  // Built at the first use, after EnsureStyles, since that may add elements. emplace keeps the
  // first of several identical elements.
  if (!styleKeys_) {
    for (std::size_t i = 0; i < fontNodes_.size(); ++i) fontKeys_.emplace(NodeKey(fontNodes_[i]), int(i));
    for (std::size_t i = 0; i < xfNodes_.size(); ++i) xfKeys_.emplace(NodeKey(xfNodes_[i]), int(i));
    styleKeys_ = true;
  }
  Part& styles = *Find(stylesName_);
  std::size_t fontId = xfNodes_[xf].attribute("fontId").as_uint(0);
  if (fontId >= fontNodes_.size()) fontId = 0;

  // Appended before it is known to be new, so that its text can be compared; a duplicate is
  // removed again below.
  pugi::xml_node font = fonts_.append_copy(fontNodes_[fontId]);
  pugi::xml_node color = font.child("color");
  // A new color element goes ahead of name, where spreadsheet programs put it.
  if (!color) color = font.child("name") ? font.insert_child_before("color", font.child("name")) : font.append_child("color");
  while (pugi::xml_attribute a = color.first_attribute()) color.remove_attribute(a);
  char hex[16];
  std::snprintf(hex, sizeof hex, "FF%06X", unsigned(rgb));
  color.append_attribute("rgb") = hex;
  int newFont;
  auto [fit, fnew] = fontKeys_.emplace(NodeKey(font), int(fontNodes_.size()));
  if (fnew) {
    fontNodes_.push_back(font);
    newFont = fit->second;
  } else {
    fonts_.remove_child(font);
    newFont = fit->second;
  }
  int result;
  // The font had that colour already, so the format can be used as it is.
  if (std::size_t(newFont) == fontId) {
    result = xf;
  } else {
    pugi::xml_node x = cellXfs_.append_copy(xfNodes_[xf]);
    SetAttr(x, "fontId", std::to_string(newFont));
    SetAttr(x, "applyFont", "1");
    auto [xit, xnew] = xfKeys_.emplace(NodeKey(x), int(xfNodes_.size()));
    if (xnew) {
      xfNodes_.push_back(x);
      // The copy has the same number format, hence the same kind, and xfKind_ stays parallel to
      // xfNodes_.
      xfKind_.push_back(xfKind_[xf]);
    } else {
      cellXfs_.remove_child(x);
    }
    result = xit->second;
  }
  SetAttr(fonts_, "count", std::to_string(fontNodes_.size()));
  SetAttr(cellXfs_, "count", std::to_string(xfNodes_.size()));
  Dirty(styles);
  colored_[{xf, rgb}] = result;
  return result;
}

// Creates an empty string table with its relationship and content type if the workbook has none;
// an existing one is left alone.
void XlsxBook::EnsureSst() {
  if (!sstName_.empty()) return;
  sstName_ = FolderOf(wbName_) + "/sharedStrings.xml";
  Part& p = Add(sstName_, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"") +
                              kMainNs + "\" count=\"0\" uniqueCount=\"0\"/>");
  p.dirty = true;
  sstRoot_ = Doc(p).document_element();
  AddRel(wbName_, std::string(kRelBase) + "sharedStrings", RelativeTarget(wbName_, sstName_));
  AddOverride(sstName_, kSstCT);
}

// Returns the index of the text, reusing an equal plain entry. sst_ and the si elements grow
// together, so the index is right in both. The text must not be empty, as its first and last
// characters are looked at; sst_ holds it decoded, the XML escaped.
int XlsxBook::AddSharedText(const std::string& text) {
  EnsureSst();
  if (!sstIndexed_) {
    sstIndex_.reserve(sst_.size() * 2 + 16);
    for (std::size_t i = 0; i < sst_.size(); ++i)
      if (sstPlain_[i]) sstIndex_.emplace(sst_[i], int(i));
    sstIndexed_ = true;
  }
  auto [it, added] = sstIndex_.emplace(text, int(sst_.size()));
  if (!added) return it->second;
  sst_.push_back(text);
  sstPlain_.push_back(true);
  pugi::xml_node t = sstRoot_.append_child("si").append_child("t");
  // Without this attribute readers may drop blanks at the ends of the text.
  if (std::isspace(static_cast<unsigned char>(text.front())) || std::isspace(static_cast<unsigned char>(text.back())) ||
      text.find('\n') != std::string::npos)
    t.append_attribute("xml:space") = "preserve";
  t.text() = EncodeEscapes(text).c_str();
  Dirty(*Find(sstName_));
  return it->second;
}

void XlsxBook::ShiftNames(const XlsxSheet& sheet, int row, int count) {
  int index = IndexOf(&sheet);
  pugi::xml_node names = DefinedNames();
  bool changed = false;
  for (pugi::xml_node n = names.child("definedName"); n; n = n.next_sibling("definedName")) {
    std::string_view nm = n.attribute("name").value();
    if (nm != "_xlnm.Print_Area" && nm != "_xlnm.Print_Titles") continue;
    // Print areas and titles belong to one sheet through localSheetId, its zero-based position;
    // names of other sheets stay.
    if (n.attribute("localSheetId").as_int(-1) != index) continue;
    std::string text = n.text().get();
    std::string shifted = ShiftFormulaRows(text, sheet.name_, row, count);
    if (shifted != text) {
      n.text() = shifted.c_str();
      changed = true;
    }
  }
  if (changed) Dirty(*Find(wbName_));
}

TWorksheet& XlsxBook::Sheet(int index) {
  if (index < 0 || index >= SheetCount()) ThrowSheetIndex(index, SheetCount());
  // Sheets are parsed on first access, so those nobody asks for cost no parsing.
  sheets_[index]->Load();
  return *sheets_[index];
}

TWorksheet& XlsxBook::AppendSheetCopy(int source) {
  if (source < 0 || source >= SheetCount()) ThrowSheetIndex(source, SheetCount());
  XlsxSheet& src = *sheets_[source];
  src.Load();
  if (!src.IsWorksheet()) throw EWorkbookError("工作表“" + src.name_ + "”不是数据表，不能复制：" + fileName);
  src.Commit();
  Part& srcPart = *Find(src.part_);
  // Unsaved edits exist only in the document, so an edited source is serialised; `bytes` would be
  // the old state. Commit has just brought its dimension up to date.
  std::string bytes = srcPart.dirty && srcPart.doc ? Serialize(*srcPart.doc) : srcPart.bytes;

  const std::string part = NewPartName(FolderOf(src.part_) + "/sheet", ".xml");
  Part& np = Add(part, std::move(bytes));
  np.dirty = true;
  pugi::xml_node root = Doc(np).document_element();

  // Relationships: links outside the package are kept, printer settings are duplicated,
  // the rest (drawings, comments, tables) stays with the source sheet only.
  std::set<std::string> dropped;
  if (Part* srcRels = Find(RelsNameOf(src.part_))) {
    pugi::xml_node sr = Doc(*srcRels).document_element();
    for (pugi::xml_node r = sr.child("Relationship"); r; r = r.next_sibling("Relationship")) {
      std::string type = r.attribute("Type").value();
      std::string id = r.attribute("Id").value();
      // Created inside the loop, so a source with an empty list adds no .rels part.
      pugi::xml_document& nd = Rels(part, true);
      if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) {
        // The copied relationship keeps its id, so the r:id attributes in the copied XML still
        // find it.
        nd.document_element().append_copy(r);
      } else if (type.size() > 16 && type.compare(type.size() - 16, 16, "/printerSettings") == 0) {
        std::string target = ResolveTarget(src.part_, r.attribute("Target").value());
        Part* bin = Find(target);
        if (!bin) {
          dropped.insert(id);
          continue;
        }
        std::size_t dot = target.rfind('.');
        // The trailing number is cut off to look for a free one: "printerSettings1.bin" leads to
        // "printerSettings2.bin" if that is unused.
        std::string stem = target.substr(0, dot);
        while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
        std::string copy = NewPartName(stem, dot == std::string::npos ? "" : target.substr(dot));
        std::string binBytes = bin->bytes;
        Add(copy, std::move(binBytes));
        pugi::xml_node ctRoot = Doc(*Find("[Content_Types].xml")).document_element();
        // Copies the source's explicit content type, if it has one; otherwise the default for the
        // extension applies to both.
        for (pugi::xml_node o = ctRoot.child("Override"); o; o = o.next_sibling("Override"))
          if (EqualsNoCase("/" + target, o.attribute("PartName").value())) {
            AddOverride(copy, o.attribute("ContentType").value());
            break;
          }
        pugi::xml_node nr = nd.document_element().append_copy(r);
        SetAttr(nr, "Target", RelativeTarget(part, copy));
      } else {
        dropped.insert(id);
      }
    }
    if (Part* nrp = Find(RelsNameOf(part))) {
      nrp->dirty = true;
      if (!Doc(*nrp).document_element().first_child()) Remove(nrp->name);
    }
  }
  if (!dropped.empty()) {
    std::function<void(pugi::xml_node)> strip = [&](pugi::xml_node n) {
      // Walks the elements outside sheetData and removes those whose relationship was dropped,
      // since their id would point to nothing in the copy. `next` is taken first because `c` may
      // be removed.
      for (pugi::xml_node c = n.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_element && std::strcmp(c.name(), "sheetData") != 0) {
          pugi::xml_attribute id = RelIdAttr(c);
          if (id && dropped.count(id.value())) {
            n.remove_child(c);
          } else {
            strip(c);
            std::string_view local = Local(c.name());
            if (!c.first_child() && (local == "tableParts" || local == "oleObjects" || local == "controls"))
              n.remove_child(c);  // a list left empty
          }
        }
        c = next;
      }
    };
    strip(root);
  }
  // Two selected tabs would form a group, in which input goes to both sheets.
  if (pugi::xml_node v = root.child("sheetViews").child("sheetView")) v.remove_attribute("tabSelected");
  root.child("sheetPr").remove_attribute("codeName");  // each sheet's code name is its own

  const std::string name = CopyName(src.name_);
  const int newIndex = SheetCount();
  pugi::xml_node sheetsEl = wbRoot_.child("sheets");
  pugi::xml_node srcEl;
  unsigned maxId = 0;
  for (pugi::xml_node s = sheetsEl.child("sheet"); s; s = s.next_sibling("sheet")) {
    // sheetId has to be unique but need not be continuous, so the highest one plus 1 is used.
    maxId = std::max(maxId, s.attribute("sheetId").as_uint());
    if (src.relId_ == RelIdAttr(s).value()) srcEl = s;
  }
  const std::string relId = AddRel(wbName_, std::string(kRelBase) + "worksheet", RelativeTarget(wbName_, part));
  pugi::xml_node el = sheetsEl.append_child("sheet");
  el.append_attribute("name") = name.c_str();
  el.append_attribute("sheetId") = maxId + 1;
  pugi::xml_attribute srcRid = RelIdAttr(srcEl);
  // Takes the attribute name from the source element, as the relationship namespace may have
  // another prefix in this workbook.
  el.append_attribute(srcRid ? srcRid.name() : "r:id") = relId.c_str();
  AddOverride(part, kWorksheetCT);

  // Names scoped to the source (print area, print titles) are repeated for the copy.
  pugi::xml_node names = wbRoot_.child("definedNames");
  std::vector<pugi::xml_node> scoped;
  for (pugi::xml_node n = names.child("definedName"); n; n = n.next_sibling("definedName"))
    if (n.attribute("localSheetId").as_int(-1) == source) scoped.push_back(n);
  for (pugi::xml_node n : scoped) {
    pugi::xml_node c = names.append_copy(n);
    c.attribute("localSheetId") = newIndex;
    bool hit;
    // For a copy of "Data" named "Data (2)", "Data!$A$1:$E$20" becomes "'Data (2)'!$A$1:$E$20".
    std::string text = RenameFormulaSheet(n.text().get(), src.name_, name, hit);
    c.text() = text.c_str();
  }
  Dirty(*Find(wbName_));
  sheets_.push_back(std::make_unique<XlsxSheet>(this, name, part, relId));
  // Reads sheets_ and the defined names, so it comes after both are complete.
  UpdateAppTitles();
  sheets_.back()->Load();
  return *sheets_.back();
}

void XlsxBook::DeleteSheet(int index) {
  if (index < 0 || index >= SheetCount()) ThrowSheetIndex(index, SheetCount());
  if (SheetCount() == 1) throw EWorkbookError("不能删除工作簿中唯一的工作表：" + fileName);
  XlsxSheet& s = *sheets_[index];
  bool wasSelected = false;
  if (s.Loaded() || Find(s.part_)) {
    s.Load();
    // Read before the sheet goes, to hand the selection on at the end.
    wasSelected = s.Root().child("sheetViews").child("sheetView").attribute("tabSelected").as_bool();
  }
  for (pugi::xml_node e = wbRoot_.child("sheets").child("sheet"); e; e = e.next_sibling("sheet"))
    if (s.relId_ == RelIdAttr(e).value()) {
      wbRoot_.child("sheets").remove_child(e);
      break;
    }
  RemoveRel(wbName_, s.relId_);
  RemoveOverride(s.part_);

  // Printer settings only this sheet used go with it.
  if (Part* rels = Find(RelsNameOf(s.part_))) {
    // Collects the targets that other parts refer to. "xl/worksheets/_rels/sheet1.xml.rels" is
    // turned back into its owner "xl/worksheets/sheet1.xml" (6 characters go for "_rels/", 5 for
    // ".rels"), against which the relative targets are resolved.
    std::set<std::string> others;
    for (auto& p : parts_) {
      if (p.get() == rels || p->name.size() < 5 || p->name.compare(p->name.size() - 5, 5, ".rels") != 0) continue;
      std::string owner = p->name;
      std::size_t at = owner.find("_rels/");
      if (at == std::string::npos) continue;
      owner = owner.substr(0, at) + owner.substr(at + 6, owner.size() - at - 6 - 5);
      for (pugi::xml_node r = Doc(*p).document_element().child("Relationship"); r; r = r.next_sibling("Relationship"))
        if (std::strcmp(r.attribute("TargetMode").value(), "External") != 0)
          others.insert(ResolveTarget(owner, r.attribute("Target").value()));
    }
    for (pugi::xml_node r = Doc(*rels).document_element().child("Relationship"); r; r = r.next_sibling("Relationship")) {
      std::string type = r.attribute("Type").value();
      if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) continue;
      if (type.size() > 16 && type.compare(type.size() - 16, 16, "/printerSettings") == 0) {
        std::string target = ResolveTarget(s.part_, r.attribute("Target").value());
        if (!others.count(target)) {
          Remove(target);
          RemoveOverride(target);
        }
      }
    }
    Remove(rels->name);
  }

  // Names: those of the sheet go, later sheets' scopes move up, others naming it break.
  pugi::xml_node names = wbRoot_.child("definedNames");
  for (pugi::xml_node n = names.child("definedName"); n;) {
    pugi::xml_node next = n.next_sibling("definedName");
    int scope = n.attribute("localSheetId").as_int(-1);
    if (scope == index) {
      names.remove_child(n);
    } else {
      // localSheetId is a position: after sheet 1 is deleted, a name scoped to sheet 2 belongs to
      // sheet 1.
      if (scope > index) n.attribute("localSheetId") = scope - 1;
      bool hit;
      // Called for `hit` alone; the returned text is not used.
      RenameFormulaSheet(n.text().get(), s.name_, s.name_, hit);
      if (hit) n.text() = "#REF!";
    }
    n = next;
  }
  if (names && !names.child("definedName")) wbRoot_.remove_child(names);

  // `s` dies with the erase below, so the part name is copied. The sheet goes before the part its
  // nodes point into.
  const std::string part = s.part_;
  sheets_.erase(sheets_.begin() + index);
  Remove(part);

  const int count = SheetCount();
  int active = 0;
  for (pugi::xml_node v = wbRoot_.child("bookViews").child("workbookView"); v; v = v.next_sibling("workbookView")) {
    for (const char* attr : {"activeTab", "firstSheet"}) {
      pugi::xml_attribute a = v.attribute(attr);
      if (!a) continue;
      int t = a.as_int();
      // Tabs after the deleted sheet move down by one; the tab of the sheet itself passes to its
      // successor, or to the new last sheet. With three sheets and index 2 deleted, a value of 2
      // is limited to 1.
      if (t > index) t -= 1;
      t = std::min(t, count - 1);
      a = t;
    }
    active = v.attribute("activeTab").as_int(0);
  }
  if (wasSelected) sheets_[std::size_t(std::clamp(active, 0, count - 1))]->SetSelected(true);
  Dirty(*Find(wbName_));
  UpdateAppTitles();
}

void XlsxBook::UpdateAppTitles() {
  std::string app = RelTargetOfType("", std::string(kRelBase) + "extended-properties");
  if (app.empty()) app = "docProps/app.xml";
  Part* p = Find(app);
  if (!p) return;
  pugi::xml_node root;
  try {
    root = Doc(*p).document_element();
  } catch (const EWorkbookError&) {
    return;  // a damaged property part is left as it is
  }
  pugi::xml_node pairs = ChildLocal(ChildLocal(root, "HeadingPairs"), "vector");
  pugi::xml_node titles = ChildLocal(ChildLocal(root, "TitlesOfParts"), "vector");
  if (!pairs || !titles) return;
  // The vector alternates label and count, such as Worksheets, 2, Named Ranges, 1, and the titles
  // follow in the same order, section by section.
  std::vector<pugi::xml_node> variants;
  for (pugi::xml_node v = pairs.first_child(); v; v = v.next_sibling())
    if (v.type() == pugi::node_element) variants.push_back(v);
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node t = titles.first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_element) items.push_back(t);
  if (items.empty()) return;
  const std::string itemName = items[0].name();

  // The sheet names and the names of print areas and titles follow the workbook; the
  // titles of other sections are kept as they are.
  std::vector<std::string> sheetNames, rangeNames;
  for (const auto& s : sheets_) sheetNames.push_back(s->name_);
  for (pugi::xml_node n = wbRoot_.child("definedNames").child("definedName"); n; n = n.next_sibling("definedName")) {
    std::string nm = n.attribute("name").value();
    if (n.attribute("hidden").as_bool() || nm == "_xlnm._FilterDatabase") continue;
    // "_xlnm.Print_Area" scoped to Sheet1 is listed as "Sheet1!Print_Area".
    if (nm.compare(0, 6, "_xlnm.") == 0) nm = nm.substr(6);
    int scope = n.attribute("localSheetId").as_int(-1);
    if (scope >= 0 && scope < int(sheets_.size())) nm = QuoteSheet(sheets_[scope]->name_) + "!" + nm;
    rangeNames.push_back(nm);
  }
  // The new list is complete before the XML is touched, so the early return inside the loop leaves
  // the part unchanged.
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < variants.size(); i += 2) {
    std::string label = variants[i].first_child().text().get();
    pugi::xml_node countNode = variants[i + 1].first_child();
    std::size_t count = countNode.text().as_uint();
    if (at + count > items.size()) return;  // not laid out as expected: left alone
    const std::vector<std::string>* fresh = nullptr;
    if (label == "Worksheets" || label == "工作表") fresh = &sheetNames;
    if (label == "Named Ranges" || label == "命名范围") fresh = &rangeNames;
    if (fresh) {
      out.insert(out.end(), fresh->begin(), fresh->end());
    } else {
      for (std::size_t k = 0; k < count; ++k) out.push_back(items[at + k].text().get());
    }
    at += count;
  }
  for (std::size_t i = 0; i + 1 < variants.size(); i += 2) {
    std::string label = variants[i].first_child().text().get();
    if (label == "Worksheets" || label == "工作表") variants[i + 1].first_child().text() = unsigned(sheetNames.size());
    if (label == "Named Ranges" || label == "命名范围") variants[i + 1].first_child().text() = unsigned(rangeNames.size());
  }
  // Replaced as a whole, using the element name found before, prefix included.
  for (pugi::xml_node t : items) titles.remove_child(t);
  for (const std::string& t : out) titles.append_child(itemName.c_str()).text() = t.c_str();
  SetAttr(titles, "size", std::to_string(out.size()));
  Dirty(*p);
}

// The calculation chain lists the formula cells. Edits can make it outdated, and spreadsheet
// programs rebuild it when it is absent, so it is removed with its relationship and content type.
void XlsxBook::DropCalcChain() {
  pugi::xml_node rels = Rels(wbName_, false).document_element();
  for (pugi::xml_node r = rels.child("Relationship"); r; r = r.next_sibling("Relationship")) {
    if (std::string(kRelBase) + "calcChain" != r.attribute("Type").value()) continue;
    std::string target = ResolveTarget(wbName_, r.attribute("Target").value());
    Remove(target);
    RemoveOverride(target);
    RemoveRel(wbName_, r.attribute("Id").value());
    return;
  }
}

void XlsxBook::SaveTo(const std::string& file) {
  // The order matters: dropping the chain and committing the sheets still change documents, which
  // are turned into bytes further down.
  DropCalcChain();
  for (auto& s : sheets_) s->Commit();
  if (sstRoot_ && Find(sstName_) && Find(sstName_)->dirty) {
    SetAttr(sstRoot_, "uniqueCount", std::to_string(sst_.size()));
    // `count` is the number of uses, which is not tracked here; it is only raised where it would
    // fall below the number of distinct strings.
    if (sstRoot_.attribute("count") && sstRoot_.attribute("count").as_ullong() < sst_.size())
      SetAttr(sstRoot_, "count", std::to_string(sst_.size()));
  }
  for (auto& p : parts_)
    if (p->dirty && p->doc) {
      // From here on the bytes are current and the flag is cleared, so a save that fails below can
      // simply be repeated.
      p->bytes = Serialize(*p->doc);
      p->dirty = false;
    }
  // The content types come first, as spreadsheet programs write them.
  std::vector<std::pair<const std::string*, const std::string*>> entries;
  entries.reserve(parts_.size());
  for (auto& p : parts_)
    if (p->name == "[Content_Types].xml") entries.emplace_back(&p->name, &p->bytes);
  for (auto& p : parts_)
    if (p->name != "[Content_Types].xml") entries.emplace_back(&p->name, &p->bytes);
  std::string zip, reason;
  if (!BuildZip(entries, zip, reason)) ThrowUnsaved(file, reason);
  if (!WriteFileAtomic(file, zip, reason)) ThrowUnsaved(file, reason);
  // Set only after a successful write; a later Save goes to the new file.
  fileName = file;
}

}  // namespace

std::unique_ptr<TWorkbook::Impl> OpenXlsx(const std::string& file) {
  auto book = std::make_unique<XlsxBook>(file);
  book->Open();
  return book;
}

}  // namespace workbook::detail
