// The left menu's item values from menu nodes (no widgets).
#include "menu/menuplan.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>

#include "brantle/params.h"
#include "brantle/skin.h"
#include "win/paths.h"

namespace corvell {

namespace {

// Works out, without touching a widget, the values that the left menu's items, headers, tips and
// collapsed layout take. PlanMenuItem is the centre: it reads one node, its level and the skin
// folders, and fills one style per item state, trying picture files through the caller's exists
// test and falling back from the node's own names to default ones. The parameter helpers tie an
// item back to its node by writing the node's serial into the command text and parsing it again
// later. The functions keep no state between calls, so a result depends on the arguments, the node
// and the files on disk.
constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr std::uint32_t kSubCaptionColor = 5592405;
constexpr std::uint32_t kHotCaptionColor = 12356413;
constexpr std::uint32_t kSubLineColor = 13750737;
constexpr std::uint32_t kLineIconBorderColor = 14073245;
constexpr const char* kSubFontName = "微软雅黑";

// Any index outside 0 to 3 gives nullptr, which the sign tables rely on: they hold -1 for the
// disabled state.
IImageProperty* StatePicture(const IImageModel* model, int which) {
  if (!model) return nullptr;
  switch (which) {
    case 0: return model->GetNormal();
    case 1: return model->GetSelected();
    case 2: return model->GetFocused();
    case 3: return model->GetDisabled();
    default: return nullptr;
  }
}
// These number a node's four pictures, not the five item states. The tables in PlanMenuItem map
// states to pictures, since a node has no picture of its own for the expanded state.
constexpr int kPicNormal = 0, kPicSelected = 1, kPicFocused = 2, kPicDisabled = 3;

// The flags come from the node's property even when the file is a default one. With a null
// property the plan keeps its defaults: no stretch, repeat or transparency, but visible.
TPicturePlan PictureFrom(const IImageProperty* p, std::string file) {
  TPicturePlan plan;
  plan.File = std::move(file);
  if (p) {
    plan.Stretch = p->GetStretch();
    plan.Repeat = p->GetRepeat();
    plan.Transparent = p->GetTransparent();
    plan.Visible = p->GetVisible();
  }
  return plan;
}

// The node's sign picture against the micro portal, else the default name in the micro
// portal's "Images" and in the base application's "Image" folder; "" when none exists.
std::string SignFile(const IImageProperty* p, const char* defaultName, const TMenuSkin& skin,
                     const TFileExistsFn& exists) {
  const std::string own = p ? p->GetFileName() : std::string();
  // The first existing candidate wins. A node without its own name contributes an empty candidate,
  // which the loop skips before the file test; otherwise the bare portal folder would be tried.
  for (const std::string& candidate :
       {own.empty() ? std::string() : win::NativePath(skin.MicroPortalPath + own),
        win::NativePath(skin.MicroPortalPath + "Images\\" + defaultName),
        win::NativePath(skin.BaseAppPath + "Image\\" + defaultName)}) {
    if (!candidate.empty() && exists(candidate)) return candidate;
  }
  return {};
}

// Scans left to right and copies bytes that don't match. Inserted text is not scanned again, so a
// replacement that contains the search text cannot loop.
std::string ReplaceAllNoCase(std::string text, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool hit = i + what.size() <= text.size();
    for (std::size_t k = 0; hit && k < what.size(); ++k) {
      // The casts are needed because tolower is undefined for negative char values, which the
      // bytes of non-ASCII text can have.
      hit = std::tolower(static_cast<unsigned char>(text[i + k])) ==
            std::tolower(static_cast<unsigned char>(what[k]));
    }
    // An empty search text matches everywhere but would not advance i, so it takes the copying
    // branch and the text comes back unchanged.
    if (hit && !what.empty()) {
      out += with;
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

bool RegularFileExists(const std::string& nativePath) {
  if (nativePath.empty()) return false;
  struct stat st {};
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ResolvePicture(std::string_view name, std::string_view folder) {
  if (name.empty()) return {};
  return win::NativePath(name, folder);
}

// RebuildNode finds an item again by this text, so FillItem and the lookup must both build it
// here.
std::string MenuItemName(const TAppMenuNode& node) { return node.GetFuncCode() + "|" + node.GetId(); }

TItemPlan PlanMenuItem(const TAppMenuNode& node, int level, bool lastChild, const TMenuSkin& skin,
                       const TFileExistsFn& exists) {
  TItemPlan plan;
  // Step 1 and 3: identity, visibility, sub-menu display and container border.
  plan.Name = MenuItemName(node);
  plan.Title = node.GetCaption();
  plan.Enabled = true;
  plan.Visible = node.GetVisible();
  plan.SubMenusPopup = level > 1;

  const IImageModel* icon = node.GetIcon();
  const IImageModel* back = node.GetBackImage();
  const IImageModel* sign = node.GetSubMenuSign();
  const IFont* font = node.GetFont();

  // Level 2 shows the line picture of the micro portal (else of the base application).
  std::string lineIcon;
  if (level == 2) {
    for (const std::string& candidate : {win::NativePath(skin.MicroPortalPath + "Images\\Icon_Line.png"),
                                         win::NativePath(skin.BaseAppPath + "Image\\Icon_Line.png")}) {
      if (exists(candidate)) {
        lineIcon = candidate;
        break;
      }
    }
  }
  // Not tested for existence yet; the icon step tests it before use.
  const std::string defaultIcon = win::NativePath(skin.MicroPortalPath + "Images\\left_default.png");

  // Which picture of the node each state takes.
  static constexpr std::array<int, kItemStates> kIconPic = {kPicNormal, kPicSelected, kPicFocused, kPicDisabled,
                                                           kPicSelected};
  static constexpr std::array<int, kItemStates> kBackPic = {kPicNormal, kPicSelected, kPicFocused, kPicDisabled,
                                                           kPicNormal};
  // Sub-menu signs: the picture (-1: none) and its default name.
  static constexpr std::array<int, kItemStates> kTopSignPic = {kPicNormal, kPicSelected, kPicFocused, -1,
                                                              kPicSelected};
  static constexpr std::array<const char*, kItemStates> kTopSignName = {"Expand.png", "Collapse.png", "Expand.png",
                                                                       nullptr, "Expand.png"};
  static constexpr std::array<int, kItemStates> kSubSignPic = {kPicNormal, kPicSelected, kPicFocused, -1,
                                                              kPicSelected};
  static constexpr std::array<const char*, kItemStates> kSubSignName = {
      "indicator_Popup_normal.png", "indicator_Popup_Focus.png", "indicator_Popup_Focus.png", nullptr,
      "indicator_Popup_Focus.png"};

  // s serves as both the state and the index into every table above and into plan.Styles.
  for (int s = 0; s < kItemStates; ++s) {
    TItemStylePlan& st = plan.Styles[s];
    // Step 2: bottom line and height.
    if (!lastChild) {
      st.BottomBorderWidth = 1;
      st.BottomBorderColor = level <= 1 ? skin.LeftMenuLineColor : kSubLineColor;
      st.BottomBorderPen = level <= 1 ? kPenSolid : kPenDot;
    }
    st.Height = level <= 1 ? 40 : 30;

    // Step 4: sub-menu signs.
    const int signPic = level <= 1 ? kTopSignPic[s] : kSubSignPic[s];
    const char* signName = level <= 1 ? kTopSignName[s] : kSubSignName[s];
    // The disabled state has no default name, so it gets no sign at all, even if the node has a
    // disabled sign picture.
    if (signName) st.SignFile = SignFile(StatePicture(sign, signPic), signName, skin, exists);
    if (!st.SignFile.empty()) {
      st.SignSize = 8;
      st.SignRightMargin = 10;
    }

    // Step 5: transparency, margins, paddings and colours.
    st.Transparent = level <= 1;
    st.MarginLeft = node.GetMarginLeft();
    st.MarginTop = node.GetMarginTop();
    st.MarginRight = node.GetMarginRight();
    st.MarginBottom = node.GetMarginBottom();
    if (level == 2) {
      st.PaddingLeft = 20;
      st.TitleMarginLeft = 15;
      st.TitlePaddingRight = 15;
    } else if (level >= 3) {
      st.TitlePaddingRight = 20;
      st.IconSize = 0;
      st.TitleMarginLeft = 20;
    }
    // Disabled and expanded styles leave Color unset, and so does every state at level 1;
    // ApplyStyle then keeps the colour the control already has.
    if (level > 1) {
      if (s == isNormal) st.Color = kWhite;
      if (s == isSelected || s == isFocused) st.Color = skin.SecondLevelSelectColor;
    }

    // Step 6: icons.
    if (level <= 1) {
      const IImageProperty* p = StatePicture(icon, kIconPic[s]);
      std::string file = ResolvePicture(p ? p->GetFileName() : std::string(), skin.ImageDir);
      // The fallback covers a missing name and a name whose file is gone. If the default is
      // missing too, IconSize stays unset and the control keeps its own size, unlike level 3,
      // which sets 0.
      if (file.empty() || !exists(file)) file = defaultIcon;
      if (exists(file)) {
        st.Icon = PictureFrom(p, file);
        st.IconSize = 40;
        st.IconCentered = true;
      }
    } else if (level == 2) {
      if (lineIcon.empty()) {
        st.IconSize = 0;
      } else {
        st.Icon.File = lineIcon;
        st.IconCentered = true;
        st.IconSize = 12;
        st.IconLeftBorderWidth = 1;
        st.IconLeftBorderColor = kLineIconBorderColor;
        st.IconLeftBorderPen = kPenDot;
      }
    }

    // Step 7: caption fonts.
    if (font) {
      st.Bold = font->GetBold();
      st.Italic = font->GetItalic();
      st.Underline = font->GetUnderline();
    }
    if (level <= 1) {
      st.FontName = font ? font->GetName() : std::string();
      st.FontSize = font ? font->GetSize() : 0;
      st.FontColor = font ? font->GetColor() : 0;
    } else {
      st.FontName = kSubFontName;
      st.FontSize = 10;
      st.FontColor = kSubCaptionColor;
    }
    // Must come after the level branches, because it overrides the colour they set. Expanded and
    // disabled captions keep the node's or the sub-menu colour.
    if (s == isFocused || s == isSelected) st.FontColor = kHotCaptionColor;

    // Step 8: backgrounds.
    const IImageProperty* bp = StatePicture(back, kBackPic[s]);
    if (bp && !bp->GetFileName().empty()) {
      const std::string file = ResolvePicture(bp->GetFileName(), skin.ImageDir);
      if (exists(file)) st.Background = PictureFrom(bp, file);
    }
    // Runs after the node's background so that the skin's picture wins. The whole plan is reset
    // first, so the repeat and transparency flags of the node's picture don't carry over. If the
    // file test fails, the node's background stays.
    if (level <= 1 && s == isExpanded) {
      const std::string expanded = win::NativePath(skin.MicroPortalPath + skin.ExpandedImg);
      if (exists(expanded)) {
        st.Background = TPicturePlan{};
        st.Background.File = expanded;
        st.Background.Stretch = true;
      }
    }
  }
  return plan;
}

THeaderPlan PlanHeaderItem(const TAppMenuNode& node, const TMenuSkin& skin) {
  THeaderPlan plan;
  plan.Title = node.GetCaption();
  plan.Color = skin.PopMenuRootColor;
  if (const IFont* font = node.GetFont()) {
    plan.FontName = font->GetName();
    plan.FontSize = font->GetSize();
  }
  // A node with children is only a heading here; a childless one can be run from its header, since
  // the collapsed menu has no sub-item to click.
  plan.CarriesCommand = node.GetChildCount() == 0;
  return plan;
}

// "Loaded" "1" means the children are still to be built. FillItem sets it to "0" once it has built
// them, and the click handlers do so after a late load.
std::string ItemParams(const TAppMenuNode& node) {
  std::string params = brantle::SetFuncParamsValue(node.ExecProp->Params, "Loaded", "1");
  return brantle::SetFuncParamsValue(params, "TAppMenuNode", std::to_string(node.Serial()));
}

bool LoadsOnClick(const TAppMenuNode& node) {
  return brantle::GetFuncParamsValue(node.ExecProp->Params, "include_appmenu") == "1";
}

// The whole text must be a number in range: "12" is looked up, while "12x", "" and a value too
// large for 64 bits give nullptr. Going through the serial avoids keeping a node pointer in the
// text.
TAppMenuNode* NodeOfParams(std::string_view params) {
  const std::string text = brantle::GetFuncParamsValue(params, "TAppMenuNode");
  std::uint64_t serial = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return nullptr;
  return TAppMenuNode::FromSerial(serial);
}

std::string TipText(std::string_view detailTips) {
  if (detailTips.empty()) return {};
  // For example, "a#13#10b#32c" becomes a, a line break, b, a full-width space and c.
  std::string text = ReplaceAllNoCase(std::string(detailTips), "#13#10", "\n");
  return ReplaceAllNoCase(std::move(text), "#32", "　");
}

TTipPoint TipPoint(int left, int top, int right, int bottom) {
  (void)top;
  // With left 100, right 300 and bottom 80 the point is (170, 80): half the width is 100, less 30.
  return {left + (right - left) / 2 - 30, bottom};
}

std::optional<std::uint32_t> LeftMenuBgColor(std::string_view value) {
  if (value.empty()) return std::nullopt;
  return brantle::ColorFromText(value, 65535);
}

TSeparatorLine BottomSeparator(int panelWidth, int resizeButtonHeight, bool collapsed) {
  TSeparatorLine line;
  // A button height of 20 puts the line at Y 15. For a panel 200 wide it runs from 5 to 195 when
  // expanded and from 0 to 200 when collapsed.
  line.Y = resizeButtonHeight / 2 + 5;
  line.X1 = collapsed ? 0 : 5;
  line.X2 = collapsed ? panelWidth : panelWidth - 5;
  return line;
}

std::string ResolveCodePicture(std::string_view name, std::string_view skinPath, const TFileExistsFn& exists) {
  if (name.empty()) return {};
  const std::string given = win::NativePath(name);
  if (exists(given)) return given;
  return ResolveSkinPicture(name, skinPath, exists);
}

std::string ResolveSkinPicture(std::string_view name, std::string_view skinPath, const TFileExistsFn& exists) {
  if (name.empty()) return {};
  const std::string file = win::NativePath(name, skinPath);
  return exists(file) ? file : std::string();
}

TCollapsePlan PlanCollapse(bool collapse, int expandedWidth, int collapsedWidth, int resizeLeft,
                           bool rightMarginVisible, int rightMarginWidth, std::string_view skinPath) {
  TCollapsePlan plan;
  if (collapse) {
    // The right margin counts only while it is visible: a collapsed width of 50 with a margin of
    // 12 gives 62, or 50 when the margin is hidden.
    plan.ListWidth = collapsedWidth + (rightMarginVisible && rightMarginWidth > 0 ? rightMarginWidth : 0);
    plan.ResizeLeft = kCollapsedResizeLeft;
    plan.TopSubMenusPopup = true;
    plan.HeadersVisible = true;
    plan.SignsVisible = false;
    // The path is not tested here; ApplyCollapseToMenu checks that the file exists before loading
    // it.
    plan.ItemBackground = win::NativePath("images\\Itembkg_3.png", skinPath);
  } else {
    plan.ListWidth = expandedWidth;
    plan.ResizeLeft = resizeLeft;
    plan.TopSubMenusPopup = false;
    plan.HeadersVisible = false;
    plan.SignsVisible = true;
    plan.ClearFocusedBackground = true;
  }
  return plan;
}

}  // namespace corvell
