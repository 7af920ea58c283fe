#include "listmenu/ListMenuItems.h"

#include "listmenu/ListMenuPanel.h"
#include "listmenu/NotificationComponent.h"
#include "menubar/MenuBarGraphics.h"

namespace corvell {

// ---- TTavrinMenuItem ----

TTavrinMenuItem::TTavrinMenuItem(TTavrinMenus* collection) : collection_(collection) {}

TTavrinMenuItem::~TTavrinMenuItem() = default;

TTavrinMenuItem* TTavrinMenuItem::ParentItem() const {
  return collection_ ? collection_->ParentItem() : nullptr;
}

void TTavrinMenuItem::LayoutIn(const TRect& box) { box_ = box; }

TSize TTavrinMenuItem::NaturalSize() const { return {}; }

void TTavrinMenuItem::PaintTo(QPainter*) {}

void TTavrinMenuItem::MouseEnter() {}

void TTavrinMenuItem::MouseLeave() {}

void TTavrinMenuItem::ItemClick() {}

// ---- TTavrinMenus ----

TTavrinMenus::TTavrinMenus(QObject* owner, TTavrinMenuItem* parentItem)
    : owner_(owner), parentItem_(parentItem), notifier_(std::make_unique<TNotificationComponent>()) {
  notifier_->OnNotification = [this](QObject* object, TOperation operation) {
    if (operation == opRemove) PanelDestroyed(object);
  };
}

TTavrinMenus::~TTavrinMenus() {
  notifier_->OnNotification = nullptr;
  if (panel_ && panel_->Menus() == this) panel_->SetMenus(nullptr);
}

TTavrinMenuItem* TTavrinMenus::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int TTavrinMenus::IndexOf(const TTavrinMenuItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == item) return i;
  return -1;
}

TTavrinMenuItem& TTavrinMenus::Add() { return AddItem<TTavrinMenuItem>(); }

void TTavrinMenus::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

void TTavrinMenus::Clear() { items_.clear(); }

TTavrinMenuItem* TTavrinMenus::ItemAt(int x, int y) const {
  for (const auto& item : items_)
    if (item->Visible() && PointInRect(win::Point(x, y), item->Box())) return item.get();
  return nullptr;
}

TTavrinMenuPanel* TTavrinMenus::Panel() const { return panel_; }

void TTavrinMenus::SetPanel(TTavrinMenuPanel* panel) {
  if (panel == panel_) return;
  if (panelObject_) notifier_->RemoveFreeNotification(panelObject_);
  panel_ = panel;
  panelObject_ = panel;
  if (panel) notifier_->FreeNotification(panel);
}

void TTavrinMenus::PanelDestroyed(QObject* object) {
  if (!object || object != panelObject_) return;
  panel_ = nullptr;
  panelObject_ = nullptr;
}

}  // namespace corvell
