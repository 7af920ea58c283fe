// Menus built from a view's menus view model, and the flat menu served as JSON.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brantle/records.h"
#include "brantle/simplemenu.h"
#include "standinmodels.h"
#include "menu/menumodel.h"
#include "menutree.h"

namespace {

using brantle::FrameTables;
using corvell::TAppMenuNode;
using corvell::TAppViewMenuModelMaker;

// The reference counts are constants, so releasing an item cannot end its life; the fixture's
// items_ owns it.
class TItem : public corvell::standin::TAction {
 public:
  long QueryInterface(const char*, void**) override { return corvell::kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

class TItems : public corvell::standin::TActionList {
 public:
  long QueryInterface(const char*, void**) override { return corvell::kInfNoInterface; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  // Lets the model fail at a chosen position in the middle of a build. The default of -1 matches
  // no position in the list, so other tests see the plain list.
  corvell::IAction* GetItem(std::int32_t index) const override {
    if (index == throwAt) throw std::runtime_error("broken item");
    return corvell::standin::TActionList::GetItem(index);
  }
  int throwAt = -1;
};

// Counts for real, starting at 0, so that a test can tell whether each reference taken on the
// menus was given back.
class TViewMenus : public corvell::standin::TMenus {
 public:
  long QueryInterface(const char*, void**) override { return corvell::kInfNoInterface; }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int refs = 0;
};

class MenuView : public ::testing::Test {
 protected:
  void SetUp() override {
    menus_.actions = &list_;
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "V1";
    rec->Enabled = true;
    app_ = rec.get();
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back("V1");
  }
  // Clearing the list deletes the record app_ points to, so app_ must not be used after this.
  void TearDown() override {
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    FrameTables().gsAppFuncHash.Clear();
  }
  // The order of the calls gives the positions in the list. items_ owns the objects and list_
  // keeps plain pointers to them; as they live on the heap, a returned reference stays valid when
  // more items are added. Item("C1", "T1", "include_appmenu=yes") gets the parameters
  // "funccode=C1;include_appmenu=yes".
  TItem& Item(const std::string& id, const std::string& parentId, const std::string& params = "") {
    auto item = std::make_unique<TItem>();
    item->id = id;
    item->parentId = parentId;
    item->caption = "Caption " + id;
    item->exec.AppCode = "V1";
    item->exec.Params = "funccode=" + id + ";" + params;
    item->icon.Normal->FileName = id + ".png";
    list_.items.push_back(item.get());
    items_.push_back(std::move(item));
    return *items_.back();
  }
  static void Func(const std::string& code, bool visible) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetVISIBLE(visible);
    node->SetENABLE(true);
    FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
  // The root has to be known before Clear, which detaches its children, and the menus model has to
  // be set before the build that reads it.
  void Build(TAppViewMenuModelMaker& maker) {
    maker.SetRoot(&root_);
    maker.Clear();
    maker.SetMenusModel(&menus_);
    maker.BuildFromViewModel();
  }
  static std::string Shape(const TAppMenuNode& n) { return corvell::testing::MenuShape(n); }

  brantle::TSubAppInfo* app_ = nullptr;
  std::vector<std::unique_ptr<TItem>> items_;
  TItems list_;
  TViewMenus menus_;
  TAppMenuNode root_;
};

// C1 is listed before its parent T1 and still ends up below it, so parents need not come first.
// Siblings keep the order of the list. LOST names a parent that does not exist and gets no node,
// hence five nodes built from six items.
TEST_F(MenuView, TreeFollowsTheParentIds) {
  Item("C1", "T1");
  Item("T1", "");
  Item("C2", "T1");
  Item("G1", "C1");
  Item("T2", "");
  Item("LOST", "NOWHERE");
  TAppViewMenuModelMaker maker(app_);
  Build(maker);
  EXPECT_EQ(Shape(root_), "T1(1)[C1(2)[G1(3)],C2(2)],T2(1)");
  const TAppMenuNode* g1 = maker.FindNode("G1");
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(g1->GetCaption(), "Caption G1");
  EXPECT_EQ(g1->ParentId, "C1");
  EXPECT_EQ(g1->FuncCode, "G1");
  EXPECT_EQ(g1->Icon->Normal->FileName, "G1.png");
  EXPECT_EQ(g1->ExecProp->AppCode, "V1");
  EXPECT_TRUE(g1->Enabled && g1->Visible);
  EXPECT_EQ(maker.Built().size(), 5u);
}

TEST_F(MenuView, NodesCopyTheItemsModels) {
  TItem& t = Item("T1", "");
  t.exec.EventType = corvell::kEventMouseEnter;
  t.font.Name = "Serif";
  t.font.Size = 11;
  t.backColor.Color = 0x00FF00;
  t.backImage.Selected->FileName = "back.png";
  t.subMenuSign.Normal->FileName = "sign.png";
  t.icon.Focused->FileName = "focus.png";
  // Index 1 is the margin that is read back as MarginLeft below.
  t.margins[1] = 6;
  t.width = 80;
  t.tag = 3;
  t.flag = true;
  TAppViewMenuModelMaker maker(app_);
  Build(maker);
  const TAppMenuNode* n = maker.FindNode("T1");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->ExecProp->EventType, corvell::kEventMouseEnter);
  EXPECT_EQ(n->ExecProp->Params, t.exec.Params);
  EXPECT_EQ(n->Font->Name, "Serif");
  EXPECT_EQ(n->Font->Size, 11);
  EXPECT_EQ(n->BackColor->Color, 0x00FF00u);
  EXPECT_EQ(n->BackImage->Selected->FileName, "back.png");
  EXPECT_EQ(n->SubMenuSign->Normal->FileName, "sign.png");
  EXPECT_EQ(n->Icon->Focused->FileName, "focus.png");
  EXPECT_EQ(n->MarginLeft, 6);
  EXPECT_EQ(n->Width, 80);
  EXPECT_EQ(n->Tag, 3);
  EXPECT_FALSE(n->Flag);  // not part of what an item gives
  EXPECT_NE(n->GetFont(), static_cast<corvell::IFont*>(&t.font));  // the node's own model
}

// HID and KEEP have the same kind of function, known and enabled but not visible; the
// always-visible flag alone makes the difference. NOAPP is refused because NOSUCH is in no table.
TEST_F(MenuView, AvailabilityAndAlwaysVisible) {
  Func("HID", false);
  Func("KEEP", false);
  Item("HID", "");
  Item("KEEP", "").alwaysVisible = true;
  Item("NOAPP", "", "reffunccodes=NOSUCH");
  TAppViewMenuModelMaker maker(app_);
  Build(maker);
  const TAppMenuNode* hid = maker.FindNode("HID");
  EXPECT_FALSE(hid->Enabled);
  EXPECT_FALSE(hid->Visible);
  const TAppMenuNode* keep = maker.FindNode("KEEP");
  EXPECT_TRUE(keep->Enabled);
  EXPECT_TRUE(keep->Visible);
  EXPECT_FALSE(maker.FindNode("NOAPP")->Visible);
  EXPECT_FALSE(items_[2]->GetVisible());  // the item itself carries the result
}

// The build goes depth first and scans the list from the start for each parent. A is taken at
// index 0, B at index 1 while scanning for children of A, and the scan for children of B then
// fails at index 2. So C and D are not reached, while A and B stay in the tree.
TEST_F(MenuView, ABrokenModelKeepsTheNodesBuilt) {
  Item("A", "");
  Item("B", "A");
  Item("C", "");
  Item("D", "");
  list_.throwAt = 2;  // reached while looking for the children of B
  TAppViewMenuModelMaker maker(app_);
  Build(maker);
  EXPECT_EQ(Shape(root_), "A(1)[B(2)]");
  EXPECT_EQ(maker.Built().size(), 2u);
}

// Runs the registered maker from end to end: the hooks look up the sub-application, hand out its
// menus and fill the navigation bar text.
TEST_F(MenuView, MenuJson) {
  Item("T1", "");
  Item("C1", "T1", "include_appmenu=yes");
  Item("HIDE", "").visible = false;
  Item("UNDER", "HIDE");
  items_[1]->exec.AppCode = "";
  // HIDE is made invisible by a rule, its child stays visible in the tree.
  items_[2]->exec.Params = "funccode=HIDE;reffunccodes=NOSUCH";
  bool known = true;
  corvell::CreateSimpleMenuMaker({[&](std::string_view code, std::string_view) -> brantle::TSubAppInfo* {
                                    return known && code == "V1" ? app_ : nullptr;
                                  },
                                  [&](std::string_view, std::string_view) -> corvell::IMenusViewModel* {
                                    // The reference is taken on behalf of the caller, which has to
                                    // release it; the count of 0 checked further down shows that
                                    // it does.
                                    menus_.AddRef();
                                    return &menus_;
                                  },
                                  [](std::string& data) {
                                    data = "bar";
                                    return true;
                                  }});
  brantle::TAbstractSimpleMenuMaker* maker = brantle::SimpleMenuMaker();
  ASSERT_NE(maker, nullptr);
  // Neither an empty nor an unknown code is an error: both give an empty JSON array.
  EXPECT_EQ(maker->GetMenuJson("", "X"), "[]");
  EXPECT_EQ(maker->GetMenuJson("ZZ", "X"), "[]");
  const auto json = nlohmann::json::parse(maker->GetMenuJson("V1", "child"));
  // T1 and C1 remain of four items. HIDE is refused by its rule, and UNDER is left out with it
  // although its own node is visible.
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["Id"], "T1");
  EXPECT_EQ(json[0]["Name"], "Caption T1");
  EXPECT_EQ(json[0]["Icon"], "T1.png");
  EXPECT_EQ(json[0]["AppCode"], "V1");
  EXPECT_EQ(json[0]["include_appmenu"], "");
  EXPECT_EQ(json[1]["ParentId"], "T1");
  EXPECT_EQ(json[1]["AppCode"], "V1");  // falls back to the requested code
  EXPECT_EQ(json[1]["include_appmenu"], "yes");
  for (const auto& entry : json)
    for (const auto& [key, value] : entry.items()) EXPECT_TRUE(value.is_string()) << key;
  EXPECT_EQ(menus_.refs, 0);
  std::string data;
  EXPECT_TRUE(maker->GetNavbarMenu(data));
  EXPECT_EQ(data, "bar");
  // Also takes the maker out of its global place, so the pointer held above must not be used from
  // here on.
  corvell::FreeSimpleMenuMaker();
  EXPECT_EQ(brantle::SimpleMenuMaker(), nullptr);
}

}  // namespace
