// Visibility requests on a menu tree: the state table, the first matching entry, groups
// whose children are all hidden, and the node of a left-menu item's name.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "menu/menumodel.h"
#include "menu/menuvisibility.h"

namespace corvell::menuvis {
namespace {

TAppMenuNode* Leaf(TAppMenuNode* parent, const std::string& code, const std::string& id, bool visible,
                   bool always = false) {
  TAppMenuNode* n = parent->AddChild();
  n->SetFuncCode(code);
  n->SetId(id);
  n->SetVisible(visible);
  n->SetAlwaysVisible(always);
  return n;
}

TEST(MenuVisibilityTest, ParseSkipsEmptyEntriesAndEmptyCodes) {
  const auto e = ParseRequest("A1,2;;,3;B2:x;C;D33");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].code, "A1");
  EXPECT_EQ(e[0].state, '2');
  EXPECT_EQ(e[1].code, "B2");
  EXPECT_EQ(e[1].state, 'x');
  EXPECT_EQ(e[2].code, "D");  // the separator character is not examined
  EXPECT_EQ(e[2].state, '3');
}

TEST(MenuVisibilityTest, StateTable) {
  const std::map<std::string, bool> config = {{"CFG_ON", true}, {"CFG_OFF", false}};
  const TEnableOf enableOf = [&](const std::string& code) -> std::optional<bool> {
    const auto it = config.find(code);
    return it == config.end() ? std::nullopt : std::optional<bool>(it->second);
  };
  struct Case {
    const char* request;
    const char* code;
    bool current, state0, expected;
  } cases[] = {
      {"X,0", "X", true, false, false},        // state 0: the state-0 value
      {"X,0", "X", false, true, true},
      {"X,x", "X", true, false, false},        // a non-digit counts as 0
      {"X,2", "X", true, true, false},
      {"X,3", "X", false, false, true},
      {"X,4", "X", false, true, false},        // 4 to 9: unchanged
      {"X,9", "X", true, false, true},
      {"NOCFG,1", "NOCFG", false, true, false},  // state 1 without configuration: unchanged
      {"CFG_ON,1", "CFG_ON", false, false, true},
      {"CFG_OFF,1", "CFG_OFF", true, false, false},
      {"CFG_OFF,1", "CFG_OFF", false, true, true},  // or-ed with the state-0 value
      {"x,2", "X", true, false, false},        // codes ignore case
      {"X,3;X,2", "X", false, false, true},    // only the first entry counts
      {"Y,2", "X", true, false, true},         // no match: unchanged
      {"X,2", "", true, false, true},          // an empty function code keeps its flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " on " + c.code);
    EXPECT_EQ(Decide(ParseRequest(c.request), c.code, c.current, c.state0, enableOf), c.expected);
  }
}

TEST(MenuVisibilityTest, TreeApplication) {
  TAppMenuNode root;
  root.SetVisible(true);
  TAppMenuNode* group = Leaf(&root, "G", "g", true);
  TAppMenuNode* g1 = Leaf(group, "G1", "g1", true);
  TAppMenuNode* g2 = Leaf(group, "G2", "g2", true);
  TAppMenuNode* nocfg = Leaf(&root, "NOCFG", "n", true);
  TAppMenuNode* other = Leaf(&root, "OTHER", "o", true);
  TAppMenuNode* always = Leaf(&root, "ALW", "a", false, true);
  TAppMenuNode* plain = Leaf(&root, "PLAIN", "p", true, false);
  const TEnableOf none = [](const std::string&) { return std::nullopt; };
  ApplyToTree(&root, ParseRequest("NOCFG,1;OTHER,2;G1,2;G2,2;G,3;ALW,0;PLAIN,0"), none);
  EXPECT_TRUE(nocfg->GetVisible());
  EXPECT_FALSE(other->GetVisible());
  EXPECT_FALSE(g1->GetVisible());
  EXPECT_FALSE(g2->GetVisible());
  EXPECT_FALSE(group->GetVisible());  // every child hidden, though its entry says 3
  EXPECT_TRUE(always->GetVisible());  // a leaf's state 0 takes its always-visible flag
  EXPECT_FALSE(plain->GetVisible());
  // One child shown again: the group with state 3 shows; state 0 hides a group.
  ApplyToTree(&root, ParseRequest("G2,3;G,3"), none);
  EXPECT_TRUE(group->GetVisible());
  ApplyToTree(&root, ParseRequest("G,0"), none);
  EXPECT_FALSE(group->GetVisible());
}

TEST(MenuVisibilityTest, NodeOfItemNameIsExactAndSkipsTheRoot) {
  TAppMenuNode root;
  root.SetFuncCode("R");
  root.SetId("r");
  TAppMenuNode* a = Leaf(&root, "A", "1", true);
  TAppMenuNode* a1 = Leaf(a, "A1", "2", true);
  TAppMenuNode* dup = Leaf(&root, "A1", "2", true);
  EXPECT_EQ(FindNodeOfItemName(&root, "A|1"), a);
  EXPECT_EQ(FindNodeOfItemName(&root, "A1|2"), a1);  // a child before the next sibling
  EXPECT_NE(FindNodeOfItemName(&root, "A1|2"), dup);
  EXPECT_EQ(FindNodeOfItemName(&root, "a|1"), nullptr);
  EXPECT_EQ(FindNodeOfItemName(&root, "R|r"), nullptr);
  EXPECT_EQ(FindNodeOfItemName(nullptr, "A|1"), nullptr);
}

}  // namespace
}  // namespace corvell::menuvis
