/*
 * Turns the XML text of a difference file into a TDiffDocument. ParseDifferenceXml loads the text,
 * takes the zone code from the root and walks the parameter and file lists, passing each element
 * text through ChildText and so through UnescapeDiffText. Missing lists or elements raise no
 * error; they give empty vectors or strings.
 */
#include "startup/difffile.h"

#include <stdexcept>

#include "brantle/xmldoc.h"
#include "win/text.h"

namespace corvell {
namespace {

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

std::string ChildText(const pugi::xml_node& node, const char* name) {
  return UnescapeDiffText(node.child(name).text().get());
}

}  // namespace

std::string UnescapeDiffText(std::string_view text) {
  std::string s(text);
  ReplaceAll(s, "&lt;", "<");
  ReplaceAll(s, "&gt;", ">");
  ReplaceAll(s, "&quot;", "\"");
  ReplaceAll(s, "&apos;", "'");
  // Ampersands come last so that only one level of escaping is undone: "&amp;lt;" ends as "&lt;",
  // not as "<".
  ReplaceAll(s, "&amp;", "&");
  return win::Trim(s);
}

TDiffDocument ParseDifferenceXml(std::string_view text) {
  const auto doc = brantle::LoadXmlDocumentFromXML(text);
  const pugi::xml_node root = doc->document_element();
  if (!root) throw std::runtime_error("no root element");
  TDiffDocument out;
  out.zcode = win::Trim(root.attribute("ZCODE").value());
  for (const pugi::xml_node p : root.child("DIFF-PARAMETERS").children("DIFF-PARAMETER"))
    out.parameters.push_back({ChildText(p, "NAME"), ChildText(p, "TYPE"), ChildText(p, "VALUE")});
  for (const pugi::xml_node f : root.child("DIFF-FILES").children("DIFF-FILE"))
    out.files.push_back({ChildText(f, "NAME"), ChildText(f, "TYPE"), ChildText(f, "TARGETDIR")});
  return out;
}

}  // namespace corvell
