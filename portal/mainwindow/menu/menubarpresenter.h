#pragma once
// The menu-bar presenter: styles the main window's left area around the left menu from a
// sub-application's menu-bar view model (logo, title, header, left bar background, the
// bottom with the resize button and the code picture) and collapses the menu to a narrow
// strip of pop-up sub-menus and back. Main thread only.
#include <string>

#include <QWidget>

#include "hosting/mainframeservices.h"
#include "menu/menuplan.h"

class QLabel;

namespace corvell {

class TMenuBar;
class TPNGImageButtonEx;

// An image button of the shell controls (a TPNGImageButtonEx) as a plain widget: the menu
// bar's and the image button's headers cannot meet in one source file.
QWidget* CreateImageButton(QWidget* parent, const char* name);
// The collapse plan applied to the left menu bar (defined beside the menu-view presenter):
// top items' sub-menus, header items, signs, the collapsed decoration and the repaint.
void ApplyCollapseToMenu(TMenuBar* bar, const TCollapsePlan& plan, bool collapse, const TFileExistsFn& exists);

// The bottom panel of the left area: paints the separator line above its resize button.
class TMenuBottomPanel : public QWidget {
 public:
  explicit TMenuBottomPanel(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetCollapsed(bool collapsed);
  bool Collapsed() const { return collapsed_; }
  void SetResizeButton(QWidget* button) { resizeButton_ = button; }
  // The line as painted now.
  TSeparatorLine Separator() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool collapsed_ = false;
  QWidget* resizeButton_ = nullptr;
};

// The left area's controls the presenter styles.
struct TMenuBarControls {
  TMenuBar* leftMenu = nullptr;
  QLabel* captionLabel = nullptr;
  QLabel* logoImage = nullptr;
  QWidget* tipButton = nullptr;     // image buttons (CreateImageButton)
  QLabel* captionBottomImage = nullptr;
  QLabel* leftBarBackImage = nullptr;
  QWidget* captionPanel = nullptr;
  QWidget* listPanel = nullptr;
  TMenuBottomPanel* bottomPanel = nullptr;
  QWidget* bottomClientPanel = nullptr;
  QWidget* headerPanel = nullptr;
  QWidget* resizeButton = nullptr;
  QLabel* codeImage = nullptr;
  QWidget* codePanel = nullptr;
  QWidget* tempLeftPanel = nullptr;
  QWidget* menuBody = nullptr;
  QWidget* rightMarginPanel = nullptr;
};

class TAppMenuBarPresenter : public IAppMenuBarPresenter {
 public:
  // Takes the resize button's click for ToggleCollapse.
  explicit TAppMenuBarPresenter(TMenuBarControls controls);

  // IAppMenuBarPresenter
  void SetAppPath(const std::string& path) override { skinPath_ = path; }
  void SetViewModel(IMenuBarViewModel* view) override { model_ = view; }
  void Rebuild() override { Refresh(); }
  void SetTitle(const std::string& title) override;
  std::string Title() override { return title_; }
  void SetLeftMargin(int pixels) override;
  void SetImage(const TPicture* picture) override;
  void LoadImageFile(const std::string& file) override;

  // Nothing without a model; else size, header, left bar background, bottom (expanded),
  // code picture and the left area's colour.
  void Refresh();
  void ApplySize();
  void ApplyHeader();
  void ApplyLeftBarBack();
  void ApplyBottom(bool collapsed);
  void ApplyCodeImage();
  void ApplyLeftMenuBgColor();
  // The resize button's click: collapses or expands the menu.
  void ToggleCollapse();

  const std::string& SkinPath() const { return skinPath_; }
  IMenuBarViewModel* Model() const { return model_; }
  bool Expanded() const { return expanded_; }
  int ExpandedWidth() const { return expandedWidth_; }
  int CollapsedWidth() const { return collapsedWidth_; }
  int ResizeLeft() const { return resizeLeft_; }
  bool TipShown() const { return tipShown_; }
  int TitleLeft() const { return titleLeft_; }
  // Tests replace the platform's file test.
  void SetFileExists(TFileExistsFn exists) { exists_ = std::move(exists); }

 private:
  void StyleButton(QWidget* button, IImageModel* model);
  void LoadLabel(QLabel* label, const std::string& file);
  void SetListWidth(int width);

  TMenuBarControls c_;
  std::string skinPath_;
  IMenuBarViewModel* model_ = nullptr;
  bool expanded_ = true;
  int expandedWidth_ = 0;
  int collapsedWidth_ = 40;
  int resizeLeft_ = 0;
  bool tipShown_ = false;
  std::string title_;
  int titleLeft_ = 66;
  TFileExistsFn exists_;
};

}  // namespace corvell
