#pragma once
// The list menu: its options (ListMenuOptions.h), items and collections (ListMenuItems.h),
// panels (ListMenuPanel.h), the pop-up loop (common/PopupLoop.h) and the pop-up menu
// component that forms place.
//
// TTavrinPopupMenu is a QObject whose parent is the form that places it. It owns a pop-up
// panel and the collection it shows, created with may-show set; Popup shows the items at
// a screen point and returns when the pop-up has closed (the owner closes it, typically
// from an item's OnSelected, with Menus().CloseMenu(); a press outside closes it too and
// still reaches the window under it).
#include <memory>

#include <QObject>
#include <QPointer>

#include "listmenu/ListMenuItems.h"
#include "listmenu/ListMenuOptions.h"
#include "listmenu/ListMenuPanel.h"
#include "common/PopupLoop.h"

namespace corvell {

class TTavrinPopupMenu : public QObject, public TObject {
 public:
  explicit TTavrinPopupMenu(QObject* parent = nullptr);
  // Detaches the panel from the collection, then frees the panel, the collection and the
  // options.
  ~TTavrinPopupMenu() override;
  TTavrinPopupMenu(const TTavrinPopupMenu&) = delete;
  TTavrinPopupMenu& operator=(const TTavrinPopupMenu&) = delete;

  TTavrinMenus& Menus() { return *menus_; }
  const TTavrinMenus& Menus() const { return *menus_; }
  // The collection's options; setting copies.
  TMenuOptions& MenuOptions() { return menus_->MenuOptions(); }
  const TMenuOptions& MenuOptions() const { return menus_->MenuOptions(); }
  void SetMenuOptions(const TMenuOptions& v) { menus_->SetMenuOptions(v); }
  // Owned; setting copies; a change refreshes the collection. Not attached to the panel
  // (panels show no scroll bar).
  TScrollBarOptions& ScrollBarOptions() { return *scrollBarOptions_; }
  const TScrollBarOptions& ScrollBarOptions() const { return *scrollBarOptions_; }
  void SetScrollBarOptions(const TScrollBarOptions& v) { scrollBarOptions_->Assign(v); }

  // The panel's; without a panel (destroyed elsewhere) the values after construction
  // (True, True, 200, 200) are read and setting changes nothing. Setting Width or Height
  // also sets the panel's minimum width or height.
  bool AutoWidth() const;
  void SetAutoWidth(bool v);
  bool AutoHeight() const;
  void SetAutoHeight(bool v);
  int Width() const;
  void SetWidth(int v);
  int Height() const;
  void SetHeight(int v);

  // The pop-up panel; none once it was destroyed elsewhere.
  TTavrinPopupPanel* Panel() const { return panel_.data(); }

  // Sets may-show on the collection and pops it up at the screen point; returns when the
  // pop-up has closed.
  void Popup(int screenX, int screenY);

 private:
  QPointer<TTavrinPopupPanel> panel_;
  std::unique_ptr<TTavrinMenus> menus_;
  std::unique_ptr<TScrollBarOptions> scrollBarOptions_;
};

}  // namespace corvell
