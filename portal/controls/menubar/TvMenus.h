#pragma once
// The menu bar's item tree: items (TTvMenuItem) in collections (TTvMenus). An item selects,
// expands its sub-menus inline or pops them up, takes the hover state and carries a badge
// count; a collection lays its items out into a rectangle in one of four stacking
// directions, finds the item under a point and paints itself.
//
// The model knows the control that paints a collection only through IMenuHost: the bar
// control and the pop-up panel implement it. A collection's persistent owner is either
// that host (the collection of a control) or the collection that holds its owner item
// (sub-menus).
//
// Notifications: an item's visible change reaches its collection's OnMenusChange with
// Structural False; adding, removing and reordering items, and the end of an update
// bracket, with Structural True. Nothing is notified while the collection lays itself out
// or while an update bracket is open. Sub-menus report to their item, which passes a
// change on when it is structural or when the sub-menus are shown inline and expanded.
//
// All of it runs on the GUI thread. Rectangles are in the coordinates of the control that
// paints the collection.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Graphics.h"
#include "menubar/MenuBarOptions.h"
#include "win/geometry.h"
#include "win/window.h"

class QImage;
class QObject;
class QPainter;

namespace corvell {

using win::TSize;

class TTvMenuItem;
class TTvMenus;
class TBarNotificationComponent;

// The control that paints a collection, as the model sees it.
class IMenuHost {
 public:
  virtual ~IMenuHost() = default;
  // Lays the collection out again and repaints the control.
  virtual void Repaint() = 0;
  virtual TPoint ClientToScreen(const TPoint& p) const = 0;
  virtual TPoint ScreenToClient(const TPoint& p) const = 0;
  // The pointer's position in screen coordinates; false when it cannot be read.
  virtual bool GetCursorPos(TPoint& p) const = 0;
  // The width and height of the control's bounds.
  virtual TSize ClientSize() const = 0;
  // True for the published bar control (whose top items repaint it on badge changes).
  virtual bool IsMenuBar() const = 0;
};

// A pop-up panel that shows sub-menus: a host with a modal flag.
class IMenuPanel : public IMenuHost {
 public:
  virtual bool Modal() const = 0;
  virtual void SetModal(bool modal) = 0;
  // Shows the owner item's sub-menus beside the item; a modal panel returns only after it
  // has closed.
  virtual void Popup(TTvMenuItem* ownerItem) = 0;
  // Hides a modal panel and gives its collection back to the owner item; a non-modal
  // panel stays.
  virtual void ClosePanel() = 0;
  // True while the panel is on the screen.
  virtual bool Showing() const = 0;
};

// The drawing state of an item; it indexes the item's styles in this order.
enum TMenuItemState { msNormal, msDisabled, msFocused, msSelected, msExpanded };

using TOnSelectedEvent = std::function<void(TObject* sender, bool& canSelected)>;
using TOnExpandedEvent = std::function<void(TObject* sender, bool& canExpanded)>;
using TOnMenuItemPaintEvent =
    std::function<void(TObject* sender, QPainter* canvas, const TRect& rect)>;
using TMenusChangeEvent = std::function<void(TTvMenus* sender, bool structural)>;

// Sent synchronously to every registered window when an item is destroyed:
// WPARAM the item (TTvMenuItem*), LPARAM 1.
inline constexpr win::UINT WM_MENUITEM_DESTROYING = 9846;

// The colour value that selects the picture badge.
inline constexpr TColor FlashPictureBadge = 1;

// The size of a coloured badge for a text of `chars` characters, with w8 the width of
// "8" and textHeight the height of the text in the badge font: width (chars + 1) * w8 +
// 2 * innerMargin, height 2 * innerMargin + textHeight; the height is raised to
// 2 * innerMargin + w8 when smaller and the width to the height when smaller.
TSize FlashBadgeSize(int64_t chars, int w8, int textHeight, int innerMargin);

class TTvMenuItem : public TObject {
 public:
  // Creates the item and appends it to the collection (which owns it from then on).
  explicit TTvMenuItem(TTvMenus* collection);
  // Notifies the registered windows (the last registered first), closes the sub-menus'
  // pop-up, frees the item's parts and removes it from its collection.
  ~TTvMenuItem() override;
  TTvMenuItem(const TTvMenuItem&) = delete;
  TTvMenuItem& operator=(const TTvMenuItem&) = delete;

  const char* ClassName() const override { return "TTvMenuItem"; }

  // ---- Properties ----
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& v);
  bool Enabled() const { return enabled_; }
  // A real change sets the state to disabled (False) or normal (True).
  void SetEnabled(bool v);
  bool ShowDivider() const { return showDivider_; }
  void SetShowDivider(bool v);
  bool CanSelected() const { return canSelected_; }
  void SetCanSelected(bool v) { canSelected_ = v; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& v) { hint_ = v; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v) { showHint_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TMenuStyles& Styles() { return *styles_; }
  const TMenuStyles& Styles() const { return *styles_; }
  void SetStyles(const TMenuStyles& v) { styles_->Assign(v); }
  // Owned; filled in place (there is no setter).
  TTvMenus& SubMenus() { return *subMenus_; }
  const TTvMenus& SubMenus() const { return *subMenus_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& v) { name_ = v; }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }

  // ---- Badge ----
  // The badge setters store without comparing and repaint the bar when the item is a top
  // item of a menu bar; FlashNumAlwaysdisplay is stored only.
  TFont& FlashNumFont() { return *flashNumFont_; }
  const TFont& FlashNumFont() const { return *flashNumFont_; }
  void SetFlashNumFont(const TFont& v);
  TColor FlashBackColor() const { return flashBackColor_; }
  void SetFlashBackColor(TColor v);
  int FlashNumtopMargin() const { return flashNumTopMargin_; }
  void SetFlashNumtopMargin(int v);
  int FlashNumRightMargin() const { return flashNumRightMargin_; }
  void SetFlashNumRightMargin(int v);
  int FlashNumInnerMargin() const { return flashNumInnerMargin_; }
  void SetFlashNumInnerMargin(int v);
  bool FlashNumAlwaysdisplay() const { return flashNumAlwaysDisplay_; }
  void SetFlashNumAlwaysdisplay(bool v) { flashNumAlwaysDisplay_ = v; }
  int FlashNum() const { return flashNum_; }
  // Stores a different count and repaints as the badge setters do; the same count does
  // nothing.
  void SetFlashNum(int n);
  // The picture badge's background (FlashBackColor 1); empty at first.
  TPicture& FlashPicture() { return *flashPicture_; }
  const TPicture& FlashPicture() const { return *flashPicture_; }

  // ---- Events ----
  TNotifyEvent OnClick;
  TOnSelectedEvent OnSelected;
  TOnExpandedEvent OnExpanded;
  TOnMenuItemPaintEvent OnPaint;  // last when the item is painted
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;

  // ---- State ----
  TMenuItemState State() const { return state_; }
  bool Selected() const { return selected_; }
  bool Expanded() const { return expanded_; }
  // The style of the current state.
  TBarMenuStyle& CurrentStyle();
  const TBarMenuStyle& CurrentStyle() const;
  // Attached by the item's user; never freed by the item.
  TObject* Data() const { return data_; }
  void SetData(TObject* v) { data_ = v; }
  TTvMenus* Collection() const { return collection_; }
  // The item whose sub-menus hold this item; none at the top level.
  TTvMenuItem* ParentItem() const { return parentItem_; }
  int Index() const;

  // The rectangles of the last layout.
  const TRect& OuterRect() const { return outerRect_; }
  const TRect& BodyRect() const { return bodyRect_; }
  const TRect& DividerRect() const { return dividerRect_; }
  const TRect& SignRect() const { return signRect_; }
  const TRect& IconRect() const { return iconRect_; }
  const TRect& TitleRect() const { return titleRect_; }

  // ---- Operations ----
  void SetSelected(bool value);
  void SetExpanded(bool value);
  void Click();
  // Pops the sub-menus up (dsPopup with AutoPopup); True when it did.
  bool Popup(bool nonModal);
  void ClosePopupPanel();
  void MouseEnter();
  void MouseLeave();
  // The sub-menus' pop-up panel on the screen when there is one, else the body rectangle.
  void GetScreenRect(TRect& r) const;
  // The windows told of the item's destruction: each once, in the order added.
  void AddNotifyHandle(win::HWND h);
  void RemoveNotifyHandle(win::HWND h);
  const std::vector<win::HWND>& NotifyHandles() const { return notifyHandles_; }
  std::string GetDisplayName() const { return title_; }

  // Lays the item out in the running rectangle R, which it narrows by what it takes.
  void Layout(TRect& r);
  // The width (vertical stacking) or height (horizontal stacking) the item needs; 0
  // without a canvas. Sets the canvas font to the title font.
  int MeasureExtent(QPainter* canvas);

  // ---- Painting ----
  void Paint(QPainter* canvas);
  void DrawTitle(QPainter* canvas);
  void DrawFlash(QPainter* canvas, const TRect& r);
  // Renders the coloured badge for the text into the badge bitmap.
  void BuildFlashBitmap(const std::string& text);
  // The badge bitmap as last built (ARGB, transparent around the badge).
  const QImage& FlashBitmap() const;

 private:
  friend class TTvMenus;
  void Changed();
  void SubMenusChanged(TTvMenus* sender, bool structural);
  void SetState(TMenuItemState s) { state_ = s; }
  void RepaintBar();
  TMenuItemAlign Align() const;
  void PlaceDivider(TRect& r, const TMenuDivider& d);
  void PlaceBody(TRect& r, const TBarMenuStyle& s);
  void PlaceSubMenus(TRect& r);

  TTvMenus* collection_;
  TTvMenuItem* parentItem_;
  std::string title_;
  bool enabled_ = true;
  bool showDivider_ = false;
  bool canSelected_ = true;
  std::string hint_;
  bool showHint_ = false;
  bool visible_ = true;
  std::unique_ptr<TMenuStyles> styles_;
  std::unique_ptr<TTvMenus> subMenus_;
  std::string name_;
  int tag_ = 0;
  std::unique_ptr<TFont> flashNumFont_;
  TColor flashBackColor_ = FlashPictureBadge;
  int flashNumTopMargin_ = 0;
  int flashNumRightMargin_ = 0;
  int flashNumInnerMargin_ = 1;
  bool flashNumAlwaysDisplay_ = false;
  int flashNum_ = 0;
  std::unique_ptr<TPicture> flashPicture_;
  std::unique_ptr<QImage> flashBitmap_;
  TMenuItemState state_ = msNormal;
  bool selected_ = false;
  bool expanded_ = false;
  TObject* data_ = nullptr;
  TRect outerRect_, bodyRect_, dividerRect_, signRect_, iconRect_, titleRect_;
  std::vector<win::HWND> notifyHandles_;
  TNotifyEvent changeHandler_;  // bound by the collection
};

// The scroll state of a collection, kept up by the scroll bars of the bar control.
struct TMenuScrollState {
  int ScrollPos = 0;     // the slider's offset in pixels from the end of the first arrow
  int MaxScrollPos = 0;  // track length minus slider length
  double ScrollScale = 0;  // content pixels per slider pixel
  bool VertBarShown = false;
  bool HorzBarShown = false;
  bool Hover = false;     // the pointer is over the control that shows the collection
  bool Dragging = false;  // the slider is being dragged
  TPoint LastPos;
  TPoint PrevDragPos;
  TRect BarRect, SliderRect, FirstArrowRect, LastArrowRect;
};

class TTvMenus : public TObject {
 public:
  // The collection of a control: no owner item, the control as persistent owner.
  explicit TTvMenus(IMenuHost* host = nullptr);
  // Frees the pop-up panel and removes every item without notifying.
  ~TTvMenus() override;
  TTvMenus(const TTvMenus&) = delete;
  TTvMenus& operator=(const TTvMenus&) = delete;

  const char* ClassName() const override { return "TTvMenus"; }

  // ---- Options ----
  // The styles new items start from; their changes are not reported.
  TDefaultMenuStyles& DefaultStyles() { return defaultStyles_; }
  const TDefaultMenuStyles& DefaultStyles() const { return defaultStyles_; }
  void SetDefaultStyles(const TDefaultMenuStyles& v) { defaultStyles_.Assign(v); }
  // Its changes notify the collection (Structural False).
  TMenuContainer& MenuContainer() { return container_; }
  const TMenuContainer& MenuContainer() const { return container_; }
  void SetMenuContainer(const TMenuContainer& v) { container_.Assign(v); }
  // The scroll position: a value above MaxScrollPos is stored as MaxScrollPos, a negative
  // one as 0; then a non-structural change is notified.
  int VerScrollPostion() const { return scroll_.ScrollPos; }
  void SetVerScrollPostion(int v);

  // ---- Owners ----
  TTvMenuItem* OwnerItem() const { return ownerItem_; }
  // The persistent owner: the host of a control's collection, or the collection that
  // holds the owner item of sub-menus. Exactly one of them is set for sub-menus; a
  // control's collection may be created without a host.
  IMenuHost* Host() const { return host_; }
  TTvMenus* OwnerCollection() const { return ownerCollection_; }
  // The collection at the top of the tree.
  TTvMenus* Root();
  // The control that shows the collection: its pop-up panel when it is a dsPopup
  // collection with a panel, otherwise the host found through the persistent owners.
  IMenuHost* ShowingHost() const;

  TMenusChangeEvent OnMenusChange;

  // ---- Items ----
  int Count() const { return static_cast<int>(items_.size()); }
  // None out of range.
  TTvMenuItem* Items(int index) const;
  TTvMenuItem* operator[](int index) const { return Items(index); }
  int IndexOf(const TTvMenuItem* item) const;  // -1 when not an item of this collection
  TTvMenuItem* Add();
  // A new item at the index (kept within 0 .. Count).
  TTvMenuItem* Insert(int index);
  // Frees the item at the index; an index out of range changes nothing.
  void Delete(int index);
  // Moves an item to another index (kept within range); a reorder.
  void Move(int from, int to);
  void BeginUpdate() { ++updateCount_; }
  // Closing the last bracket notifies a structural change.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  TTvMenuItem* HoverItem() const { return hoverItem_; }
  void SetHoverItem(TTvMenuItem* item) { hoverItem_ = item; }

  // ---- Operations ----
  void ClearSelection();
  void CollapseAll();
  void ClearMenus();
  // The first visible item whose body contains the point (edges inclusive), searching the
  // sub-menus of expanded items; none otherwise.
  TTvMenuItem* ItemAtPos(int x, int y) const;
  bool HasVisibleContent() const;
  int64_t ContentLength() const;
  void Layout(const TRect& r);
  bool LayingOut() const { return layingOut_; }
  void Paint(QPainter* canvas);

  // ---- Rectangles and scroll state ----
  const TRect& ViewRect() const { return viewRect_; }
  void SetViewRect(const TRect& r) { viewRect_ = r; }
  const TRect& ContentBounds() const { return contentBounds_; }
  TMenuScrollState& Scroll() { return scroll_; }
  const TMenuScrollState& Scroll() const { return scroll_; }

  // ---- Pop-up ----
  // Pop-ups run modal loops inside mouse handlers, and what runs inside them may free
  // menus; a caller that goes on after such a call checks this token first.
  std::weak_ptr<const char> LifeToken() const { return life_; }

  IMenuPanel* PopupPanel() const { return popupPanel_; }
  // Records the panel that pops this collection up; `object` is the same panel as a Qt
  // object, watched so the collection forgets it when it is destroyed, and deleted with
  // the collection.
  void SetPopupPanel(IMenuPanel* panel, QObject* object);
  bool PopupShown() const { return popupShown_; }
  void SetPopupShown(bool v) { popupShown_ = v; }
  // For sub-menus shown as a pop-up (dsPopup): creates the panel when missing, shows it
  // beside the owner item (a modal panel returns only after it closed), then clears the
  // selection (ClearSelectionOnHide) and collapses every item (DeepCollapse). Nothing
  // happens without a widget application (the panel is a widget).
  void Popup();
  // Clears the shown flag and the owner item's focus when the pop-up is shown and its
  // owner item focused; then always closes the panel and every pop-up below.
  void ClosePopup();
  // Closes the pop-ups of every item's sub-menus except those of the given item.
  void ClosePopupsExcept(TTvMenuItem* item);
  // Closes every branch of the root collection except the one that holds the item.
  void CloseOtherPopups(TTvMenuItem* item);
  // Creates the panel when missing; a showing panel asked to be modal keeps its flag,
  // otherwise Modal becomes the given value.
  void EnsurePanel(bool modal);

  // ---- Mouse, in the coordinates of the control that shows the collection ----
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void MouseMove(int x, int y);
  void MouseEnter();
  void MouseLeave();
  void Click();
  // The shown scroll bars, painted after the items: the vertical one, then the
  // horizontal one.
  void PaintScrollBars(QPainter* canvas);
  // Computes the slider and arrow rectangles, MaxScrollPos and ScrollScale of a shown bar
  // and draws it on the canvas (nothing drawn without one). A slider that fills the track
  // (also: no content, or a track too short for the slider) leaves MaxScrollPos 0, keeps
  // ScrollScale and draws nothing; a HideOnLoseFocus bar is not drawn while the pointer is
  // away from the control. ScrollPos is kept within 0 .. MaxScrollPos.
  void PaintScrollBar(QPainter* canvas, TScrollBar& bar, bool vertical, int minSliderSize);

 private:
  friend class TTvMenuItem;
  TTvMenus(TTvMenuItem* ownerItem, TTvMenus* ownerCollection);
  void Init();
  bool Vertical() const;
  void InsertItem(TTvMenuItem* item);
  void RemoveItem(TTvMenuItem* item);
  void ItemChanged();
  void Update();
  void PanelFreed(QObject* object);
  // Creates the pop-up panel (the widget side).
  void CreatePanel();
  // Gives the item under the point the hover: MouseLeave to the old, MouseEnter to the
  // new one. False when the collection was freed meanwhile.
  bool TrackHover(int x, int y);
  // Shown bars in the focused or down state become normal; true when one changed.
  bool ResetBarStates();
  bool AnyBarShown() const { return scroll_.VertBarShown || scroll_.HorzBarShown; }

  TTvMenuItem* ownerItem_ = nullptr;
  TTvMenus* ownerCollection_ = nullptr;
  IMenuHost* host_ = nullptr;
  TDefaultMenuStyles defaultStyles_;
  TMenuContainer container_;
  std::vector<TTvMenuItem*> items_;  // owned
  int updateCount_ = 0;
  bool layingOut_ = false;
  bool destroying_ = false;
  TTvMenuItem* hoverItem_ = nullptr;
  IMenuPanel* popupPanel_ = nullptr;
  QObject* popupObject_ = nullptr;
  bool popupShown_ = false;
  std::unique_ptr<TBarNotificationComponent> notifier_;
  TRect viewRect_, contentBounds_;
  TMenuScrollState scroll_;
  std::shared_ptr<const char> life_ = std::make_shared<const char>('\0');
};

}  // namespace corvell
