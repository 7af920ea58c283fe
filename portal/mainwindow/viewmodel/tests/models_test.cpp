// The small view models: counting that never frees, copying between models, the
// readers' value ranges and the command model's starting values.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "viewmodel/execprop.h"
#include "viewmodel/models.h"
#include "viewmodel/navmodel.h"

namespace corvell {
namespace {

TEST(ViewModels, AssignFromNullLeavesEveryField) {
  TBaseColorModel color;
  color.Color = 1;
  color.Color2 = 2;
  color.Color3 = 3;
  color.Assign(nullptr);
  // The sum is 1 + 2 + 3 = 6; any one field reset to 0 would give 5, 4 or 3, so a single check
  // covers all three.
  EXPECT_EQ(color.Color + color.Color2 + color.Color3, 6u);

  TBaseImageProperty picture;
  picture.FileName = "a.png";
  picture.Width = 4;
  picture.MarginTop = 5;
  picture.Color = 6;
  picture.Assign(nullptr);
  picture.AssignPicture(nullptr);
  EXPECT_EQ(picture.FileName, "a.png");
  EXPECT_EQ(picture.Width, 4);
  EXPECT_EQ(picture.MarginTop, 5);
  EXPECT_EQ(picture.Color, 6u);

  TBaseImageModel image;
  image.Normal->FileName = "n.png";
  image.HorzAlign = 2;
  image.Assign(nullptr);
  // SetNormalFrom fills just one picture of the model, so its null case is checked apart from the
  // Assign of the whole model.
  image.SetNormalFrom(nullptr);
  EXPECT_EQ(image.Normal->FileName, "n.png");
  EXPECT_EQ(image.HorzAlign, 2);

  TBaseFontModel font;
  font.Name = "Sans";
  font.Bold = true;
  font.Assign(nullptr);
  EXPECT_EQ(font.Name, "Sans");
  EXPECT_TRUE(font.Bold);

  TExecPropModel exec("01", kExecFunction, "funccode=X;");
  exec.EventType = kEventSelect;
  exec.Assign(nullptr);
  EXPECT_EQ(exec.AppCode, "01");
  EXPECT_EQ(exec.ExecMode, kExecFunction);
  EXPECT_EQ(exec.Params, "funccode=X;");
  EXPECT_EQ(exec.EventType, kEventSelect);
}

TEST(ViewModels, LastReleaseKeepsTheImageModelAndFreeingFreesItsPictures) {
  const int before = TBaseImageProperty::Instances();
  auto* image = new TBaseImageModel;
  // The model brings four pictures: Normal, Selected, Disabled and Focused. The counter is not
  // tied to this model, so the test compares with the count taken before.
  EXPECT_EQ(TBaseImageProperty::Instances(), before + 4);
  IImageModel* intf = image;
  // The count starts at 0, so the creator holds no counted reference: AddRef gives 1 and the
  // matching Release gives 0.
  EXPECT_EQ(intf->AddRef(), 1);
  EXPECT_EQ(intf->Release(), 0);
  EXPECT_EQ(intf->Release(), 0);  // an extra release neither frees nor goes negative
  // Using the model at count 0 shows that Release left it alive; the delete below is what ends it.
  intf->GetNormal()->SetFileName("still.png");
  EXPECT_EQ(image->Normal->FileName, "still.png");
  delete image;
  EXPECT_EQ(TBaseImageProperty::Instances(), before);
}

TEST(ViewModels, QueryInterfaceAnswersTheModelsOwnInterface) {
  TBaseFontModel font;
  void* out = nullptr;
  ASSERT_EQ(font.QueryInterface(IFont::kIID, &out), kInfOk);
  // The cast picks the IFont part of the object, the address a caller needs when it turns the void
  // pointer back into an IFont.
  EXPECT_EQ(out, static_cast<IFont*>(&font));
  EXPECT_EQ(font.RefCount(), 1);
  EXPECT_EQ(font.QueryInterface(IColorModel::kIID, &out), kInfNoInterface);
  // out still held the font's address from the first query, so null here proves that a refused
  // query clears it.
  EXPECT_EQ(out, nullptr);
}

TEST(ViewModels, NewCommandIsABareClick) {
  const TExecPropModel exec;
  EXPECT_EQ(exec.GetEventType(), kEventClick);
  EXPECT_EQ(exec.GetAppType(), 0);
  EXPECT_EQ(exec.GetExecMode(), 0);
  EXPECT_EQ(exec.GetAppCode(), "");
  EXPECT_EQ(exec.GetFuncCode(), "");
  EXPECT_EQ(exec.GetParams(), "");
  EXPECT_EQ(exec.OwnerItem(), nullptr);
  EXPECT_EQ(exec.OwnerNode(), nullptr);
}

TEST(ViewModels, CommandAssignCopiesAllButTheOwner) {
  TExecPropModel from("02", 7, "a=1;");
  from.EventType = kEventMouseEnter;
  from.AppType = 3;
  from.FuncCode = "F1";
  TObject item;
  from.SetOwner(&item);
  TExecPropModel to;
  to.Assign(&from);
  EXPECT_EQ(to.EventType, kEventMouseEnter);
  EXPECT_EQ(to.AppType, 3);
  EXPECT_EQ(to.AppCode, "02");
  EXPECT_EQ(to.FuncCode, "F1");
  EXPECT_EQ(to.Params, "a=1;");
  EXPECT_EQ(to.ExecMode, 7);
  // The source has an owner and the target none, so a copied owner would show up here.
  EXPECT_EQ(to.OwnerItem(), nullptr);
}

TEST(ViewModels, PictureAssignLeavesColorAndStateCopiesLeaveMargins) {
  TBaseImageProperty from;
  from.FileName = "p.png";
  from.Width = 10;
  from.Height = 20;
  from.Stretch = from.Repeat = from.Transparent = from.Visible = true;
  from.Color = 0x00112233;
  from.MarginLeft = 1;
  from.MarginTop = 2;
  from.MarginRight = 3;
  from.MarginBottom = 4;

  TBaseImageProperty to;
  to.Color = 9;
  to.Assign(&from);
  EXPECT_EQ(to.Color, 9u);
  EXPECT_EQ(to.FileName, "p.png");
  EXPECT_EQ(to.Width, 10);
  EXPECT_EQ(to.Height, 20);
  EXPECT_TRUE(to.Stretch && to.Repeat && to.Transparent && to.Visible);
  // Each margin gets its own decimal place: 1 + 2*10 + 3*100 + 4*1000 = 4321. Left and top swapped
  // would give 4312.
  EXPECT_EQ(to.MarginLeft + to.MarginTop * 10 + to.MarginRight * 100 + to.MarginBottom * 1000, 4321);

  TBaseImageModel image;
  image.SetSelectedFrom(&from);
  EXPECT_EQ(image.Selected->FileName, "p.png");
  EXPECT_TRUE(image.Selected->Stretch && image.Selected->Repeat && image.Selected->Visible &&
              image.Selected->Transparent);
  EXPECT_EQ(image.Selected->Width, 10);
  // The state copy leaves margins and color out: the source has left margin 1 and color
  // 0x00112233, yet both stay 0 here.
  EXPECT_EQ(image.Selected->MarginLeft, 0);
  EXPECT_EQ(image.Selected->Color, 0u);
  EXPECT_EQ(image.Normal->FileName, "");
}

TEST(ViewModels, ImageModelAssignCopiesPicturesNotAlignment) {
  TBaseImageModel from;
  from.Normal->FileName = "n";
  from.Selected->FileName = "s";
  from.Disabled->FileName = "d";
  from.Focused->FileName = "f";
  from.HorzAlign = 1;
  from.VertAlign = 2;
  TBaseImageModel to;
  to.Assign(&from);
  // Joined in the order normal, selected, disabled, focused, so a picture copied to the wrong
  // state changes the string, for example to "sndf".
  EXPECT_EQ(to.Normal->FileName + to.Selected->FileName + to.Disabled->FileName + to.Focused->FileName, "nsdf");
  EXPECT_EQ(to.HorzAlign, 0);
  EXPECT_EQ(to.VertAlign, 0);
}

TEST(ViewModels, ReadersClampOutOfRangeBytes) {
  struct Case {
    std::uint8_t value, align, glyph;
  };
  // Alignments run from 0 to 2 and glyph layouts from 0 to 3, so 3 is the value that tells the two
  // readers apart. Beyond its range each reader falls back to 0.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 0, 3}, Case{5, 0, 0}, Case{255, 0, 0}}) {
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(ReadAlign(c.value), c.align) << int(c.value);
    EXPECT_EQ(ReadGlyphLayout(c.value), c.glyph) << int(c.value);
  }
  TBaseImageModel image;
  image.SetHorzAlign(5);
  image.SetVertAlign(5);
  EXPECT_EQ(ReadAlign(image.GetHorzAlign()), kAlignStart);
  EXPECT_EQ(ReadAlign(image.GetVertAlign()), kAlignStart);
}

TEST(ViewModels, FontAssignCopiesAllSix) {
  TBaseFontModel from;
  from.Name = "Serif";
  from.Size = 11;
  from.Color = 0x000000FF;
  // A field added to the font model needs a value here and a check below, or a missed copy goes
  // unnoticed.
  from.Bold = from.Italic = from.Underline = true;
  TBaseFontModel to;
  to.Assign(&from);
  EXPECT_EQ(to.Name, "Serif");
  EXPECT_EQ(to.Size, 11);
  EXPECT_EQ(to.Color, 0x000000FFu);
  EXPECT_TRUE(to.Bold && to.Italic && to.Underline);
}

// The stand-in library's menus view, read through the interfaces across the library border.
TEST(ViewModels, StandinMenusViewReadAcrossTheLibraryBorder) {
  void* lib = dlopen(STANDIN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using TMenusProc = void (*)(IMenusViewModel**, const char*, const char*);
  using TLiveProc = int (*)();
  // The plain names are found because the library exports them as extern "C". The compiler cannot
  // check these casts, so the two function types must be kept equal to the exports by hand.
  auto getMenus = reinterpret_cast<TMenusProc>(dlsym(lib, "GeteVarnsMenusView"));
  auto live = reinterpret_cast<TLiveProc>(dlsym(lib, "StandinLiveObjects"));
  ASSERT_TRUE(getMenus && live);

  IMenusViewModel* menus = nullptr;
  getMenus(&menus, "/apps/01/", "main");
  ASSERT_NE(menus, nullptr);
  EXPECT_EQ(menus->GetAlign(), 2);
  EXPECT_EQ(menus->GetHeaderHeight(), 30);
  EXPECT_EQ(menus->GetIndent(), 8);
  void* out = nullptr;
  EXPECT_EQ(menus->QueryInterface(IMenusViewModel::kIID, &out), kInfOk);
  EXPECT_EQ(out, menus);
  // The view is created with count 1 and the query made it 2. This gives back the query's
  // reference; the first one keeps menus valid.
  menus->Release();

  IActionList* actions = menus->GetActions();
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->GetCount(), 4);
  EXPECT_EQ(actions->GetItem(4), nullptr);
  std::string seen;
  for (int i = 0; i < actions->GetCount(); ++i) {
    IAction* a = actions->GetItem(i);
    // An action becomes its id, the parent id in angle brackets, "!" if always visible, then ";":
    // A1 under A gives "A1<A>;" and B gives "B<>!;".
    seen += a->GetId() + "<" + a->GetParentId() + ">" + (a->GetAlwaysVisible() ? "!" : "") + ";";
  }
  EXPECT_EQ(seen, "A<>;A1<A>;A2<A>;B<>!;");
  IAction* a1 = actions->GetItem(1);
  EXPECT_EQ(a1->GetCaption(), "Caption A1");
  EXPECT_EQ(a1->GetFuncCode(), "A1");
  EXPECT_EQ(a1->GetExecProp()->GetAppCode(), "01");
  EXPECT_EQ(a1->GetExecProp()->GetExecMode(), kExecFunction);
  EXPECT_EQ(a1->GetExecProp()->GetParams(), "funccode=A1;");
  EXPECT_TRUE(a1->GetFont()->GetBold());
  EXPECT_EQ(a1->GetFont()->GetSize(), 12);
  EXPECT_EQ(a1->GetIcon()->GetNormal()->GetFileName(), "A1.png");
  EXPECT_TRUE(a1->GetVisible());
  EXPECT_EQ(actions->GetTailAction()->GetId(), "B");
  EXPECT_EQ(actions->GetDivider()->GetId(), "A");

  // A model copied from the stand-in's keeps nothing of it.
  TBaseFontModel font;
  font.Assign(a1->GetFont());
  EXPECT_TRUE(font.Bold);

  IMenusViewModel* broken = nullptr;
  getMenus(&broken, "/apps/01/", "throw-at-3");
  ASSERT_NE(broken, nullptr);
  EXPECT_NE(broken->GetActions()->GetItem(1), nullptr);
  EXPECT_THROW(broken->GetActions()->GetItem(2), std::exception);

  EXPECT_GT(live(), 0);
  menus->Release();
  broken->Release();
  // Each view counts 6 objects (the view, its list and four actions), 12 for both. The last
  // release of a view frees its list, which releases the actions, so none may remain.
  EXPECT_EQ(live(), 0);
  // Unloading comes last because the objects' destructors are code inside the library.
  dlclose(lib);
}

}  // namespace
}  // namespace corvell
