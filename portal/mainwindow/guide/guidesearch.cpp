/*
 * Links names and places in the live widget tree in both directions: a path of names or titles
 * leads to a control or rectangle, and a widget with a screen point leads back to such paths.
 * GuideForms serves both with the forms in creation order, taken from an event filter that is
 * installed when the application object starts. Path lookup takes the first matching form, while
 * the probe walks the forms backwards. Menu items are measured through the host that shows them.
 * Resolving a menu path changes the screen, as it expands items and may open a pop-up.
 */
#include "guide/guidesearch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "guide/guidecore.h"
#include "menubar/MenuBar.h"

namespace corvell {
namespace {

// Numbers the program's windows as they are created, so that the forms can be listed in
// creation order (the application's own list has no order). Installed when the
// application object is made.
class TFormOrder : public QObject {
 public:
  // Returned by reference so that InstallFormOrder can set the pointer and the destroyed handler
  // can clear it. Null means that no numbering is running.
  static TFormOrder*& Instance() {
    static TFormOrder* instance = nullptr;
    return instance;
  }

  // The serial of a window; one seen for the first time (it became a window after it was
  // created) is numbered now.
  std::uint64_t SerialOf(QWidget* w) {
    auto it = serials_.find(w);
    if (it != serials_.end()) return it->second;
    return Number(w);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window whose native handle is created again is already in the map and keeps its first
    // serial. The filter returns false so that the event still reaches its receiver.
    if (event->type() == QEvent::Create && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
        serials_.find(watched) == serials_.end())
      Number(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  std::uint64_t Number(QObject* w) {
    const std::uint64_t serial = next_++;
    serials_.emplace(w, serial);
    // Without this erase, a new widget allocated at the address of a dead one would inherit its
    // serial. The pointer serves as a map key here and is not dereferenced.
    connect(w, &QObject::destroyed, this, [this](QObject* gone) { serials_.erase(gone); });
    return serial;
  }

  std::unordered_map<const QObject*, std::uint64_t> serials_;
  std::uint64_t next_ = 1;
};

void InstallFormOrder() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || TFormOrder::Instance()) return;
  auto* order = new TFormOrder;
  // The application owns the filter. When it goes, the handler below clears Instance(), so a later
  // application object gets a filter of its own and no stale pointer is left behind.
  order->setParent(app);
  QObject::connect(order, &QObject::destroyed, [] { TFormOrder::Instance() = nullptr; });
  TFormOrder::Instance() = order;
  app->installEventFilter(order);
}

}  // namespace
}  // namespace corvell

// The startup macro builds further identifiers from its argument, so it needs a plain name instead
// of a qualified one.
static void InstallGuideFormOrder() { corvell::InstallFormOrder(); }
Q_COREAPP_STARTUP_FUNCTION(InstallGuideFormOrder)

namespace corvell {
namespace {

std::string NameOf(const QWidget* w) { return w->objectName().toStdString(); }
std::string ClassOf(const QWidget* w) { return w->metaObject()->className(); }

// The widget children that belong to the control (child windows are forms of their own).
std::vector<QWidget*> ChildControls(const QWidget* w) {
  std::vector<QWidget*> out;
  for (QObject* o : w->children()) {
    if (!o->isWidgetType()) continue;
    auto* child = static_cast<QWidget*>(o);
    if (!child->isWindow()) out.push_back(child);
  }
  return out;
}

QPoint ToQPoint(const TPoint& p) { return QPoint(p.X, p.Y); }

// The right and bottom edges are outside, so a point on the border of two adjoining items belongs
// to one of them.
bool Holds(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

// The item's body in the coordinates of `control`.
QRect ItemRectIn(const TTvMenuItem* item, const QWidget* control) {
  const TRect& r = item->BodyRect();
  IMenuHost* host = item->Collection() ? item->Collection()->ShowingHost() : nullptr;
  QPoint at(r.Left, r.Top);
  // An item in a pop-up lives in another window than the control, so its corner goes through
  // screen coordinates. Without a showing host the item's own coordinates are used as they are.
  if (host) at = control->mapFromGlobal(ToQPoint(host->ClientToScreen(TPoint{r.Left, r.Top})));
  return QRect(at.x(), at.y(), int(r.Width()), int(r.Height()));
}

TTvMenuItem* FirstVisibleTitled(const TTvMenus& menus, const std::string& title) {
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* item = menus.Items(i);
    if (item && item->Visible() && item->Title() == title) return item;
  }
  return nullptr;
}

// The item's sub-menus are on the screen: in their shown pop-up, or expanded inline.
bool SubMenusShown(const TTvMenuItem* item) {
  const TTvMenus& subs = item->SubMenus();
  if (subs.Count() == 0) return false;
  if (subs.MenuContainer().DisplayStyle() == dsPopup) return subs.PopupPanel() && subs.PopupPanel()->Showing();
  return item->Expanded();
}

bool ItemHolds(const TTvMenuItem* item, const QPoint& global) {
  IMenuHost* host = item->Collection() ? item->Collection()->ShowingHost() : nullptr;
  if (!host) return false;
  return Holds(item->BodyRect(), host->ScreenToClient(TPoint{global.x(), global.y()}));
}

TTvMenuItem* DeepestAt(TTvMenuItem* item, const QPoint& global) {
  if (!item || !item->Visible()) return nullptr;
  // Sub-menus are tried before the item's own body, which is why the deepest hit wins. An
  // invisible item has already returned above and hides its whole branch.
  if (SubMenusShown(item)) {
    const TTvMenus& subs = item->SubMenus();
    for (int i = 0; i < subs.Count(); ++i)
      if (TTvMenuItem* hit = DeepestAt(subs.Items(i), global)) return hit;
  }
  return ItemHolds(item, global) ? item : nullptr;
}

// The search for the window `target` inside `control`; true once a name path exists.
bool SearchFor(QWidget* control, QWidget* target, const QPoint& global, TProbeResult& r) {
  // Met just for the form itself, since children are compared before the recursion reaches them.
  // FindPath stays empty, and ProbeWidget then reports the form's name alone.
  if (control == target) {
    r.NamePath = NameOf(control);
    return true;
  }
  for (QWidget* child : ChildControls(control)) {
    if (child == target) {
      // Paths are built while the recursion returns: the matching level writes the bare name and
      // each level above puts its own in front. For frm > pnl > btn, NamePath grows from "btn" to
      // "pnl, btn" to "frm, pnl, btn", while FindPath stays "btn".
      r.NamePath = r.FindPath = NameOf(child);
      r.ClassPath = ClassOf(child);
      std::string withMenu;
      auto takeMenu = [&](TMenuControl* menu, bool nested) {
        if (nested) {
          r.NamePath += "[" + NameOf(menu) + "]";
          r.ClassPath += "[" + ClassOf(menu) + "]";
        }
        r.FindPath = NameOf(menu);
        const std::string titles = MenuTitlesAt(menu, global);
        if (!titles.empty()) {
          r.MenuPath = titles;
          withMenu = NameOf(menu);
        }
      };
      // Every widget is a window of its own here, so the window under the cursor may be the
      // menu control itself as well as a control that holds one.
      if (auto* menu = qobject_cast<TMenuControl*>(child)) takeMenu(menu, false);
      for (QWidget* grandChild : ChildControls(child))
        if (auto* menu = qobject_cast<TMenuControl*>(grandChild)) takeMenu(menu, true);
      // takeMenu leaves FindPath at the last menu seen. A menu that has an item under the point
      // takes precedence over a later sibling that has none.
      if (!withMenu.empty()) r.FindPath = withMenu;
    } else if (r.NamePath.empty()) {
      SearchFor(child, target, global, r);
    }
    // A non-empty NamePath is the sign of a find, so a target that yields no name at all does not
    // end the search.
    if (!r.NamePath.empty()) {
      r.NamePath = NameOf(control) + ", " + r.NamePath;
      r.ClassPath = ClassOf(control) + ", " + r.ClassPath;
      return true;
    }
  }
  return false;
}

}  // namespace

QList<QWidget*> GuideForms() {
  QList<QWidget*> forms = QApplication::topLevelWidgets();
  TFormOrder* order = TFormOrder::Instance();
  if (!order) return forms;
  std::vector<std::pair<std::uint64_t, QWidget*>> numbered;
  numbered.reserve(static_cast<std::size_t>(forms.size()));
  // Windows the filter has not seen get their serial here, and so sort after those numbered
  // earlier. Serials are unique, so the sort has no ties.
  for (QWidget* w : forms) numbered.emplace_back(order->SerialOf(w), w);
  std::sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  forms.clear();
  for (const auto& [serial, w] : numbered) forms.append(w);
  return forms;
}

QWidget* FindNamedChild(QWidget* root, const QString& name) {
  if (!root) return nullptr;
  for (QWidget* child : ChildControls(root)) {
    if (child->objectName() == name) return child;
    if (QWidget* found = FindNamedChild(child, name)) return found;
  }
  return nullptr;
}

QWidget* FindControlByPath(const std::string& path, const std::function<bool(QWidget*)>& accept) {
  const std::vector<std::string> items = SplitGuidePath(path);
  if (items.empty()) return nullptr;
  QWidget* form = nullptr;
  const QString formName = QString::fromStdString(items[0]);
  for (QWidget* w : GuideForms()) {
    if (w->objectName() == formName) {
      form = w;
      break;
    }
  }
  if (!form) return nullptr;
  if (items.size() == 1) return form;
  // Index 0 is the form's name and is left out, which also ends the unsigned countdown before it
  // can wrap. For "frm,pnl,btn" the search tries btn, then pnl. A control that `accept` refuses
  // falls back to the next name outwards, and the form itself is not offered as a last resort.
  for (std::size_t i = items.size() - 1; i >= 1; --i) {
    QWidget* control = FindNamedChild(form, QString::fromStdString(items[i]));
    if (control && (!accept || accept(control))) return control;
  }
  return nullptr;
}

TMenuPathResult ResolveMenuPathIn(QWidget* control, const std::string& menuPath) {
  TMenuPathResult result;
  // A null control gives an empty result without an error text, unlike a control of the wrong
  // kind.
  if (!control) return result;
  auto* bar = qobject_cast<TMenuBar*>(control);
  if (!bar) {
    result.Error = NameOf(control) + "不是一个TMenuBar控件，路径" + menuPath + "无法查找";
    return result;
  }
  const std::string notFound = NameOf(control) + "中没找到对应菜单" + menuPath;
  const std::vector<std::string> items = SplitGuidePath(menuPath);
  TTvMenuItem* top = items.empty() ? nullptr : FirstVisibleTitled(bar->Menus(), items[0]);
  if (!top) {
    result.Error = notFound;
    return result;
  }
  TTvMenuItem* item = top;
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (item->SubMenus().Count() == 0) continue;
    // Items expanded on the way stay expanded even when a later title is not found.
    item->SetExpanded(true);
    TTvMenuItem* next = FirstVisibleTitled(item->SubMenus(), items[i]);
    if (!next) {
      result.Error = notFound;
      return result;
    }
    item = next;
  }
  if (items.size() == 1) {
    result.Rect = ItemRectIn(top, bar);
    return result;
  }
  if (top->Popup(true)) {
    result.Popped = top;
    TRect screen;
    top->GetScreenRect(screen);
    const QPoint left = bar->mapFromGlobal(QPoint(screen.Left, screen.Top));
    // Read after Popup, because the item's position depends on the host that shows it at that
    // moment. Left edge and width come from the pop-up, top and height from the item.
    const QRect row = ItemRectIn(item, bar);
    result.Rect = QRect(left.x(), row.y(), int(screen.Width()), row.height());
  } else {
    result.Rect = ItemRectIn(item, bar);
  }
  return result;
}

std::string MenuTitlesAt(TMenuControl* control, const QPoint& global) {
  if (!control) return {};
  const TTvMenus& menus = control->Menus();
  for (int i = 0; i < menus.Count(); ++i) {
    TTvMenuItem* hit = DeepestAt(menus.Items(i), global);
    if (!hit) continue;
    std::string titles = hit->Title();
    // Climbs from the hit to the top level, putting each parent in front: a hit on "Open" under
    // "File" gives "File,Open".
    for (TTvMenuItem* parent = hit->ParentItem(); parent; parent = parent->ParentItem())
      titles = parent->Title() + "," + titles;
    return titles;
  }
  return {};
}

TProbeResult ProbeWidget(QWidget* widget, const QPoint& global) {
  // A pop-up panel stands for the control that opened it (a bar, or the panel above it).
  while (auto* panel = qobject_cast<TPopupPanel*>(widget)) {
    if (!panel->OwnerControl()) break;
    widget = panel->OwnerControl();
  }
  if (!widget) return {};
  const QList<QWidget*> forms = GuideForms();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    // A fresh result for each form keeps what a failed search wrote out of the next one.
    TProbeResult r;
    if (!SearchFor(*it, widget, global, r) || r.NamePath.empty()) continue;
    const std::string found = r.FindPath;
    r.FindPath = NameOf(*it);
    if (!found.empty()) r.FindPath += "," + found;
    return r;
  }
  return {};
}

}  // namespace corvell
