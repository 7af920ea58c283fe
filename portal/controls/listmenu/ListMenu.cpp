/*
 * Ties a pop-up panel, a menu collection and scroll bar options into one component. The
 * constructor links panel and collection in both directions, and the destructor undoes both links
 * before it frees either side. Size calls go to the panel, which may have been destroyed
 * elsewhere, while Popup goes to the collection.
 */
#include "listmenu/ListMenu.h"

#include <exception>
#include <string>

#include "win/debugout.h"

namespace corvell {

TTavrinPopupMenu::TTavrinPopupMenu(QObject* parent)
    : QObject(parent),
      panel_(new TTavrinPopupPanel()),
      menus_(std::make_unique<TTavrinMenus>(this)),
      scrollBarOptions_(std::make_unique<TScrollBarOptions>()) {
  panel_->SetMenus(menus_.get());
  menus_->SetPanel(panel_.data());
  menus_->SetMayShow(true);
  scrollBarOptions_->OnChange = [this](TObject*) { menus_->Refresh(); };
}

TTavrinPopupMenu::~TTavrinPopupMenu() {
  try {
    scrollBarOptions_->OnChange = nullptr;
    TTavrinPopupPanel* panel = panel_.data();
    const bool looping = menus_->PopupRunning();
    // Only drops the collection's link: it does not own this panel, so the panel is still there to
    // be freed below.
    menus_->SetPanel(nullptr);
    if (panel) {
      panel->SetMenus(nullptr);
      panel->hide();
      // A running pop-up loop may have the panel's event handlers on the stack.
      if (looping) panel->deleteLater();
      else delete panel;
    }
    menus_.reset();
    scrollBarOptions_.reset();
  } catch (const std::exception& e) {
    win::OutputDebugString(std::string("[TTavrinPopupMenu.Destroy]") + e.what());
  } catch (...) {
    win::OutputDebugString("[TTavrinPopupMenu.Destroy]unknown exception");
  }
}

bool TTavrinPopupMenu::AutoWidth() const { return panel_ ? panel_->AutoWidth() : true; }

void TTavrinPopupMenu::SetAutoWidth(bool v) {
  if (panel_) panel_->SetAutoWidth(v);
}

bool TTavrinPopupMenu::AutoHeight() const { return panel_ ? panel_->AutoHeight() : true; }

void TTavrinPopupMenu::SetAutoHeight(bool v) {
  if (panel_) panel_->SetAutoHeight(v);
}

int TTavrinPopupMenu::Width() const { return panel_ ? panel_->width() : 200; }

void TTavrinPopupMenu::SetWidth(int v) {
  if (!panel_) return;
  // A negative width makes the panel 0 wide, while the minimum takes the value as given.
  panel_->resize(v < 0 ? 0 : v, panel_->height());
  panel_->SetMinWidth(v);
}

int TTavrinPopupMenu::Height() const { return panel_ ? panel_->height() : 200; }

void TTavrinPopupMenu::SetHeight(int v) {
  if (!panel_) return;
  panel_->resize(panel_->width(), v < 0 ? 0 : v);
  panel_->SetMinHeight(v);
}

void TTavrinPopupMenu::Popup(int screenX, int screenY) {
  // CloseMenu clears may-show after a pop-up, and the collection's Popup returns at once without
  // it.
  menus_->SetMayShow(true);
  menus_->Popup(screenX, screenY);
}

}  // namespace corvell
