// The menu tree of a view built from a sub-application's menu records.
#include "menu/menumodel.h"
#include "menutree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "brantle/funcctrl.h"
#include "brantle/params.h"
#include "brantle/records.h"
#include "standinmodels.h"

namespace {

namespace fs = std::filesystem;
using brantle::FrameTables;
using corvell::TAppMenuNode;
using corvell::TAppViewMenuModelMaker;
using corvell::TExecPropModel;

// Turns flat menu records into a tree of menu nodes and checks the result, then checks how the
// nodes behave by themselves. The fixture fills process-wide tables with two sub-applications,
// "T1" under test and "01" beside it; Menu() and Func() add records and functions, and Build()
// runs the maker over them into root_. Tests then read the tree through Shape() or FindNode().
// Because the tables are shared by the whole process, TearDown has to put them back or one test
// would leak into the next. The MenuNode and MenuMaker tests need no tables and work on nodes or a
// counting model directly.
class MenuModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "menumodel_XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so it needs a writable
    // buffer; a const string would not do.
    dir_ = ::mkdtemp(tmpl.data());
    app_ = AddApp("T1", "T1\\");
    base_ = AddApp("01", "");
    fs::create_directories(dir_ / "T1");
    // CaptionsParametersAndAvailability changes this global, so its value is kept here and put
    // back in TearDown.
    savedVer_ = FrameTables().gsAppVerTypeCode;
    maker_ = std::make_unique<TAppViewMenuModelMaker>(app_);
  }
  void TearDown() override {
    // The list owns the sub-application records, so app_ and base_ must not be used once it is
    // cleared.
    FrameTables().gsSubAppInfoList.clear();
    FrameTables().gsSubInfoIndexs.clear();
    FrameTables().gsAppFuncHash.Clear();
    FrameTables().gsAppVerTypeCode = savedVer_;
    std::error_code ec;
    // The overload with an error code does not throw on a filesystem error, so a failed cleanup
    // cannot fail the test.
    fs::remove_all(dir_, ec);
  }
  // Appends to both tables in step, so a code and its record share one position. The returned
  // pointer stays good when the list grows, because the list holds pointers and the record itself
  // does not move.
  brantle::TSubAppInfo* AddApp(const std::string& code, const std::string& root) {
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = code;
    rec->SubAppName = "App " + code;
    rec->RootPath = root;
    rec->Enabled = true;
    // Ends in a slash because RootPath and then the picture path are joined on behind it: the icon
    // "img\f1.png" of "T1" is expected at dir_/T1/img/f1.png.
    rec->TagVO.setStringParameter("BaseAppPath", dir_.string() + "/");
    FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    FrameTables().gsSubInfoIndexs.push_back(code);
    return FrameTables().gsSubAppInfoList.back().get();
  }
  // Returns the stored record so that a test can set further fields before Build(). The reference
  // survives later calls, since growing the list moves the pointers and not the records. With an
  // empty name the node takes its caption from the function, as F1 does in the first test.
  brantle::TMenuPosConfig& Menu(const std::string& code, const std::string& parent, const std::string& name = "") {
    auto rec = std::make_unique<brantle::TMenuPosConfig>();
    rec->Code = code;
    rec->ParentCode = parent;
    rec->DisplayName = name;
    app_->MenuPosConfigs.push_back(std::move(rec));
    return *app_->MenuPosConfigs.back();
  }
  // Registers a function under its code. A menu record whose code is neither registered here nor a
  // folder code is dropped on Build(), so most tests call this for each code they use.
  void Func(const std::string& code, const std::string& display, bool visible = true) {
    auto node = std::make_unique<brantle::TFuncNode>();
    node->SetFuncCode(code);
    node->SetDISPLAY(display);
    node->SetVISIBLE(visible);
    node->SetAPPCODE("T1");
    FrameTables().gsAppFuncHash.Add(code, std::move(node));
  }
  // The stream is a temporary, so the file is written and closed by the end of the statement and
  // exists before the next Build().
  void Touch(const fs::path& p) { std::ofstream(p) << "png"; }
  // The tree as "id(level)[children]" text, for whole-tree comparisons.
  static std::string Shape(const TAppMenuNode& n) { return corvell::testing::MenuShape(n); }
  // Clear() comes before building so that a second call in the same test replaces the tree and
  // does not add to it. Node pointers from an earlier build no longer belong to the tree; fetch
  // them again with FindNode().
  void Build() {
    maker_->SetRoot(&root_);
    maker_->Clear();
    maker_->BuildFromMenuList();
  }

  fs::path dir_;
  brantle::TSubAppInfo* app_ = nullptr;
  brantle::TSubAppInfo* base_ = nullptr;
  std::string savedVer_;
  // Declared before maker_, which holds its address: members are destroyed in reverse order, so
  // the maker goes first.
  TAppMenuNode root_;
  std::unique_ptr<TAppViewMenuModelMaker> maker_;
};

// A folder record needs no registered function: a code that starts with this constant is kept
// although Func() was not called for it.
const std::string kFolder = std::string(brantle::Const_NonFunctionMenu_Code) + "_1";

// Records are joined by matching ParentCode to Code, with "0" for the top level. The folder and
// one F3 are top records; F1 hangs below the folder and F2 below F3.
TEST_F(MenuModel, BuildsTheTreeByParentCodeAndDropsUnknownFunctionsWithTheirSubtree) {
  Func("F1", "Func one");
  Func("F2", "Func two");
  Func("F3", "Func three");
  Menu(kFolder, "0", "Folder");
  Menu("F1", kFolder);
  Menu("UNKNOWN", kFolder, "Gone");
  Menu("F2", "UNKNOWN");  // below a dropped record: never reached
  Menu("F3", "0");
  // No record has this parent code, so this copy is not attached. The F3 in the result comes from
  // the record above.
  Menu("F3", "NOT_IN_LIST");
  Menu("F2", "F3");  // the same code again under another parent
  Build();

  // F2 appears once, below F3. Its other record is lost with UNKNOWN, which shows that a dropped
  // record takes its subtree with it but not other records of the same code.
  EXPECT_EQ(Shape(root_), kFolder + "(1)[F1(2)],F3(1)[F2(2)]");
  EXPECT_EQ(root_.GetCaption(), "App T1");
  // The root is at -1 while its children are at 1, so the level is not simply the parent's plus
  // one at the top.
  EXPECT_EQ(root_.GetLevel(), -1);
  const TAppMenuNode* f1 = maker_->FindNode("F1");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->GetCaption(), "Func one");  // the function's display name
  EXPECT_EQ(f1->GetParent()->GetCaption(), "Folder");
  EXPECT_EQ(f1->ParentId, kFolder);
  EXPECT_EQ(f1->AppCode, "T1");
  EXPECT_EQ(f1->FuncCode, "F1");
  EXPECT_TRUE(f1->Enabled);
  EXPECT_TRUE(f1->Visible);
  // A folder stands for no function, so it carries no application code, unlike F1 above.
  EXPECT_EQ(maker_->FindNode(kFolder)->AppCode, "");
}

// Follows the caption through its sources and shows what ends up in the command's parameters.
TEST_F(MenuModel, CaptionsParametersAndAvailability) {
  FrameTables().gsAppVerTypeCode = "50";
  Func("F1", "Func one");
  Func("F2", "Func two", /*visible=*/false);
  auto& m1 = Menu("F1", "0", "Plain");
  // The entry whose key equals gsAppVerTypeCode gives the caption: with "50" it is "Multi
  // caption", ahead of both "Plain" and the function's "Func one". The record for F2 has no "50"
  // entry, so its own name "Hidden" is used.
  m1.CodeDef = "10=Normal caption;50=Multi caption";
  m1.MenuFuncParams = "openMode=2";
  m1.DetailTips = "tips";
  auto& m2 = Menu("F2", "0", "Hidden");
  m2.CodeDef = "10=Only normal";
  Build();

  const TAppMenuNode* f1 = maker_->FindNode("F1");
  EXPECT_EQ(f1->GetCaption(), "Multi caption");
  // The parameters hold the record's own text, here openMode, together with entries the maker
  // adds: funccode from the code and DETAILTIPS from the tips.
  EXPECT_EQ(brantle::GetFuncParamsValue(f1->ExecProp->Params, "openMode"), "2");
  EXPECT_EQ(brantle::GetFuncParamsValue(f1->ExecProp->Params, "funccode"), "F1");
  EXPECT_EQ(brantle::GetFuncParamsValue(f1->ExecProp->Params, "DETAILTIPS"), "tips");
  EXPECT_EQ(f1->ExecProp->AppCode, "T1");
  EXPECT_EQ(f1->ExecProp->GetEventType(), corvell::kEventSelect);
  EXPECT_EQ(f1->ExecProp->GetAppType(), corvell::kAppTypePortal);
  EXPECT_EQ(f1->ExecProp->GetExecMode(), corvell::kExecFunction);
  EXPECT_EQ(f1->ExecProp->GetFuncCode(), "F1");
  // The command points back to its node, so code that is handed only a command can still reach the
  // node.
  EXPECT_EQ(f1->ExecProp->OwnerNode(), f1);
  EXPECT_EQ(f1->GetExecProp(), f1->ExecProp.get());  // the node's own model
  const TAppMenuNode* f2 = maker_->FindNode("F2");
  EXPECT_EQ(f2->GetCaption(), "Hidden");
  EXPECT_FALSE(f2->Enabled);  // the function is marked not visible
  EXPECT_FALSE(f2->Visible);
  EXPECT_EQ(brantle::GetFuncParamsValue(f2->ExecProp->Params, "DETAILTIPS"), "");
}

// An icon path is taken relative to the sub-application's folder, with backslashes turned into
// slashes. If that file is missing, Default.png in the base path is used, and if that is missing
// too the name stays empty.
TEST_F(MenuModel, IconsComeFromTheSubApplicationElseTheDefault) {
  Func("F1", "a");
  Func("F2", "b");
  Menu("F1", "0").Icon = "img\\f1.png";
  Menu("F2", "0").Icon = "img\\missing.png";
  fs::create_directories(dir_ / "T1" / "img");
  Touch(dir_ / "T1" / "img" / "f1.png");
  Build();
  const TAppMenuNode* f1 = maker_->FindNode("F1");
  // The record names one icon, and it has to reach all four states.
  for (const corvell::TBaseImageProperty* p :
       {f1->Icon->Normal.get(), f1->Icon->Selected.get(), f1->Icon->Disabled.get(), f1->Icon->Focused.get()}) {
    EXPECT_EQ(p->FileName, (dir_ / "T1" / "img" / "f1.png").string());
    EXPECT_TRUE(p->Visible);
    EXPECT_FALSE(p->Stretch);
  }
  EXPECT_EQ(maker_->FindNode("F2")->Icon->Normal->FileName, "");
  // Files are looked up while building, so a picture added later shows up only after another
  // Build().
  Touch(dir_ / "Default.png");
  Build();
  EXPECT_EQ(maker_->FindNode("F2")->Icon->Normal->FileName, (dir_ / "Default.png").string());
}

// Covers the values that come from parameters or from the maker's defaults, and the two ways a
// node is switched off here: by its listed functions and by its sub-application.
TEST_F(MenuModel, BackgroundRightsFontAndBuiltList) {
  Func("F1", "a");
  Func("F2", "b");
  Func("F3", "c");
  Menu("F1", "0").MenuFuncParams = "backimage=img\\back.png";
  // F2 is a child of F1 and its function is registered as visible, so only the unknown code in
  // reffunccodes can account for it being disabled.
  Menu("F2", "F1").MenuFuncParams = "backimage=img\\none.png;reffunccodes=NOSUCH";
  Menu("F3", "0");
  fs::create_directories(dir_ / "T1" / "img");
  Touch(dir_ / "T1" / "img" / "back.png");
  maker_->DefaultFontName = "Sans";
  // Text that is not a number falls back to size 10; "12" further down is taken as it is.
  maker_->DefaultFontSize = "x";
  Build();
  const TAppMenuNode* f1 = maker_->FindNode("F1");
  const TAppMenuNode* f2 = maker_->FindNode("F2");
  EXPECT_EQ(f1->BackImage->Normal->FileName, (dir_ / "T1" / "img" / "back.png").string());
  EXPECT_EQ(f1->BackImage->Focused->FileName, f1->BackImage->Normal->FileName);
  EXPECT_TRUE(f1->BackImage->Selected->Visible);
  EXPECT_EQ(f2->BackImage->Normal->FileName, "");  // the file does not exist
  EXPECT_TRUE(f1->Enabled);
  EXPECT_FALSE(f2->Enabled);  // every listed function is unknown
  EXPECT_FALSE(f2->Visible);
  EXPECT_EQ(f1->Font->Name, "Sans");
  EXPECT_EQ(f1->Font->Size, 10);  // not a number
  // Built() lists the nodes in the order F1, F2, F3, parent before child, so index 1 is F2 and not
  // the second top node.
  ASSERT_EQ(maker_->Built().size(), 3u);
  EXPECT_EQ(maker_->Built()[1], f2);  // children follow their parent

  maker_->DefaultFontSize = "12";
  // The record is read again on each build, so clearing the flag takes effect with the next
  // Build(). F3 has no parameters of its own that could disable it.
  app_->Enabled = false;  // the sub-application can no longer be used
  Build();
  EXPECT_EQ(maker_->FindNode("F1")->Font->Size, 12);
  EXPECT_FALSE(maker_->FindNode("F3")->Enabled);
}

// A record is not followed when its code is already on the path from the root. A leads to B, where
// both the second A and the second B would repeat an ancestor, so the branch stops at B. Without
// that rule the walk down would not end.
TEST_F(MenuModel, RecordsThatNameEachOtherAsParentEndTheBranch) {
  Func("A", "a");
  Func("B", "b");
  Menu("A", "0");
  Menu("B", "A");
  Menu("A", "B");
  Menu("B", "B");
  Build();
  EXPECT_EQ(Shape(root_), "A(1)[B(2)]");
}

// The whole subtree of a node is searched before its next sibling, so with two nodes called "X"
// the deeper one below A wins over the later top node. The root is left out of the search, and an
// empty id finds nothing even though nodes may have empty ids.
TEST_F(MenuModel, FindNodeSearchesBelowTheRootInPreOrder) {
  // Before SetRoot() the search has to answer null and not follow a missing root.
  EXPECT_EQ(maker_->FindNode("X"), nullptr);  // no root yet
  maker_->SetRoot(&root_);
  root_.Id = "ROOT";
  TAppMenuNode* a = root_.AddChild();
  a->Id = "A";
  TAppMenuNode* deep = a->AddChild();
  deep->Id = "X";
  TAppMenuNode* b = root_.AddChild();
  b->Id = "X";
  EXPECT_EQ(maker_->FindNode("X"), deep);
  EXPECT_EQ(maker_->FindNode("ROOT"), nullptr);
  EXPECT_EQ(maker_->FindNode(""), nullptr);
  EXPECT_EQ(maker_->FindNode("none"), nullptr);
}

// Shows that clearing resets the root's level as well as its children, and that the build calls
// accept having nothing to build from.
TEST_F(MenuModel, ClearEmptiesTheRootAndBuildsFromNothingWithoutRecords) {
  maker_->SetRoot(&root_);
  // Adds a child with a child of its own, so that Clear() has a subtree to take off and not just a
  // leaf.
  root_.AddChild()->AddChild();
  root_.SetLevel(3);
  maker_->Clear();
  EXPECT_EQ(root_.GetChildCount(), 0);
  EXPECT_EQ(root_.GetLevel(), -1);
  maker_->BuildFromMenuList();  // the record has no menus
  maker_->BuildFromViewModel();  // no menus view model
  EXPECT_EQ(root_.GetChildCount(), 0);
  // A maker without a sub-application accepts the same calls in the same order; the root then has
  // an empty caption, where a real record would have given its name.
  TAppViewMenuModelMaker none(nullptr);
  none.SetRoot(&root_);
  none.Clear();
  none.BuildFromMenuList();
  EXPECT_EQ(root_.GetCaption(), "");
}

// Goes through the ownership rules: a parent owns its children until RemoveChild() hands one over,
// and the reference count has no say in when a node is freed.
TEST(MenuNode, ChildrenBelongToTheirParent) {
  TAppMenuNode root;
  root.Id = "R";
  TAppMenuNode* a = root.AddChild();
  EXPECT_EQ(a->GetParent(), &root);
  // The parent's id is copied when the child is added, which is why root.Id is set first.
  EXPECT_EQ(a->ParentId, "R");
  TAppMenuNode* b = root.AddChild();
  b->AddChild();
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.GetChild(5), nullptr);
  EXPECT_EQ(root.GetChild(-1), nullptr);

  // RemoveChild() passes ownership to the caller, so the pointer goes straight into a unique_ptr.
  // DeleteChild() further down frees the node itself.
  std::unique_ptr<TAppMenuNode> detached(root.RemoveChild(0));
  EXPECT_EQ(detached.get(), a);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(root.GetChild(0), b);
  EXPECT_EQ(root.RemoveChild(3), nullptr);

  // The destructor takes the node out of its parent's list; otherwise root would keep a dangling
  // pointer and free it a second time.
  delete b;  // a freed node leaves its parent
  EXPECT_EQ(root.GetChildCount(), 0);

  TAppMenuNode* counted = root.AddChild();
  // Two references go to 1, then 0, and a further Release() stays at 0 and does not turn negative.
  // The node is still child 0 of root after that.
  counted->AddRef();
  counted->AddRef();
  EXPECT_EQ(counted->Release(), 1);
  EXPECT_EQ(root.GetChildCount(), 1);
  // Taken while the node is alive, so the later comparisons show that Release() freed nothing and
  // that DeleteChild() freed exactly one node.
  const int alive = TAppMenuNode::Instances();
  EXPECT_EQ(counted->Release(), 0);  // the last reference frees nothing
  EXPECT_EQ(counted->Release(), 0);
  EXPECT_EQ(TAppMenuNode::Instances(), alive);
  EXPECT_EQ(root.GetChild(0), counted);
  root.DeleteChild(0);
  EXPECT_EQ(root.GetChildCount(), 0);
  EXPECT_EQ(TAppMenuNode::Instances(), alive - 1);
}

// Sets values that differ from a new node's, copies them, and then checks both what arrives and
// what the target keeps: Flag, GlyphLayout, AppCode, level and the command's owner.
TEST(MenuNode, AssignCopiesTheDescriptionOnly) {
  TAppMenuNode from;
  from.Id = "F";
  from.Caption = "Cap";
  from.Hint = "H";
  from.FuncCode = "FC";
  from.Enabled = true;
  from.Visible = true;
  from.AppCode = "A1";
  from.SetLevel(4);
  from.ExecProp->Params = "funccode=FC";
  from.ExecProp->ExecMode = corvell::kExecFunction;
  from.Flag = true;
  from.Tag = 7;
  from.GlyphLayout = corvell::kGlyphRight;
  from.Icon->Normal->FileName = "i.png";
  from.Icon->HorzAlign = 1;
  from.BackImage->Disabled->FileName = "b.png";
  from.SubMenuSign->Focused->FileName = "s.png";
  from.BackColor->Color = 0x112233;
  from.Font->Name = "Serif";
  from.Font->Bold = true;
  from.MarginLeft = 3;
  from.TitleMarginBottom = 4;
  from.Width = 50;
  from.DividerColor = 9;
  TAppMenuNode to;
  // Given its own value beforehand, so that an unwanted copy of "A1" would show.
  to.AppCode = "B2";
  to.Assign(from);
  EXPECT_EQ(to.GetId(), "F");
  EXPECT_EQ(to.GetCaption(), "Cap");
  EXPECT_EQ(to.Hint, "H");
  EXPECT_EQ(to.FuncCode, "FC");
  EXPECT_TRUE(to.Enabled && to.Visible);
  EXPECT_EQ(to.ExecProp->Params, "funccode=FC");
  EXPECT_EQ(to.ExecProp->ExecMode, corvell::kExecFunction);
  // If the owner were copied too, the command would point at a node with a different lifetime.
  EXPECT_EQ(to.ExecProp->OwnerNode(), &to);  // the owner stays
  EXPECT_FALSE(to.Flag);                     // Flag and GlyphLayout are kept
  // This is the layout a new node starts with, since the target was not given one.
  EXPECT_EQ(to.GlyphLayout, corvell::kGlyphAbove);
  EXPECT_EQ(to.Tag, 7);
  EXPECT_EQ(to.Icon->Normal->FileName, "i.png");
  EXPECT_EQ(to.Icon->HorzAlign, 1);
  EXPECT_EQ(to.BackImage->Disabled->FileName, "b.png");
  EXPECT_EQ(to.SubMenuSign->Focused->FileName, "s.png");
  EXPECT_EQ(to.BackColor->Color, 0x112233u);
  EXPECT_EQ(to.Font->Name, "Serif");
  EXPECT_TRUE(to.Font->Bold);
  EXPECT_EQ(to.MarginLeft, 3);
  EXPECT_EQ(to.TitleMarginBottom, 4);
  EXPECT_EQ(to.Width, 50);
  EXPECT_EQ(to.DividerColor, 9u);
  // Each node keeps its own models; sharing them would let a change to one node alter the other.
  EXPECT_NE(to.Icon.get(), from.Icon.get());  // copied, not shared
  EXPECT_EQ(to.AppCode, "B2");
  // The source is at level 4. The level describes a place in the tree, and the copy has not been
  // placed anywhere.
  EXPECT_EQ(to.GetLevel(), 0);
}

// Reading through the interface gives the node's own models, while setting copies values into
// them. The models keep their address, so pointers handed out earlier stay good.
TEST(MenuNode, ServesItsModelsThroughTheActionInterface) {
  TAppMenuNode node;
  corvell::IAction& action = node;
  EXPECT_EQ(action.GetIcon(), node.Icon.get());
  EXPECT_EQ(action.GetBackImage(), node.BackImage.get());
  EXPECT_EQ(action.GetSubMenuSign(), node.SubMenuSign.get());
  EXPECT_EQ(action.GetBackColor(), node.BackColor.get());
  EXPECT_EQ(action.GetFont(), node.Font.get());
  EXPECT_EQ(action.GetExecProp(), node.ExecProp.get());
  corvell::TBaseFontModel font;
  font.Name = "Mono";
  font.Italic = true;
  action.SetFont(&font);  // copies
  // Changed after the call to prove that the node kept values and no pointer to this local object.
  font.Name = "changed";
  EXPECT_EQ(node.Font->Name, "Mono");
  EXPECT_TRUE(node.Font->Italic);
  corvell::TBaseImageModel icons;
  icons.Selected->FileName = "sel.png";
  action.SetIcon(&icons);
  EXPECT_EQ(node.Icon->Selected->FileName, "sel.png");
  // A null model leaves the earlier values as they were and does not clear them.
  action.SetIcon(nullptr);  // nothing to copy from
  EXPECT_EQ(node.Icon->Selected->FileName, "sel.png");
  TExecPropModel exec("A9", corvell::kExecFunction, "funccode=F9");
  action.SetExecProp(&exec);
  EXPECT_EQ(node.ExecProp->AppCode, "A9");
  // The parameters' source had no such owner; after the copy the command still belongs to this
  // node.
  EXPECT_EQ(node.ExecProp->OwnerNode(), &node);
  // 7 is not a known layout, so it is ignored and the earlier value stays.
  action.SetGlyphLayout(7);
  EXPECT_EQ(action.GetGlyphLayout(), corvell::kGlyphAbove);
  action.SetGlyphLayout(corvell::kGlyphBelow);
  EXPECT_EQ(action.GetGlyphLayout(), corvell::kGlyphBelow);
  void* found = nullptr;
  EXPECT_EQ(action.QueryInterface(corvell::IAction::kIID, &found), corvell::kInfOk);
  // The cast matters: the interface part of an object may lie at another address than the object,
  // and a void pointer carries no type to correct that.
  EXPECT_EQ(found, static_cast<corvell::IAction*>(&node));
  // The node lives on the stack, so reaching 0 must not make it delete itself.
  EXPECT_EQ(action.Release(), 0);
}

// Counts references without deleting itself at 0, so it can live on the stack and its count can
// still be read after the maker is gone.
class CountedMenus : public corvell::standin::TMenus {
 public:
  long QueryInterface(const char*, void**) override { return -1; }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int refs = 0;
};

// Setting the same model twice must leave one reference, not two, and the maker's destructor must
// give that one back. A count left at 1 would mean a leak; a negative one, a release too many.
TEST(MenuMaker, HoldsTheMenusViewModelByReference) {
  CountedMenus model;
  {
    TAppViewMenuModelMaker maker(nullptr);
    maker.SetMenusModel(&model);
    maker.SetMenusModel(&model);
    EXPECT_EQ(model.refs, 1);
    EXPECT_EQ(maker.GetMenusModel(), &model);
  }
  EXPECT_EQ(model.refs, 0);
}

}  // namespace
