#include "startup/basedll.h"

#include <vector>

#include "win/paths.h"
#include "win/text.h"

namespace corvell {

TBaseDll::TBaseDll(std::string fileName) : fileName_(std::move(fileName)) {}

TBaseDll::~TBaseDll() { Unload(); }

void TBaseDll::Load() {
  if (loadTried_ || handle_ != nullptr) return;
  loadTried_ = true;
  if (!win::FileExists(win::LibraryFileName(fileName_))) return;
  handle_ = win::LoadLibrary(fileName_);
  BindProcs(handle_);
}

void TBaseDll::Unload() {
  // Nothing to free when nothing was loaded: a library wrapper may be destroyed at process
  // end, after the platform's per-thread error state is gone.
  if (handle_ == nullptr) return;
  if (win::FreeLibrary(handle_)) handle_ = nullptr;
}

namespace {

// Parts of a version text: "." separates, and so do blanks (a run of blanks next to a "."
// counts as one separator); a "." that ends the text leaves an empty last part. A NUL
// character belongs to its part (which is then no number).
std::vector<std::string> SplitVersion(std::string_view s) {
  auto blank = [](char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> parts;
  size_t i = 0, n = s.size();
  while (i < n && blank(s[i])) ++i;
  while (i < n) {
    size_t from = i;
    while (i < n && !blank(s[i]) && s[i] != '.') ++i;
    parts.emplace_back(s.substr(from, i - from));
    while (i < n && blank(s[i])) ++i;
    if (i < n && s[i] == '.') {
      if (i + 1 == n) parts.emplace_back();
      do ++i;
      while (i < n && blank(s[i]));
    }
  }
  return parts;
}

bool ValidPart(const std::string& part) {
  if (part.empty()) return false;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > 999) return false;
  }
  return true;
}

}  // namespace

std::string NormalizeVersion(std::string_view text) {
  std::string t = win::AsciiUpper(text);
  if (!t.empty() && t.front() == 'V') t.erase(0, 1);
  std::vector<std::string> parts = SplitVersion(t);
  if (parts.size() != 3) return {};
  static constexpr size_t kWidth[3] = {2, 1, 3};
  std::string result = "V";
  for (size_t i = 0; i < 3; ++i) {
    if (!ValidPart(parts[i])) return {};
    if (parts[i].size() < kWidth[i]) parts[i].insert(0, kWidth[i] - parts[i].size(), '0');
    if (i > 0) result += '.';
    result += parts[i];
  }
  return result;
}

}  // namespace corvell
