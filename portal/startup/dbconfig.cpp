/*
 * Turns the text of a database configuration into a pugixml tree, reads and edits it through thin
 * wrappers, and writes it back as indented text. LoadDBCONFIGBYXML asks DeclaredXmlEncoding
 * whether to convert from GBK, parses the result as UTF-8 and binds the root wrapper. The wrappers
 * hold node handles into that tree, so an edit through one shows in the others and in what
 * GetFormatXmlData writes. The document must outlive them. A wrapper on a null node reads as empty
 * and ignores writes.
 */
#include "startup/dbconfig.h"

#include <stdexcept>

#include "brantle/log.h"
#include "win/text.h"

namespace corvell {

bool TXMLNodeBinding::HasChildNode(std::string_view name) const {
  if (!node_) return false;
  for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && name == c.name()) return true;
  return false;
}

std::string TXMLNodeBinding::GetChildText(std::string_view name) const {
  if (!node_) return {};
  // pugixml takes a zero-terminated name, which a string_view does not promise, hence the copy.
  const std::string n(name);
  const pugi::xml_node c = node_.child(n.c_str());
  if (!c) return {};
  // All character data of the element (text and CDATA), as the DOM's text does.
  std::string text;
  for (pugi::xml_node t = c.first_child(); t; t = t.next_sibling())
    if (t.type() == pugi::node_pcdata || t.type() == pugi::node_cdata) text += t.value();
  return text;
}

pugi::xml_node TXMLNodeBinding::ChildOrAppend(std::string_view name) {
  if (!node_) return {};
  const std::string n(name);
  pugi::xml_node c = node_.child(n.c_str());
  if (!c) c = node_.append_child(n.c_str());
  return c;
}

void TXMLNodeBinding::SetChildText(std::string_view name, std::string_view value) {
  // Whatever the element held, nested elements and comments included, gives way to one text node.
  // An empty value adds no node, so the writer then emits the element self-closed.
  pugi::xml_node c = ChildOrAppend(name);
  if (!c) return;
  while (c.first_child()) c.remove_child(c.first_child());
  if (!value.empty()) c.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
}

int TXMLDATABASESType::Count() const {
  int n = 0;
  if (node_)
    for (pugi::xml_node c = node_.child("DATABASE"); c; c = c.next_sibling("DATABASE")) ++n;
  return n;
}

// Walks the siblings from the start on each call and counts DATABASE elements alone, so other
// children do not shift the index.
TXMLDATABASEType TXMLDATABASESType::Item(int index) const {
  if (!node_ || index < 0) return {};
  int i = 0;
  for (pugi::xml_node c = node_.child("DATABASE"); c; c = c.next_sibling("DATABASE"), ++i)
    if (i == index) return TXMLDATABASEType(c);
  return {};
}

TXMLDATABASEType TXMLDATABASESType::Add() {
  if (!node_) return {};
  return TXMLDATABASEType(node_.append_child("DATABASE"));
}

TXMLDATABASEType TXMLDATABASESType::Insert(int index) {
  if (!node_) return {};
  const TXMLDATABASEType at = Item(index);
  // Item gives a null wrapper for a negative index as well as for one past the end, so both cases
  // append.
  if (!at) return Add();
  return TXMLDATABASEType(node_.insert_child_before("DATABASE", at.Node()));
}

std::string DeclaredXmlEncoding(std::string_view text) {
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  if (text.substr(start, 5) != "<?xml") return {};
  const std::size_t end = text.find("?>", start);
  if (end == std::string_view::npos) return {};
  const std::string_view decl = text.substr(start, end - start);
  // For <?xml version="1.0" encoding='gbk'?> the search stops at the first quote after "encoding",
  // then looks for the same kind of quote to close it, and returns GBK. A declaration broken at
  // any of these steps counts as naming none.
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  const std::size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  const std::size_t qe = decl.find(decl[q], q + 1);
  if (qe == std::string_view::npos) return {};
  return win::AsciiUpper(decl.substr(q + 1, qe - q - 1));
}

TDBConfigDocument LoadDBCONFIGBYXML(std::string_view text) {
  std::string utf8;
  const std::string enc = DeclaredXmlEncoding(text);
  if (enc == "GBK" || enc == "GB2312") {
    win::ConvError err{};
    auto converted = win::GbkToUtf8(text, &err);
    if (!converted)
      throw std::runtime_error("XML text is not valid " + enc + " at byte " + std::to_string(err.offset));
    // The declaration inside the text still names GBK after this, although the bytes are now
    // UTF-8. Code that saves the document must convert back to match it.
    utf8 = std::move(*converted);
  } else {
    utf8.assign(text.data(), text.size());
  }
  TDBConfigDocument d;
  // The tree lives on the heap so that the node handle in root stays valid when the struct is
  // moved to the caller.
  d.doc = std::make_unique<pugi::xml_document>();
  // parse_default drops text made of white space alone, so the old indentation does not come back
  // as text nodes.
  const unsigned flags = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments;
  // The encoding is stated outright so that pugixml does not detect one itself.
  const pugi::xml_parse_result r = d.doc->load_buffer(utf8.data(), utf8.size(), flags, pugi::encoding_utf8);
  if (!r)
    throw std::runtime_error(std::string("XML parse error: ") + r.description() + " at offset " +
                             std::to_string(r.offset));
  const pugi::xml_node root = d.doc->document_element();
  // A different root element is no error: doc is filled and root stays null, so callers must test
  // root.
  if (root && std::string_view(root.name()) == "DBCONFIG") d.root = TXMLDBCONFIGType(root);
  return d;
}

std::string EscapeXmlText(std::string_view text) {
  if (text.find_first_of("\"&<>") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  // One pass over the source characters, so the ampersands it adds are not escaped again: a<b&c
  // becomes a&lt;b&amp;c.
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kLevel = "        ";

std::string AttributeList(pugi::xml_node node) {
  std::string out;
  // The blank goes before each attribute, so a tag without attributes gets no stray blank.
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    out += EscapeXmlText(a.value());
    out += '"';
  }
  return out;
}

// "<![CDATA[" T "]]>", split where T holds "]]>" so that the pieces read back as T.
std::string CDataText(std::string_view t) {
  std::string out;
  for (;;) {
    const std::size_t at = t.find("]]>");
    if (at == std::string_view::npos) break;
    out += "<![CDATA[";
    // The cut falls after the first bracket of the terminator. For a]]>b the first section holds
    // a] and the second ]>b, and neither contains the full terminator.
    out.append(t.substr(0, at + 1));
    out += "]]>";
    t.remove_prefix(at + 1);
  }
  out += "<![CDATA[";
  out.append(t);
  out += "]]>";
  return out;
}

}  // namespace

std::string GetFormatXmlData(pugi::xml_node node, const std::string& indent) {
  if (!node) return {};
  const pugi::xml_node first = node.first_child();
  const std::string name = node.name();
  if (first) {
    // A lone text or CDATA child stays on the line of its tags, because line ends and indentation
    // put around it would be read back as part of the value.
    const bool single = !first.next_sibling();
    if (node.type() == pugi::node_element && single && first.type() == pugi::node_pcdata)
      return indent + "<" + name + AttributeList(node) + ">" + EscapeXmlText(first.value()) + "</" + name + ">" +
             kLineEnd;
    if (node.type() == pugi::node_element && single && first.type() == pugi::node_cdata)
      return indent + "<" + name + AttributeList(node) + ">" + CDataText(first.value()) + "</" + name + ">" +
             kLineEnd;
    std::string out;
    if (node.type() == pugi::node_document) {
      for (pugi::xml_node c = first; c; c = c.next_sibling()) out += GetFormatXmlData(c, indent);
      return out;
    }
    out = indent + "<" + name + AttributeList(node) + ">" + kLineEnd;
    // Each level adds eight blanks: with "" for the root element, its children start at column 8
    // and theirs at 16.
    const std::string inner = indent + kLevel;
    for (pugi::xml_node c = first; c; c = c.next_sibling()) out += GetFormatXmlData(c, inner);
    return out + indent + "</" + name + ">" + kLineEnd;
  }
  switch (node.type()) {
    case pugi::node_pcdata:
      return {};
    case pugi::node_declaration: {
      // The declaration keeps its pseudo-attributes as attributes.
      std::string attrs;
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (!attrs.empty()) attrs += ' ';
        attrs += std::string(a.name()) + "=\"" + EscapeXmlText(a.value()) + "\"";
      }
      return indent + "<?" + name + " " + attrs + "?>" + kLineEnd;
    }
    case pugi::node_pi:
      return indent + "<?" + name + " " + node.value() + "?>" + kLineEnd;
    case pugi::node_comment:
      return indent + "<!--" + node.value() + "-->" + kLineEnd;
    case pugi::node_cdata:
      // A CDATA section among other content keeps its own form so that it reads back.
      return indent + CDataText(node.value()) + kLineEnd;
    case pugi::node_doctype:
      return indent + "<!DOCTYPE " + node.value() + ">" + kLineEnd;
    case pugi::node_element:
      return indent + "<" + name + AttributeList(node) + "/>" + kLineEnd;
    default:
      return {};
  }
}

}  // namespace corvell
