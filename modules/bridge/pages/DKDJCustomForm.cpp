/*
 * Skins the children of a form and paints the items of its pop-up menus. ApplySkin, called
 * directly or through the skin message, walks the child objects and hands each to SkinChild, which
 * sets fonts and cursors and gives a menu its own proxy style. That style sends item painting back
 * to the form's OnAdvancedDrawItem, which takes rectangles and colours from MenuItemLayout. A menu
 * added after a walk keeps its former style until the next one.
 */
#include "pages/DKDJCustomForm.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <exception>
#include <string>

#include "baseforms/baseforms.h"
#include "common/Graphics.h"
#include "declview/frame.h"
#include "tessel/skinnedcontrols.h"
#include "tessel/tessamedit.h"

namespace bridge::pages {

namespace {

// The first ultra-flat colour style of the package's modal speed buttons.
constexpr int kUltraFlatColorStyle = 5;

QColor Color(TColor c) { return corvell::ColorToQColor(c); }
// Right and Bottom are exclusive, so plain differences give the size: {0, 0, 30, 22} becomes 30 by
// 22.
QRect ToQRect(const win::TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Replaces the family alone; the size and weight the widget already has are kept.
void SetFontName(QWidget* w) {
  QFont f = w->font();
  f.setFamily(QString::fromUtf8(kMenuFontName));
  w->setFont(f);
}

}  // namespace

TOwnerDrawMenuStyle::TOwnerDrawMenuStyle(Tfrm_DKDJCustomForm* form) : form_(form) {}

// The pointer turns null when the form is destroyed, and drawControl then falls back to the base
// style.
Tfrm_DKDJCustomForm* TOwnerDrawMenuStyle::Form() const { return static_cast<Tfrm_DKDJCustomForm*>(form_.data()); }

void TOwnerDrawMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  Tfrm_DKDJCustomForm* form = Form();
  if (element != CE_MenuItem || !item || !form || !painter) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // Save and restore stand outside the try block, so the painter gets its state back even when the
  // handler throws. No exception may travel on into Qt's paint code.
  painter->save();
  try {
    form->OnAdvancedDrawItem(*item, *painter, item->rect, MenuItemStateOf(*item));
  } catch (const std::exception& e) {
    declview::LogText(std::string("[Tfrm_DKDJCustomForm.OnAdvancedDrawItem]") + e.what());
  } catch (...) {
    declview::LogText("[Tfrm_DKDJCustomForm.OnAdvancedDrawItem]");
  }
  painter->restore();
}

TMenuItemState MenuItemStateOf(const QStyleOptionMenuItem& item) {
  TMenuItemState s;
  s.selected = item.state.testFlag(QStyle::State_Selected);
  s.greyed = !item.state.testFlag(QStyle::State_Enabled);
  s.separator = item.menuItemType == QStyleOptionMenuItem::Separator;
  // A check counts only on a checkable item, while the radio flag below is set for an unchecked
  // radio item too.
  s.checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
  s.radio = item.checkType == QStyleOptionMenuItem::Exclusive;
  return s;
}

Tfrm_DKDJCustomForm::Tfrm_DKDJCustomForm(QWidget* owner) : Tfrm_CustomEx(owner) {
  setObjectName(QStringLiteral("frm_DKDJCustomForm"));
}

void Tfrm_DKDJCustomForm::OnAdvancedDrawItem(const QStyleOptionMenuItem& item, QPainter& g, const QRect& rect,
                                             const TMenuItemState& state) {
  // QRect::right() is left + width - 1, so the exclusive edges are computed from the width and
  // height: left 0 and width 200 give Right 200.
  const win::TRect r{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
  const TMenuItemLayout l = MenuItemLayout(r, state);
  g.setRenderHint(QPainter::Antialiasing, false);
  g.fillRect(rect, Color(l.background));
  if (l.stripe) g.fillRect(ToQRect(*l.stripe), Color(kMenuStripe));
  if (l.separatorLine) {
    g.fillRect(ToQRect(*l.separatorLine), Color(kMenuSeparator));
    return;
  }
  if (!l.drawText) return;
  if (!item.icon.isNull()) {
    // The icon leaves 4 pixels of the row free and stays between 1 and 16: a row of 22 gives 16, a
    // row of 12 gives 8.
    const int size = std::max(1, std::min(16, rect.height() - 4));
    const QIcon::Mode mode = state.greyed ? QIcon::Disabled : QIcon::Normal;
    g.drawPixmap(l.imageOrigin.X, l.imageOrigin.Y, item.icon.pixmap(size, size, mode));
  }
  QFont font(QString::fromUtf8(kMenuFontName));
  font.setPointSize(kMenuFontPoints);
  g.setFont(font);
  g.setPen(Color(l.textColor));
  // The caption holds the shortcut after a tab.
  const QString text = item.text;
  // "&Open\tCtrl+O" is split into the caption "&Open", whose ampersand underlines the O, and the
  // shortcut "Ctrl+O", drawn as it stands. Without a tab the whole text is the caption.
  const int tab = text.indexOf(QLatin1Char('\t'));
  const QString caption = (tab >= 0 ? text.left(tab) : text);
  const QString shortcut = tab >= 0 ? text.mid(tab + 1) : QString();
  const QRect textRect = ToQRect(l.textRect);
  g.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, caption);
  if (!shortcut.isEmpty())
    g.drawText(QRect(textRect.left(), textRect.top(), l.shortcutRight - textRect.left(), textRect.height()),
               Qt::AlignRight | Qt::AlignVCenter, shortcut);
  if (l.checkMark != TMenuCheckMark::None) {
    // The marks of a symbol font this platform lacks: a dot for radio items, a tick else.
    g.setRenderHint(QPainter::Antialiasing, true);
    // Marks are centred on the row's height: top 0 and height 22 give cy 11, so the dot's box
    // starts at 8 and is 6 high.
    const int cy = rect.top() + rect.height() / 2;
    if (l.checkMark == TMenuCheckMark::Dot) {
      g.setPen(Qt::NoPen);
      g.setBrush(Color(l.textColor));
      g.drawEllipse(QRect(l.checkOrigin.X + 2, cy - 3, 6, 6));
    } else {
      QPen pen(Color(l.textColor));
      pen.setWidthF(1.6);
      g.setPen(pen);
      g.setBrush(Qt::NoBrush);
      const QPointF tick[] = {{l.checkOrigin.X + 2.0, cy + 0.0}, {l.checkOrigin.X + 5.0, cy + 3.0},
                              {l.checkOrigin.X + 11.0, cy - 4.0}};
      g.drawPolyline(tick, 3);
    }
  }
}

void Tfrm_DKDJCustomForm::SkinChild(QObject* child) {
  // The package's controls carry no meta-object of their own.
  if (auto* button = dynamic_cast<tessel::TModalSpeedButton*>(child)) {
    SetFontName(button);
    button->setCursor(Qt::PointingHandCursor);
    button->SetColorStyle(kUltraFlatColorStyle);
  } else if (dynamic_cast<tessel::TTesselCheckBox*>(child) || dynamic_cast<tessel::TTesselComboBox*>(child) ||
             qobject_cast<QLabel*>(child) || dynamic_cast<tessel::TTessamEdit*>(child)) {
    SetFontName(static_cast<QWidget*>(child));
  } else if (auto* menu = qobject_cast<QMenu*>(child)) {
    // Skinning can run many times; a menu that already has this style keeps it, so styles don't
    // pile up.
    if (!dynamic_cast<TOwnerDrawMenuStyle*>(menu->style())) {
      auto* style = new TOwnerDrawMenuStyle(this);
      // QWidget::setStyle does not take ownership, so the menu is made the parent and the style is
      // deleted with it.
      style->setParent(menu);
      menu->setStyle(style);
    }
  }
}

void Tfrm_DKDJCustomForm::ApplySkin() {
  try {
    // findChildren searches all levels and returns a finished list, so styles added during the
    // walk are not visited. Children handled before a failure keep their skin.
    for (QObject* child : findChildren<QObject*>()) SkinChild(child);
  } catch (...) {
    // A failing child ends the walk; the form stays usable.
  }
}

win::LRESULT Tfrm_DKDJCustomForm::WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
  if (msg == corvell::WM_FORM_SKIN) {
    // The call is virtual: a page that overrides ApplySkin gets its own version on this message as
    // well.
    ApplySkin();
    return 0;
  }
  return Tfrm_Custom::WndProc(hwnd, msg, wp, lp);
}

}  // namespace bridge::pages
