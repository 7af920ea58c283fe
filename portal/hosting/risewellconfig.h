#pragma once
// The configuration document of the upgrade-notice program ("RisewellConfig.xml", written
// from "TemplateConfig.xml"): root "UpgradeConfig" with named rectangles (RectDefs), page
// contents (PlateDefs) and windows (Display, repeated) whose pages (Plates) name a page
// content and the rectangles active on it. Every element is reached through an interface
// of its own; attributes read as text ("" when missing) except alphaX and alphaY, which are
// integers. A single child is created when it is asked for and missing; an added child goes
// after the existing ones. Elements keep their document alive.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sorrel/intf.h"

namespace corvell {

// A missing file, XML that is not well formed, or a root that is not "UpgradeConfig".
class EXMLDocError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IXMLElement {
 public:
  virtual ~IXMLElement() = default;
  virtual std::string Attribute(std::string_view name) const = 0;
  virtual void SetAttribute(std::string_view name, std::string_view value) = 0;
};

// Repeated children of one name, in document order.
template <typename Item>
class IXMLCollection : public IXMLElement {
 public:
  virtual int Count() const = 0;
  // Raises std::out_of_range for an index outside 0 .. Count() - 1.
  virtual std::shared_ptr<Item> Get(int index) = 0;
  virtual std::shared_ptr<Item> Add() = 0;
  // Before the item at `index` (Count(): at the end).
  virtual std::shared_ptr<Item> Insert(int index) = 0;
};

class IXMLRectType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{ABF36114-E8E0-4265-B431-147ED836E54C}");
  // "[left,top,right,bottom]"; a value may be a sum such as 358+15.
  std::string GetContent() const { return Attribute("content"); }
  void SetContent(std::string_view v) { SetAttribute("content", v); }
};

class IXMLRectActionType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{D3DA2F16-F972-4544-8B0D-4F815A350A5F}");
  std::string GetType() const { return Attribute("type"); }
  void SetType(std::string_view v) { SetAttribute("type", v); }
  std::string GetAction() const { return Attribute("action"); }
  void SetAction(std::string_view v) { SetAttribute("action", v); }
  std::string GetContent() const { return Attribute("content"); }
  void SetContent(std::string_view v) { SetAttribute("content", v); }
};

class IXMLRectActionsType : public IXMLCollection<IXMLRectActionType> {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{88DE9505-E60D-41DE-BC9B-4D5793D2EF72}");
};

class IXMLRectDefType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{0E99EC1F-69A2-494C-A7B2-FEFE88807D16}");
  std::string GetName() const { return Attribute("name"); }
  void SetName(std::string_view v) { SetAttribute("name", v); }
  std::string GetComment() const { return Attribute("comment"); }
  void SetComment(std::string_view v) { SetAttribute("comment", v); }
  virtual std::shared_ptr<IXMLRectType> GetRect() = 0;
  virtual std::shared_ptr<IXMLRectActionsType> GetRectActions() = 0;
};

class IXMLRectDefsType : public IXMLCollection<IXMLRectDefType> {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{13E658B3-4728-442C-8364-A17036D24F91}");
};

class IXMLPlateDefType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{A06C08B1-0258-451F-9798-77F08729D0A8}");
  std::string GetName() const { return Attribute("name"); }
  void SetName(std::string_view v) { SetAttribute("name", v); }
  std::string GetComment() const { return Attribute("comment"); }
  void SetComment(std::string_view v) { SetAttribute("comment", v); }
  std::string GetType() const { return Attribute("type"); }
  void SetType(std::string_view v) { SetAttribute("type", v); }
  std::string GetDrawArea() const { return Attribute("drawArea"); }
  void SetDrawArea(std::string_view v) { SetAttribute("drawArea", v); }
  // 0 when missing or not a whole number.
  int GetAlphaX() const;
  void SetAlphaX(int v) { SetAttribute("alphaX", std::to_string(v)); }
  int GetAlphaY() const;
  void SetAlphaY(int v) { SetAttribute("alphaY", std::to_string(v)); }
  std::string GetContent() const { return Attribute("content"); }
  void SetContent(std::string_view v) { SetAttribute("content", v); }
};

class IXMLPlateDefsType : public IXMLCollection<IXMLPlateDefType> {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{71C66EC2-1046-4068-9965-1DA05D8C1A04}");
};

class IXMLPlateType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{B3534E8E-2049-459E-965F-A889994B3104}");
  std::string GetName() const { return Attribute("name"); }
  void SetName(std::string_view v) { SetAttribute("name", v); }
  std::string GetRects() const { return Attribute("rects"); }
  void SetRects(std::string_view v) { SetAttribute("rects", v); }
};

class IXMLPlatesType : public IXMLCollection<IXMLPlateType> {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{54FF1A97-44E0-4230-8A17-7A63FBFD274C}");
};

class IXMLDisplayType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{6B21ADC3-20ED-41CF-8367-7D1C6674269F}");
  std::string GetName() const { return Attribute("name"); }
  void SetName(std::string_view v) { SetAttribute("name", v); }
  std::string GetComment() const { return Attribute("comment"); }
  void SetComment(std::string_view v) { SetAttribute("comment", v); }
  std::string GetType() const { return Attribute("type"); }
  void SetType(std::string_view v) { SetAttribute("type", v); }
  std::string GetBkColor() const { return Attribute("bkColor"); }
  void SetBkColor(std::string_view v) { SetAttribute("bkColor", v); }
  std::string GetWidth() const { return Attribute("width"); }
  void SetWidth(std::string_view v) { SetAttribute("width", v); }
  std::string GetHeight() const { return Attribute("height"); }
  void SetHeight(std::string_view v) { SetAttribute("height", v); }
  std::string GetAutoSwitch() const { return Attribute("autoSwitch"); }
  void SetAutoSwitch(std::string_view v) { SetAttribute("autoSwitch", v); }
  std::string GetSwitchInterval() const { return Attribute("switchInterval"); }
  void SetSwitchInterval(std::string_view v) { SetAttribute("switchInterval", v); }
  std::string GetAnimation() const { return Attribute("animation"); }
  void SetAnimation(std::string_view v) { SetAttribute("animation", v); }
  std::string GetBkImage() const { return Attribute("bkImage"); }
  void SetBkImage(std::string_view v) { SetAttribute("bkImage", v); }
  virtual std::shared_ptr<IXMLPlatesType> GetPlates() = 0;
};

class IXMLDisplayTypeList : public IXMLCollection<IXMLDisplayType> {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{B32F2535-5735-49AE-8F56-32A6268DF275}");
};

class IXMLUpgradeConfigType : public IXMLElement {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{C0DD4A6B-F63E-4BBE-9099-1C9C15A32ACD}");
  std::string GetVersion() const { return Attribute("version"); }
  void SetVersion(std::string_view v) { SetAttribute("version", v); }
  virtual std::shared_ptr<IXMLRectDefsType> GetRectDefs() = 0;
  virtual std::shared_ptr<IXMLPlateDefsType> GetPlateDefs() = 0;
  // The repeated Display children of the root.
  virtual std::shared_ptr<IXMLDisplayTypeList> GetDisplay() = 0;
  // The whole document, indented (what SaveUpgradeConfig writes).
  virtual std::string DocumentText() const = 0;
};

// Loads the file and binds its root; raises EXMLDocError.
std::shared_ptr<IXMLUpgradeConfigType> LoadUpgradeConfig(const std::string& fileName);
// The same over a text (the file's bytes).
std::shared_ptr<IXMLUpgradeConfigType> ParseUpgradeConfig(std::string_view text);
// Writes the document, indented, through a temporary file; raises EXMLDocError when the
// file cannot be written.
void SaveUpgradeConfig(const std::string& fileName, const IXMLUpgradeConfigType& config);

}  // namespace corvell
