// The left area styled from a menu-bar view model, and collapsing the menu.
#include "menu/menubarpresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include <filesystem>
#include <memory>
#include <string>

#include "menu/menupresenter.h"
#include "menubar/MenuBar.h"
#include "standinmodels.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Creates the one QApplication that widgets need, unless one exists. QApplication keeps references
// to argc and argv, so these are static and outlive the call. The platform variable is set before
// construction, which is when Qt reads it, and a value from the environment wins. The application
// is never deleted, so it stays valid for every test in the process.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "menubarpresenter_tests";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Adds the interface plumbing to a model. The counts are constant and Release never deletes, so
// the models can be plain fixture members whose lifetime the fixture alone decides.
template <typename Base>
class TCounted : public Base {
 public:
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return kInfNoInterface;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

// Implements the interface directly, so it repeats the plumbing of TCounted. Both actions stay
// null in these tests.
class TBottom : public IMenuBottomViewModel {
 public:
  long QueryInterface(const char*, void** out) override {
    if (out) *out = nullptr;
    return kInfNoInterface;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  IAction* GetExpanded() const override { return expanded; }
  IAction* GetCollapsed() const override { return collapsed; }
  IImageModel* GetCodeImage() const override { return &code; }
  IAction* expanded = nullptr;
  IAction* collapsed = nullptr;
  // Mutable because the const getter hands out a non-const pointer to it.
  mutable TBaseImageModel code;
};

using TFakeBar = TCounted<standin::TMenuBar>;
using TFakeAction = TCounted<standin::TAction>;

class MenuBarPresenter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApp(); }
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("menubarpresenter_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "images");
    // The picture is 20 by 10, unlike the 33 by 44 set on the model later, so a test can tell
    // which of the two sizes was used.
    QImage img(20, 10, QImage::Format_ARGB32);
    img.fill(Qt::red);
    img.save(QString::fromStdString((dir_ / "code.png").string()));
    img.save(QString::fromStdString((dir_ / "images" / "Itembkg_3.png").string()));

    window_ = std::make_unique<QWidget>();
    auto* list = new QWidget(window_.get());
    // This width and the resize button's x of 150 are set before the presenter is built, because
    // the tests expect them back as its expanded width and resize position.
    list->resize(200, 500);
    c_.listPanel = list;
    c_.leftMenu = new TMenuBar(list);
    c_.captionLabel = new QLabel(list);
    c_.captionLabel->move(12, 3);
    c_.logoImage = new QLabel(list);
    c_.tipButton = CreateImageButton(list, "tip");
    c_.captionBottomImage = new QLabel(list);
    c_.leftBarBackImage = new QLabel(list);
    c_.captionPanel = new QWidget(list);
    c_.headerPanel = new QWidget(list);
    c_.bottomPanel = new TMenuBottomPanel(list);
    c_.bottomClientPanel = new QWidget(c_.bottomPanel);
    c_.resizeButton = CreateImageButton(c_.bottomPanel, "resize");
    c_.resizeButton->setGeometry(150, 0, 20, 30);
    c_.codePanel = new QWidget(list);
    c_.codeImage = new QLabel(c_.codePanel);
    c_.tempLeftPanel = new QWidget(list);
    c_.menuBody = new QWidget(list);
    c_.rightMarginPanel = new QWidget(list);
    // These 5 pixels are added to the collapsed width of 40 while the panel is visible; it starts
    // hidden, so a test has to show it to get 45.
    c_.rightMarginPanel->resize(5, 10);
    c_.rightMarginPanel->hide();
    // isVisible() is true only when all ancestors are shown too, so without this every visibility
    // check for true would fail.
    window_->show();
    presenter_ = std::make_unique<TAppMenuBarPresenter>(c_);
    presenter_->SetAppPath(dir_.string() + "/");
    model_.width = 180;
    model_.title = &title_;
    title_.caption = "子系统";
  }
  // The presenter goes first, while the widgets it was given still exist. Resetting it here also
  // ends it before the models, which are declared after it and would otherwise be destroyed
  // earlier.
  void TearDown() override {
    presenter_.reset();
    window_.reset();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::unique_ptr<QWidget> window_;
  TMenuBarControls c_;
  std::unique_ptr<TAppMenuBarPresenter> presenter_;
  TFakeBar model_;
  TFakeAction title_;
  TBottom bottom_;
};

// Without a view model, Refresh leaves the caption and the panel width alone.
TEST_F(MenuBarPresenter, CreationValuesAndRefreshWithoutModel) {
  EXPECT_TRUE(presenter_->Expanded());
  EXPECT_EQ(presenter_->CollapsedWidth(), 40);
  EXPECT_EQ(presenter_->TitleLeft(), 66);
  EXPECT_EQ(presenter_->ExpandedWidth(), 200);
  EXPECT_EQ(presenter_->ResizeLeft(), 150);
  c_.captionLabel->setText("as is");
  presenter_->Refresh();
  EXPECT_EQ(c_.captionLabel->text().toStdString(), "as is");
  EXPECT_EQ(c_.listPanel->width(), 200);
}

TEST_F(MenuBarPresenter, RefreshStylesTheArea) {
  presenter_->SetViewModel(&model_);
  presenter_->Rebuild();
  // The width now comes from the model's 180 instead of the 200 from SetUp.
  EXPECT_EQ(c_.listPanel->width(), 180);
  EXPECT_EQ(c_.captionLabel->text().toStdString(), "子系统");
  // Without a bottom model the bottom panel hides, and so do the code picture and its panel.
  EXPECT_FALSE(c_.bottomPanel->isVisible());
  EXPECT_FALSE(c_.codePanel->isVisible());
  EXPECT_FALSE(c_.codeImage->isVisible());

  // A code picture given as an existing absolute path shows with the picture's size.
  model_.bottom = &bottom_;
  // Changing the model alone shows nothing; each step below calls Refresh to have the new values
  // read.
  bottom_.code.Normal->FileName = (dir_ / "code.png").string();
  bottom_.code.Normal->Width = 33;
  bottom_.code.Normal->Height = 44;
  presenter_->Refresh();
  EXPECT_TRUE(c_.bottomPanel->isVisible());
  EXPECT_TRUE(c_.codePanel->isVisible());
  EXPECT_TRUE(c_.codeImage->isVisible());
  EXPECT_EQ(c_.codePanel->width(), 33);
  EXPECT_EQ(c_.codePanel->height(), 44);
  // A missing one hides image and panel.
  bottom_.code.Normal->FileName = "missing.png";
  presenter_->Refresh();
  EXPECT_FALSE(c_.codePanel->isVisible());
  EXPECT_FALSE(c_.codeImage->isVisible());
  // Relative names resolve against the skin folder.
  bottom_.code.Normal->FileName = "code.png";
  presenter_->Refresh();
  EXPECT_TRUE(c_.codeImage->isVisible());
}

TEST_F(MenuBarPresenter, TitleAndLeftMargin) {
  presenter_->SetTitle("标题");
  EXPECT_EQ(presenter_->Title(), "标题");
  EXPECT_EQ(c_.captionLabel->text().toStdString(), "标题");
  presenter_->SetTitle("");
  // An empty title leaves the label with its earlier text.
  EXPECT_EQ(c_.captionLabel->text().toStdString(), "标题");
  presenter_->SetLeftMargin(30);
  EXPECT_EQ(c_.captionLabel->x(), 30);
  presenter_->SetLeftMargin(-1);
  EXPECT_EQ(c_.captionLabel->x(), 30);
  // A negative margin is remembered but does not move the label, so the stored value and the
  // label's x differ here.
  EXPECT_EQ(presenter_->TitleLeft(), -1);
}

// Two top items with two sub-items each are collapsed, expanded and collapsed again, and the same
// items are checked after the first two steps.
TEST_F(MenuBarPresenter, CollapseAndExpandTheMenu) {
  TAppMenuNode root;
  root.SetLevel(-1);
  for (const char* id : {"1", "2"}) {
    TAppMenuNode* n = root.AddChild();
    n->Id = id;
    n->FuncCode = "F";
    n->Level = 1;
    n->Visible = true;
    for (int k = 0; k < 2; ++k) {
      TAppMenuNode* s = n->AddChild();
      s->Id = std::string(id) + std::to_string(k);
      s->Level = 2;
      s->Visible = true;
    }
  }
  TMenuViewHost host;
  host.window = window_.get();
  host.bar = c_.leftMenu;
  // Declared after root, so it is destroyed first and never outlives the nodes it points to.
  TMenuViewPresenter menu(host);
  menu.SetRoot(&root);
  // An assert, since the checks below index into the items that this build creates.
  ASSERT_TRUE(menu.ShowMenus(nullptr));
  model_.bottom = &bottom_;
  presenter_->SetViewModel(&model_);
  TTvMenus& menus = c_.leftMenu->Menus();

  c_.rightMarginPanel->show();
  presenter_->ToggleCollapse();
  EXPECT_FALSE(presenter_->Expanded());
  // 40 for the strip plus 5 for the visible right-margin panel.
  EXPECT_EQ(c_.listPanel->width(), 45);
  EXPECT_EQ(c_.resizeButton->x(), 8);
  EXPECT_TRUE(c_.bottomPanel->Collapsed());
  EXPECT_TRUE(c_.tempLeftPanel->isVisible());
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenus& subs = menus.Items(i)->SubMenus();
    EXPECT_EQ(subs.MenuContainer().DisplayStyle(), dsPopup);
    // The first sub-item shows only while its menu is a popup; after expanding, the same item is
    // hidden again.
    EXPECT_TRUE(subs.Items(0)->Visible());
    EXPECT_FALSE(menus.Items(i)->Styles().NormalStyle().SubMenuSign().Visible());
    EXPECT_FALSE(menus.Items(i)->Styles().FocusedStyle().BackgroundImage().Picture().Empty());
    EXPECT_FALSE(subs.MenuContainer().Border().BorderSides().Contains(sdLeft));
  }
  // Only the sub-menus turn into popups; the bar itself keeps its expanded style.
  EXPECT_EQ(menus.MenuContainer().DisplayStyle(), dsExpand);

  presenter_->ToggleCollapse();
  EXPECT_TRUE(presenter_->Expanded());
  // Back to the width at creation, not the model's 180, as this test sets the view model but never
  // calls Rebuild or Refresh.
  EXPECT_EQ(c_.listPanel->width(), 200);
  EXPECT_EQ(c_.resizeButton->x(), 150);
  EXPECT_FALSE(c_.bottomPanel->Collapsed());
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenus& subs = menus.Items(i)->SubMenus();
    EXPECT_EQ(subs.MenuContainer().DisplayStyle(), dsExpand);
    EXPECT_FALSE(subs.Items(0)->Visible());
    EXPECT_TRUE(menus.Items(i)->Styles().NormalStyle().SubMenuSign().Visible());
    EXPECT_TRUE(menus.Items(i)->Styles().FocusedStyle().BackgroundImage().Picture().Empty());
    EXPECT_TRUE(subs.MenuContainer().Border().BorderSides().Contains(sdLeft));
    // One level further down the menus stay popups even when the menu is expanded.
    EXPECT_EQ(subs.Items(1)->SubMenus().MenuContainer().DisplayStyle(), dsPopup);
  }

  // Without the right-margin panel the strip is 40 wide.
  c_.rightMarginPanel->hide();
  // The margin panel's visibility counts at the moment of the toggle, so the same presenter now
  // gives 40 instead of 45.
  presenter_->ToggleCollapse();
  EXPECT_EQ(c_.listPanel->width(), 40);
}

// The line lies at half the height, 40 / 2 = 20, and keeps 5 pixels free at both ends of the 100
// wide panel. Collapsed, it spans the full width. The separator is held as a copy, so it is
// fetched again after the change.
TEST_F(MenuBarPresenter, BottomSeparator) {
  c_.bottomPanel->resize(100, 40);
  TSeparatorLine line = c_.bottomPanel->Separator();
  EXPECT_EQ(line.Y, 20);
  EXPECT_EQ(line.X1, 5);
  EXPECT_EQ(line.X2, 95);
  c_.bottomPanel->SetCollapsed(true);
  line = c_.bottomPanel->Separator();
  EXPECT_EQ(line.X1, 0);
  EXPECT_EQ(line.X2, 100);
}

}  // namespace
}  // namespace corvell
