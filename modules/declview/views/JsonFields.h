// Reading the services' JSON records: a missing or null value reads as empty or zero, a number
// held as text reads as its number, a text that is not an array reads as an empty list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

namespace dunmere::jsonfields {

inline std::string TextOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

inline int64_t IntOf(const nlohmann::json& o, const char* key, int64_t otherwise = 0) {
  if (!o.is_object()) return otherwise;
  auto it = o.find(key);
  if (it == o.end()) return otherwise;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number()) return static_cast<int64_t>(it->get<double>());
  if (it->is_string()) {
    try {
      size_t used = 0;
      const std::string s = it->get<std::string>();
      const long long v = std::stoll(s, &used);
      return used == s.size() ? v : otherwise;
    } catch (const std::exception&) {
    }
  }
  return otherwise;
}

inline double NumOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return 0;
  auto it = o.find(key);
  if (it == o.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return 0;
}

inline nlohmann::json ParseArray(const std::string& text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_array() ? parsed : nlohmann::json::array();
}

}  // namespace dunmere::jsonfields
