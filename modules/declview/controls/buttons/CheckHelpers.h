#pragma once
// Helpers of the check box and the radio button: the parent's background under a control,
// and the built-in pictures.
#include <string_view>

#include "common/Graphics.h"

class QPainter;
class QWidget;

namespace dunmere {

// Paints the parent's own picture (background and paint, no children, so never the
// control itself) under the control into the painter, whose origin is the control's
// top-left: moved by minus the control's position and clipped to the parent's client
// area. A failure inside is ignored. With invalidateParent, a parent that is not a window
// is then updated where the control lies. Nothing happens without a parent.
void DrawParentImage(QWidget* control, QPainter& painter, bool invalidateParent);

// Loads the picture from the library's resources, ":/<type>/<name><extension>" (for
// example "MulSelect1", "PNG", ".png"). False, the picture unchanged, when there is no
// such resource or it cannot be decoded.
bool LoadPictureFromResource(corvell::TPicture& picture, std::string_view resourceName,
                             std::string_view resourceType, std::string_view fileExtension);

}  // namespace dunmere
