#pragma once
// How a guide step finds what it points at, over the program's widget tree: a control by a
// path of names, a menu item inside a menu bar by its titles, and, for the probe, the names
// and classes that lead to the widget under the cursor.
//
// Names are object names; class names are the widgets' C++ class names. GUI thread only.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace corvell {

class TMenuControl;
class TTvMenuItem;

// The program's forms (top-level widgets), in the order they were created.
QList<QWidget*> GuideForms();

// The first widget named `name` inside `root`: children in order, each compared before the
// search descends into it. Child windows are forms of their own and are not searched.
QWidget* FindNamedChild(QWidget* root, const QString& name);

// The control a path of names ("form,...,control") points at: the first form with the first
// name; with one name the form itself; otherwise the names from the last down to the second,
// the first that names a control inside the form (and that `accept` takes, when given) wins.
// nullptr when the path leads nowhere.
QWidget* FindControlByPath(const std::string& path, const std::function<bool(QWidget*)>& accept = {});

// A menu path resolved in a control.
struct TMenuPathResult {
  // In the control's client coordinates; empty when nothing was found.
  QRect Rect;
  // The top-level item whose pop-up was opened (to be registered and closed later).
  TTvMenuItem* Popped = nullptr;
  // The message to record, empty when none.
  std::string Error;
};

// Resolves a path of item titles ("top,sub,...") in a menu bar: the first visible top-level
// item with the first title, then through the sub-menus (expanded on the way; an item
// without sub-menu entries skips a title). One title gives the item's bounds. With more the
// top-level item's sub-menus pop up (not modal) and the rectangle is the found item's row
// across the pop-up's width; when nothing pops up, the found item's bounds.
TMenuPathResult ResolveMenuPathIn(QWidget* control, const std::string& menuPath);

// The titles of the menu item under a screen point: the deepest shown item whose rectangle
// holds it, its parents' titles first, each followed by ",". Empty when no item is there.
std::string MenuTitlesAt(TMenuControl* control, const QPoint& global);

// What the probe finds for the widget under the cursor.
struct TProbeResult {
  std::string ClassPath;
  std::string FindPath;
  std::string NamePath;
  std::string MenuPath;
};

// The probe of a widget (the one under the cursor, at the screen point `global`): the forms
// are searched from the last to the first. A menu bar's pop-up panel stands for the bar
// that opened it.
TProbeResult ProbeWidget(QWidget* widget, const QPoint& global);

}  // namespace corvell
