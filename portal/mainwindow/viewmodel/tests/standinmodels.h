#pragma once
// Plain implementations of the panel view models for the stand-ins of the tax-view module
// that tests load: every value is a field, sub-models are owned models, placeholders do
// nothing. The basic three operations are left to the stand-in (its own counting).
#include <cstdint>
#include <string>
#include <vector>

#include "viewmodel/execprop.h"
#include "viewmodel/models.h"
#include "viewmodel/navmodel.h"

namespace corvell::standin {

// The IBaseViewModel part of every element.
template <typename Intf>
class TBaseView : public Intf {
 public:
  IColorModel* GetBackColor() const override { return &backColor; }
  IImageModel* GetBackImage() const override { return &backImage; }
  bool GetEnabled() const override { return enabled; }
  std::int32_t GetHeight() const override { return height; }
  bool GetVisible() const override { return visible; }
  std::int32_t GetWidth() const override { return width; }
  // Copies the values in; the caller keeps its own model, and a null changes nothing.
  void SetBackColor(IColorModel* value) override { backColor.Assign(value); }
  // Copying an image model brings the four pictures but not the alignment, which has to be set on
  // backImage itself.
  void SetBackImage(IImageModel* value) override { backImage.Assign(value); }
  void SetEnabled(bool value) override { enabled = value; }
  void SetHeight(std::int32_t value) override { height = value; }
  void SetVisible(bool value) override { visible = value; }
  void SetWidth(std::int32_t value) override { width = value; }

  // These are mutable because the const getters hand out non-const pointers to them. No reference
  // is counted for such a pointer, and it ends with the element.
  mutable TBaseColorModel backColor;
  mutable TBaseImageModel backImage;
  // Both start as true, so an action reads as visible even if its maker never sets the field.
  bool enabled = true, visible = true;
  std::int32_t height = 0, width = 0;
};

class TAction : public TBaseView<IAction> {
 public:
  std::string GetId() const override { return id; }
  std::string GetCaption() const override { return caption; }
  bool GetFlag() const override { return flag; }
  std::string GetParentId() const override { return parentId; }
  std::int32_t GetTag() const override { return tag; }
  std::string GetFuncCode() const override { return funcCode; }
  bool GetAlwaysVisible() const override { return alwaysVisible; }
  IExecPropModel* GetExecProp() const override { return &exec; }
  IFont* GetFont() const override { return &font; }
  std::string GetHint() const override { return hint; }
  IImageModel* GetIcon() const override { return &icon; }
  // Both margin arrays hold top, left, right, bottom at 0 to 3; getters and setters have to keep
  // to the same order.
  std::int32_t GetMarginTop() const override { return margins[0]; }
  std::int32_t GetMarginLeft() const override { return margins[1]; }
  std::int32_t GetMarginRight() const override { return margins[2]; }
  std::int32_t GetMarginBottom() const override { return margins[3]; }
  std::int32_t GetTitleMarginTop() const override { return titleMargins[0]; }
  std::int32_t GetTitleMarginLeft() const override { return titleMargins[1]; }
  std::int32_t GetTitleMarginRight() const override { return titleMargins[2]; }
  std::int32_t GetTitleMarginBottom() const override { return titleMargins[3]; }
  std::uint8_t GetGlyphLayout() const override { return glyphLayout; }
  IImageModel* GetSubMenuSign() const override { return &subMenuSign; }
  bool GetShowDivider() const override { return showDivider; }
  void SetId(const std::string& value) override { id = value; }
  void SetParentId(const std::string& value) override { parentId = value; }
  void SetCaption(const std::string& value) override { caption = value; }
  void SetFlag(bool value) override { flag = value; }
  void SetTag(std::int32_t value) override { tag = value; }
  // Changes the action's own code and leaves the command in exec alone. That is why the maker of
  // action "A1" sets funcCode to "A1" and also Params to "funccode=A1;".
  void SetFuncCode(const std::string& value) override { funcCode = value; }
  void SetAlwaysVisible(bool value) override { alwaysVisible = value; }
  void SetExecProp(IExecPropModel* value) override { exec.Assign(value); }
  void SetFont(IFont* value) override { font.Assign(value); }
  void SetHint(const std::string& value) override { hint = value; }
  void SetIcon(IImageModel* value) override { icon.Assign(value); }
  void SetMarginTop(std::int32_t value) override { margins[0] = value; }
  void SetMarginLeft(std::int32_t value) override { margins[1] = value; }
  void SetMarginRight(std::int32_t value) override { margins[2] = value; }
  void SetMarginBottom(std::int32_t value) override { margins[3] = value; }
  void SetTitleMarginTop(std::int32_t value) override { titleMargins[0] = value; }
  void SetTitleMarginLeft(std::int32_t value) override { titleMargins[1] = value; }
  void SetTitleMarginRight(std::int32_t value) override { titleMargins[2] = value; }
  void SetTitleMarginBottom(std::int32_t value) override { titleMargins[3] = value; }
  // Stored as given, without a range check: 5 comes back as 5, and ReadGlyphLayout then turns it
  // into 0.
  void SetGlyphLayout(std::uint8_t value) override { glyphLayout = value; }
  void SetSubMenuSign(IImageModel* value) override { subMenuSign.Assign(value); }
  void SetShowDivider(bool value) override { showDivider = value; }
  std::uint32_t GetDividerColor() const override { return dividerColor; }
  void SetDividerColor(std::uint32_t value) override { dividerColor = value; }

  std::string id, caption, parentId, funcCode, hint;
  bool flag = false, alwaysVisible = false, showDivider = false;
  std::int32_t tag = 0;
  std::int32_t margins[4] = {}, titleMargins[4] = {};
  std::uint8_t glyphLayout = kGlyphAbove;
  std::uint32_t dividerColor = 0;
  mutable TExecPropModel exec;
  mutable TBaseFontModel font;
  mutable TBaseImageModel icon, subMenuSign;
};

// The IPanel part of a bar or area.
template <typename Intf>
class TPanel : public TBaseView<Intf> {
 public:
  std::int32_t GetAlign() const override { return align; }
  // The numbering runs on in the derived classes: 1 to 5 here, 6 to 15 in TActionList. The
  // interface's declaration fixes the slot of each placeholder, so the order of the overrides here
  // does not matter.
  void Reserved1() override {}
  std::int32_t GetHeaderHeight() const override { return headerHeight; }
  std::int32_t GetIndent() const override { return indent; }
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}

  std::int32_t align = 0, headerHeight = 0, indent = 0;
};

// A bar of actions the list does not own (the stand-in frees them).
class TActionList : public TPanel<IActionList> {
 public:
  void Reserved6() override {}
  void Reserved7() override {}
  void Reserved8() override {}
  IAction* GetTailAction() const override { return tail; }
  IAction* GetDivider() const override { return divider; }
  // An index out of range gives null: with four items, 0 to 3 answer and -1 and 4 do not. The
  // check for a negative index has to come before the cast, which would turn -1 into a huge
  // number.
  IAction* GetItem(std::int32_t index) const override {
    return index >= 0 && index < GetCount() ? items[static_cast<std::size_t>(index)] : nullptr;
  }
  void Reserved9() override {}
  void Reserved10() override {}
  void Reserved11() override {}
  void Reserved12() override {}
  void Reserved13() override {}
  void Reserved14() override {}
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(items.size()); }
  void Reserved15() override {}

  std::vector<IAction*> items;
  IAction* tail = nullptr;
  IAction* divider = nullptr;
};

// The images are members and live as long as the navigator; the four bars are borrowed pointers,
// null until set.
class TNavigator : public TPanel<INavigatorViewModel> {
 public:
  IActionList* GetChannelBar() const override { return channel; }
  IActionList* GetToolBar() const override { return toolBar; }
  IActionList* GetSecondToolBar() const override { return secondToolBar; }
  IImageModel* GetLogo() const override { return &logo; }
  IImageModel* GetLeftBack() const override { return &leftBack; }
  IImageModel* GetMainBack() const override { return &mainBack; }
  IImageModel* GetRightBack() const override { return &rightBack; }
  IActionList* GetSysBar() const override { return sysBar; }
  std::string GetBannerClassName() const override { return banner; }

  IActionList* channel = nullptr;
  IActionList* toolBar = nullptr;
  IActionList* secondToolBar = nullptr;
  IActionList* sysBar = nullptr;
  mutable TBaseImageModel logo, leftBack, mainBack, rightBack;
  std::string banner;
};

class TMenuBar : public TPanel<IMenuBarViewModel> {
 public:
  // This is a single picture, unlike the navigator's logo, which is an image model with one
  // picture per state.
  IImageProperty* GetLogo() const override { return &logo; }
  IAction* GetTitle() const override { return title; }
  void Reserved6() override {}
  IImageModel* GetLeftBarBack() const override { return &leftBarBack; }
  IMenuBottomViewModel* GetBottom() const override { return bottom; }

  mutable TBaseImageProperty logo;
  mutable TBaseImageModel leftBarBack;
  IAction* title = nullptr;
  IMenuBottomViewModel* bottom = nullptr;
};

class TMenus : public TPanel<IMenusViewModel> {
 public:
  IActionList* GetActions() const override { return actions; }
  void Reserved6() override {}

  IActionList* actions = nullptr;
};

}  // namespace corvell::standin
