// The employer of the daily-declaration tests: the demo employer whose first employee has
// a second registration with the same item (so "0010" lists that employee twice), with ten
// more assessed items of the first item's office and period for declarations to use.
#include "rcsbbed.h"

namespace rcsbtest {

std::string TestSeed() {
  json seed = json::parse(TAuthorityPeer::DemoSeed());
  json& first = seed["employees"][0];
  json again = first["registrations"][0];
  again["ygsbbm"] = "3201000099";
  first["registrations"].push_back(again);
  json& assessed = seed["assessed"];
  const json model = assessed[0];
  for (int i = 101; i <= 110; ++i) {
    json item = model;
    item["dwhdid"] = "H0000000000000000" + std::to_string(i);
    item["sblsh"] = "B0000000000000000" + std::to_string(i);
    assessed.push_back(std::move(item));
  }
  return seed.dump();
}

}  // namespace rcsbtest
