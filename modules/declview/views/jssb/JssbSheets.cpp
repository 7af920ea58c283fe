#include "views/jssb/JssbSheets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "declservice/commonutils.h"

namespace dunmere::jssb {
namespace {

using Int128 = __int128;

// Items of both lists carry their name in xmmc and their amount in tzje; the first list is
// totalled in tzjehj, the second in tjjehj.
const char* kIncList = "tzxmlb";
const char* kDecList = "tjxmlb";

// A member that is not a string comes back as its JSON text, so a code stored as the number 101
// still gives "101"; null and missing give "".
std::string Text(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// Amounts are rounded to two decimals before being stored as JSON numbers, so later reads through
// AmountOf start from the rounded value.
void SetAmount(Json& object, const char* key, Currency value) { object[key] = value.RoundTo2().ToDouble(); }

// The extra row is the section's total. An empty or missing list gives 0, not 1, so the section
// disappears together with its total row.
int SectionRows(const Json& line, const char* key) {
  if (!line.is_object()) return 0;
  auto it = line.find(key);
  if (it == line.end() || !it->is_array() || it->empty()) return 0;
  return static_cast<int>(it->size()) + 1;
}

// q = n / d rounded to the nearest integer, halves to even (d > 0).
Int128 DivideHalfEven(Int128 n, Int128 d) {
  Int128 q = n / d, r = n % d;
  // C++ division truncates toward zero, so a negative remainder is shifted to make q the floor and
  // r non-negative. For -5 / 2, q goes from -2 to -3 and r becomes 1; that is a tie with q odd, so
  // the result is -2.
  if (r < 0) {
    r += d;
    q -= 1;
  }
  const Int128 twice = 2 * r;
  if (twice > d || (twice == d && (q % 2 != 0))) q += 1;
  return q;
}

}  // namespace

Currency AmountOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  // A number that Currency cannot take counts as 0.
  if (it->is_number()) return Currency::FromDouble(it->get<double>()).value_or(Currency());
  if (it->is_string()) return TypedAmount(it->get<std::string>());
  return {};
}

Currency TypedAmount(std::string_view text) {
  Currency value;
  if (!declservice::TCommonUtils::TryStrToMoney(text, value)) return {};
  return value;
}

std::string AmountText(Currency value) { return value.ToString(2); }

double RateOf(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number()) return it->get<double>();
  double value = 0;
  if (it->is_string() && win::TryStrToFloat(it->get<std::string>(), value)) return value;
  return 0;
}

std::string RateText(double rate) {
  if (!std::isfinite(rate)) return "0";
  char buffer[64];
  // Fifteen significant digits hide the binary noise of a double, so 0.16 does not show a long
  // tail.
  std::snprintf(buffer, sizeof buffer, "%.15g", rate);
  if (!std::strchr(buffer, 'e')) return buffer;
  // Very small or large: fixed notation with the significant digits kept.
  std::snprintf(buffer, sizeof buffer, "%.20f", rate);
  // A rate of 0.00005 prints as "5e-05" above; here it becomes "0.00005000000000000000" and is
  // trimmed to "0.00005".
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

int64_t RateMillionths(double rate) {
  if (!std::isfinite(rate)) return 0;
  // The shortest text of the rate rounded at the sixth place, as the rate is stored.
  double shortest = 0;
  if (!win::TryStrToFloat(RateText(rate), shortest)) return 0;
  return static_cast<int64_t>(std::llround(shortest * 1e6));
}

Currency AmountToPay(Currency base, double rate, Currency payable, Currency paid) {
  // base in 1/10^4, rate in 1/10^6: the product in 1/10^10; the cent is 10^8 of them.
  const Int128 product = static_cast<Int128>(base.Raw()) * RateMillionths(rate);
  // The amounts are in 1/10^4, so the factor 10^6 brings them to the product's scale. Base
  // 1000.00, rate 0.16, payable 100.00 and paid 40.00 give 1.6e12 - 6e11 = 1e12, which is 10000
  // cents or 100.00. Int128 is needed because a large base times the rate can exceed 64 bits.
  const Int128 difference = product - static_cast<Int128>((payable - paid).Raw()) * 1000000;
  const Int128 cents = DivideHalfEven(difference, 100000000);
  if (cents <= 0) return {};
  // One cent is 100 raw units of 1/10^4.
  return Currency::FromRaw(static_cast<int64_t>(cents * 100));
}

void TJssbSheets::SetLines(Json lines) {
  lines_ = lines.is_array() ? std::move(lines) : Json::array();
  incRows_ = lines_.empty() ? 0 : SectionRows(lines_[0], kIncList);
  decRows_ = lines_.empty() ? 0 : SectionRows(lines_[0], kDecList);
}

// With two increase items and one decrease item, rows 7 and 8 are IncItem, 9 IncTotal, 10 DecItem,
// 11 DecTotal and 12 Deductible. The deductible row is tested before the sections because it moves
// up to row 7 when both are empty.
TAdjRow TJssbSheets::AdjRowKind(int row) const {
  if (row < 0 || row >= AdjRowCount()) return TAdjRow::None;
  if (row < kAdjFixedRows) return TAdjRow::Fixed;
  if (row == DeductibleRow()) return TAdjRow::Deductible;
  if (row < kAdjFixedRows + incRows_) return row == kAdjFixedRows + incRows_ - 1 ? TAdjRow::IncTotal : TAdjRow::IncItem;
  return row == DeductibleRow() - 1 ? TAdjRow::DecTotal : TAdjRow::DecItem;
}

int TJssbSheets::AdjItemIndex(int row) const {
  switch (AdjRowKind(row)) {
    case TAdjRow::IncItem: return row - IncFirstRow();
    case TAdjRow::DecItem: return row - DecFirstRow();
    default: return -1;
  }
}

const Json* TJssbSheets::Item(int row, int line) const {
  const int index = AdjItemIndex(row);
  if (index < 0 || line < 0 || line >= LineCount()) return nullptr;
  const Json& l = Line(line);
  const char* key = AdjRowKind(row) == TAdjRow::IncItem ? kIncList : kDecList;
  auto it = l.find(key);
  if (it == l.end() || !it->is_array() || index >= static_cast<int>(it->size())) return nullptr;
  return &(*it)[static_cast<size_t>(index)];
}

std::string TJssbSheets::AdjCellText(int row, int column, const TSheetNames& names) const {
  const TAdjRow kind = AdjRowKind(row);
  if (kind == TAdjRow::None || column < 0 || column >= AdjColumnCount()) return {};
  if (column < kAdjLabelColumns) {
    switch (kind) {
      case TAdjRow::Fixed: return column == 0 ? kAdjFixedLabels[row] : "";
      case TAdjRow::Deductible: return column == 0 ? kDeductibleLabel : "";
      case TAdjRow::IncItem:
      case TAdjRow::DecItem: {
        if (column == 0) return kind == TAdjRow::IncItem ? kIncSection : kDecSection;
        const Json* item = Item(row, 0);
        return item ? Text(*item, "xmmc") + "：" : "";
      }
      case TAdjRow::IncTotal:
      case TAdjRow::DecTotal: return column == 0 ? (kind == TAdjRow::IncTotal ? kIncSection : kDecSection) : kSectionTotal;
      default: return {};
    }
  }
  const int line = column - kAdjLabelColumns;
  const Json& l = Line(line);
  switch (kind) {
    case TAdjRow::Fixed:
      switch (row) {
        case 0: return names.agency ? names.agency(Text(l, "sbjbjgdm")) : "";
        case 1: return Text(l, "dwsbbm");
        case 2: return names.cbxm ? names.cbxm({Text(l, "zsxmdm")}) : "";
        case 3: return names.cbxm ? names.cbxm({Text(l, "zsxmdm"), Text(l, "zspmdm")}) : "";
        case 4: return names.cbxm ? names.cbxm({Text(l, "zsxmdm"), Text(l, "zspmdm"), Text(l, "zszmdm")}) : "";
        case 5: return RateText(RateOf(l, "fl"));
        default: return Text(l, "jsssqq") + "－" + Text(l, "jsssqz");
      }
    case TAdjRow::IncItem:
    case TAdjRow::DecItem: {
      const Json* item = Item(row, line);
      return item ? AmountText(AmountOf(*item, "tzje")) : "";
    }
    case TAdjRow::IncTotal: return AmountText(AmountOf(l, "tzjehj"));
    case TAdjRow::DecTotal: return AmountText(AmountOf(l, "tjjehj"));
    case TAdjRow::Deductible: return AmountText(AmountOf(l, "kkjxmje"));
    default: return {};
  }
}

bool TJssbSheets::AdjCellEditable(int row, int column) const {
  // Item also rejects columns beyond the last line.
  return column >= kAdjLabelColumns && Item(row, column - kAdjLabelColumns) != nullptr;
}

bool TJssbSheets::AdjCellHighlighted(int row, int column) const {
  if (column < kAdjLabelColumns || column >= AdjColumnCount()) return false;
  const TAdjRow kind = AdjRowKind(row);
  return kind == TAdjRow::IncTotal || kind == TAdjRow::DecTotal || kind == TAdjRow::Deductible;
}

// The order matters: item, section total, kkjxmje, then Recompute, each step reading what the
// previous one stored. If the increases become 100 and 50 and tjjehj is 200, tzjehj is 150 and
// kkjxmje 50. Text that is not a number stores 0.
bool TJssbSheets::CommitAdj(int row, int column, std::string_view text) {
  if (!AdjCellEditable(row, column)) return false;
  const int line = column - kAdjLabelColumns;
  const bool increase = AdjRowKind(row) == TAdjRow::IncItem;
  Json& l = Line(line);
  Json& items = l[increase ? kIncList : kDecList];
  SetAmount(items[static_cast<size_t>(AdjItemIndex(row))], "tzje", TypedAmount(text));
  Currency total;
  for (const Json& item : items) total += AmountOf(item, "tzje");
  // Adding a missing key to an ordered_json object can move its members, so the reference items
  // must not be used from here on.
  SetAmount(l, increase ? "tzjehj" : "tjjehj", total);
  // This goes negative when increases exceed decreases, and Recompute then raises the base above
  // gzze.
  SetAmount(l, "kkjxmje", AmountOf(l, "tjjehj") - AmountOf(l, "tzjehj"));
  Recompute(line);
  return true;
}

std::string TJssbSheets::MainCellText(int line, int column, const TSheetNames& names) const {
  if (line < 0 || line >= LineCount()) return {};
  const Json& l = Line(line);
  switch (column) {
    case 0: return std::to_string(line + 1);
    case 1: return names.agency ? names.agency(Text(l, "sbjbjgdm")) : "";
    case 2: return Text(l, "dwsbbm");
    case 3: return names.cbxm ? names.cbxm({Text(l, "zsxmdm")}) : "";
    case 4: return names.cbxm ? names.cbxm({Text(l, "zsxmdm"), Text(l, "zspmdm")}) : "";
    case 5: return names.cbxm ? names.cbxm({Text(l, "zsxmdm"), Text(l, "zspmdm"), Text(l, "zszmdm")}) : "";
    case 6: return Text(l, "jsssqq") + "－" + Text(l, "jsssqz");
    case 7: return AmountText(AmountOf(l, "gzze"));
    case 8: return AmountText(AmountOf(l, "kkjxmje"));
    case 9: return AmountText(AmountOf(l, "ybjfjs"));
    case 10: return AmountText(AmountOf(l, "ynfe"));
    case 11: return AmountText(AmountOf(l, "yjfe"));
    case 12: return RateText(RateOf(l, "fl"));
    case 13: return AmountText(AmountOf(l, "ybjfe"));
    default: return {};
  }
}

bool TJssbSheets::CommitGzze(int line, std::string_view text) {
  if (line < 0 || line >= LineCount()) return false;
  SetAmount(Line(line), "gzze", TypedAmount(text));
  Recompute(line);
  return true;
}

// kkjxmje is read as stored, not derived here, so a changed section total must be carried into it
// first, as CommitAdj does.
void TJssbSheets::Recompute(int line) {
  if (line < 0 || line >= LineCount()) return;
  Json& l = Line(line);
  const Currency base = AmountOf(l, "gzze") - AmountOf(l, "kkjxmje");
  SetAmount(l, "ybjfjs", base);
  SetAmount(l, "ybjfe", AmountToPay(base, RateOf(l, "fl"), AmountOf(l, "ynfe"), AmountOf(l, "yjfe")));
}

// Adds the stored ybjfe, so a line not yet recomputed counts with the value it arrived with. An
// overpaid line that AmountToPay set to 0 does not reduce what the others owe.
Currency TJssbSheets::Total() const {
  Currency sum;
  for (const Json& l : lines_) sum += AmountOf(l, "ybjfe");
  return sum;
}

}  // namespace dunmere::jssb
