#pragma once
// The database configuration document of a sub-application ("DBCONFIG"): typed wrappers
// over the nodes of a pugixml document, its loader and the writer of its text form.
// Texts are UTF-8 in memory; the loader converts a GBK text first.
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace corvell {

// Base of the wrappers: a node that the document owns (the wrapper owns nothing).
class TXMLNodeBinding {
 public:
  TXMLNodeBinding() = default;
  explicit TXMLNodeBinding(pugi::xml_node node) : node_(node) {}
  explicit operator bool() const { return static_cast<bool>(node_); }
  pugi::xml_node Node() const { return node_; }
  // Whether a child element of that name exists (never creates it).
  bool HasChildNode(std::string_view name) const;
  // The text of the child element; "" when it is absent (never raises).
  std::string GetChildText(std::string_view name) const;
  // Sets the child element's text, appending the element when it is absent.
  void SetChildText(std::string_view name, std::string_view value);

 protected:
  // The child element, appended when absent.
  pugi::xml_node ChildOrAppend(std::string_view name);
  pugi::xml_node node_;
};

#define CORVELL_DBC_TEXT(N)                                   \
  std::string N() const { return GetChildText(#N); }         \
  void Set##N(std::string_view v) { SetChildText(#N, v); }

class TXMLDETAILSType : public TXMLNodeBinding {
 public:
  static constexpr std::string_view kIID = "{095ABE96-2D1B-4DF9-8B04-2C0CC8F0DD1F}";
  using TXMLNodeBinding::TXMLNodeBinding;
  CORVELL_DBC_TEXT(PROVIDER)
  CORVELL_DBC_TEXT(DATASOURCE)
  CORVELL_DBC_TEXT(DATASOURCE_BAKUP)
  CORVELL_DBC_TEXT(PERSIST_SECURITY_INFO)
  CORVELL_DBC_TEXT(USERID)
  CORVELL_DBC_TEXT(JET_OLEDB_PASSWORD)
  CORVELL_DBC_TEXT(MODE)
  CORVELL_DBC_TEXT(PASSWORD)
};

class TXMLDATABASEType : public TXMLNodeBinding {
 public:
  static constexpr std::string_view kIID = "{0D134983-8366-4B04-A938-909F19496119}";
  using TXMLNodeBinding::TXMLNodeBinding;
  CORVELL_DBC_TEXT(DISPLAY)
  CORVELL_DBC_TEXT(NAME)
  CORVELL_DBC_TEXT(ENABLE)
  CORVELL_DBC_TEXT(DBTYPE)
  CORVELL_DBC_TEXT(CONTYPE)
  CORVELL_DBC_TEXT(COMMENT)
  CORVELL_DBC_TEXT(LOCALDB)
  CORVELL_DBC_TEXT(LOCALDB_BAKUP)
  CORVELL_DBC_TEXT(CONSTR)
  // The DETAILS child (appended when absent: test HasChildNode("DETAILS") first).
  TXMLDETAILSType DETAILS() { return TXMLDETAILSType(ChildOrAppend("DETAILS")); }
};

// The DATABASES collection; its items are the DATABASE elements.
class TXMLDATABASESType : public TXMLNodeBinding {
 public:
  static constexpr std::string_view kIID = "{0FBF2C5F-07A7-494A-ACBE-108CD2AE6297}";
  using TXMLNodeBinding::TXMLNodeBinding;
  int Count() const;
  // 0-based; a null wrapper outside the range.
  TXMLDATABASEType Item(int index) const;
  TXMLDATABASEType Add();
  // A new DATABASE before the item at index (appended when index >= Count()).
  TXMLDATABASEType Insert(int index);
};

class TXMLDBCONFIGType : public TXMLNodeBinding {
 public:
  static constexpr std::string_view kIID = "{47B6A89C-F177-4BE9-A6B6-F1B2F62CC4AB}";
  using TXMLNodeBinding::TXMLNodeBinding;
  // The DATABASES child (appended when absent: test HasChildNode("DATABASES") first).
  TXMLDATABASESType DATABASES() { return TXMLDATABASESType(ChildOrAppend("DATABASES")); }
  CORVELL_DBC_TEXT(DATABACKUP_PATH)
  CORVELL_DBC_TEXT(DATABACKUP_LOG)
};

#undef CORVELL_DBC_TEXT

// A loaded document and its root wrapper (null when the document has no DBCONFIG root).
struct TDBConfigDocument {
  std::unique_ptr<pugi::xml_document> doc;
  TXMLDBCONFIGType root;
};

// Parses the text (converted from GBK first when its declaration names GBK or GB2312),
// keeping the declaration, processing instructions, comments and CDATA sections.
// Raises std::runtime_error when the conversion or the parsing fails.
TDBConfigDocument LoadDBCONFIGBYXML(std::string_view text);

// The encoding the text's XML declaration names, upper case ("" without one).
std::string DeclaredXmlEncoding(std::string_view text);

// The text form of the node and its subtree: CR LF line ends, eight blanks a level,
// empty elements self-closed. With the document node and "" the whole file.
std::string GetFormatXmlData(pugi::xml_node node, const std::string& indent);

// The four-character escaping of element texts and attribute values (" & < >).
std::string EscapeXmlText(std::string_view text);

}  // namespace corvell
