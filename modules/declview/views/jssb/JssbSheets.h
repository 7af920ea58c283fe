#pragma once
// The two sheets of a settlement declaration without widgets: the settlement lines (JSON
// objects as the settlement service hands them out), the adjustment sheet's rows (seven
// fixed rows, the increase and decrease sections taken from the first line's item lists,
// the deductible amount) with the line columns from column 2 on, the main sheet's rows
// (one per line, 14 columns), the cell texts, which cells open an editor, and the
// computation: section totals, kkjxmje := tjjehj - tzjehj, ybjfjs := gzze - kkjxmje,
// ybjfe := ybjfjs × fl - (ynfe - yjfe) to the cent (exact decimals, halves to even, never
// below 0) and their sum ybjfehj.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "win/values.h"

namespace dunmere::jssb {

using Json = nlohmann::ordered_json;
using win::Currency;

// The names the cells show: the agency's name of its code, and the insurance-item rules'
// name of a path of codes (levy item; item and sub-item; item, sub-item and code).
struct TSheetNames {
  std::function<std::string(std::string_view sbjbjgdm)> agency;
  std::function<std::string(const std::vector<std::string>& path)> cbxm;
};

// The amount of a member: a JSON number (Currency::FromDouble) or a decimal text; 0 for
// anything else or a missing member.
Currency AmountOf(const Json& object, const char* key);
// The typed text as an amount of two decimals; 0 when it is not a number.
Currency TypedAmount(std::string_view text);
// "%.2f" of the amount.
std::string AmountText(Currency value);
// The rate of the member (a number or a decimal text; 0 otherwise).
double RateOf(const Json& object, const char* key);
// The rate in its shortest decimal form with at most 15 significant digits (0.16 gives
// "0.16", 0.0075 "0.0075"), never with an exponent.
std::string RateText(double rate);
// The rate as a decimal of at most six places, in millionths (0.015 gives 15000).
int64_t RateMillionths(double rate);
// round2(base × rate - (payable - paid)) in exact decimals, halves to even at the cent;
// a negative result gives 0.
Currency AmountToPay(Currency base, double rate, Currency payable, Currency paid);

// The kinds of the adjustment sheet's rows.
enum class TAdjRow { Fixed, IncItem, IncTotal, DecItem, DecTotal, Deductible, None };

inline constexpr int kAdjFixedRows = 7;
inline constexpr int kAdjLabelColumns = 2;
inline constexpr int kMainColumnCount = 14;
inline constexpr int kMainColGzze = 7;
inline constexpr const char* kAdjFixedLabels[kAdjFixedRows] = {"社保经办机构：", "单位社保编码：", "征收项目：", "征收品目：",
                                                                "征收子目：",     "费率：",         "结算属期："};
inline constexpr const char* kIncSection = "调增项目";
inline constexpr const char* kDecSection = "调减项目";
inline constexpr const char* kSectionTotal = "合计：";
inline constexpr const char* kDeductibleLabel = "可扣减项目金额：";

struct TMainColumn {
  const char* title;
  int width;
};
inline constexpr TMainColumn kMainColumns[kMainColumnCount] = {
    {"序号", 40},
    {"社保经办机构", 200},
    {"单位编号", 110},
    {"征收项目", 150},
    {"征收品目", 150},
    {"征收子目", 90},
    {"结算属期", 120},
    {"结算所属期工资总额", 150},
    {"可扣减项目金额", 90},
    {"结算所属期应补缴费基数", 170},
    {"结算所属期应纳费额", 150},
    {"结算所属期已纳费额", 150},
    {"费率", 60},
    {"结算所属期应补缴费额", 170},
};

class TJssbSheets {
 public:
  // Takes the lines (a JSON array; anything else counts as none) and sizes the sections
  // from the first line's item lists.
  void SetLines(Json lines);
  const Json& Lines() const { return lines_; }
  int LineCount() const { return static_cast<int>(lines_.size()); }

  // The number of increase (decrease) items + 1 for the total row; 0 when there are none.
  int IncRows() const { return incRows_; }
  int DecRows() const { return decRows_; }

  // ---- The adjustment sheet ----
  int AdjRowCount() const { return kAdjFixedRows + incRows_ + decRows_ + 1; }
  int AdjColumnCount() const { return kAdjLabelColumns + LineCount(); }
  TAdjRow AdjRowKind(int row) const;
  // The item's index in its section's list for an item row, -1 otherwise.
  int AdjItemIndex(int row) const;
  // The first row of the increase (decrease) section; -1 when it has none.
  int IncFirstRow() const { return incRows_ ? kAdjFixedRows : -1; }
  int DecFirstRow() const { return decRows_ ? kAdjFixedRows + incRows_ : -1; }
  int DeductibleRow() const { return kAdjFixedRows + incRows_ + decRows_; }
  std::string AdjCellText(int row, int column, const TSheetNames& names) const;
  // Item rows of the line columns (not the totals).
  bool AdjCellEditable(int row, int column) const;
  // Section totals and the deductible amount are drawn in the total colour.
  bool AdjCellHighlighted(int row, int column) const;
  // The typed text of an item cell: the item's tzje, the section's total, kkjxmje and the
  // line recomputed. The value stored; false (nothing changed) for a cell that is not an
  // item cell.
  bool CommitAdj(int row, int column, std::string_view text);

  // ---- The main sheet (row r is line r; the header is the form's) ----
  std::string MainCellText(int line, int column, const TSheetNames& names) const;
  bool MainCellEditable(int line, int column) const { return line >= 0 && line < LineCount() && column == kMainColGzze; }
  // The typed wage total of the line, then the line recomputed; false for no such line.
  bool CommitGzze(int line, std::string_view text);

  // kkjxmje := tjjehj - tzjehj, ybjfjs, ybjfe of the line.
  void Recompute(int line);
  // The sum of ybjfe over all lines.
  Currency Total() const;

 private:
  const Json* Item(int row, int line) const;
  Json& Line(int line) { return lines_[static_cast<size_t>(line)]; }
  const Json& Line(int line) const { return lines_[static_cast<size_t>(line)]; }

  Json lines_ = Json::array();
  int incRows_ = 0;
  int decRows_ = 0;
};

}  // namespace dunmere::jssb
