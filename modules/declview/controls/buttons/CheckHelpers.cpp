/*
 * Draws a parent's background into a child control's painter, and turns a resource name into a
 * picture, reporting one that fails to load as false.
 */
#include "controls/buttons/CheckHelpers.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <string>

#include "common/Catching.h"
#include "common/QtPaint.h"

namespace dunmere {

void DrawParentImage(QWidget* control, QPainter& painter, bool invalidateParent) {
  QWidget* parent = control ? control->parentWidget() : nullptr;
  if (!parent) return;
  // A control at (-5, 10) in its parent gives an area starting at (0, 10), which is drawn at (5,
  // 0) in the control.
  const QRect area = control->geometry() & parent->rect();  // parent coordinates
  if (!area.isEmpty()) {
    corvell::Catching("DrawParentImage", [&] {
      corvell::PainterState state(painter);
      // The area's top-left lands at its place relative to the control.
      parent->render(&painter, area.topLeft() - control->pos(), QRegion(area),
                     QWidget::DrawWindowBackground);
    });
  }
  if (invalidateParent && !parent->isWindow()) parent->update(control->geometry());
}

bool LoadPictureFromResource(corvell::TPicture& picture, std::string_view resourceName,
                             std::string_view resourceType, std::string_view fileExtension) {
  const std::string path = ":/" + std::string(resourceType) + "/" + std::string(resourceName) +
                           std::string(fileExtension);
  // Only EPictureError becomes false; an exception of another type passes through to the caller.
  try {
    picture.LoadFromFile(path);
    return true;
  } catch (const corvell::EPictureError&) {
    return false;
  }
}

}  // namespace dunmere
