#pragma once
// Applies a caption font model to a Qt font and colour (for the presenters).
class QColor;
class QFont;

namespace corvell {

class IFont;

// Sets the name, the size (when positive) and the colour ($00BBGGRR) and adds bold, italic
// and underline when the model has them (a style the font already has stays). Nothing
// without a model.
void ApplyFont(const IFont* model, QFont& font, QColor& color);

}  // namespace corvell
