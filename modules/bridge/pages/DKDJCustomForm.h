#pragma once
// The base of the bridge's own pages: the module font on the package controls and labels,
// the hand cursor on the modal speed buttons and owner-drawn pop-up menus, applied by the
// skin operation (also on the portal's skin message). GUI thread only.
#include <QProxyStyle>
#include <QPointer>

#include "baseforms/customform.h"
#include "pages/PageRules.h"

class QPainter;
class QStyleOptionMenuItem;

namespace bridge::pages {

class Tfrm_DKDJCustomForm;

// Hands every menu item a menu draws to its form's owner-draw handler; the rest is the
// base style's.
class TOwnerDrawMenuStyle : public QProxyStyle {
 public:
  explicit TOwnerDrawMenuStyle(Tfrm_DKDJCustomForm* form);
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  Tfrm_DKDJCustomForm* Form() const;

 private:
  QPointer<QWidget> form_;
};

// The state of a menu item as the style gives it.
TMenuItemState MenuItemStateOf(const QStyleOptionMenuItem& item);

class Tfrm_DKDJCustomForm : public corvell::Tfrm_CustomEx {
 public:
  explicit Tfrm_DKDJCustomForm(QWidget* owner = nullptr);

  // Draws one menu item (the item's caption, shortcut, check and icon) in its rectangle.
  virtual void OnAdvancedDrawItem(const QStyleOptionMenuItem& item, QPainter& painter, const QRect& rect,
                                  const TMenuItemState& state);

  // The module font on the package controls and labels, the hand cursor and colour style 5
  // on the modal speed buttons, owner-drawn pop-up menus. A failure ends the walk quietly.
  void ApplySkin() override;
  // 1303 skins again; every other message is the base form's.
  win::LRESULT WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;

  void FormShow() {}
  void imgYWZYClick() {}
  void imgCJWTClick() {}

 protected:
  // The skin of one child of the walk (throws to end it).
  virtual void SkinChild(QObject* child);
};

}  // namespace bridge::pages
