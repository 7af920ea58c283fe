// The readers of the wage-declaration result answer.
#include "declservice/jfgzsbjlresult.h"

#include <stdexcept>
#include <utility>

#include <pugixml.hpp>

#include "declservice/commutils.h"

namespace declservice {
namespace {

// The text of a child element; a missing one refuses the document.
std::string Required(const pugi::xml_node& node, const char* name) {
  const pugi::xml_node child = node.child(name);
  // Just a missing element refuses: an empty one passes and reads as "". The exception passes
  // through ReadWageResult, so its caller must be ready for it.
  if (!child) throw std::runtime_error(std::string("缺少节点") + name);
  return child.text().get();
}

// An integer text; an empty one or one that is not a whole number counts as 0.
int64_t ResultCode(const std::string& text) {
  if (text.empty()) return 0;
  size_t used = 0;
  try {
    // used tells how far the number reaches: "12" gives 2 of 2 and counts as 12, "12a" gives 2 of
    // 3 and counts as 0. A text without a number, or one out of range, throws and also ends as 0.
    const long long value = std::stoll(text, &used);
    return used == text.size() ? value : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

bool Parse(pugi::xml_document& doc, std::string_view text) {
  // pugixml parses its own copy here, so text need not outlive doc.
  return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

}  // namespace

TWageReply ReadWageReply(std::string_view data) noexcept {
  TWageReply reply;
  try {
    std::string document = TCommUtils::DecodeData(data, false);
    pugi::xml_document doc;
    if (!Parse(doc, document)) return reply;
    const pugi::xml_node root = doc.document_element();
    if (!root) return reply;
    if (const pugi::xml_node code = root.child("code")) reply.code = code.text().get();
    if (const pugi::xml_node message = root.child("message")) reply.message = message.text().get();
    reply.document = std::move(document);
    // Set last: until then each early return hands back a reply with read still false.
    reply.read = true;
  } catch (...) {
    // Drops a code or message already taken, so a half-read answer is not mistaken for a real one.
    reply = TWageReply();
  }
  return reply;
}

TWageResult ReadWageResult(std::string_view document) {
  TWageResult result;
  pugi::xml_document doc;
  Parse(doc, document);
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node list = root ? root.child("sbfYgsbjgCxList") : pugi::xml_node();
  if (!list) return result;
  // Tells an answer without the list from one whose list is empty.
  result.hasList = true;
  for (pugi::xml_node element = list.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    TWageResultEmployee employee;
    employee.ygdjxh = Required(element, "ygdjxh");
    const pugi::xml_node items = element.child("sbfYgCbxzsbjgCxList");
    employee.hasItems = static_cast<bool>(items);
    // Without the item list, items is a null node whose first_child is null too, so the loop runs
    // zero times.
    for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
      if (item.type() != pugi::node_element) continue;
      TWageResultItem outcome;
      outcome.cbxzId = Required(item, "cbxzId");
      outcome.cljg = ResultCode(Required(item, "cljg"));
      outcome.sbyy = Required(item, "sbyy");
      employee.items.push_back(std::move(outcome));
    }
    result.employees.push_back(std::move(employee));
  }
  return result;
}

}  // namespace declservice
