#pragma once
// The view models of the portal's navigation: colours, pictures, fonts, commands and the
// visible elements built from them (items of a bar or menu, bars, the banner, the left menu
// area of a sub-application, the menus of a view). Reference-counted interfaces:
// QueryInterface, AddRef and Release come first, each interface's operations follow its
// parent's in the order below; the tax-view module that implements the panel models
// depends on that order, so operations the portal does not call keep their places as
// Reserved placeholders. Texts are UTF-8, flags bool, bytes uint8_t, numbers int32_t,
// colours uint32_t as $00BBGGRR (0: not set where the readers say so).
// A getter of a sub-model answers the model its object owns (valid while that object
// lives); a setter of a sub-model copies the given model's values.
// Qt-free; main thread only.
#include <cstdint>
#include <string>

namespace corvell {

// QueryInterface answers.
inline constexpr long kInfOk = 0;
inline constexpr long kInfNoInterface = static_cast<long>(0x80004002L);

// The basic reference-counted interface.
class IInfBase {
 public:
  static constexpr const char* kIID = "{00000000-0000-0000-C000-000000000046}";
  virtual long QueryInterface(const char* iid, void** out) = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;

 protected:
  ~IInfBase() = default;
};

class IColorModel : public IInfBase {
 public:
  static constexpr const char* kIID = "{D6726247-9A21-48FD-8F93-D081F547B8DC}";
  virtual std::uint32_t GetColor() const = 0;  // the background colour
  virtual std::uint32_t GetColor2() const = 0;
  virtual std::uint32_t GetColor3() const = 0;
  virtual void SetColor(std::uint32_t value) = 0;
  virtual void SetColor2(std::uint32_t value) = 0;
  virtual void SetColor3(std::uint32_t value) = 0;

 protected:
  ~IColorModel() = default;
};

// One picture with its layout.
class IImageProperty : public IInfBase {
 public:
  static constexpr const char* kIID = "{8ADB4F46-D912-485D-99B6-F9632D813470}";
  virtual std::int32_t GetHeight() const = 0;
  // Absolute, or relative to a skin folder.
  virtual std::string GetFileName() const = 0;
  // The fill of the state the picture stands for.
  virtual std::uint32_t GetColor() const = 0;
  virtual bool GetStretch() const = 0;
  virtual bool GetRepeat() const = 0;
  virtual bool GetTransparent() const = 0;
  virtual bool GetVisible() const = 0;
  // For the banner logo 999 collapses the logo area.
  virtual std::int32_t GetWidth() const = 0;
  virtual void SetHeight(std::int32_t value) = 0;
  virtual void SetFileName(const std::string& value) = 0;
  virtual void SetColor(std::uint32_t value) = 0;
  virtual void SetStretch(bool value) = 0;
  virtual void SetRepeat(bool value) = 0;
  virtual void SetTransparent(bool value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual void SetWidth(std::int32_t value) = 0;
  virtual std::int32_t GetMarginLeft() const = 0;
  virtual void SetMarginLeft(std::int32_t value) = 0;
  virtual std::int32_t GetMarginTop() const = 0;
  virtual void SetMarginTop(std::int32_t value) = 0;
  virtual std::int32_t GetMarginRight() const = 0;
  virtual void SetMarginRight(std::int32_t value) = 0;
  virtual std::int32_t GetMarginBottom() const = 0;
  virtual void SetMarginBottom(std::int32_t value) = 0;

 protected:
  ~IImageProperty() = default;
};

// Alignment bytes of an image model.
inline constexpr std::uint8_t kAlignStart = 0;   // left / top
inline constexpr std::uint8_t kAlignCenter = 1;
inline constexpr std::uint8_t kAlignEnd = 2;     // right / bottom
// How readers take an alignment byte: any value outside 0-2 acts as left/top.
inline constexpr std::uint8_t ReadAlign(std::uint8_t value) { return value <= kAlignEnd ? value : kAlignStart; }

// The pictures of the four states of an item.
class IImageModel : public IInfBase {
 public:
  static constexpr const char* kIID = "{20648099-0A50-406F-9459-EFCD808CD81E}";
  virtual IImageProperty* GetDisabled() const = 0;
  virtual IImageProperty* GetFocused() const = 0;
  virtual IImageProperty* GetNormal() const = 0;
  virtual IImageProperty* GetSelected() const = 0;
  virtual std::uint8_t GetHorzAlign() const = 0;
  virtual std::uint8_t GetVertAlign() const = 0;
  virtual void SetHorzAlign(std::uint8_t value) = 0;
  virtual void SetVertAlign(std::uint8_t value) = 0;

 protected:
  ~IImageModel() = default;
};

// AppType values of a command.
inline constexpr std::uint8_t kAppTypePortal = 0;
// ExecMode values of a command (others pass through to the executor).
inline constexpr std::uint8_t kExecSwitch = 0;    // open the sub-application's view
inline constexpr std::uint8_t kExecFunction = 1;  // run the function under "funccode"
// EventType values of a command.
inline constexpr std::uint8_t kEventClick = 0;
inline constexpr std::uint8_t kEventSelect = 1;
inline constexpr std::uint8_t kEventMouseEnter = 2;

// The command a menu item runs.
class IExecPropModel : public IInfBase {
 public:
  static constexpr const char* kIID = "{4EE90A7C-D807-44C9-A758-9DE5C4D7000B}";
  virtual std::uint8_t GetAppType() const = 0;
  virtual std::string GetAppCode() const = 0;
  virtual std::string GetFuncCode() const = 0;
  virtual std::uint8_t GetExecMode() const = 0;
  // "key=value;" pairs.
  virtual std::string GetParams() const = 0;
  virtual std::uint8_t GetEventType() const = 0;
  virtual void SetAppType(std::uint8_t value) = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetExecMode(std::uint8_t value) = 0;
  virtual void SetParams(const std::string& value) = 0;
  virtual void SetEventType(std::uint8_t value) = 0;
  virtual void SetFuncCode(const std::string& value) = 0;

 protected:
  ~IExecPropModel() = default;
};

// Common to every visible element.
class IBaseViewModel : public IInfBase {
 public:
  static constexpr const char* kIID = "{AF2A6CD0-629C-4392-A726-2B135E4A8178}";
  virtual IColorModel* GetBackColor() const = 0;
  virtual IImageModel* GetBackImage() const = 0;
  virtual bool GetEnabled() const = 0;
  virtual std::int32_t GetHeight() const = 0;
  virtual bool GetVisible() const = 0;
  virtual std::int32_t GetWidth() const = 0;
  virtual void SetBackColor(IColorModel* value) = 0;
  virtual void SetBackImage(IImageModel* value) = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetHeight(std::int32_t value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual void SetWidth(std::int32_t value) = 0;

 protected:
  ~IBaseViewModel() = default;
};

class IFont : public IInfBase {
 public:
  static constexpr const char* kIID = "{D40286E4-5961-4A85-977A-D61FC7946BD4}";
  virtual bool GetBold() const = 0;
  virtual std::uint32_t GetColor() const = 0;
  virtual bool GetItalic() const = 0;
  virtual std::string GetName() const = 0;
  virtual std::int32_t GetSize() const = 0;  // points
  virtual bool GetUnderline() const = 0;
  virtual void SetBold(bool value) = 0;
  virtual void SetColor(std::uint32_t value) = 0;
  virtual void SetItalic(bool value) = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual void SetSize(std::int32_t value) = 0;
  virtual void SetUnderline(bool value) = 0;

 protected:
  ~IFont() = default;
};

// Where an item's icon stands against its caption.
inline constexpr std::uint8_t kGlyphAbove = 0;
inline constexpr std::uint8_t kGlyphLeft = 1;
inline constexpr std::uint8_t kGlyphBelow = 2;
inline constexpr std::uint8_t kGlyphRight = 3;
// How readers take a glyph layout byte: any value outside 0-3 acts as above.
inline constexpr std::uint8_t ReadGlyphLayout(std::uint8_t value) { return value <= kGlyphRight ? value : kGlyphAbove; }

// One item of a bar or menu.
class IAction : public IBaseViewModel {
 public:
  static constexpr const char* kIID = "{C7CD941E-D119-42CC-B7AF-1886D9C53E62}";
  // The menu code, or a fixed identifier such as "ZEVO-HOME".
  virtual std::string GetId() const = 0;
  virtual std::string GetCaption() const = 0;
  virtual bool GetFlag() const = 0;           // carried, not interpreted
  virtual std::string GetParentId() const = 0;  // "" at the top
  virtual std::int32_t GetTag() const = 0;    // carried, not interpreted
  virtual std::string GetFuncCode() const = 0;
  // Exempt from the availability rules.
  virtual bool GetAlwaysVisible() const = 0;
  virtual IExecPropModel* GetExecProp() const = 0;
  virtual IFont* GetFont() const = 0;
  virtual std::string GetHint() const = 0;
  virtual IImageModel* GetIcon() const = 0;
  virtual std::int32_t GetMarginTop() const = 0;
  virtual std::int32_t GetMarginLeft() const = 0;
  virtual std::int32_t GetMarginRight() const = 0;
  virtual std::int32_t GetMarginBottom() const = 0;
  virtual std::int32_t GetTitleMarginTop() const = 0;
  virtual std::int32_t GetTitleMarginLeft() const = 0;
  virtual std::int32_t GetTitleMarginRight() const = 0;
  virtual std::int32_t GetTitleMarginBottom() const = 0;
  virtual std::uint8_t GetGlyphLayout() const = 0;
  // The sign that marks an item with children.
  virtual IImageModel* GetSubMenuSign() const = 0;
  virtual bool GetShowDivider() const = 0;
  virtual void SetId(const std::string& value) = 0;
  virtual void SetParentId(const std::string& value) = 0;
  virtual void SetCaption(const std::string& value) = 0;
  virtual void SetFlag(bool value) = 0;
  virtual void SetTag(std::int32_t value) = 0;
  virtual void SetFuncCode(const std::string& value) = 0;
  virtual void SetAlwaysVisible(bool value) = 0;
  virtual void SetExecProp(IExecPropModel* value) = 0;
  virtual void SetFont(IFont* value) = 0;
  virtual void SetHint(const std::string& value) = 0;
  virtual void SetIcon(IImageModel* value) = 0;
  virtual void SetMarginTop(std::int32_t value) = 0;
  virtual void SetMarginLeft(std::int32_t value) = 0;
  virtual void SetMarginRight(std::int32_t value) = 0;
  virtual void SetMarginBottom(std::int32_t value) = 0;
  virtual void SetTitleMarginTop(std::int32_t value) = 0;
  virtual void SetTitleMarginLeft(std::int32_t value) = 0;
  virtual void SetTitleMarginRight(std::int32_t value) = 0;
  virtual void SetTitleMarginBottom(std::int32_t value) = 0;
  virtual void SetGlyphLayout(std::uint8_t value) = 0;
  virtual void SetSubMenuSign(IImageModel* value) = 0;
  virtual void SetShowDivider(bool value) = 0;
  // The divider line's colour when it has no picture.
  virtual std::uint32_t GetDividerColor() const = 0;
  virtual void SetDividerColor(std::uint32_t value) = 0;

 protected:
  ~IAction() = default;
};

// A bar or area.
class IPanel : public IBaseViewModel {
 public:
  static constexpr const char* kIID = "{EB6BABA7-A5EE-4726-9478-103BF03B095D}";
  // 2 aligns a bound bar's items to the right, others to the left; the regional banner
  // centres its channel items at 1 and indents them at 0.
  virtual std::int32_t GetAlign() const = 0;
  virtual void Reserved1() = 0;
  // The height of the header strip drawn above the bar.
  virtual std::int32_t GetHeaderHeight() const = 0;
  // The indent of the channel items when GetAlign is 0.
  virtual std::int32_t GetIndent() const = 0;
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;

 protected:
  ~IPanel() = default;
};

// A bar with items.
class IActionList : public IPanel {
 public:
  static constexpr const char* kIID = "{87B3C406-CB47-4BF3-9750-C0B2A8098811}";
  virtual void Reserved6() = 0;
  virtual void Reserved7() = 0;
  virtual void Reserved8() = 0;
  // One more item the banner appends after the list's items on the channel bar.
  virtual IAction* GetTailAction() const = 0;
  // Describes the bar's divider.
  virtual IAction* GetDivider() const = 0;
  // The action at a zero-based index (nullptr out of range).
  virtual IAction* GetItem(std::int32_t index) const = 0;
  virtual void Reserved9() = 0;
  virtual void Reserved10() = 0;
  virtual void Reserved11() = 0;
  virtual void Reserved12() = 0;
  virtual void Reserved13() = 0;
  virtual void Reserved14() = 0;
  virtual std::int32_t GetCount() const = 0;
  virtual void Reserved15() = 0;

 protected:
  ~IActionList() = default;
};

// The whole banner; its base part sizes and colours the banner panel.
class INavigatorViewModel : public IPanel {
 public:
  static constexpr const char* kIID = "{AF00A519-772E-4FD1-9DBE-FE68D6A94C83}";
  // The channel bar (its colours also style the "more" popup).
  virtual IActionList* GetChannelBar() const = 0;
  virtual IActionList* GetToolBar() const = 0;
  // Bound by the regional banners; the standard banner has none.
  virtual IActionList* GetSecondToolBar() const = 0;
  virtual IImageModel* GetLogo() const = 0;
  // The left and right areas also take their widths from the Normal picture.
  virtual IImageModel* GetLeftBack() const = 0;
  virtual IImageModel* GetMainBack() const = 0;
  virtual IImageModel* GetRightBack() const = 0;
  virtual IActionList* GetSysBar() const = 0;
  // The class name of the banner the view is meant for ("TAppStandardBanner", a regional
  // banner).
  virtual std::string GetBannerClassName() const = 0;

 protected:
  ~INavigatorViewModel() = default;
};

// The area below a sub-application's left menu.
class IMenuBottomViewModel : public IInfBase {
 public:
  // Styles the resize button (its icon model) in the expanded state.
  virtual IAction* GetExpanded() const = 0;
  virtual IAction* GetCollapsed() const = 0;
  // The code picture shown under the menu.
  virtual IImageModel* GetCodeImage() const = 0;

 protected:
  ~IMenuBottomViewModel() = default;
};

// The left menu area of a sub-application.
class IMenuBarViewModel : public IPanel {
 public:
  static constexpr const char* kIID = "{47B67FE9-F575-496B-A4B9-424F1666B76C}";
  // The picture above the menu.
  virtual IImageProperty* GetLogo() const = 0;
  // The title: caption, font, back colour and image; its icon is the tip button's picture.
  virtual IAction* GetTitle() const = 0;
  virtual void Reserved6() = 0;
  // The left bar's background (its normal picture is used).
  virtual IImageModel* GetLeftBarBack() const = 0;
  virtual IMenuBottomViewModel* GetBottom() const = 0;

 protected:
  ~IMenuBarViewModel() = default;
};

// The menus of a view.
class IMenusViewModel : public IPanel {
 public:
  static constexpr const char* kIID = "{05812A81-B92C-47E2-9739-F3EE92544AD0}";
  // Every menu item of the view, a flat list (the tree follows GetParentId).
  virtual IActionList* GetActions() const = 0;
  virtual void Reserved6() = 0;

 protected:
  ~IMenusViewModel() = default;
};

}  // namespace corvell
