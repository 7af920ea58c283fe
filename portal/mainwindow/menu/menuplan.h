#pragma once
// What the left menu's items look like, worked out from a menu node without any widget: the
// menu-view presenter applies these values to the bar's items, the menu-bar presenter its
// collapse plan to the left area. Qt-free; main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "menu/menumodel.h"

namespace corvell {

// Tests whether a native path names an existing regular file.
using TFileExistsFn = std::function<bool(const std::string& nativePath)>;
// The platform's test (a folder never counts).
bool RegularFileExists(const std::string& nativePath);

// A picture name resolved against a folder (a name that is absolute stays as it is); "" for
// an empty name.
std::string ResolvePicture(std::string_view name, std::string_view folder);

// The skin values and folders the item styles depend on.
struct TMenuSkin {
  std::string ImageDir;         // relative icon and background names
  std::string MicroPortalPath;  // the micro portal's folder (with a trailing separator)
  std::string BaseAppPath;      // the base application's folder (with a trailing separator)
  std::string ExpandedImg;      // "ExpandedImg", no default
  std::uint32_t SecondLevelSelectColor = 16381424;
  std::uint32_t LeftMenuLineColor = 15066597;
  std::uint32_t PopMenuRootColor = 15066597;
};

// Pen styles of the item borders.
inline constexpr int kPenSolid = 0;
inline constexpr int kPenDot = 2;

// Tag of the last sub-item of a sub-menu, and of an item whose children load on the first
// click.
inline constexpr int kLastChildTag = 999;
inline constexpr int kLoadOnClickTag = -1;

// A picture to load into a style part ("" file: none).
struct TPicturePlan {
  std::string File;
  bool Stretch = false, Repeat = false, Transparent = false, Visible = true;
};

// The style parts of one item state.
struct TItemStylePlan {
  // Colour (unset: keep) and transparency.
  bool Transparent = false;
  std::optional<std::uint32_t> Color;
  int Height = 0;
  // The bottom border line (width 0: none).
  int BottomBorderWidth = 0;
  std::uint32_t BottomBorderColor = 0;
  int BottomBorderPen = kPenSolid;
  // Margins of the item (from the node) and its left padding.
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int PaddingLeft = 0, PaddingRight = 0;
  // The caption: left margin and right padding (unset: keep).
  std::optional<int> TitleMarginLeft, TitlePaddingRight;
  // The icon (size unset: keep; the picture only when File is set).
  std::optional<int> IconSize;
  TPicturePlan Icon;
  bool IconCentered = false;
  int IconLeftBorderWidth = 0;
  std::uint32_t IconLeftBorderColor = 0;
  int IconLeftBorderPen = kPenSolid;
  // The caption's font.
  std::string FontName;
  int FontSize = 0;
  std::uint32_t FontColor = 0;
  bool Bold = false, Italic = false, Underline = false;
  // The sub-menu sign: size 8 with a picture, 0 without.
  std::string SignFile;
  int SignSize = 0;
  int SignRightMargin = 0;
  // The background picture (when File is set).
  TPicturePlan Background;
};

// The five states, in this order.
enum TItemState { isNormal = 0, isSelected = 1, isFocused = 2, isDisabled = 3, isExpanded = 4 };
inline constexpr int kItemStates = 5;

// What filling an item from a node sets (FillItem without events, children and command).
struct TItemPlan {
  std::string Name;  // FuncCode + "|" + Id
  std::string Title;
  bool Enabled = true;
  bool Visible = true;
  bool SubMenusPopup = false;  // level 1 expands in place, deeper levels pop up
  // The sub-menu container's border on all four sides.
  int ContainerBorderWidth = 1;
  std::uint32_t ContainerBorderColor = 14277081;
  std::array<TItemStylePlan, kItemStates> Styles;
};

// An item's name: FuncCode + "|" + Id.
std::string MenuItemName(const TAppMenuNode& node);

// The values of an item that shows `node` at `level` (1 at the top); `lastChild` for the last
// sub-item of a sub-menu (Tag 999).
TItemPlan PlanMenuItem(const TAppMenuNode& node, int level, bool lastChild, const TMenuSkin& skin,
                       const TFileExistsFn& exists);

// The header item at the top of a node's sub-menus (shown while the menu is collapsed).
struct THeaderPlan {
  std::string Title;
  bool Visible = false;
  bool Enabled = true;
  bool CanSelected = true;
  // Normal, selected, focused and expanded share these.
  int Height = 40;
  std::uint32_t Color = 0;
  int IconSize = 0;
  int PaddingLeft = 10, PaddingRight = 10;
  std::string FontName;
  int FontSize = 0;
  std::uint32_t FontColor = 13472596;
  // Without children the header runs the node's command.
  bool CarriesCommand = false;
};
THeaderPlan PlanHeaderItem(const TAppMenuNode& node, const TMenuSkin& skin);

// The command parameters an item carries: the node's Params with "Loaded" and
// "TAppMenuNode" (the node's serial) set.
std::string ItemParams(const TAppMenuNode& node);
// Whether the node's children load on the item's first click ("include_appmenu" "1").
bool LoadsOnClick(const TAppMenuNode& node);
// The node a "TAppMenuNode" parameter names, nullptr when it is gone or not a number.
TAppMenuNode* NodeOfParams(std::string_view params);

// A tip text as shown: "#13#10" becomes a line break and "#32" the full-width space, in any
// case; "" when there is nothing to show.
std::string TipText(std::string_view detailTips);
// Where the tip of an item rectangle points: the middle of its bottom edge, 30 pixels left.
struct TTipPoint {
  int X = 0, Y = 0;
};
TTipPoint TipPoint(int left, int top, int right, int bottom);
inline constexpr int kTipCloseMs = 2000;

// The colour of the left area's panels for a "LeftMenuBgColor" value: unset for "", 65535
// for a value that is not a number.
std::optional<std::uint32_t> LeftMenuBgColor(std::string_view value);

// The bottom panel's separator line.
struct TSeparatorLine {
  int X1 = 0, X2 = 0, Y = 0;
  std::uint32_t Color = 15066597;
};
TSeparatorLine BottomSeparator(int panelWidth, int resizeButtonHeight, bool collapsed);

// The code picture: the name as given when that file exists, else resolved against the skin
// folder; "" when neither exists.
std::string ResolveCodePicture(std::string_view name, std::string_view skinPath, const TFileExistsFn& exists);
// A button picture: resolved against the skin folder, "" for an empty name or a missing file.
std::string ResolveSkinPicture(std::string_view name, std::string_view skinPath, const TFileExistsFn& exists);

// Collapsing and expanding the left menu.
struct TCollapsePlan {
  int ListWidth = 0;
  int ResizeLeft = 0;
  bool TopSubMenusPopup = false;  // the top items' sub-menus pop up
  bool HeadersVisible = false;    // the header item of each top item
  bool SignsVisible = true;       // the top items' sub-menu signs
  // For top items with more than one sub-item, collapsed: the sub-menu border and the
  // picture stretched behind their focused, selected and expanded styles.
  std::string ItemBackground;
  bool ClearFocusedBackground = false;  // expanded: the focused style's picture goes
};
inline constexpr int kCollapsedResizeLeft = 8;
TCollapsePlan PlanCollapse(bool collapse, int expandedWidth, int collapsedWidth, int resizeLeft,
                           bool rightMarginVisible, int rightMarginWidth, std::string_view skinPath);
// Whether a top item with that many sub-items gets the collapsed decoration.
inline bool DecoratesCollapsed(int subItemCount) { return subItemCount > 1; }

}  // namespace corvell
