#pragma once
// The list menu's items and the collection that holds them, as far as the panel uses
// them: the collection carries its menu options, its items in order, the shown flag, its
// parent item, its owner and the panel that shows it; an item has Visible, MenuType and
// the box the panel laid it out in.
//
// The item's own layout, natural size, painting and mouse handling are hooks the panel
// calls (LayoutIn, NaturalSize, PaintTo, MouseEnter, MouseLeave, ItemClick); here LayoutIn
// only stores the box and the others do nothing.
#include <memory>
#include <utility>
#include <vector>

#include "listmenu/ListMenuOptions.h"
#include "win/geometry.h"

class QObject;
class QPainter;

namespace corvell {

using win::TPoint;
using win::TSize;

class TTavrinMenus;
class TTavrinMenuPanel;

enum TMenuType { mtMenu, mtDivider };

class TTavrinMenuItem : public TObject {
 public:
  explicit TTavrinMenuItem(TTavrinMenus* collection);
  ~TTavrinMenuItem() override;
  TTavrinMenuItem(const TTavrinMenuItem&) = delete;
  TTavrinMenuItem& operator=(const TTavrinMenuItem&) = delete;

  TTavrinMenus* Collection() const { return collection_; }
  // The parent item of the collection, or none.
  TTavrinMenuItem* ParentItem() const;

  TMenuType MenuType() const { return menuType_; }
  void SetMenuType(TMenuType v) { menuType_ = v; }
  bool IsDivider() const { return menuType_ == mtDivider; }
  // Invisible items are neither laid out nor painted.
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }

  // The box the panel gave the item last.
  const TRect& Box() const { return box_; }

  virtual void LayoutIn(const TRect& box);
  virtual TSize NaturalSize() const;
  virtual void PaintTo(QPainter* canvas);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void ItemClick();

 private:
  TTavrinMenus* collection_;
  TMenuType menuType_ = mtMenu;
  bool visible_ = true;
  TRect box_;
};

class TTavrinMenus : public TObject {
 public:
  // owner: the object that placed the collection (its QObject parent chain leads to the
  // form); parentItem: the item whose sub-menu this is, none for a top-level list.
  explicit TTavrinMenus(QObject* owner = nullptr, TTavrinMenuItem* parentItem = nullptr);
  ~TTavrinMenus() override;
  TTavrinMenus(const TTavrinMenus&) = delete;
  TTavrinMenus& operator=(const TTavrinMenus&) = delete;

  QObject* Owner() const { return owner_; }
  TTavrinMenuItem* ParentItem() const { return parentItem_; }

  TMenuOptions& MenuOptions() { return options_; }
  const TMenuOptions& MenuOptions() const { return options_; }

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
    return ref;
  }
  void Delete(int index);  // an index out of range changes nothing
  void Clear();

  // The first visible item whose box contains the point, edges included; none otherwise.
  TTavrinMenuItem* ItemAt(int x, int y) const;

  // The collection is being shown (by its panel or as a pop-up).
  bool Shown() const { return shown_; }
  void SetShown(bool v) { shown_ = v; }

  // The panel that shows the collection, not owned. The collection forgets a panel that
  // is destroyed; a collection being destroyed detaches itself from its panel.
  TTavrinMenuPanel* Panel() const;
  void SetPanel(TTavrinMenuPanel* panel);

 private:
  void PanelDestroyed(QObject* object);
  QObject* owner_;
  TTavrinMenuItem* parentItem_;
  TMenuOptions options_;
  std::vector<std::unique_ptr<TTavrinMenuItem>> items_;
  bool shown_ = false;
  TTavrinMenuPanel* panel_ = nullptr;
  QObject* panelObject_ = nullptr;  // the same object, compared when it is destroyed
  std::unique_ptr<TNotificationComponent> notifier_;
};

}  // namespace corvell
