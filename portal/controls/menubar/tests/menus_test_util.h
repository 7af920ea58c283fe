#pragma once
// Helpers of the item-tree tests: a fake host and plain collections.
#include <vector>

#include "menubar/TvMenus.h"

namespace corvell::test {

// The control that paints a collection, as far as the model asks it.
class FakeHost : public IMenuHost {
 public:
  void Repaint() override { ++repaints; }
  TPoint ClientToScreen(const TPoint& p) const override {
    return {p.X + origin.X, p.Y + origin.Y};
  }
  TPoint ScreenToClient(const TPoint& p) const override {
    return {p.X - origin.X, p.Y - origin.Y};
  }
  bool GetCursorPos(TPoint& p) const override {
    p = cursor;
    return cursorOk;
  }
  TSize ClientSize() const override { return size; }
  bool IsMenuBar() const override { return menuBar; }

  int repaints = 0;
  bool menuBar = true;
  TPoint origin{100, 50};
  TPoint cursor;
  bool cursorOk = true;
  TSize size{200, 400};
};

// Every state's style of the collection's defaults without a border, so a body is only
// its style's Size (48) across the stacking direction. Items added later copy them, and
// so do their sub-menus.
inline void MakePlain(TTvMenus& menus) {
  TDefaultMenuStyles& d = menus.DefaultStyles();
  for (TBarMenuStyle* s : {&d.NormalStyle(), &d.DisableStyle(), &d.FocusedStyle(),
                           &d.SelectedStyle(), &d.ExpandedStyle()})
    s->Border().SetWidth(0);
}

// The Structural flag of every notification of a collection.
struct ChangeLog {
  std::vector<bool> calls;
  void Watch(TTvMenus& menus) {
    menus.OnMenusChange = [this](TTvMenus*, bool structural) { calls.push_back(structural); };
  }
};

}  // namespace corvell::test
