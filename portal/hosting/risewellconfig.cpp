// The notice program's configuration document over pugixml (see risewellconfig.h).
#include "hosting/risewellconfig.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>

#include "win/files.h"
#include "win/paths.h"

namespace corvell {
namespace {

using TDoc = std::shared_ptr<pugi::xml_document>;

// Accepts the text only when it is a whole number to its last character: "12" gives 12 and "-3"
// gives -3, while "", "+5", " 12", "12px" and a value too large for int all give 0.
int IntegerOf(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The attribute machinery shared by every element: the node and its document.
template <typename Interface>
class TElement : public Interface {
 public:
  // A pugixml node is only a handle into its document's memory, so each wrapper holds a share of
  // the document; without it the node would dangle once the caller let go of the root.
  TElement(TDoc doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}
  std::string Attribute(std::string_view name) const override {
    // The view need not end in a zero byte, hence the copy. A missing attribute yields an empty
    // handle whose value is "", so no test is needed.
    return node_.attribute(std::string(name).c_str()).value();
  }
  void SetAttribute(std::string_view name, std::string_view value) override {
    const std::string n(name);
    pugi::xml_attribute a = node_.attribute(n.c_str());
    // Appends only when the name is new; an existing attribute keeps its place and just gets the
    // new value.
    if (!a) a = node_.append_attribute(n.c_str());
    a.set_value(std::string(value).c_str());
  }

 protected:
  // The single child of that name, created when missing.
  template <typename Child>
  std::shared_ptr<Child> Single(const char* name) {
    // The wrapper is new on each call but the node is the same, so changes made through one are
    // seen through another. Because a missing child is appended, even a mere read through a getter
    // can add an empty element to the saved document.
    pugi::xml_node c = node_.child(name);
    if (!c) c = node_.append_child(name);
    return std::make_shared<Child>(doc_, c);
  }
  TDoc doc_;
  pugi::xml_node node_;
};

// Repeated children `itemName` of the node, as items of the class Item.
template <typename Interface, typename ItemInterface, typename Item>
class TCollection : public TElement<Interface> {
 public:
  // Only the pointer to the name is kept, so it must outlive the collection; the classes below
  // pass string literals.
  TCollection(TDoc doc, pugi::xml_node node, const char* itemName)
      : TElement<Interface>(std::move(doc), node), itemName_(itemName) {}
  int Count() const override {
    int n = 0;
    // Children with other names are skipped, so counts and indexes refer to items of this name and
    // not to positions among all children.
    for (pugi::xml_node c = this->node_.child(itemName_); c; c = c.next_sibling(itemName_)) ++n;
    return n;
  }
  std::shared_ptr<ItemInterface> Get(int index) override {
    pugi::xml_node c = Nth(index);
    if (!c) throw std::out_of_range(std::string(itemName_) + " index " + std::to_string(index) + " out of range");
    return std::make_shared<Item>(this->doc_, c);
  }
  std::shared_ptr<ItemInterface> Add() override {
    pugi::xml_node last;
    for (pugi::xml_node c = this->node_.child(itemName_); c; c = c.next_sibling(itemName_)) last = c;
    // Placing the new item right after the last one keeps the group together when other elements
    // follow it; with no item yet, it becomes the node's last child.
    pugi::xml_node added = last ? this->node_.insert_child_after(itemName_, last) : this->node_.append_child(itemName_);
    return std::make_shared<Item>(this->doc_, added);
  }
  std::shared_ptr<ItemInterface> Insert(int index) override {
    // The position behind the last item has no node to insert before, so it goes through Add. A
    // negative or larger index finds no node below and raises.
    if (index == Count()) return Add();
    pugi::xml_node at = Nth(index);
    if (!at) throw std::out_of_range(std::string(itemName_) + " index " + std::to_string(index) + " out of range");
    return std::make_shared<Item>(this->doc_, this->node_.insert_child_before(itemName_, at));
  }

 private:
  // Answers an empty handle for an index outside the list: with three items, index 2 takes two
  // steps and finds the last, index 3 runs off the end. Each call walks from the first item, so a
  // loop over Get costs quadratic time.
  pugi::xml_node Nth(int index) const {
    if (index < 0) return {};
    pugi::xml_node c = this->node_.child(itemName_);
    for (int i = 0; c && i < index; ++i) c = c.next_sibling(itemName_);
    return c;
  }
  const char* itemName_;
};

class TXMLRectType final : public TElement<IXMLRectType> {
 public:
  using TElement::TElement;
};

class TXMLRectActionType final : public TElement<IXMLRectActionType> {
 public:
  using TElement::TElement;
};

class TXMLRectActionsType final : public TCollection<IXMLRectActionsType, IXMLRectActionType, TXMLRectActionType> {
 public:
  TXMLRectActionsType(TDoc doc, pugi::xml_node node) : TCollection(std::move(doc), node, "RectAction") {}
};

class TXMLRectDefType final : public TElement<IXMLRectDefType> {
 public:
  using TElement::TElement;
  std::shared_ptr<IXMLRectType> GetRect() override { return Single<TXMLRectType>("Rect"); }
  std::shared_ptr<IXMLRectActionsType> GetRectActions() override {
    return Single<TXMLRectActionsType>("RectActions");
  }
};

class TXMLRectDefsType final : public TCollection<IXMLRectDefsType, IXMLRectDefType, TXMLRectDefType> {
 public:
  TXMLRectDefsType(TDoc doc, pugi::xml_node node) : TCollection(std::move(doc), node, "RectDef") {}
};

class TXMLPlateDefType final : public TElement<IXMLPlateDefType> {
 public:
  using TElement::TElement;
};

class TXMLPlateDefsType final : public TCollection<IXMLPlateDefsType, IXMLPlateDefType, TXMLPlateDefType> {
 public:
  TXMLPlateDefsType(TDoc doc, pugi::xml_node node) : TCollection(std::move(doc), node, "PlateDef") {}
};

class TXMLPlateType final : public TElement<IXMLPlateType> {
 public:
  using TElement::TElement;
};

class TXMLPlatesType final : public TCollection<IXMLPlatesType, IXMLPlateType, TXMLPlateType> {
 public:
  TXMLPlatesType(TDoc doc, pugi::xml_node node) : TCollection(std::move(doc), node, "Plate") {}
};

class TXMLDisplayType final : public TElement<IXMLDisplayType> {
 public:
  using TElement::TElement;
  std::shared_ptr<IXMLPlatesType> GetPlates() override { return Single<TXMLPlatesType>("Plates"); }
};

class TXMLDisplayTypeList final : public TCollection<IXMLDisplayTypeList, IXMLDisplayType, TXMLDisplayType> {
 public:
  TXMLDisplayTypeList(TDoc doc, pugi::xml_node node) : TCollection(std::move(doc), node, "Display") {}
};

std::string Indented(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

class TXMLUpgradeConfigType final : public TElement<IXMLUpgradeConfigType> {
 public:
  using TElement::TElement;
  std::shared_ptr<IXMLRectDefsType> GetRectDefs() override { return Single<TXMLRectDefsType>("RectDefs"); }
  std::shared_ptr<IXMLPlateDefsType> GetPlateDefs() override { return Single<TXMLPlateDefsType>("PlateDefs"); }
  std::shared_ptr<IXMLDisplayTypeList> GetDisplay() override {
    // The Display elements sit directly under the root, without a container of their own, so the
    // list wraps the root node itself; an attribute set through the list would land on the root.
    return std::make_shared<TXMLDisplayTypeList>(doc_, node_);
  }
  std::string DocumentText() const override { return Indented(*doc_); }
};

// The parse result is tested first, since a failed parse may leave a partial tree. Text without an
// element gives a root with an empty name, which the name check rejects. Moving `doc` at the end
// leaves `root` valid, because only the pointer moves and not the document.
std::shared_ptr<IXMLUpgradeConfigType> Bind(TDoc doc, const pugi::xml_parse_result& parsed, const std::string& what) {
  if (!parsed) throw EXMLDocError(what + ": " + parsed.description() + " at offset " + std::to_string(parsed.offset));
  pugi::xml_node root = doc->document_element();
  if (std::string_view(root.name()) != "UpgradeConfig")
    throw EXMLDocError(what + ": the root element is not \"UpgradeConfig\"");
  return std::make_shared<TXMLUpgradeConfigType>(std::move(doc), root);
}

// The default flags drop the declaration and the comments; both are kept here so that they survive
// loading the template and saving the result.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

}  // namespace

// A value of 0 cannot be told apart from a missing or unreadable attribute; callers that care must
// look at the text.
int IXMLPlateDefType::GetAlphaX() const { return IntegerOf(Attribute("alphaX")); }
int IXMLPlateDefType::GetAlphaY() const { return IntegerOf(Attribute("alphaY")); }

std::shared_ptr<IXMLUpgradeConfigType> LoadUpgradeConfig(const std::string& fileName) {
  const std::string path = win::NativePath(fileName);
  // Tested apart so that a missing file gets a message of its own instead of a parse error;
  // messages name the file as the caller gave it, not the converted path.
  if (!win::FileExists(path)) throw EXMLDocError(fileName + ": the file does not exist");
  auto doc = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result parsed = doc->load_file(path.c_str(), kParse);
  return Bind(doc, parsed, fileName);
}

std::shared_ptr<IXMLUpgradeConfigType> ParseUpgradeConfig(std::string_view text) {
  auto doc = std::make_shared<pugi::xml_document>();
  // pugixml parses a copy of its own here, so the caller's text may go away after the call.
  const pugi::xml_parse_result parsed = doc->load_buffer(text.data(), text.size(), kParse);
  return Bind(doc, parsed, "UpgradeConfig");
}

void SaveUpgradeConfig(const std::string& fileName, const IXMLUpgradeConfigType& config) {
  // The document is turned into text completely before the write begins.
  if (!win::WriteFileAtomic(fileName, config.DocumentText())) throw EXMLDocError(fileName + ": cannot be written");
}

}  // namespace corvell
