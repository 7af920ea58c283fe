// The authority's feedback of the employer registration download ("0001", UTF-8 XML after
// Base64): the reader must either throw a std::exception or give records that are a JSON
// array of objects, each with its 21 text members and an array of item objects of 12.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "declservice/companyimpl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  declservice::TCbxxFeedback feedback;
  try {
    feedback = declservice::ReadCbxxFeedback(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  const nlohmann::json records = nlohmann::json::parse(feedback.records);
  if (!records.is_array()) std::abort();
  if (!feedback.hasList && !records.empty()) std::abort();
  for (const nlohmann::json& record : records) {
    if (!record.is_object() || record.size() != 22) std::abort();
    const nlohmann::json& items = record.at("cbxzlb");
    if (!items.is_array()) std::abort();
    for (const nlohmann::json& item : items)
      if (!item.is_object() || item.size() != 12) std::abort();
  }
  return 0;
}
