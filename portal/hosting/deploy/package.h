#pragma once
// Installation packages: a zip archive whose entries are the files and folders to place
// under a target folder ("/"-separated relative names; the owner's execute bit from the
// entry's external attributes). A package with a symbolic link, an absolute name, a ".."
// element or a backslash is refused whole before anything is written. Nothing in a
// package is ever run.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

struct TPackageEntry {
  std::string name;       // as stored, "/"-separated
  bool folder = false;
  bool executable = false;
  std::uint64_t size = 0;
  std::uint64_t index = 0;  // in the archive
};

// True for a name that may be placed under a target folder: not empty, relative, no ".."
// element, no backslash, no NUL.
bool IsSafeEntryName(std::string_view name);

// Installer results, also its exit codes.
inline constexpr int kSetupOk = 0;
inline constexpr int kSetupBadArguments = 1;
inline constexpr int kSetupBadPackage = 2;
inline constexpr int kSetupWriteFailed = 3;

class TPackage {
 public:
  TPackage() = default;
  ~TPackage();
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  // Opens and checks a package file, or package bytes (kept by the caller while open).
  // False with Error() for an unreadable archive or a refused entry.
  bool Open(const std::string& file);
  bool OpenBytes(const void* data, std::size_t size);
  const std::vector<TPackageEntry>& Entries() const { return entries_; }
  std::uint64_t TotalBytes() const;
  const std::string& Error() const { return error_; }

  // Places every entry under the folder (created when missing). Each file is written as
  // "<name>.~new" and renamed over the old one. `afterEntry` gets the bytes written so far.
  // kSetupOk, or kSetupBadPackage (an entry cannot be read) / kSetupWriteFailed with Error().
  int Extract(const std::string& folder, const std::function<void(std::uint64_t done)>& afterEntry = {});

 private:
  bool ReadEntries();
  void Close();
  void* zip_ = nullptr;
  std::vector<TPackageEntry> entries_;
  std::string error_;
};

}  // namespace corvell
