#pragma once
// A menu tree as "id(level)[children]" text, for whole-tree comparisons in tests.
#include <string>

#include "menu/menumodel.h"

namespace corvell::testing {

inline std::string MenuShape(const TAppMenuNode& n) {
  std::string s;
  for (int i = 0; i < n.GetChildCount(); ++i) {
    const TAppMenuNode* c = n.GetChild(i);
    if (!s.empty()) s += ",";
    s += c->GetId() + "(" + std::to_string(c->GetLevel()) + ")";
    if (c->GetChildCount() > 0) s += "[" + MenuShape(*c) + "]";
  }
  return s;
}

}  // namespace corvell::testing
