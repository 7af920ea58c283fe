// The registration wizard's readers of outside texts: the start-up argument's taxpayer
// number, the relation array of the authority's answer and the unit record of the
// wizard's value object; wrapping what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/CompanyRules.h"
#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ashlow::StartupNsrsbhOf(text);
  std::vector<ashlow::TRelation> relations;
  if (ashlow::ParseRelations(text, relations))
    for (const ashlow::TRelation& r : relations) {
      const std::string wrapped = ashlow::WrapGbkBytes(r.sbjbjgMc, 30);
      FUZZ_CHECK(wrapped.size() >= r.sbjbjgMc.size());
      (void)ashlow::WrapGbkBytes(r.dwsbbm, 15);
    }
  baseservice::TKjywrEntity entity;
  if (ashlow::EntityFromJson(text, entity)) {
    baseservice::TKjywrEntity back;
    FUZZ_CHECK(ashlow::EntityFromJson(ashlow::EntityToJson(entity), back));
  }
  (void)ashlow::CheckNsrsbhEntries(text, text);
  return 0;
}
