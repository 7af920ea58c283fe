#pragma once
// The modify-state buffer: what the local databases looked like when they were last in step
// with the cloud, so that a company switch asks the cloud for newer data only when something
// changed. File "TVCloudBuffer.ini" in the folder of the user settings "UserConfig.ini"
// (access/cloudsettings.h), section "SH_" + taxpayer number, keys "MAXID" (the greatest
// modification stamp of the active entries, decimal) and "VERS" (per entry its sub-system
// code, "=", its highest pack version or -100, "|"). The file is created with mode 0600 and
// every write replaces it atomically.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvell::cloud {

inline constexpr std::int64_t kModifyStateNoVersion = -100;  // GetMaxVer could not be read
inline constexpr std::int64_t kModifyStateAbsent = -101;     // "MAXID" not in the file

// The current state of the active entries.
struct TModifyState {
  std::int64_t maxId = 0;  // the greatest modification stamp
  std::string summary;     // the "VERS" text
};

// One entry's part of the summary: sub-system code and highest pack version (or -100).
struct TModifyStateEntry {
  std::string subSystem;
  std::int64_t maxVersion = kModifyStateNoVersion;
};
// subSystem "=" maxVersion "|" per entry, in order.
std::string ModifyStateSummary(const std::vector<TModifyStateEntry>& entries);

// "SH_" + taxpayer number.
std::string ModifyStateSection(std::string_view nsrsbh);
// "TVCloudBuffer.ini" beside CloudUserConfigFile().
std::string CloudBufferFile();

class TModifyStateBuffer {
 public:
  // The default object follows CloudBufferFile() at every access; one made with a file name
  // keeps that file (tests, fuzzing).
  TModifyStateBuffer() = default;
  explicit TModifyStateBuffer(std::string fileName) : fileName_(std::move(fileName)) {}
  std::string FileName() const;

  // The stored "MAXID" (kModifyStateAbsent when absent or not a decimal number) and "VERS".
  std::int64_t ReadMaxId(std::string_view nsrsbh) const;
  std::string ReadSummary(std::string_view nsrsbh) const;

  // SaveModifyState: false for an empty taxpayer number; with a stamp above 0 writes
  // "MAXID" and "VERS" (false when the file cannot be written); else writes nothing; true.
  bool Save(std::string_view nsrsbh, const TModifyState& state);

  // The decision of NeedCheckNewData for a company: false for stamp 0; the stored stamp equal
  // -> whether "VERS" differs; absent -> the state is saved and true; another stamp -> true.
  bool NeedCheck(std::string_view nsrsbh, const TModifyState& state);

 private:
  std::string fileName_;
};

}  // namespace corvell::cloud
