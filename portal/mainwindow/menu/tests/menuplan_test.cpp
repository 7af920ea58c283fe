// The left menu's item values worked out from menu nodes, without widgets.
#include "menu/menuplan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "brantle/params.h"
#include "menutree.h"

namespace {

namespace fs = std::filesystem;
using namespace corvell;

// Works out the values of left menu items from a node, its level and a skin, and compares them as
// plain data with no widget involved. Node() and Skin() supply the input, and PlanMenuItem returns
// one style for each item state. File lookups go through a function that is passed in, so a test
// decides which pictures exist; a few checks use real files instead. The remaining tests cover
// header items, finding a node again from parameter text, tips, skin pictures and collapsing. The
// three colours here differ from each other so that a mix-up shows.
constexpr std::uint32_t kLine = 111, kSecond = 222, kPopRoot = 333;

// Each folder is different, so the start of a resulting path tells which one it was found in. They
// end in a slash because names are appended directly: "/app/" and "own.png" give "/app/own.png".
TMenuSkin Skin() {
  TMenuSkin s;
  s.ImageDir = "/app/";
  s.MicroPortalPath = "/mp/";
  s.BaseAppPath = "/base/";
  s.LeftMenuLineColor = kLine;
  s.SecondLevelSelectColor = kSecond;
  s.PopMenuRootColor = kPopRoot;
  return s;
}

// A file-exists test over a fixed set of paths.
TFileExistsFn Files(std::set<std::string> files) {
  // The set is moved into the function object, so the result can outlive this call. Paths are
  // compared as exact text: one that still had a backslash would not be found.
  return [files = std::move(files)](const std::string& p) { return files.count(p) > 0; };
}

// The font values differ from those used for deeper levels, so a test can tell whether the node's
// font was kept or replaced. Only the normal and selected states name an icon; the others are left
// empty to exercise the fallback.
std::unique_ptr<TAppMenuNode> Node(const std::string& func, const std::string& id) {
  auto n = std::make_unique<TAppMenuNode>();
  n->FuncCode = func;
  n->Id = id;
  n->Caption = "cap " + id;
  n->Visible = true;
  n->Font->Name = "ModelFont";
  n->Font->Size = 14;
  n->Font->Color = 77;
  n->Font->Bold = true;
  n->Icon->Normal->FileName = "own.png";
  n->Icon->Normal->Visible = true;
  n->Icon->Selected->FileName = "own.png";
  n->MarginLeft = 3;
  return n;
}

// Runs one node through levels 1 to 4 and compares every state with the row for its level.
TEST(MenuPlan, StylesByLevel) {
  struct Case {
    int level;
    int height;
    bool transparent;
    std::uint32_t lineColor;
    int pen;
    // An empty optional means the plan leaves the value unset, which is different from 0: the
    // third level asks for an icon size of 0, while a top item without any picture leaves the size
    // alone.
    std::optional<int> iconSize;
    std::string iconFile;
    int paddingLeft;
    std::optional<int> titleLeft;
    std::optional<int> titleRight;
    std::string fontName;
    int fontSize;
    std::uint32_t fontColor;
  };
  // Level 1 keeps the node's font (14, colour 77) and has a solid line in the skin's colour.
  // Deeper levels replace font name, size and colour with fixed values and use a dotted line.
  // Levels 3 and 4 have the same values, so the styling no longer depends on depth there.
  const Case cases[] = {
      {1, 40, true, kLine, kPenSolid, 40, "/mp/Images/left_default.png", 0, {}, {}, "ModelFont", 14, 77},
      {2, 30, false, 13750737, kPenDot, 12, "/mp/Images/Icon_Line.png", 20, 15, 15, "微软雅黑", 10, 5592405},
      {3, 30, false, 13750737, kPenDot, 0, "", 0, 20, 20, "微软雅黑", 10, 5592405},
      {4, 30, false, 13750737, kPenDot, 0, "", 0, 20, 20, "微软雅黑", 10, 5592405},
  };
  // The node's own icon exists nowhere: level 1 falls back, level 2 always shows the line.
  const auto exists = Files({"/mp/Images/left_default.png", "/mp/Images/Icon_Line.png", "/app/own.png"});
  // Differs from the set above in "/app/own.png" alone, so a difference between the two plans
  // comes from that file.
  const auto existsNoOwn = Files({"/mp/Images/left_default.png", "/mp/Images/Icon_Line.png"});
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    auto n = Node("F", "7");
    const TItemPlan plan = PlanMenuItem(*n, c.level, false, Skin(), existsNoOwn);
    // The name joins function code and id with a bar, so items that share a function still get
    // different names.
    EXPECT_EQ(plan.Name, "F|7");
    EXPECT_EQ(plan.Title, "cap 7");
    EXPECT_TRUE(plan.Visible);
    // Top items open their children in place; from level 2 on they pop up.
    EXPECT_EQ(plan.SubMenusPopup, c.level > 1);
    EXPECT_EQ(plan.ContainerBorderColor, 14277081u);
    for (int s = 0; s < kItemStates; ++s) {
      SCOPED_TRACE("state " + std::to_string(s));
      const TItemStylePlan& st = plan.Styles[s];
      EXPECT_EQ(st.Height, c.height);
      EXPECT_EQ(st.Transparent, c.transparent);
      EXPECT_EQ(st.BottomBorderWidth, 1);
      EXPECT_EQ(st.BottomBorderColor, c.lineColor);
      EXPECT_EQ(st.BottomBorderPen, c.pen);
      EXPECT_EQ(st.IconSize, c.iconSize);
      EXPECT_EQ(st.Icon.File, c.iconFile);
      EXPECT_EQ(st.PaddingLeft, c.paddingLeft);
      EXPECT_EQ(st.TitleMarginLeft, c.titleLeft);
      EXPECT_EQ(st.TitlePaddingRight, c.titleRight);
      EXPECT_EQ(st.MarginLeft, 3);
      EXPECT_EQ(st.FontName, c.fontName);
      EXPECT_EQ(st.FontSize, c.fontSize);
      // Bold comes from the node at each level, even where the font's name, size and colour are
      // replaced.
      EXPECT_TRUE(st.Bold);
      // Focused and selected share one font colour at each level, whatever the node or the row
      // says.
      const bool hot = s == isFocused || s == isSelected;
      EXPECT_EQ(st.FontColor, hot ? 12356413u : c.fontColor);
      // A top item sets no background colour in any state. Below it, the normal state has a fixed
      // colour and the hot states take the skin's; the remaining states are not compared.
      if (c.level == 1) {
        EXPECT_FALSE(st.Color.has_value());
      } else if (s == isNormal) {
        EXPECT_EQ(st.Color, 0x00FFFFFFu);
      } else if (hot) {
        EXPECT_EQ(st.Color, kSecond);
      }
    }
    // The node's own icon, once it exists, is what level 1 shows; level 2 keeps the line.
    const TItemPlan own = PlanMenuItem(*n, c.level, false, Skin(), exists);
    if (c.level == 1) {
      EXPECT_EQ(own.Styles[isNormal].Icon.File, "/app/own.png");
      EXPECT_TRUE(own.Styles[isNormal].Icon.Visible);
      // Node() gives the disabled state no icon, so it still shows the default picture although
      // the normal state has found its own.
      EXPECT_EQ(own.Styles[isDisabled].Icon.File, "/mp/Images/left_default.png");
    } else {
      EXPECT_EQ(own.Styles[isNormal].Icon.File, c.iconFile);
    }
  }
}

// The third argument marks the last child of a parent and removes its bottom line in every state.
TEST(MenuPlan, LastChildHasNoBottomLineAndNoLinePictureGivesNoIcon) {
  auto n = Node("F", "1");
  const TItemPlan plan = PlanMenuItem(*n, 2, true, Skin(), Files({}));
  for (const auto& st : plan.Styles) {
    EXPECT_EQ(st.BottomBorderWidth, 0);
    // At level 2 a missing line picture gives size 0, while the level 1 plan at the end of this
    // test leaves the size unset.
    EXPECT_EQ(st.IconSize, 0);
    EXPECT_TRUE(st.Icon.File.empty());
  }
  // The base application's line picture stands in for the micro portal's.
  const TItemPlan base = PlanMenuItem(*n, 2, false, Skin(), Files({"/base/Image/Icon_Line.png"}));
  EXPECT_EQ(base.Styles[isNormal].Icon.File, "/base/Image/Icon_Line.png");
  EXPECT_EQ(base.Styles[isNormal].IconLeftBorderColor, 14073245u);
  EXPECT_EQ(base.Styles[isNormal].IconLeftBorderPen, kPenDot);
  // Level 1 without any picture keeps the icon as it is.
  const TItemPlan top = PlanMenuItem(*n, 1, false, Skin(), Files({}));
  EXPECT_FALSE(top.Styles[isNormal].IconSize.has_value());
}

// A sign is looked for in the node's own setting first, then among default pictures that depend on
// level and state.
TEST(MenuPlan, SubMenuSignsWithDefaults) {
  struct Case {
    int level;
    std::array<const char*, kItemStates> names;  // by state; nullptr: no sign
  };
  const Case cases[] = {
      {1, {"Expand.png", "Collapse.png", "Expand.png", nullptr, "Expand.png"}},
      {2,
       {"indicator_Popup_normal.png", "indicator_Popup_Focus.png", "indicator_Popup_Focus.png", nullptr,
        "indicator_Popup_Focus.png"}},
  };
  // The level 1 pictures exist only under the micro portal and the level 2 pictures only under the
  // base application, so the second case also proves that the lookup goes on to the base folder.
  const auto exists = Files({"/mp/Images/Expand.png", "/mp/Images/Collapse.png", "/base/Image/indicator_Popup_normal.png",
                             "/base/Image/indicator_Popup_Focus.png"});
  for (const Case& c : cases) {
    auto n = Node("F", "1");
    const TItemPlan plan = PlanMenuItem(*n, c.level, false, Skin(), exists);
    for (int s = 0; s < kItemStates; ++s) {
      SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(s));
      const TItemStylePlan& st = plan.Styles[s];
      // A state without a default sign gets size 0 even though pictures exist; its other sign
      // values are not compared.
      if (!c.names[s]) {
        EXPECT_EQ(st.SignSize, 0);
        continue;
      }
      const std::string folder = c.level == 1 ? "/mp/Images/" : "/base/Image/";
      EXPECT_EQ(st.SignFile, folder + c.names[s]);
      EXPECT_EQ(st.SignSize, 8);
      EXPECT_EQ(st.SignRightMargin, 10);
    }
    // None found: size 0.
    const TItemPlan none = PlanMenuItem(*n, c.level, false, Skin(), Files({}));
    for (const auto& st : none.Styles) EXPECT_EQ(st.SignSize, 0);
  }
  // The node's own sign picture, against the micro portal, comes first.
  auto n = Node("F", "1");
  // Only the normal state gets its own sign, with a backslash that must become a slash. The
  // focused state has none and falls back to "Expand.png".
  n->SubMenuSign->Normal->FileName = "my\\sign.png";
  const TItemPlan own = PlanMenuItem(*n, 1, false, Skin(), Files({"/mp/my/sign.png", "/mp/Images/Expand.png"}));
  EXPECT_EQ(own.Styles[isNormal].SignFile, "/mp/my/sign.png");
  EXPECT_EQ(own.Styles[isFocused].SignFile, "/mp/Images/Expand.png");
}

// A background is used only when its file is found; a missing one leaves the name empty. The
// focused state names "gone.png" and does not borrow the normal picture, while the expanded state
// does take it.
TEST(MenuPlan, BackgroundsOnlyFromExistingFiles) {
  auto n = Node("F", "1");
  n->BackImage->Normal->FileName = "bk.png";
  n->BackImage->Normal->Stretch = true;
  n->BackImage->Focused->FileName = "gone.png";
  TMenuSkin skin = Skin();
  const TItemPlan plan = PlanMenuItem(*n, 1, false, skin, Files({"/app/bk.png"}));
  EXPECT_EQ(plan.Styles[isNormal].Background.File, "/app/bk.png");
  EXPECT_TRUE(plan.Styles[isNormal].Background.Stretch);
  EXPECT_EQ(plan.Styles[isExpanded].Background.File, "/app/bk.png");
  EXPECT_TRUE(plan.Styles[isFocused].Background.File.empty());
  EXPECT_TRUE(plan.Styles[isSelected].Background.File.empty());

  // An empty "ExpandedImg" never makes the micro portal's folder the picture.
  const fs::path dir = fs::temp_directory_path() / ("menuplan_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Images");
  std::ofstream(dir / "Images" / "exp.png") << "x";
  skin.MicroPortalPath = dir.string() + "/";
  // With an empty name the joined path is the folder itself. RegularFileExists answers false for a
  // folder, so no picture is set.
  const TItemPlan noExp = PlanMenuItem(*n, 1, false, skin, RegularFileExists);
  EXPECT_TRUE(noExp.Styles[isExpanded].Background.File.empty());
  skin.ExpandedImg = "Images\\exp.png";
  // Now the joined path names a real file, so the expanded state takes the skin's picture and
  // stretches it.
  const TItemPlan exp = PlanMenuItem(*n, 1, false, skin, RegularFileExists);
  EXPECT_EQ(exp.Styles[isExpanded].Background.File, (dir / "Images" / "exp.png").string());
  EXPECT_TRUE(exp.Styles[isExpanded].Background.Stretch);
  // Deeper items never take it.
  EXPECT_TRUE(PlanMenuItem(*n, 2, false, skin, RegularFileExists).Styles[isExpanded].Background.File.empty());
  fs::remove_all(dir);
}

// A header repeats its parent's title at the head of a sub menu. It starts hidden although the
// node is visible, and takes font name and size from the node but a fixed font colour.
TEST(MenuPlan, HeaderItem) {
  auto n = Node("F", "1");
  THeaderPlan h = PlanHeaderItem(*n, Skin());
  EXPECT_EQ(h.Title, "cap 1");
  EXPECT_FALSE(h.Visible);
  EXPECT_TRUE(h.CanSelected);
  EXPECT_EQ(h.Height, 40);
  EXPECT_EQ(h.Color, kPopRoot);
  EXPECT_EQ(h.IconSize, 0);
  EXPECT_EQ(h.PaddingLeft, 10);
  EXPECT_EQ(h.PaddingRight, 10);
  EXPECT_EQ(h.FontName, "ModelFont");
  EXPECT_EQ(h.FontSize, 14);
  EXPECT_EQ(h.FontColor, 13472596u);
  EXPECT_TRUE(h.CarriesCommand);
  // One child is enough to take the command away: a header carries it only for a node without
  // children.
  n->AddChild();
  EXPECT_FALSE(PlanHeaderItem(*n, Skin()).CarriesCommand);
}

// The parameters carry a number for the node, not its address, and NodeOfParams looks that number
// up. Text that is not a number through to its end, such as "12x", is refused as a whole.
TEST(MenuPlan, NodeIdentityInParams) {
  auto n = Node("F", "1");
  n->ExecProp->Params = "a=1;include_appmenu=1";
  EXPECT_TRUE(LoadsOnClick(*n));
  const std::string params = ItemParams(*n);
  // include_appmenu=1 makes the node load on the first click, and that is recorded as Loaded=1
  // next to the existing parameters.
  EXPECT_EQ(brantle::GetFuncParamsValue(params, "Loaded"), "1");
  EXPECT_EQ(brantle::GetFuncParamsValue(params, "a"), "1");
  EXPECT_EQ(NodeOfParams(params), n.get());
  EXPECT_EQ(NodeOfParams("TAppMenuNode=abc"), nullptr);
  EXPECT_EQ(NodeOfParams("TAppMenuNode=12x"), nullptr);
  EXPECT_EQ(NodeOfParams(""), nullptr);
  // The text outlives the node. The lookup has to give null then, where a stored address would
  // dangle.
  n.reset();
  EXPECT_EQ(NodeOfParams(params), nullptr);
  // Serials are not reused by later nodes.
  auto later = Node("F", "2");
  EXPECT_EQ(NodeOfParams(params), nullptr);
  EXPECT_NE(NodeOfParams(ItemParams(*later)), nullptr);
}

// Clear() detaches the nodes and keeps them until the next Clear(), which frees them. An item that
// still holds the old parameters can therefore find its node for one more round.
TEST(MenuPlan, NodeIdentityGoneAfterSecondClear) {
  TAppMenuNode root;
  TAppViewMenuModelMaker maker(nullptr);
  maker.SetRoot(&root);
  TAppMenuNode* child = root.AddChild();
  child->SetLevel(1);
  const std::string params = ItemParams(*child);
  maker.Clear();
  EXPECT_EQ(NodeOfParams(params), child);  // detached, still readable
  maker.Clear();
  EXPECT_EQ(NodeOfParams(params), nullptr);
}

// In tip text "#13" vanishes, "#10" becomes a line break and "#32" a full-width space, so
// "a#13#10b#32c" has two lines.
TEST(MenuPlan, TipsAndColours) {
  EXPECT_EQ(TipText("a#13#10b#32c"), "a\nb　c");
  EXPECT_EQ(TipText("#32#32"), "　　");
  EXPECT_EQ(TipText(""), "");
  // The arguments are left, top, right and bottom. X is the middle less 30, so 100 + 100 / 2 - 30
  // = 120, and Y is the bottom, 40.
  const TTipPoint p = TipPoint(100, 10, 200, 40);
  EXPECT_EQ(p.X, 120);
  EXPECT_EQ(p.Y, 40);

  // Three outcomes: empty text means no colour at all, text that is not a number gives the fixed
  // 65535, and a number is used as it is.
  EXPECT_FALSE(LeftMenuBgColor("").has_value());
  EXPECT_EQ(LeftMenuBgColor("x"), 65535u);
  EXPECT_EQ(LeftMenuBgColor("16777215"), 16777215u);

  // With false the line stops 5 short of each side, from 5 to 195 for a width of 200. With true it
  // runs the whole width, 0 to 40.
  const TSeparatorLine open = BottomSeparator(200, 30, false);
  EXPECT_EQ(open.Y, 20);
  EXPECT_EQ(open.X1, 5);
  EXPECT_EQ(open.X2, 195);
  EXPECT_EQ(open.Color, 15066597u);
  const TSeparatorLine closed = BottomSeparator(40, 31, true);
  EXPECT_EQ(closed.Y, 20);
  EXPECT_EQ(closed.X1, 0);
  EXPECT_EQ(closed.X2, 40);
}

// ResolveCodePicture takes a path as it stands if that file exists and otherwise tries it below
// the skin folder. Where nothing is found the result is empty text, so callers need not check the
// file again.
TEST(MenuPlan, PicturesOfTheSkin) {
  const auto exists = Files({"/abs/code.png", "/skin/rel.png"});
  EXPECT_EQ(ResolveCodePicture("/abs/code.png", "/skin/", exists), "/abs/code.png");
  EXPECT_EQ(ResolveCodePicture("rel.png", "/skin/", exists), "/skin/rel.png");
  EXPECT_EQ(ResolveCodePicture("none.png", "/skin/", exists), "");
  EXPECT_EQ(ResolveCodePicture("", "/skin/", exists), "");
  EXPECT_EQ(ResolveSkinPicture("rel.png", "/skin/", exists), "/skin/rel.png");
  EXPECT_EQ(ResolveSkinPicture("", "/skin/", exists), "");
  EXPECT_EQ(ResolveSkinPicture("none.png", "/skin/", exists), "");
  // A folder does exist on disk but must not count as a picture.
  EXPECT_FALSE(RegularFileExists(fs::temp_directory_path().string()));
  EXPECT_FALSE(RegularFileExists(""));
}

// The first argument says whether the menu is collapsed; the two widths, the resize position and
// an extra width follow. Each call changes little, so the effect of one argument can be read off.
TEST(MenuPlan, CollapseAndExpand) {
  const TCollapsePlan c = PlanCollapse(true, 200, 40, 150, false, 5, "/skin/");
  EXPECT_EQ(c.ListWidth, 40);
  // Collapsed, the resize handle goes to a fixed 8; expanded, it returns to the 150 that was
  // passed in.
  EXPECT_EQ(c.ResizeLeft, 8);
  EXPECT_TRUE(c.TopSubMenusPopup);
  EXPECT_TRUE(c.HeadersVisible);
  EXPECT_FALSE(c.SignsVisible);
  EXPECT_EQ(c.ItemBackground, "/skin/images/Itembkg_3.png");
  // The flag adds the extra width to the collapsed list: 40 + 5 = 45, and with an extra of 0 it
  // stays 40. The expanded list below ignores both and stays 200.
  EXPECT_EQ(PlanCollapse(true, 200, 40, 150, true, 5, "/skin/").ListWidth, 45);
  EXPECT_EQ(PlanCollapse(true, 200, 40, 150, true, 0, "/skin/").ListWidth, 40);
  const TCollapsePlan e = PlanCollapse(false, 200, 40, 150, true, 5, "/skin/");
  EXPECT_EQ(e.ListWidth, 200);
  EXPECT_EQ(e.ResizeLeft, 150);
  EXPECT_FALSE(e.TopSubMenusPopup);
  EXPECT_FALSE(e.HeadersVisible);
  EXPECT_TRUE(e.SignsVisible);
  EXPECT_TRUE(e.ClearFocusedBackground);
  // Top items are left out and the level below them is included.
  EXPECT_FALSE(DecoratesCollapsed(1));
  EXPECT_TRUE(DecoratesCollapsed(2));
}

}  // namespace
