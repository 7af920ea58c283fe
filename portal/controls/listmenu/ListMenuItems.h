#pragma once
// The list menu's items and the collection that holds them.
//
// An item lays out its icon and caption in the box its panel gives it, paints itself in
// the style of its state (normal 0, disabled 1, focused 2, selected 3), reacts to the
// mouse, selects with a veto, checks in radio groups and opens its sub-menu as a pop-up or
// in a panel. The collection carries the menu options of its items, knows its parent item
// and the panel that shows it, and pops itself up: Popup returns when the pop-up closes.
//
// Painting. An item keeps no painter: PaintTo paints on the painter it is given (the
// panel's buffer during a full paint, or any device of an owner-draw); Redraw lays the item
// out again in its box and paints it into the buffer of the panel that currently shows its
// collection (nothing without a live panel or while the collection is not shown), then
// lets that panel paint its frame and flush. Before painting, PaintTo copies what lies
// under the box when the painter's device is an image (the panel's buffer); on any other
// device the last copy stays and is what PaintBackground draws back.
//
// Pictures. The background and icon pictures of a state are looked up upwards: the item's
// own style, then (while the options are Hereditary) the collection's style and the parent
// item's, and so on. A picture that has ever been set counts as found even when it was
// cleared again, which stops the climb. Dividers look up the collections' DividerOptions.
//
// Pop-ups run a modal loop (see common/PopupLoop.h): Popup, ItemClick and MouseEnter may
// return only after nested pop-ups closed, and any code may have run meanwhile. An item or a
// collection destroyed while one of its calls is on the stack is not touched afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "listmenu/ListMenuOptions.h"
#include "win/geometry.h"

class QImage;
class QObject;
class QPainter;

namespace corvell {

using win::TPoint;
using win::TSize;

class TTavrinMenus;
class TTavrinMenuPanel;

enum TMenuType { mtMenu, mtDivider };
// The auto flags and the menu break of a menu item (stored only).
enum TMenuItemAutoFlag { maAutomatic, maManual, maParent };
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
// A key with its shift-state bits, 0 for none (stored only).
using TShortCut = uint16_t;

// OnSelected: may veto a selection by setting canSelected to false.
using TTavrinMenuSelectedEvent = std::function<void(TObject* sender, bool& canSelected)>;
// OnPaint: raised after the item painted itself, with the painter and the box.
using TTavrinMenuPaintEvent =
    std::function<void(TObject* sender, QPainter* canvas, const TRect& rect)>;

// What LayoutIn computes for a menu item from its content rectangle (Qt-free).
struct TMenuItemRects {
  TRect Icon;
  TRect Caption;
};

// Steps 3 to 8 of an item's layout: the icon and caption rectangles inside the content
// rectangle for a glyph layout (see TTavrinMenuItem::LayoutIn).
TMenuItemRects LayoutMenuItemGlyph(const TRect& content, TGlyphLayout layout,
                                   const TIconOptions& icon, const TCaptionOptions& caption);

class TTavrinMenuItem : public TObject {
 public:
  static constexpr int StateNormal = 0;
  static constexpr int StateDisabled = 1;
  static constexpr int StateFocused = 2;
  static constexpr int StateSelected = 3;

  // A new item of a collection whose options are Hereditary takes a copy of their Styles;
  // otherwise it keeps the default styles. Its SubMenus has this item as parent item.
  explicit TTavrinMenuItem(TTavrinMenus* collection);
  ~TTavrinMenuItem() override;
  TTavrinMenuItem(const TTavrinMenuItem&) = delete;
  TTavrinMenuItem& operator=(const TTavrinMenuItem&) = delete;

  // The class name the menu command dispatch checks for.
  virtual const char* ClassName() const { return "TTavrinMenuItem"; }

  TTavrinMenus* Collection() const { return collection_; }
  // The parent item of the collection, or none.
  TTavrinMenuItem* ParentItem() const;
  // The place in the collection, -1 without one.
  int Index() const;

  // ---- Properties ----
  // Setters store only a changed value; those that change the look call Redraw.
  TMenuType MenuType() const { return menuType_; }
  void SetMenuType(TMenuType v);
  bool IsDivider() const { return menuType_ == mtDivider; }
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  bool CanSelected() const { return canSelected_; }
  void SetCanSelected(bool v) { canSelected_ = v; }
  TMenuItemAutoFlag AutoHotkeys() const { return autoHotkeys_; }
  void SetAutoHotkeys(TMenuItemAutoFlag v);
  TMenuItemAutoFlag AutoLineReduction() const { return autoLineReduction_; }
  void SetAutoLineReduction(TMenuItemAutoFlag v);
  TMenuBreak MenuBreak() const { return menuBreak_; }
  void SetMenuBreak(TMenuBreak v);
  // Painted; also the display name.
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string v);
  // Checked True on a radio item unchecks the other radio items of its GroupIndex among
  // the sub-items of the parent item. Not painted.
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  // A disabled item ignores the mouse and cannot be selected.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // For an item with a parent item, a value lower than that of an earlier sibling throws
  // ETavrinMenuError and stores nothing; later siblings with a lower value are raised to
  // it (without a redraw). A top-level list never throws.
  uint8_t GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(uint8_t v);
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string v) { hint_ = std::move(v); }
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  // Invisible items are neither laid out nor painted.
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // The look per state (owned); any change redraws the item.
  TStyles& Styles() { return styles_; }
  const TStyles& Styles() const { return styles_; }
  void SetStyles(const TStyles& v) { styles_.Assign(v); }
  // The sub-menu (owned), with this item as its parent item.
  TTavrinMenus& SubMenus() { return *subMenus_; }
  const TTavrinMenus& SubMenus() const { return *subMenus_; }
  bool HasSubItems() const;
  // The sub-menu collection's options; setting copies.
  TMenuOptions& SubMenuOptions();
  const TMenuOptions& SubMenuOptions() const;
  void SetSubMenuOptions(const TMenuOptions& v);

  // The object the menu builder attached to the item (its command); not owned.
  TObject* Data() const { return data_; }
  void SetData(TObject* data) { data_ = data; }

  TNotifyEvent OnClick;
  TTavrinMenuSelectedEvent OnSelected;
  TTavrinMenuPaintEvent OnPaint;

  // ---- State ----
  int State() const { return state_; }
  // For the owner of the item (the mouse rules never enter the disabled state); redraws
  // when the state changes.
  void SetState(int state);
  bool Selected() const { return selected_; }
  // Selecting: nothing unless CanSelected, for a divider or a disabled item, or when
  // already selected; OnSelected may veto; otherwise the other selected items of the
  // collection are deselected first. Deselecting (any selected item) turns a selected
  // state into normal. Both end with Redraw.
  void SetSelected(bool v);
  // The style of the current state.
  const TMenuStyle& CurrentStyle() const { return styles_.StyleOf(state_); }

  // ---- Layout ----
  // The box the panel gave the item last, and the rectangles laid out in it.
  const TRect& Box() const { return box_; }
  const TRect& ContentRect() const { return contentRect_; }
  const TRect& IconRect() const { return iconRect_; }
  const TRect& CaptionRect() const { return captionRect_; }

  // Only for a visible item in a collection: stores the box; the content rectangle is the
  // box less the current style's border (the divider options' border for a divider) on
  // each side in its BorderSides, and for a menu item less the menu options' Padding; a
  // divider has no icon or caption rectangle. The icon (Width x Height, or the picture's
  // size with AutoSize; limited to the content less its margins; empty when invisible)
  // and the caption are then placed by the menu options' GlyphLayout
  // (LayoutMenuItemGlyph):
  //   glGlyphLeft    icon at the left (plus its left margin), placed vertically by its
  //                  VertAlign (top and bottom with its margins, centre in the content
  //                  height); the caption from the icon's right edge plus its right margin
  //                  (the content's left for an invisible icon) to the content's right.
  //   glGlyphRight   mirrored: the icon's right edge at the content's right less its right
  //                  margin, the caption up to the icon's left less its left margin.
  //   glGlyphTop     icon at the top (plus its top margin), placed horizontally by its
  //                  HorzAlign; the caption from the icon's bottom plus its bottom margin
  //                  down to the content's bottom.
  //   glGlyphBottom  mirrored: the icon's bottom at the content's bottom less its bottom
  //                  margin, the caption up to the icon's top less its top margin.
  // The caption's margins are taken off on every side.
  virtual void LayoutIn(const TRect& box);
  // The size the item asks of a pop-up: over the four styles of the collection's options,
  // the largest icon (with its margins; 0 when invisible) and the largest caption extent
  // in the style's caption font (with its margins; 0 for an empty caption); the caption
  // width is added for glGlyphLeft and glGlyphRight, its height for glGlyphTop and
  // glGlyphBottom; then the menu options' margins and padding on both sides and the
  // largest border widths of the four styles.
  virtual TSize NaturalSize() const;

  // ---- Painting ----
  // Copies what lies under the box (on an image device), then for a visible item:
  // PaintBackground, for a menu item PaintIcon and PaintCaption, PaintBorder, OnPaint, and
  // the frame of the collection's panel. A null painter paints nothing.
  virtual void PaintTo(QPainter* canvas);
  // The kept copy of what lay under the box drawn back, then the current style (the
  // divider options for a divider) over the box with the background picture found for
  // the state, border included.
  void PaintBackground(QPainter* canvas);
  // The icon picture found for the state, placed in the icon rectangle by the icon
  // options' alignments and effects, when the icon is visible.
  void PaintIcon(QPainter* canvas);
  // The caption, unless it is only blanks: the style's caption font, a transparent brush,
  // aligned left, right or centred, word-wrapped with WordWrap, tabs expanded, "&" marking
  // the accelerator with ShowAccelChar (else drawn as it is); placed at the top, centre or
  // bottom of the caption rectangle by Layout and clipped to it.
  void PaintCaption(QPainter* canvas);
  // The current style's border (the divider options' for a divider) over the box with
  // that style's round options.
  void PaintBorder(QPainter* canvas);
  // Lays the item out again in its box and paints it into the buffer of the panel that
  // shows its collection, then that panel's frame and flush (see the top of this header).
  // Nothing without a live panel, while the collection is not shown or for an item whose
  // box starts beyond the panel's items rectangle. What lay under the item in that panel
  // is put back first, so that a transparent look does not show the previous state.
  void Redraw();

  // The background and icon pictures found for a state (see the top of this header); none
  // when nothing was found. A found picture may be empty (set and cleared again).
  const TPicture* FindBackgroundPicture(int state) const;
  const TPicture* FindIconPicture(int state) const;
  // The copy of what lay under the box at the last paint on an image (null before).
  const QImage* UnderBox() const { return underBox_.get(); }

  // ---- Mouse (called by the panel; dividers and disabled items ignore them) ----
  // From the normal state only, and not while the sub-menu is shown: focused; with a
  // pop-up sub-menu opened on focus, the collection's sub-menus close and the item's own
  // pops up; otherwise the item redraws.
  virtual void MouseEnter();
  // Not while the sub-menu is shown: a focused item turns normal and redraws.
  virtual void MouseLeave();
  // Raises OnClick; nothing more for a selected item. An item with sub-items turns
  // focused and shows or hides its sub-menu (a panel sub-menu toggles, a pop-up sub-menu
  // opened on click pops up after the collection's other sub-menus closed). A selectable
  // item without sub-items is selected; then, with pop-up sub-menu options, the top-most
  // ancestor item closes its sub-menu, which closes every pop-up below the top-level list.
  virtual void ItemClick();

 private:
  friend class TTavrinMenus;
  void StyleChanged();
  void TurnSiblingsOff();
  const TPicture* FindPicture(int state, bool icon) const;
  void FocusAndRedraw();

  TTavrinMenus* collection_;
  std::shared_ptr<char> alive_;
  TMenuType menuType_ = mtMenu;
  bool autoCheck_ = false;
  bool canSelected_ = true;
  TMenuItemAutoFlag autoHotkeys_ = maParent;
  TMenuItemAutoFlag autoLineReduction_ = maParent;
  TMenuBreak menuBreak_ = mbNone;
  std::string caption_;
  bool checked_ = false;
  bool enabled_ = true;
  uint8_t groupIndex_ = 0;
  std::string hint_;
  bool radioItem_ = false;
  TShortCut shortCut_ = 0;
  bool visible_ = true;
  TStyles styles_;
  TObject* data_ = nullptr;
  int state_ = StateNormal;
  bool selected_ = false;
  TRect box_;
  TRect contentRect_;
  TRect iconRect_;
  TRect captionRect_;
  std::unique_ptr<QImage> underBox_;
  struct UnderBoxSource;
  std::unique_ptr<UnderBoxSource> underBoxSource_;
  std::unique_ptr<TTavrinMenus> subMenus_;  // last: destroyed first
};

class TTavrinMenus : public TObject {
 public:
  // owner: the object that placed the collection (its QObject parent chain leads to the
  // form); parentItem: the item whose sub-menu this is, none for a top-level list. With a
  // parent item whose collection's options are Hereditary, those options are copied into
  // this collection's options once (Inherited). A change of the options runs Refresh.
  explicit TTavrinMenus(QObject* owner = nullptr, TTavrinMenuItem* parentItem = nullptr);
  ~TTavrinMenus() override;
  TTavrinMenus(const TTavrinMenus&) = delete;
  TTavrinMenus& operator=(const TTavrinMenus&) = delete;

  QObject* Owner() const { return owner_; }
  TTavrinMenuItem* ParentItem() const { return parentItem_; }

  TMenuOptions& MenuOptions() { return options_; }
  const TMenuOptions& MenuOptions() const { return options_; }
  void SetMenuOptions(const TMenuOptions& v) { options_.Assign(v); }
  // The options were copied from the parent item's collection.
  bool Inherited() const { return inherited_; }

  // ---- Items, in order ----
  int Count() const { return static_cast<int>(items_.size()); }
  TTavrinMenuItem* Items(int index) const;  // none out of range
  int IndexOf(const TTavrinMenuItem* item) const;  // -1 when not an item of this collection
  TTavrinMenuItem& Add();
  // Appends an item of a class derived from TTavrinMenuItem, built with (this, args...).
  template <typename T, typename... Args>
  T& AddItem(Args&&... args) {
    auto item = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& ref = *item;
    items_.push_back(std::move(item));
    Update();
    return ref;
  }
  void Delete(int index);  // an index out of range changes nothing
  void Clear();
  // Adding and removing items notifies once, at the last EndUpdate: the collection
  // refreshes when its panel is showing.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

  // The first visible item whose box contains the point, edges included; none otherwise.
  TTavrinMenuItem* ItemAt(int x, int y) const;

  // ---- Flags ----
  // May-show: Refresh and Popup show the collection only with it. Shown: the collection is
  // being shown (by its panel or as a pop-up), from Refresh or Popup until CloseMenu.
  // Popped: shown as a pop-up; closing it also clears may-show.
  bool MayShow() const { return mayShow_; }
  void SetMayShow(bool v) { mayShow_ = v; }
  bool Shown() const { return shown_; }
  void SetShown(bool v) { shown_ = v; }
  bool Popped() const { return popped_; }

  // ---- Panel ----
  // The panel that shows the collection; forgotten when it is destroyed. A panel set here
  // is not owned; the pop-up panel Popup creates is (it is freed with the collection).
  TTavrinMenuPanel* Panel() const;
  void SetPanel(TTavrinMenuPanel* panel);
  bool OwnsPanel() const;

  // ---- Operations ----
  // Only with may-show: with items the collection is shown, its panel redrawn and its
  // parent item focused (redrawn when it was not); without items the panel is repainted.
  void Refresh();
  // Closes the sub-menus, clears shown and, for a pop-up, may-show, hiding the panel; a
  // focused or selected parent item of a collection that was shown turns normal.
  void CloseMenu();
  // CloseMenu on the sub-menu of every item.
  void CloseSubMenus();
  // Only with may-show and with items: shows the collection as a pop-up at a screen point
  // (creating a TTavrinPopupPanel with the container's MinWidth and MinHeight when there
  // is no panel), focuses the parent item and runs the modal pop-up loop; CloseMenu runs
  // whatever ends the loop. Returns when the pop-up has closed; the input that ended the
  // loop is delivered afterwards. Nothing when the collection's panel is not a pop-up
  // panel.
  void Popup(int screenX, int screenY);
  // For a sub-menu: the screen point beside the parent item (SubMenuPopupPoint), then
  // Popup. Nothing without a panel showing the parent item.
  void PopupSubMenu();
  // The point in the client coordinates of the panel that shows the parent item, mapped
  // to the screen: beside a vertical parent list at that panel's client width and the
  // parent item's top (less this collection's top margin, container padding top and
  // container border width when both collections' item Size are equal); below a
  // horizontal one at the parent item's left less this collection's left margin and the
  // panel's client height. False without a parent item or a panel that shows it.
  bool SubMenuPopupPoint(int& screenX, int& screenY) const;

  // True while a Popup of this collection runs its loop.
  bool PopupRunning() const { return popupDepth_ > 0; }

 private:
  void Update();
  void DestroyPanel();
  QObject* owner_;
  TTavrinMenuItem* parentItem_;
  std::shared_ptr<char> alive_;
  TMenuOptions options_;
  bool inherited_ = false;
  std::vector<std::unique_ptr<TTavrinMenuItem>> items_;
  int updateCount_ = 0;
  bool mayShow_ = false;
  bool shown_ = false;
  bool popped_ = false;
  int popupDepth_ = 0;
  struct PanelLink;
  std::unique_ptr<PanelLink> panel_;
};

}  // namespace corvell
