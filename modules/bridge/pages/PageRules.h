#pragma once
// What the bridge's pages compute before they paint, free of Qt: the owner-drawn menu item's
// layout (rectangles, colours, text origins per state) and the rule-file page's rows,
// columns, cell texts and the answers to an update.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win/geometry.h"

namespace bridge::pages {

// Colours are the platform's values (blue in the high byte).
using TColor = std::int32_t;
inline constexpr TColor kMenuWhite = 0xFFFFFF;
inline constexpr TColor kMenuBlack = 0x000000;
inline constexpr TColor kMenuSelection = 0xEED2C1;
inline constexpr TColor kMenuStripe = 0xDEEDEF;
inline constexpr TColor kMenuSeparator = 0xC8D0D4;
// The platform's button-shadow system colour.
inline constexpr TColor kMenuGreyText = static_cast<TColor>(0xFF000000u | 16);
inline constexpr int kMenuStripeWidth = 30;
inline constexpr const char* kMenuFontName = "微软雅黑";
inline constexpr int kMenuFontPoints = 9;

struct TMenuItemState {
  bool selected = false;
  bool greyed = false;
  bool separator = false;
  bool checked = false;
  bool radio = false;  // a radio item (its check is a dot, else a tick)
};

enum class TMenuCheckMark { None, Dot, Tick };

// One menu item drawn in its rectangle (Right and Bottom exclusive).
struct TMenuItemLayout {
  TColor background = kMenuWhite;  // fill and border of the whole rectangle
  std::optional<win::TRect> stripe;  // in kMenuStripe
  // The separator's line: from (Left, Y) up to, not including, (Right, Y), in kMenuSeparator.
  std::optional<win::TRect> separatorLine;
  bool drawText = false;
  TColor textColor = kMenuBlack;
  win::TPoint captionOrigin;  // the caption's top-left; vertically centred in `textRect`
  win::TRect textRect;        // from the caption origin to the item's bottom right
  int shortcutRight = 0;      // the shortcut text ends here (right-aligned)
  TMenuCheckMark checkMark = TMenuCheckMark::None;
  win::TPoint checkOrigin;
  win::TPoint imageOrigin;
};

TMenuItemLayout MenuItemLayout(const win::TRect& r, const TMenuItemState& state);

// ---- The rule-file page ----
inline constexpr int kRuleCount = 11;
inline constexpr std::array<const char*, kRuleCount> kRuleNames = {
    "标准证照类型关系规则", "参保类型规则",   "登记注册类型关系规则", "单位隶属关系规则",
    "国籍和地区关系规则",   "户籍类型关系规则", "行业关系规则",         "缴费基数确认时间范围关系规则",
    "社保经办机构关系规则", "税务机构规则",   "险种关系规则"};
inline constexpr std::array<const char*, 3> kRuleColumns = {"项目名称", "上次更新时间", "最新更新时间"};
inline constexpr int kRuleColumnWidth = 180;
inline constexpr int kRuleRowHeight = 30;
inline constexpr TColor kRuleGridColor = 13885144;
inline constexpr TColor kRuleToolbarColor = 15850698;
// The system parameters of the last and of the latest update.
inline constexpr const char* kLastUpdateKey = "gzwj_scxxgxsj";
inline constexpr const char* kLatestUpdateKey = "gzwj_xxgxsj";

// The stamps shown on every row.
struct TRuleStamps {
  std::string lastUpdate;
  std::string latestUpdate;
};

// The cell's text: the rule's name, then the two stamps; "" outside the table.
std::string RuleCellText(int row, int column, const TRuleStamps& stamps);

// What an update's answer gives: the message and whether the stamps are read again.
struct TRuleUpdateAnswer {
  std::optional<std::string> message;
  bool reread = false;
};
TRuleUpdateAnswer RuleUpdateAnswer(int result);

}  // namespace bridge::pages
