/*
 * Turns a visibility request into changes of the visible flags in a menu tree. The parsed entries
 * are handed to ApplyToTree, which walks the children before their parent and asks Decide for each
 * node's new flag. The ENABLE lookup is passed in as a function, so the decision can run without
 * the function table. The search by item name stands apart and changes no flags.
 */
#include "menu/menuvisibility.h"

#include "brantle/records.h"
#include "menu/menumodel.h"
#include "win/text.h"

namespace corvell::menuvis {

std::vector<TEntry> ParseRequest(std::string_view text) {
  std::vector<TEntry> out;
  std::size_t from = 0;
  // Using <= lets a text that ends in ";" run one more pass on an empty entry, which the length
  // test drops; from then passes size() and the loop ends.
  while (from <= text.size()) {
    std::size_t end = text.find(';', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(from, end - from);
    // For example, "101|2" gives code "101" and state '2'. The length test also keeps size() - 2
    // from wrapping around.
    if (entry.size() > 2) out.push_back({std::string(entry.substr(0, entry.size() - 2)), entry.back()});
    from = end + 1;
  }
  return out;
}

std::optional<bool> FuncTableEnable(const std::string& funcCode) {
  const brantle::TFuncNode* node = brantle::GetFuncConfigHash(brantle::ConvertToFuncCode(funcCode));
  if (!node) return std::nullopt;
  return node->GetENABLE();
}

bool Decide(const std::vector<TEntry>& entries, const std::string& funcCode, bool current, bool state0,
            const TEnableOf& enableOf) {
  if (funcCode.empty()) return current;
  for (const TEntry& e : entries) {
    if (!win::SameTextAscii(e.code, funcCode)) continue;
    switch (e.state) {
      case '1': {
        // Calling an empty std::function throws, so a missing lookup counts as no configuration.
        const std::optional<bool> enable = enableOf ? enableOf(funcCode) : std::nullopt;
        return enable ? (*enable || state0) : current;
      }
      case '2': return false;
      case '3': return true;
      case '4': case '5': case '6': case '7': case '8': case '9': return current;
      default: return state0;  // '0' and any character that is no digit
    }
  }
  return current;
}

void ApplyToTree(TAppMenuNode* node, const std::vector<TEntry>& entries, const TEnableOf& enableOf) {
  if (!node) return;
  const int count = node->GetChildCount();
  if (count == 0) {
    node->SetVisible(Decide(entries, node->GetFuncCode(), node->GetVisible(), node->GetAlwaysVisible(), enableOf));
    return;
  }
  bool anyChildVisible = false;
  for (int i = 0; i < count; ++i) {
    TAppMenuNode* child = node->GetChild(i);
    ApplyToTree(child, entries, enableOf);
    if (child && child->GetVisible()) anyChildVisible = true;
  }
  // State '3' cannot show a parent whose children are all hidden, because of the and below.
  const bool visible = Decide(entries, node->GetFuncCode(), node->GetVisible(), false, enableOf);
  node->SetVisible(visible && anyChildVisible);
}

TAppMenuNode* FindNodeOfItemName(const TAppMenuNode* root, const std::string& name) {
  if (!root) return nullptr;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    TAppMenuNode* child = root->GetChild(i);
    if (!child) continue;
    if (child->GetFuncCode() + "|" + child->GetId() == name) return child;
    if (TAppMenuNode* found = FindNodeOfItemName(child, name)) return found;
  }
  return nullptr;
}

}  // namespace corvell::menuvis
