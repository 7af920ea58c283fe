// Online-help documents, captions, the fixed-option list and the assistant's XML.
#include "mainwindow/assistant/onlinehelps.h"

#include <gtest/gtest.h>

#include "brantle/xmldoc.h"

namespace corvell {
namespace {

// Tag names match in any letter case and with spaces around the separators, and nested tags are
// dropped at each level. A COLOR tag that is never closed runs to the end of the text, but an
// opening tag without its bracket or a closing tag without an opener stays as literal text.
TEST(StrParse, PlainTextDropsTheTags) {
  const struct {
    const char* caption;
    const char* plain;
  } cases[] = {
      {"plain", "plain"},
      {"a[COLOR=255]red[/COLOR]b", "aredb"},
      {"a[color=255]red[/color]b", "aredb"},
      {"a[CoLoR = 255 ; URL=url=http://x]red[/cOlOr]b", "aredb"},
      {"x[COLOR=1]out[COLOR=2]in[/COLOR]out[/COLOR]y", "xoutinouty"},
      {"a[COLOR=255]runs to the end", "aruns to the end"},
      {"a[COLOR=255 no close", "a[COLOR=255 no close"},
      {"a[/COLOR]b", "a[/COLOR]b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TStrParse(c.caption).PlainText(), c.plain) << c.caption;
}

TEST(StrParse, SpansKeepTheirAttributes) {
  TStrParse p("[COLOR=255;URL=url=http://h/p;UseDefaultBrowser=1]go[/COLOR][COLOR=9]x");
  ASSERT_EQ(p.Spans().size(), 2u);
  EXPECT_EQ(p.Spans()[0].color, "255");
  EXPECT_EQ(p.Spans()[0].url, "http://h/p");
  EXPECT_TRUE(p.Spans()[0].useDefaultBrowser);
  EXPECT_EQ(p.Spans()[0].tvBrowserType, "webkit");
  EXPECT_EQ(p.Spans()[0].text, "go");
  EXPECT_EQ(p.Spans()[1].text, "x");
}

// Only g2 survives out of four groups: g1's list holds just a comment, one group has an empty id
// and g3 has no list. Inside g2 the item with the empty id is skipped too.
TEST(OnlineHelps, GroupsItemsAndDefaults) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OnlineHelps><ShowByID>"
      "<!-- c --><Group id=\"g1\"><List><!-- only --></List></Group>"
      "<Group id=\"g2\" Mode=\"3\" FontSize=\"9\"><List><!-- x -->"
      "<Item id=\"i1\" Title=\"T\" caption=\"[color=1]c[/color]\" funParams=\"a=1|b=2\" funccode=\"f\"/>"
      "<Item id=\"\" Title=\"skipped\"/></List></Group>"
      "<Group id=\"\"><List><Item id=\"z\"/></List></Group>"
      "<Group id=\"g3\"/>"
      "</ShowByID></OnlineHelps>";
  std::vector<std::unique_ptr<THelpGroup>> groups;
  std::string first;
  ParseOnlineHelpGroups(xml, groups, first);
  // Fatal, because the next line takes a reference to the first element.
  ASSERT_EQ(groups.size(), 1u);
  const THelpGroup& g = *groups[0];
  EXPECT_EQ(g.id, "g2");
  EXPECT_EQ(g.Mode, 3);
  EXPECT_EQ(g.FontSize, 9);
  // From here on the values are defaults for attributes the document leaves out; Mode and FontSize
  // above came from it.
  EXPECT_EQ(g.WaitTime, 4000);
  EXPECT_EQ(g.BoxWidth, 118);
  EXPECT_EQ(g.FontName, "微软雅黑");
  EXPECT_EQ(g.FontColor, 255);
  EXPECT_EQ(g.read, 1);
  ASSERT_EQ(g.Items.size(), 1u);
  EXPECT_EQ(g.Items[0]->caption.PlainText(), "c");
  // The parser turns each "|" into "&", so "a=1|b=2" arrives as "a=1&b=2". The first item's
  // parameters are also handed out through the last argument.
  EXPECT_EQ(g.Items[0]->funParams, "a=1&b=2");
  EXPECT_EQ(first, "a=1&b=2");
}

// The text breaks off inside a tag. The parser reports nothing and doesn't throw; with no item
// read, the caller's string keeps its old value.
TEST(OnlineHelps, ABrokenDocumentKeepsWhatWasRead) {
  std::vector<std::unique_ptr<THelpGroup>> groups;
  std::string first = "kept";
  ParseOnlineHelpGroups("<OnlineHelps><ShowByID><Group id=", groups, first);
  EXPECT_TRUE(groups.empty());
  EXPECT_EQ(first, "kept");
}

// The Title field packs title and plain caption with a comma after each, so a comma inside the
// title has to be escaped: "a,b" and "c" become "a#44b,c,". The parameters already contain "&"
// here because the "|" conversion belongs to the parser, not to this builder.
TEST(OnlineHelps, FixedOptionsEscapeCommas) {
  THelpGroup g;
  auto item = std::make_unique<THelpItem>();
  item->funccode = "f1";
  item->Title = "a,b";
  item->caption.Parse("[COLOR=1]c[/COLOR]");
  item->funParams = "x&y";
  g.Items.push_back(std::move(item));
  EXPECT_EQ(BuildFixedOptionsJson(g), R"({"RegInfo":[{"Code":"f1","Title":"a#44b,c,","ActType":"4","Params":"x&y"}]})");
}

TEST(OnlineHelps, AssistantXmlFromTheRegisteredList) {
  std::string kept = "old";
  // An empty array, and below it an object instead of an array, give no XML. The kept list is
  // replaced only on success, so a bad answer doesn't lose the previous one.
  EXPECT_EQ(BuildOnlineHelpsXml("[]", "tvExtTools", kept), "");
  EXPECT_EQ(kept, "old");
  EXPECT_EQ(BuildOnlineHelpsXml("{\"a\":\"bcdefghij\"}", "tvExtTools", kept), "");
  EXPECT_EQ(kept, "old");

  const std::string json =
      R"([{"Params":"p=1","Code":"c0","Caption":"a\"<b","Hint":"h&0","ID":"01"},)"
      R"({"Params":"","Code":"c1","Caption":"中文","Hint":"h1","ID":"02"}])";
  const std::string xml = BuildOnlineHelpsXml(json, "tvExtTools", kept);
  EXPECT_EQ(kept, json);
  ASSERT_FALSE(xml.empty());
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // prefix stops before the font name, which is compared after parsing instead.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?><OnlineHelps><ShowByID><Group id=\"tvExtTools\" "
                      "Mode=\"2\" BoxWidth=\"158\" FontSize=\"10\" FontName=\"",
                      0),
            0u)
      << xml;
  const auto doc = brantle::LoadXmlDocumentFromXML(xml);
  // pugixml returns a null node for a missing child and lets the chain go on, so a wrong structure
  // fails the checks below instead of crashing.
  const pugi::xml_node list = doc->child("OnlineHelps").child("ShowByID").child("Group").child("List");
  EXPECT_STREQ(list.parent().attribute("FontName").value(), "微软雅黑");
  EXPECT_STREQ(list.parent().attribute("FontColor").value(), "$000000");
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node n : list.children("Item")) items.push_back(n);
  ASSERT_EQ(items.size(), 2u);
  // The id attribute is the position in the list. The registered ID "01" ends up in funccode, and
  // Code goes into the parameters as DorritCode.
  EXPECT_STREQ(items[0].attribute("id").value(), "0");
  EXPECT_STREQ(items[1].attribute("id").value(), "1");
  // The caption with quote and angle bracket comes back unchanged.
  EXPECT_STREQ(items[0].attribute("Title").value(), "a\"<b");
  // The names shift between the formats: the list's Caption becomes Title, and its Hint becomes
  // caption.
  EXPECT_STREQ(items[0].attribute("caption").value(), "h&0");
  EXPECT_STREQ(items[0].attribute("funccode").value(), "01");
  EXPECT_STREQ(items[0].attribute("funParams").value(), "p=1;DorritCode=c0;DorritTitle=a\"<b");
  EXPECT_STREQ(items[1].attribute("Title").value(), "中文");
  // With empty Params there is no leading semicolon, unlike "p=1;DorritCode=c0" in the first item.
  EXPECT_STREQ(items[1].attribute("funParams").value(), "DorritCode=c1;DorritTitle=中文");
  // Attribute order of the first item.
  std::string names;
  for (pugi::xml_attribute a : items[0].attributes()) names += std::string(a.name()) + " ";
  EXPECT_EQ(names, "id Title caption funccode funParams ");
}

// The apostrophe and non-ASCII text pass through. Each character is escaped once: "<" gives "&lt;"
// and not "&amp;lt;".
TEST(OnlineHelps, XmlEscapeOnlyTouchesTheFourCharacters) {
  EXPECT_EQ(XmlEscape("plain 中文 'x'"), "plain 中文 'x'");
  EXPECT_EQ(XmlEscape("a&b<c>d\"e"), "a&amp;b&lt;c&gt;d&quot;e");
}

// The "zs" rule needs an empty style code, frame "A01", a fourth value of 1 and a fifth of true.
// Changing the style, the fourth or the fifth value alone, as the last three rows do, leaves the
// assistant disabled. A configured style is passed on even then, as "ab" and "SG" show.
TEST(HelpAgentDecision, SettingsAndTheOtherAssistant) {
  const struct {
    THelpAgentSettings s;
    bool enabled;
    const char* style;
    bool setZs;
  } cases[] = {
      {{"1", "", "A02", 0, false}, true, "", false},
      {{"0", "ab", "A02", 0, false}, false, "ab", false},
      {{"0", "", "A01", 1, true}, true, "zs", true},
      {{"0", "SG", "A01", 1, true}, false, "SG", false},
      {{"0", "", "A01", 2, true}, false, "", false},
      {{"0", "", "A01", 1, false}, false, "", false},
  };
  for (const auto& c : cases) {
    const THelpAgentState st = DecideHelpAgent(c.s);
    EXPECT_EQ(st.enabled, c.enabled) << c.s.showHelpFloat << c.s.styleCode << c.s.frameCode;
    EXPECT_EQ(st.styleCode, c.style);
    EXPECT_EQ(st.setAgentStylecode, c.setZs);
  }
  // The skin decides with "1" or "0"; an empty value keeps the decision passed in, and "x" doesn't
  // switch a disabled assistant on.
  EXPECT_TRUE(ApplySkinShowHelpFloat(false, "1"));
  EXPECT_FALSE(ApplySkinShowHelpFloat(true, "0"));
  EXPECT_TRUE(ApplySkinShowHelpFloat(true, ""));
  EXPECT_FALSE(ApplySkinShowHelpFloat(false, "x"));
}

}  // namespace
}  // namespace corvell

namespace corvell {
namespace {

// The entry c1 has no GuideInfo and produces no step. The extra parameters are joined with a
// semicolon even when ShowParams is empty, hence ";IsAgent=1" in the second step. Title and
// content are XML-escaped, so "x&y" becomes "x&amp;y".
TEST(DorritGuide, StepsFromTheRegisteredList) {
  const std::string list =
      R"([{"Code":"c0","GuideInfo":{"ID":"s1","ShowFlag":"1","FindPath":"frm.btn","MenuPath":"","ShowParams":"a=1",)"
      R"("FormID":"f1","ContentTitle":"T","Content":"text"}},{"Code":"c1"},)"
      R"({"Code":"c2","GuideInfo":{"ID":"s2","ShowFlag":"0","FindPath":"p","MenuPath":"m","ShowParams":"",)"
      R"("FormID":"f2","ContentTitle":"a\"<b","Content":"x&y"}}])";
  EXPECT_EQ(BuildDorritGuideSteps(list, "IsAgent=1"),
            "\r\n<Step ID=\"s1\" ShowFlag=\"1\" FindPath=\"frm.btn\" MenuPath=\"\" ShowParams=\"a=1;IsAgent=1\" "
            "FormID=\"f1\"><Content  Title=\"T\">text</Content></Step>"
            "\r\n<Step ID=\"s2\" ShowFlag=\"0\" FindPath=\"p\" MenuPath=\"m\" ShowParams=\";IsAgent=1\" "
            "FormID=\"f2\"><Content  Title=\"a&quot;&lt;b\">x&amp;y</Content></Step>");
  EXPECT_EQ(BuildDorritGuideSteps("not json", "x"), "");
  // The empty tag pair is found in any letter case, each occurrence is filled, and the tags are
  // written back as "GuideSteps". A template without the pair is returned unchanged.
  EXPECT_EQ(FillGuideTemplate("<G><guidesteps></GUIDESTEPS><a/><GuideSteps></GuideSteps></G>", "S"),
            "<G><GuideSteps>S</GuideSteps><a/><GuideSteps>S</GuideSteps></G>");
  EXPECT_EQ(FillGuideTemplate("<G/>", "S"), "<G/>");
}

}  // namespace
}  // namespace corvell
