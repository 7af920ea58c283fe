// Legacy .xls workbooks: read through freexl into memory; written only as a new .xlsx.
#include <freexl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <map>

#include "book.h"
#include "util.h"

namespace workbook::detail {
namespace {

// Holds a sheet wholly in memory as sparse maps keyed by (row, col), so a cell without content has
// no entry and reads as empty. Keys sort by row first, which RowCount relies on when it takes the
// last key. Colours have a map of their own, because a cell can have a colour without any text.
class LegacySheet final : public TWorksheet {
 public:
  enum class Kind { Text, Number, Date, DateTime, Time };
  // For Text and the three date kinds `text` holds the value, for Number `number` does; the other
  // member stays empty or 0. Dates stay in the text form freexl reports and become serials only
  // when displayed or saved.
  struct Cell {
    Kind kind;
    std::string text;
    double number = 0;
  };
  using Key = std::pair<int, int>;  // (row, col)

  explicit LegacySheet(std::string name) : name_(std::move(name)) {}

  std::string Name() const override { return name_; }

  std::string CellText(int col, int row) const override {
    auto it = cells_.find({row, col});
    if (it == cells_.end()) return {};
    const Cell& c = it->second;
    switch (c.kind) {
      case Kind::Number: return NumberText(c.number);
      case Kind::DateTime: {
        double serial;
        // The round trip through a serial normalises the text: "2024-01-01 00:00:00" parses to
        // 45292 and comes back as "2024-01-01", because SerialText drops a zero time. Text that
        // does not parse is returned as stored.
        if (ParseDateText(c.text, serial)) return SerialText(serial, false, DateKind::DateTime);
        return c.text;
      }
      default: return c.text;
    }
  }

  void SetCellText(int col, int row, const std::string& text) override {
    Check(col, row);
    if (Utf8Length(text) > 32767) throw EWorkbookError("文本超过单元格的长度上限（32767 个字符）");
    // Empty text removes the entry instead of storing an empty cell, since RowCount and
    // ColumnCount go by the entries present. The colour entry is kept.
    if (text.empty())
      cells_.erase({row, col});
    else
      cells_[{row, col}] = Cell{Kind::Text, text, 0};
  }

  std::uint32_t FontColor(int col, int row) const override {
    auto it = colors_.find({row, col});
    return it == colors_.end() ? 0 : it->second;
  }
  void SetFontColor(int col, int row, std::uint32_t rgb) override {
    Check(col, row);
    colors_[{row, col}] = rgb & 0xFFFFFF;
  }

  int ColumnWidth(int col) const override {
    auto it = widths_.find(col);
    // Widths are in 1/256 of a character: 8.43 * 256 = 2158.08, rounded to 2158.
    return it == widths_.end() ? 2158 : it->second;  // 8.43 characters
  }
  void SetColumnWidth(int col, int width) override {
    Check(col, 0);
    if (width < 0 || width > 255 * 256) throw EWorkbookError("列宽超出范围：" + std::to_string(width));
    widths_[col] = width;
  }

  void InsertRows(int row, int count) override {
    Check(0, row);
    if (count <= 0) return;
    cells_ = Shift(cells_, row, count);
    colors_ = Shift(colors_, row, count);
  }

  void CopyRange(int c1, int r1, int c2, int r2, int dc, int dr) override {
    Check(c1, r1);
    Check(c2, r2);
    Check(dc, dr);
    if (c2 < c1 || r2 < r1) throw EWorkbookError("复制的区域无效");
    // Both maps are copied first, since source and destination may overlap and a cell written
    // early could otherwise be read later as source. A source position without an entry erases the
    // destination's, so the block is reproduced with its gaps.
    auto cells = cells_;
    auto colors = colors_;
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c) {
        Key to{r - r1 + dr, c - c1 + dc};
        auto ci = cells.find({r, c});
        if (ci != cells.end()) cells_[to] = ci->second; else cells_.erase(to);
        auto co = colors.find({r, c});
        if (co != colors.end()) colors_[to] = co->second; else colors_.erase(to);
      }
  }

  int RowCount() const override { return cells_.empty() ? 0 : cells_.rbegin()->first.first + 1; }
  int ColumnCount() const override {
    int n = 0;
    for (const auto& [k, v] : cells_) n = std::max(n, k.second + 1);
    return n;
  }

  std::string name_;
  std::map<Key, Cell> cells_;
  std::map<Key, std::uint32_t> colors_;
  std::map<int, int> widths_;

 private:
  static void Check(int col, int row) {
    if (col < 0 || col > 16383 || row < 0 || row > 1048575)
      throw EWorkbookError("单元格位置超出范围：(" + std::to_string(col) + ", " + std::to_string(row) + ")");
  }
  template <class M>
  static M Shift(const M& in, int row, int count) {
    M out;
    // Map keys cannot be changed in place, so a new map is built: with row 2 and count 3, a cell
    // at row 4 goes to row 7 and one at row 1 stays. No two keys collide, because the rows from
    // `row` on move by the same positive amount.
    for (const auto& [k, v] : in) out.emplace(Key{k.first >= row ? k.first + count : k.first, k.second}, v);
    return out;
  }
};

class LegacyBook final : public TWorkbook::Impl {
 public:
  explicit LegacyBook(const std::string& file) { fileName = file; }

  // Copies the values of each sheet into LegacySheet objects while the freexl handle is open;
  // nothing refers to the handle afterwards. A failing call throws, and OpenLegacy then drops the
  // partly filled book.
  void Open() {
    const void* h = nullptr;
    int rc = freexl_open(fileName.c_str(), &h);
    // Declared before the result code is checked, so that the handle is closed on each way out of
    // Open, including the throws below.
    struct Closer {
      const void* h;
      ~Closer() {
        if (h) freexl_close(h);
      }
    } closer{h};
    if (rc != FREEXL_OK) ThrowUnreadable(fileName, "旧版工作簿已损坏（" + std::to_string(rc) + "）");
    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
      ThrowUnreadable(fileName, "旧版工作簿已损坏");
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      // freexl reads dimensions and cells from the active worksheet, so each sheet has to be
      // selected before the calls below.
      if (freexl_get_worksheet_name(h, i, &name) != FREEXL_OK || freexl_select_active_worksheet(h, i) != FREEXL_OK)
        ThrowUnreadable(fileName, "旧版工作簿已损坏");
      auto sheet = std::make_unique<LegacySheet>(name ? name : ("Sheet" + std::to_string(i + 1)));
      unsigned int rows = 0;
      unsigned short cols = 0;
      if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) ThrowUnreadable(fileName, "旧版工作簿已损坏");
      for (unsigned int r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
          FreeXL_CellValue v;
          if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) ThrowUnreadable(fileName, "旧版工作簿已损坏");
          LegacySheet::Cell cell;
          switch (v.type) {
            case FREEXL_CELL_INT: cell = {LegacySheet::Kind::Number, {}, double(v.value.int_value)}; break;
            case FREEXL_CELL_DOUBLE: cell = {LegacySheet::Kind::Number, {}, v.value.double_value}; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
              // `continue` acts on the column loop here: a null or empty text leaves no entry, as
              // does a cell type that falls to `default`.
              if (!v.value.text_value || !*v.value.text_value) continue;
              cell = {LegacySheet::Kind::Text, v.value.text_value, 0};
              break;
            case FREEXL_CELL_DATE: cell = {LegacySheet::Kind::Date, v.value.text_value ? v.value.text_value : "", 0}; break;
            case FREEXL_CELL_DATETIME: cell = {LegacySheet::Kind::DateTime, v.value.text_value ? v.value.text_value : "", 0}; break;
            case FREEXL_CELL_TIME: cell = {LegacySheet::Kind::Time, v.value.text_value ? v.value.text_value : "", 0}; break;
            default: continue;
          }
          sheet->cells_.emplace(LegacySheet::Key{int(r), int(c)}, std::move(cell));
        }
      sheets_.push_back(std::move(sheet));
    }
  }

  bool IsLegacy() const override { return true; }
  int SheetCount() const override { return int(sheets_.size()); }
  TWorksheet& Sheet(int index) override {
    if (index < 0 || index >= SheetCount()) ThrowSheetIndex(index, SheetCount());
    return *sheets_[index];
  }
  TWorksheet& AppendSheetCopy(int source) override {
    if (source < 0 || source >= SheetCount()) ThrowSheetIndex(source, SheetCount());
    auto copy = std::make_unique<LegacySheet>(*sheets_[source]);
    for (int k = 2;; ++k) {
      // The suffix counts towards the 31 characters of a sheet name: with " (2)" 27 remain for the
      // base, so a 30-character name is cut to 27 before the suffix is added. k rises until no
      // sheet has the name, ignoring ASCII case.
      std::string suffix = " (" + std::to_string(k) + ")";
      std::size_t room = 31 - suffix.size();
      const std::string& base = sheets_[source]->name_;
      std::string name = (Utf8Length(base) > room ? Utf8Prefix(base, room) : base) + suffix;
      bool taken = false;
      for (const auto& s : sheets_) taken = taken || EqualsNoCase(s->name_, name);
      if (!taken) {
        copy->name_ = name;
        break;
      }
    }
    sheets_.push_back(std::move(copy));
    return *sheets_.back();
  }
  void DeleteSheet(int index) override {
    if (index < 0 || index >= SheetCount()) ThrowSheetIndex(index, SheetCount());
    if (SheetCount() == 1) throw EWorkbookError("不能删除工作簿中唯一的工作表：" + fileName);
    sheets_.erase(sheets_.begin() + index);
  }

  void SaveTo(const std::string& file) override {
    // Refuses the source file itself and any name ending in .xls, which XlsxName would change.
    if (file == fileName || XlsxName(file) != file) throw EWorkbookError("旧版工作簿（.xls）不能写回，请另存为 .xlsx");
    // The values go through the writer into a scratch file beside the target; the widths
    // and colours are then set as on any package, and the result is saved atomically.
    std::string temp, reason;
    if (!MakeTempBeside(file, temp, reason)) ThrowUnsaved(file, reason);
    // Deletes the scratch file when SaveTo ends, whether it returns or throws.
    struct Remover {
      std::string path;
      ~Remover() { unlink(path.c_str()); }
    } remover{temp};
    lxw_workbook* wb = workbook_new(temp.c_str());
    if (!wb) ThrowUnsaved(file, "无法创建工作簿");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format* time = workbook_add_format(wb);
    format_set_num_format(time, "hh:mm:ss");
    for (const auto& s : sheets_) {
      lxw_worksheet* ws = workbook_add_worksheet(wb, s->name_.c_str());
      // When the writer rejects the name, a null name makes it choose a default one.
      if (!ws) ws = workbook_add_worksheet(wb, nullptr);
      for (const auto& [k, c] : s->cells_) {
        double serial;
        lxw_error e = LXW_NO_ERROR;
        switch (c.kind) {
          case LegacySheet::Kind::Text: e = worksheet_write_string(ws, k.first, lxw_col_t(k.second), c.text.c_str(), nullptr); break;
          case LegacySheet::Kind::Number: e = worksheet_write_number(ws, k.first, lxw_col_t(k.second), c.number, nullptr); break;
          default:
            // The stored date text becomes a serial with the number format of its kind, so the
            // cell remains a real date; text that does not parse is written as a string.
            if (ParseDateText(c.text, serial))
              e = worksheet_write_number(ws, k.first, lxw_col_t(k.second), serial,
                                     c.kind == LegacySheet::Kind::Date ? date
                                     : c.kind == LegacySheet::Kind::Time ? time : dateTime);
            else
              e = worksheet_write_string(ws, k.first, lxw_col_t(k.second), c.text.c_str(), nullptr);
        }
        if (e != LXW_NO_ERROR) {
          // workbook_close also frees the writer's memory, so it is called before throwing too.
          workbook_close(wb);
          ThrowUnsaved(file, lxw_strerror(e));
        }
      }
    }
    lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) ThrowUnsaved(file, lxw_strerror(err));
    auto book = OpenXlsx(temp);
    // Sheets were written in the order of sheets_, so the same index finds each sheet in the
    // package. The maps are keyed (row, col), while SetFontColor takes the column first.
    for (int i = 0; i < SheetCount(); ++i) {
      TWorksheet& out = book->Sheet(i);
      for (const auto& [k, rgb] : sheets_[i]->colors_) out.SetFontColor(k.second, k.first, rgb);
      for (const auto& [col, w] : sheets_[i]->widths_) out.SetColumnWidth(col, w);
    }
    book->SaveTo(file);
  }

 private:
  std::vector<std::unique_ptr<LegacySheet>> sheets_;
};

}  // namespace

std::unique_ptr<TWorkbook::Impl> OpenLegacy(const std::string& file) {
  auto book = std::make_unique<LegacyBook>(file);
  book->Open();
  return book;
}

}  // namespace workbook::detail
