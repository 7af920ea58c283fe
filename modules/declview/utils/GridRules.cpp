/*
 * Holds three independent rule sets that reach controls and storage only through interfaces or
 * plain input structs. Column widths pass as text between the list and a store, and the
 * configuration-file store looks its services up through WidthSetting on each call. The check-box
 * rule keeps the header cell in step with the data rows. The drop-down rule is pure arithmetic on
 * its input.
 */
#include "utils/GridRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "baseservice/services.h"
#include "declview/frame.h"
#include "win/text.h"

namespace dunmere {

// ---- Column widths ----

namespace {
inline constexpr const char* kWidthSubApp = "M7";

// The file and the common functions; false (logged) when they cannot be had.
bool WidthSetting(sorrel::Ref<sorrel::IBaseFuncs>& funcs, std::string& file, const char* where) {
  // Looking up the services may throw; the failure is logged under the caller's name and becomes
  // false, so callers only test the result.
  try {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    baseservice::GetBaseFuncs(funcs);
    if (platform) file = platform->GetSubAppUserConfigFile(kWidthSubApp);
    // Both are needed, the functions to do the access and the name to say where. Without a
    // platform manager the name stays empty and ends in the same log line.
    if (funcs && !file.empty()) return true;
    declview::LogText(std::string("[") + where + "]no user configuration of " + kWidthSubApp);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[") + where + "]" + e.what());
  } catch (...) {
    declview::LogText(std::string("[") + where + "]unknown failure");
  }
  return false;
}
}  // namespace

std::optional<std::string> TUserConfigWidthStore::Read(std::string_view section, std::string_view ident) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  std::string file;
  if (!WidthSetting(funcs, file, "LoadColumnWidths")) return std::nullopt;
  try {
    // With "" as the default, a missing entry and an empty one look alike, and both count as not
    // stored.
    std::string value = funcs->ReadIniValue(file, section, ident, "");
    if (value.empty()) return std::nullopt;
    return value;
  } catch (const std::exception& e) {
    declview::LogText(std::string("[LoadColumnWidths]") + e.what());
  }
  return std::nullopt;
}

bool TUserConfigWidthStore::Write(std::string_view section, std::string_view ident, std::string_view value) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  std::string file;
  if (!WidthSetting(funcs, file, "SaveColumnWidths")) return false;
  try {
    if (funcs->WriteIniValue(file, section, ident, value)) return true;
    declview::LogText("[SaveColumnWidths]" + file + " cannot be written");
  } catch (const std::exception& e) {
    declview::LogText(std::string("[SaveColumnWidths]") + e.what());
  }
  return false;
}

std::string ColumnIdent(int column) { return "col_" + std::to_string(column); }

std::optional<int> StoredColumnWidth(std::string_view text) {
  const std::string t = win::Trim(text);
  if (t.empty()) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Trailing characters make the text invalid: " 80 " gives 80 after the trim, while "80px" and
  // "-5" give nothing.
  if (ec != std::errc() || end != t.data() + t.size() || value < 0) return std::nullopt;
  return value;
}

bool SaveColumnWidths(const IColumnWidths& columns, std::string_view section, IColumnWidthStore& store) {
  if (section.empty()) return true;
  bool ok = true;
  // Write stands before "&& ok", so it still runs after an earlier column has failed.
  for (int i = 0; i < columns.ColumnCount(); ++i)
    ok = store.Write(section, ColumnIdent(i), std::to_string(columns.ColumnWidth(i))) && ok;
  return ok;
}

void LoadColumnWidths(IColumnWidths& columns, std::string_view section, IColumnWidthStore& store,
                      const std::vector<int>* defaults) {
  if (section.empty()) return;
  const int n = columns.ColumnCount();
  for (int i = 0; i < n; ++i) {
    std::optional<int> width;
    if (const std::optional<std::string> text = store.Read(section, ColumnIdent(i))) width = StoredColumnWidth(*text);
    // With defaults {80, 120}, column 1 without a stored width gets 120, while column 2 lies
    // beyond the defaults and stays as it is.
    if (!width && defaults && static_cast<size_t>(i) < defaults->size()) width = (*defaults)[static_cast<size_t>(i)];
    if (width) columns.SetColumnWidth(i, *width);
  }
}

// ---- Check-box column ----

void SyncCheckColumn(IGridCheckCells& grid, int column, int row, bool state) {
  const int rows = grid.RowCount();
  if (column < 0 || row < 0 || row >= rows) return;
  if (row == 0) {
    grid.SetChecked(column, 0, state);
    // The hold must be released on the exception path too, or the grid would stay frozen; hence
    // the catch that ends it and rethrows.
    grid.BeginUpdate();
    try {
      for (int r = 1; r < rows; ++r)
        if (!grid.ReadOnly(column, r)) grid.SetChecked(column, r, state);
    } catch (...) {
      grid.EndUpdate();
      throw;
    }
    grid.EndUpdate();
    return;
  }
  grid.SetChecked(column, row, state);
  // The covered rows follow their base directly, so the walk stops at the first uncovered cell or
  // the next base. A base in row 2 spanning three rows passes its state to rows 3 and 4.
  if (grid.IsBaseCell(column, row))
    for (int r = row + 1; r < rows && grid.IsCoveredCell(column, r) && !grid.IsBaseCell(column, r); ++r)
      grid.SetChecked(column, r, state);
  // A false state settles the header without a scan. For true, the rows of the group were set
  // above and are read back as checked; read-only rows count as well.
  bool all = state;
  for (int r = 1; all && r < rows; ++r)
    if (r != row && !grid.Checked(column, r)) all = false;
  grid.SetChecked(column, 0, all);
}

// ---- Combo drop-down width ----

TDropDownWidth DropDownWidthFor(const TDropDownInput& in) {
  // Halves go to the even number under the default rounding mode: height 13 gives 6, height 15
  // gives 8.
  const long long a = std::llrint(std::nearbyint(std::fabs(in.fontHeight) / 2.0));
  long long w = 0;
  for (size_t length : in.itemLengths) {
    const long long need = static_cast<long long>(length) * a;
    // The 5 pixels become part of the value later items must exceed. With a = 4, length 10 gives
    // 45, and a following length 11 needs 44 and changes nothing.
    if (need > w) w = need + 5;
  }
  // A negative row count is treated as 0, which also keeps the cast to an unsigned type from
  // turning it into a huge number.
  const bool scrolls = in.itemLengths.size() > static_cast<size_t>(std::max(in.dropDownCount, 0));
  if (scrolls) w += 20;
  TDropDownWidth out;
  if (in.boxWidth >= w) {
    out.width = in.boxWidth;
    return out;
  }
  if (!scrolls) {
    out.width = static_cast<int>(std::min<long long>(w, 1 << 30));
    return out;
  }
  out.extent = static_cast<int>(std::min<long long>(w + 5, 1 << 30));
  long long width = std::min<long long>(400, w);
  // With screen width 1000, left 700 and w 380, the list would end at 1080, past 975, so the width
  // becomes 275.
  const long long room = static_cast<long long>(in.screenWidth) - 25 - in.boxLeft;
  if (in.boxLeft + width > in.screenWidth - 25) width = room;
  // The room can be small or even negative for a box near the right edge; the box's own width is
  // the lower bound.
  out.width = static_cast<int>(std::max<long long>(width, in.boxWidth));
  return out;
}

}  // namespace dunmere
