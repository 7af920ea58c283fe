/*
 * Splits the plug-in list into one JSON text per element, so that an entry can be handed on as a
 * plain string and be parsed by ReadPluginEntry where it is needed.
 */
#include "startup/pluginlist.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace corvell {
namespace {

std::string TextMember(const nlohmann::json& o, const char* name) {
  if (!o.is_object()) return {};
  const auto it = o.find(name);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::vector<std::string>> ReadPluginList(std::string_view text) {
  // With exceptions turned off, a broken text gives a discarded value, which then fails the
  // is_object test.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto it = doc.find("plugin");
  if (it == doc.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> elements;
  for (const nlohmann::json& element : *it) elements.push_back(element.dump());
  return elements;
}

TPluginEntry ReadPluginEntry(std::string_view elementJson) {
  const nlohmann::json o = nlohmann::json::parse(elementJson, nullptr, false);
  // Valid JSON that is not an object passes this test and gives an entry with empty texts and sync
  // false.
  if (o.is_discarded()) throw std::runtime_error("plug-in entry is not JSON");
  TPluginEntry e;
  e.path = TextMember(o, "path");
  e.handler = TextMember(o, "handler");
  // Only the text "1" counts; a number 1 or a true reads as "" and leaves sync false.
  e.sync = TextMember(o, "sync") == "1";
  return e;
}

}  // namespace corvell
