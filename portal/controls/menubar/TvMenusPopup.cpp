// The pop-up side of a menu collection: pop-up panels, their closing, and the mouse and
// scroll-bar handling of the control that shows the collection. The bar control and its
// pop-up panel bring these; until then they do nothing, so dsPopup sub-menus never open
// while inline (dsExpand) sub-menus work in full.
#include "menubar/TvMenus.h"

namespace corvell {

void TTvMenus::Popup() {}
void TTvMenus::ClosePopup() {}
void TTvMenus::ClosePopupsExcept(TTvMenuItem*) {}
void TTvMenus::CloseOtherPopups(TTvMenuItem*) {}
void TTvMenus::EnsurePanel(bool) {}

void TTvMenus::MouseDown(int, int) {}
void TTvMenus::MouseUp(int, int) {}
void TTvMenus::MouseMove(int, int) {}
void TTvMenus::MouseEnter() {}
void TTvMenus::MouseLeave() {}
void TTvMenus::Click() {}
void TTvMenus::PaintScrollBars(QPainter*) {}

}  // namespace corvell
