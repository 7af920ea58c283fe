#pragma once
// The one rule for names whose values are secrets, shared by the log masking (MaskSecrets)
// and by every writer of texts that may carry them (exchange files of the service
// library). Header only and without dependencies, so that a module library that does not
// link the core library uses the same rule.
#include <string_view>

namespace brantle {

// A name is secret when it contains one of these words, ASCII case ignored...
inline constexpr std::string_view kSecretWords[] = {"password", "passwd", "pwd",    "token",
                                                    "key",      "cookie", "secret", "sbmm"};
// ...or is one of these names as a whole (too common inside other names to be a word).
inline constexpr std::string_view kSecretNames[] = {"data"};

inline bool IsSecretName(std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto equalAt = [&](size_t at, std::string_view word) {
    for (size_t k = 0; k < word.size(); ++k)
      if (lower(name[at + k]) != word[k]) return false;
    return true;
  };
  for (std::string_view w : kSecretNames)
    if (name.size() == w.size() && equalAt(0, w)) return true;
  for (std::string_view w : kSecretWords)
    for (size_t at = 0; at + w.size() <= name.size(); ++at)
      if (equalAt(at, w)) return true;
  return false;
}

}  // namespace brantle
