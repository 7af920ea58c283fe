/*
 * Copies colours, pictures and fonts into the concrete models field by field, reading through the
 * source's interface so that the source may be a different implementation. A null source leaves
 * the target unchanged. The image model hands each state to the picture copy, which applies the
 * same null rule.
 */
#include "viewmodel/models.h"

namespace corvell {

namespace {
// One image model raises this by four, as it owns a picture for each state.
int g_pictures = 0;
}  // namespace

void TBaseColorModel::Assign(const IColorModel* source) {
  if (!source) return;
  Color = source->GetColor();
  Color2 = source->GetColor2();
  Color3 = source->GetColor3();
}

TBaseImageProperty::TBaseImageProperty() { ++g_pictures; }
TBaseImageProperty::~TBaseImageProperty() { --g_pictures; }
int TBaseImageProperty::Instances() { return g_pictures; }

void TBaseImageProperty::AssignPicture(const IImageProperty* source) {
  if (!source) return;
  FileName = source->GetFileName();
  Width = source->GetWidth();
  Height = source->GetHeight();
  Stretch = source->GetStretch();
  Repeat = source->GetRepeat();
  Visible = source->GetVisible();
  Transparent = source->GetTransparent();
}

// The image model's SetNormalFrom and its siblings stop at AssignPicture and so keep the target's
// margins.
void TBaseImageProperty::Assign(const IImageProperty* source) {
  if (!source) return;
  AssignPicture(source);
  MarginLeft = source->GetMarginLeft();
  MarginRight = source->GetMarginRight();
  MarginBottom = source->GetMarginBottom();
  MarginTop = source->GetMarginTop();
}

// Fills the owned pictures in place, so pointers already handed out by the getters stay valid.
void TBaseImageModel::Assign(const IImageModel* source) {
  if (!source) return;
  Disabled->Assign(source->GetDisabled());
  Focused->Assign(source->GetFocused());
  Normal->Assign(source->GetNormal());
  Selected->Assign(source->GetSelected());
}

void TBaseFontModel::Assign(const IFont* source) {
  if (!source) return;
  Name = source->GetName();
  Size = source->GetSize();
  Color = source->GetColor();
  Bold = source->GetBold();
  Italic = source->GetItalic();
  Underline = source->GetUnderline();
}

}  // namespace corvell
