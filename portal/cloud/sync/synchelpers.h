#pragma once
// Small helpers the file-version manager's two sources share (not part of its interface).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "brantle/paramstr.h"
#include "sync/filevermgnt.h"

namespace corvell::cloud::synchelpers {

[[noreturn]] inline void Raise(const std::string& text) { throw ECloudSyncError(text); }

// The message of a result parameter text: its message item, else the whole text.
inline std::string MessageOf(const std::string& params) {
  if (params.empty()) return {};
  std::string m = brantle::ReadParamValue(params, kResultMsgKey);
  return m.empty() ? params : m;
}

class TStopwatch {
 public:
  TStopwatch() : start_(std::chrono::steady_clock::now()) {}
  std::int32_t Ms() const {
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

inline bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

inline void AddOnce(std::vector<std::string>& list, const std::string& value) {
  if (!Contains(list, value)) list.push_back(value);
}

}  // namespace corvell::cloud::synchelpers
