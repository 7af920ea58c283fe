#pragma once
// The portal's own small view models: colours, one picture, the four state pictures, a
// font. Each lives exactly as long as the object that created it, which frees it
// explicitly: the reference count only guards the interface's own callers and never
// frees, so an interface handed out must not outlive the model's owner.
// Qt-free; main thread only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "viewmodel/navmodel.h"

namespace corvell {

// The base of the small models: an ordinary reference count that never frees.
class TCustomInfObject {
 public:
  TCustomInfObject() = default;
  // A copy starts with no references of its own.
  TCustomInfObject(const TCustomInfObject&) {}
  TCustomInfObject& operator=(const TCustomInfObject&) { return *this; }
  virtual ~TCustomInfObject() = default;

  int RefCount() const { return refs_; }

 protected:
  int CountUp() { return ++refs_; }
  int CountDown() { return refs_ > 0 ? --refs_ : 0; }

 private:
  int refs_ = 0;
};

// The basic interface of one model class over TCustomInfObject.
template <typename Intf>
class TInfModel : public TCustomInfObject, public Intf {
 public:
  long QueryInterface(const char* iid, void** out) override {
    if (!out) return kInfNoInterface;
    if (iid && (std::strcmp(iid, Intf::kIID) == 0 || std::strcmp(iid, IInfBase::kIID) == 0)) {
      *out = static_cast<Intf*>(this);
      CountUp();
      return kInfOk;
    }
    *out = nullptr;
    return kInfNoInterface;
  }
  int AddRef() override { return CountUp(); }
  int Release() override { return CountDown(); }
};

class TBaseColorModel : public TInfModel<IColorModel> {
 public:
  std::uint32_t GetColor() const override { return Color; }
  std::uint32_t GetColor2() const override { return Color2; }
  std::uint32_t GetColor3() const override { return Color3; }
  void SetColor(std::uint32_t value) override { Color = value; }
  void SetColor2(std::uint32_t value) override { Color2 = value; }
  void SetColor3(std::uint32_t value) override { Color3 = value; }
  // Copies the three colours (nothing without a model).
  void Assign(const IColorModel* source);

  std::uint32_t Color = 0, Color2 = 0, Color3 = 0;
};

class TBaseImageProperty : public TInfModel<IImageProperty> {
 public:
  TBaseImageProperty();
  ~TBaseImageProperty() override;
  // The pictures alive in the process (for leak checks).
  static int Instances();

  std::int32_t GetHeight() const override { return Height; }
  std::string GetFileName() const override { return FileName; }
  std::uint32_t GetColor() const override { return Color; }
  bool GetStretch() const override { return Stretch; }
  bool GetRepeat() const override { return Repeat; }
  bool GetTransparent() const override { return Transparent; }
  bool GetVisible() const override { return Visible; }
  std::int32_t GetWidth() const override { return Width; }
  void SetHeight(std::int32_t value) override { Height = value; }
  void SetFileName(const std::string& value) override { FileName = value; }
  void SetColor(std::uint32_t value) override { Color = value; }
  void SetStretch(bool value) override { Stretch = value; }
  void SetRepeat(bool value) override { Repeat = value; }
  void SetTransparent(bool value) override { Transparent = value; }
  void SetVisible(bool value) override { Visible = value; }
  void SetWidth(std::int32_t value) override { Width = value; }
  std::int32_t GetMarginLeft() const override { return MarginLeft; }
  void SetMarginLeft(std::int32_t value) override { MarginLeft = value; }
  std::int32_t GetMarginTop() const override { return MarginTop; }
  void SetMarginTop(std::int32_t value) override { MarginTop = value; }
  std::int32_t GetMarginRight() const override { return MarginRight; }
  void SetMarginRight(std::int32_t value) override { MarginRight = value; }
  std::int32_t GetMarginBottom() const override { return MarginBottom; }
  void SetMarginBottom(std::int32_t value) override { MarginBottom = value; }

  // Copies the file name, the sizes, the four flags and the four margins (not Color;
  // nothing without a model).
  void Assign(const IImageProperty* source);
  // Copies the file name, the sizes, Stretch, Repeat, Visible and Transparent (not the
  // margins, not Color; nothing without a model).
  void AssignPicture(const IImageProperty* source);

  std::string FileName;
  std::int32_t Width = 0, Height = 0;
  bool Stretch = false, Repeat = false, Transparent = false, Visible = false;
  std::uint32_t Color = 0;
  std::int32_t MarginLeft = 0, MarginRight = 0, MarginBottom = 0, MarginTop = 0;
};

// The four state pictures, owned.
class TBaseImageModel : public TInfModel<IImageModel> {
 public:
  IImageProperty* GetDisabled() const override { return Disabled.get(); }
  IImageProperty* GetFocused() const override { return Focused.get(); }
  IImageProperty* GetNormal() const override { return Normal.get(); }
  IImageProperty* GetSelected() const override { return Selected.get(); }
  std::uint8_t GetHorzAlign() const override { return HorzAlign; }
  std::uint8_t GetVertAlign() const override { return VertAlign; }
  void SetHorzAlign(std::uint8_t value) override { HorzAlign = value; }
  void SetVertAlign(std::uint8_t value) override { VertAlign = value; }

  // Each picture from the model's picture of the same state (not the alignment; nothing
  // without a model).
  void Assign(const IImageModel* source);
  // One state picture from a picture (see TBaseImageProperty::AssignPicture).
  void SetDisabledFrom(const IImageProperty* source) { Disabled->AssignPicture(source); }
  void SetFocusedFrom(const IImageProperty* source) { Focused->AssignPicture(source); }
  void SetNormalFrom(const IImageProperty* source) { Normal->AssignPicture(source); }
  void SetSelectedFrom(const IImageProperty* source) { Selected->AssignPicture(source); }

  std::uint8_t HorzAlign = kAlignStart, VertAlign = kAlignStart;
  const std::unique_ptr<TBaseImageProperty> Normal = std::make_unique<TBaseImageProperty>();
  const std::unique_ptr<TBaseImageProperty> Selected = std::make_unique<TBaseImageProperty>();
  const std::unique_ptr<TBaseImageProperty> Disabled = std::make_unique<TBaseImageProperty>();
  const std::unique_ptr<TBaseImageProperty> Focused = std::make_unique<TBaseImageProperty>();
};

class TBaseFontModel : public TInfModel<IFont> {
 public:
  bool GetBold() const override { return Bold; }
  std::uint32_t GetColor() const override { return Color; }
  bool GetItalic() const override { return Italic; }
  std::string GetName() const override { return Name; }
  std::int32_t GetSize() const override { return Size; }
  bool GetUnderline() const override { return Underline; }
  void SetBold(bool value) override { Bold = value; }
  void SetColor(std::uint32_t value) override { Color = value; }
  void SetItalic(bool value) override { Italic = value; }
  void SetName(const std::string& value) override { Name = value; }
  void SetSize(std::int32_t value) override { Size = value; }
  void SetUnderline(bool value) override { Underline = value; }
  // Copies all six (nothing without a model).
  void Assign(const IFont* source);

  std::string Name;
  std::int32_t Size = 0;
  std::uint32_t Color = 0;
  bool Bold = false, Italic = false, Underline = false;
};

}  // namespace corvell
