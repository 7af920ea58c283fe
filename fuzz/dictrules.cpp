// The rule lists of the tax office's rule file as the authority sends them: one text read
// as a code-name dictionary, an insurance-item tree and period rules (with the tax-office
// chain taken from the same text), every lookup asked for the codes the text holds. Each
// object must answer without throwing, and a code added to the dictionary is known after.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "declservice/dictmgrimpl.h"
#include "split.h"

namespace {

void Codes(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_object()) {
    for (const char* name : {"dm", "swjgdm", "sjdm"}) {
      auto it = value.find(name);
      if (it != value.end() && it->is_string()) out.push_back(it->get<std::string>());
    }
    for (const auto& member : value) Codes(member, out);
  } else if (value.is_array()) {
    for (const auto& element : value) Codes(element, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  std::vector<std::string> codes;
  if (!parsed.is_discarded()) Codes(parsed, codes);
  if (codes.size() > 64) codes.resize(64);

  auto dictionary = declservice::NewJSONDictionary(text);
  auto tree = declservice::NewCbxm(text);
  auto periods = declservice::NewJfjsqrsj(text, dictionary);
  std::string out, first, last;
  dictionary->GetDmList(out);
  dictionary->GetMcList(out);
  tree->GetCbxmList({}, -1, out);
  for (const std::string& code : codes) {
    dictionary->GetMc(code, out);
    dictionary->GetItem(code, out);
    dictionary->GetYxbz(code, out);
    if (dictionary->AddItem(code, "x")) {
      dictionary->GetMc(code, out);
      FUZZ_CHECK(out == "x");
    }
    FUZZ_CHECK(!dictionary->AddItem(code, "y"));
    tree->GetCbxmMc({code}, out);
    tree->GetCbxmMc({"", code, code}, out);
    tree->GetZspmMc(code, out);
    tree->GetCbxmList({code, code}, 0, out);
    tree->GetCbxmList({code, code}, 1, out);
    periods->GetRule(code, out);
    periods->IsInPeriod(code, first, last);
  }
  return 0;
}
