// The home page's layout, hit tests and start-up rules without widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "views/homepage/HomepageLayout.h"

namespace dunmere::homepage {
namespace {

using nlohmann::json;

TLayoutInput Input(int width, std::string area = "4403") {
  TLayoutInput in;
  in.areaCode = std::move(area);
  in.panelWidth = width;
  in.subAppFolder = "/m7";
  in.imageSize = [](const std::string& file) -> std::optional<std::pair<int, int>> {
    if (file.find("missing") != std::string::npos) return std::nullopt;
    return std::pair{48, 40};
  };
  in.labelHeight = [](const TLayoutControl& l) { return l.fontPoints == 11 ? 20 : 15; };
  return in;
}

const char* kThree = R"(<root left="20" top="30" itemwidth="200" itemheight="100">
  <a><funccode><default>F1</default></funccode></a>
  <b/>
  <c/>
</root>)";

TEST(HomepageLayout, TilesWrapWithThePanelWidth) {
  struct Row { int width; std::vector<std::pair<int, int>> places; } rows[] = {
      {650, {{20, 30}, {240, 30}, {20, 148}}},
      {700, {{20, 30}, {240, 30}, {460, 30}}},
  };
  for (const Row& row : rows) {
    TLayoutResult r = BuildLayoutFromText(kThree, Input(row.width));
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.tiles.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(r.tiles[k]["left"], row.places[k].first) << row.width << " tile " << k;
      EXPECT_EQ(r.tiles[k]["top"], row.places[k].second) << row.width << " tile " << k;
      EXPECT_EQ(r.tiles[k]["width"], 200);
      EXPECT_EQ(r.tiles[k]["height"], 100);
      EXPECT_EQ(r.tiles[k]["hovered"], false);
    }
    EXPECT_EQ(r.tiles[0]["funccode"], "F1");
    EXPECT_EQ(r.tiles[0]["funcparams"], "");
    EXPECT_FALSE(r.tiles[1].contains("funccode"));
  }
}

TEST(HomepageLayout, ValueNodesFollowTheArea) {
  const char* xml = R"(<root left="0" top="0" itemwidth="10" itemheight="10">
  <!-- a comment counts for the names -->
  <t1><visible>0</visible><image>pics\one.png</image></t1>
  <t2><visible><area_4403>0</area_4403><default>1</default></visible></t2>
  <t3><funccode><area_4403>A1</area_4403><default>D1</default><param><default>p=1</default></param></funccode></t3>
</root>)";
  TLayoutResult here = BuildLayoutFromText(xml, Input(1000, "4403"));
  ASSERT_TRUE(here.error.empty()) << here.error;
  ASSERT_EQ(here.tiles.size(), 2u);  // plain text "0" reads as empty: shown; t2 hidden here
  ASSERT_EQ(here.controls.size(), 1u);
  EXPECT_EQ(here.controls[0].name, "img_1");
  EXPECT_EQ(here.controls[0].imageFile, "/m7/pics/one.png");
  EXPECT_EQ(here.controls[0].left, 20);
  EXPECT_EQ(here.controls[0].top, 20);
  EXPECT_EQ(here.controls[0].imageWidth, 48);
  EXPECT_FALSE(here.controls[0].clickable);
  EXPECT_EQ(here.tiles[1]["funccode"], "A1");
  EXPECT_EQ(here.tiles[1]["funcparams"], "p=1");

  TLayoutResult elsewhere = BuildLayoutFromText(xml, Input(1000, "3100"));
  ASSERT_EQ(elsewhere.tiles.size(), 3u);
  EXPECT_EQ(elsewhere.tiles[2]["funccode"], "D1");
}

TEST(HomepageLayout, LabelsAndSubLabels) {
  const char* xml = R"(<root left="20" top="30" itemwidth="200" itemheight="100">
  <t><funccode><default>T</default><param><default>tp</default></param></funccode>
    <labels><main><caption><default>社保\n申报</default></caption></main>
      <sub>
        <s><caption><default>one</default></caption></s>
        <s><visible><default>0</default></visible></s>
        <s><caption><default>own</default></caption><funccode><default>S</default><param><default>sp</default></param></funccode></s>
      </sub></labels></t>
</root>)";
  TLayoutResult r = BuildLayoutFromText(xml, Input(1000));
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.controls.size(), 3u);
  const TLayoutControl& main = r.controls[0];
  EXPECT_EQ(main.name, "lbl_0");
  EXPECT_EQ(main.caption, "社保\n申报");
  EXPECT_EQ(main.left, 100);
  EXPECT_EQ(main.top, 53);
  EXPECT_EQ(main.fontName, "微软雅黑");
  EXPECT_EQ(main.fontPoints, 11);
  EXPECT_EQ(main.fontColor, 3355443);
  EXPECT_TRUE(main.clickable);
  const TLayoutControl& one = r.controls[1];
  EXPECT_EQ(one.name, "lbl_0_0");
  EXPECT_EQ(one.top, 53 + 20 + 4);
  EXPECT_EQ(one.fontPoints, 9);
  EXPECT_EQ(one.fontColor, 10066329);
  EXPECT_FALSE(one.handCursor);
  EXPECT_FALSE(one.underline);
  EXPECT_TRUE(one.clickable);
  const TLayoutControl& own = r.controls[2];
  EXPECT_EQ(own.name, "lbl_0_2");
  EXPECT_EQ(own.top, one.top + 15 + 1);
  EXPECT_TRUE(own.handCursor);
  EXPECT_TRUE(own.underline);
  EXPECT_TRUE(own.clickable);
  EXPECT_EQ(r.tiles[0]["funccode_lbl_0_2"], "S");
  EXPECT_EQ(r.tiles[0]["funcparams_lbl_0_2"], "sp");

  EXPECT_EQ(LabelClickFunction(r.tiles, 0, "lbl_0_2"), (TFunction{"S", "sp"}));
  EXPECT_EQ(LabelClickFunction(r.tiles, 0, "lbl_0_0"), (TFunction{"T", "tp"}));
  EXPECT_EQ(ImageClickFunction(r.tiles, 0), (TFunction{"T", "tp"}));
  EXPECT_FALSE(ImageClickFunction(r.tiles, 1));
}

TEST(HomepageLayout, Failures) {
  TLayoutResult noWidth = BuildLayoutFromText(R"(<root left="1" top="1" itemheight="1"><t/></root>)", Input(500));
  EXPECT_FALSE(noWidth.reset);
  EXPECT_NE(noWidth.error.find("itemwidth"), std::string::npos);
  EXPECT_TRUE(noWidth.tiles.empty());

  TLayoutResult notNumber = BuildLayoutFromText(R"(<root left="x" top="1" itemwidth="1" itemheight="1"/>)", Input(500));
  EXPECT_FALSE(notNumber.reset);
  EXPECT_FALSE(notNumber.error.empty());

  TLayoutResult broken = BuildLayoutFromText("<root left=", Input(500));
  EXPECT_FALSE(broken.reset);
  EXPECT_FALSE(broken.error.empty());

  const char* third = R"(<root left="0" top="0" itemwidth="10" itemheight="10">
  <t><image>a.png</image></t><t><image>b.png</image></t><t><image>missing.png</image></t><t/></root>)";
  TLayoutResult r = BuildLayoutFromText(third, Input(500));
  EXPECT_TRUE(r.reset);
  EXPECT_NE(r.error.find("missing.png"), std::string::npos);
  EXPECT_EQ(r.tiles.size(), 2u);
  EXPECT_EQ(r.controls.size(), 2u);

  TLayoutResult noFile = BuildLayoutFromFile("/nonexistent/homepage_qz.xml", Input(500));
  EXPECT_FALSE(noFile.reset);
  EXPECT_FALSE(noFile.error.empty());
}

TEST(HomepageLayout, FileNames) {
  EXPECT_EQ(LayoutFileName("01"), "homepage_dz.xml");
  EXPECT_EQ(LayoutFileName("00"), "homepage_qz.xml");
  EXPECT_EQ(LayoutFilePath("/a/M7", "01"), "/a/M7/AppComs/Difference/homepage_dz.xml");
  EXPECT_EQ(LayoutFilePath("/a/M7/", "02"), "/a/M7/AppComs/Difference/homepage_qz.xml");
}

TEST(HomepageLayout, InstalledLayoutsLoad) {
  const std::string m7 = std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/M7/";
  for (const char* zsms : {"01", "00"}) {
    TLayoutInput in = Input(900);
    in.subAppFolder = m7;
    in.imageSize = [](const std::string& file) -> std::optional<std::pair<int, int>> {
      if (!std::filesystem::is_regular_file(file)) return std::nullopt;
      return std::pair{48, 48};
    };
    TLayoutResult r = BuildLayoutFromFile(LayoutFilePath(m7, zsms), in);
    EXPECT_TRUE(r.error.empty()) << zsms << ": " << r.error;
    ASSERT_EQ(r.tiles.size(), 3u) << zsms;
    EXPECT_EQ(r.tiles[0]["funccode"], "M7300-01-01-01-00");
    EXPECT_EQ(r.tiles[1]["funccode"], "M7300-01-03-01-01");
    EXPECT_EQ(r.tiles[1]["funcparams"], "sbtype=0");
    EXPECT_EQ(r.tiles[2]["funccode"], "M7300-01-03-01-02");
    EXPECT_EQ(r.tiles[2]["funcparams"], "sbtype=1");
  }
}

TEST(HomepageTiles, HoverHitsAndClicks) {
  json tiles = json::array({
      {{"left", 20}, {"top", 30}, {"width", 200}, {"height", 100}, {"hovered", false}, {"funccode", "F"}, {"funcparams", "p"}},
      {{"left", 240}, {"top", 30}, {"width", 200}, {"height", 100}, {"hovered", false}},
  });
  EXPECT_FALSE(PointInTile(tiles[0], 20, 80));   // the left edge
  EXPECT_TRUE(PointInTile(tiles[0], 21, 80));
  EXPECT_FALSE(PointInTile(tiles[0], 220, 80));  // the right edge
  EXPECT_FALSE(PointInTile(tiles[0], 100, 30));
  EXPECT_FALSE(PointInTile(tiles[0], 100, 130));

  EXPECT_FALSE(UpdateHover(tiles, 5, 5));
  EXPECT_TRUE(UpdateHover(tiles, 21, 80));
  EXPECT_TRUE(WantsHandCursor(tiles));
  EXPECT_FALSE(UpdateHover(tiles, 22, 81));  // the same tile: no repaint
  EXPECT_TRUE(UpdateHover(tiles, 300, 80));
  EXPECT_FALSE(WantsHandCursor(tiles));      // hovered, but without a function
  EXPECT_TRUE(tiles[1]["hovered"].get<bool>());

  EXPECT_EQ(PanelClickFunctions(tiles, 21, 80), (std::vector<TFunction>{{"F", "p"}}));
  EXPECT_TRUE(PanelClickFunctions(tiles, 20, 80).empty());
  EXPECT_TRUE(PanelClickFunctions(tiles, 300, 80).empty());
  EXPECT_FALSE(ImageClickFunction(tiles, 5));
  EXPECT_FALSE(LabelClickFunction(tiles, -1, "lbl_0"));
}

TEST(HomepageRules, JkfsHiddenMenus) {
  struct Row { std::optional<std::string> jkfs; const char* codes; } rows[] = {
      {"5", ""}, {"7", ""}, {"x", ""}, {std::nullopt, ""}, {"", ""},
      {"2", "M7300-01-06-05-00,M7300-01-05-02-00"},
      {"4", "M7300-01-06-05-00"},
      {"1", "M7300-01-05-02-00"},
      {"0", "M7300-01-06-05-00,M7300-01-05-02-00"},
  };
  for (const Row& row : rows) EXPECT_EQ(JkfsHiddenMenuCodes(row.jkfs), row.codes) << row.jkfs.value_or("<none>");
}

TEST(HomepageRules, PromotionArguments) {
  EXPECT_EQ(PromotionArguments("4403", "N1"), "ChannelId=dkdj;AreaCode=440300;Mode=start;RegNsrsbh=N1");
  EXPECT_EQ(PromotionArguments("44030012", "N1"), "ChannelId=dkdj;AreaCode=44030012;Mode=start;RegNsrsbh=N1");
  EXPECT_EQ(PromotionArguments("", ""), "ChannelId=dkdj;AreaCode=000000;Mode=start;RegNsrsbh=");
}

}  // namespace
}  // namespace dunmere::homepage
