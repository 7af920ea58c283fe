#pragma once
// Visibility requests on a menu tree (message 1314): a text of entries separated by ";",
// each a menu code, one separator character and one state digit. Qt-free.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class TAppMenuNode;

namespace menuvis {

// One entry of a request: its code (all but the last two characters) and its state
// character (the last one).
struct TEntry {
  std::string code;
  char state = '0';
};

// The entries of a request, split at ";" (an empty entry or one whose code is empty is left
// out), in order.
std::vector<TEntry> ParseRequest(std::string_view text);

// The ENABLE flag of a function code's configuration; none when the code has none.
using TEnableOf = std::function<std::optional<bool>(const std::string& funcCode)>;

// The function table's answer (ConvertToFuncCode, GetFuncConfigHash, GetENABLE).
std::optional<bool> FuncTableEnable(const std::string& funcCode);

// The new visible flag of a node with that function code: the first entry whose code equals
// it (ASCII case ignored) decides by its state: 0 (and any non-digit) the state-0 value, 1
// the ENABLE flag or-ed with the state-0 value (unchanged without a configuration), 2
// hidden, 3 visible, 4 to 9 unchanged. Without a match, or for an empty function code, the
// flag stays.
bool Decide(const std::vector<TEntry>& entries, const std::string& funcCode, bool current, bool state0,
            const TEnableOf& enableOf);

// Applies the entries to the node and its subtree, post-order: a node with children decides
// after its children with state-0 value hidden and stays visible only while a child is
// visible; a leaf decides with its always-visible flag as state-0 value.
void ApplyToTree(TAppMenuNode* node, const std::vector<TEntry>& entries, const TEnableOf& enableOf);

// The first node below the root (pre-order, the root itself excluded) whose function code,
// "|" and id joined equal the name exactly; nullptr for none.
TAppMenuNode* FindNodeOfItemName(const TAppMenuNode* root, const std::string& name);

}  // namespace menuvis
}  // namespace corvell
