#pragma once
// The reader of a downloaded cloud archive: a zip file whose entries are looked up by
// name only. Entry names are never used as paths: an extracted entry goes to a file name
// the caller chooses. An archive holding an entry above the size limit (by its directory
// or by what it really yields) is refused as a whole. Never throws; false with a message.
#include <cstdint>
#include <string>
#include <string_view>

typedef struct zip zip_t;

namespace corvell::cloud {

// Largest entry when [Cloud] "MaxEntryBytes" of SysConfig.ini does not say (2 GiB).
inline constexpr std::uint64_t kDefaultMaxEntryBytes = 2ull * 1024 * 1024 * 1024;
// [Cloud] "MaxEntryBytes" of SysConfig.ini; the default for a missing or non-positive value.
std::uint64_t CloudMaxEntryBytes();

class TCloudArchiveReader {
 public:
  TCloudArchiveReader() = default;
  ~TCloudArchiveReader();
  TCloudArchiveReader(const TCloudArchiveReader&) = delete;
  TCloudArchiveReader& operator=(const TCloudArchiveReader&) = delete;

  // Opens the archive and checks the declared size of every entry.
  bool Open(const std::string& file, std::uint64_t maxEntryBytes, std::string& error);
  void Close();
  // The entry of that name (also one stored with a trailing blank). found is false when
  // there is none (and the call answers true).
  bool ReadEntry(std::string_view name, std::string& bytes, bool& found, std::string& error);
  // Writes the entry's bytes into a new file (created exclusively, mode 0600).
  bool ExtractEntry(std::string_view name, const std::string& target, bool& found, std::string& error);

 private:
  zip_t* zip_ = nullptr;
  std::uint64_t max_ = kDefaultMaxEntryBytes;
};

// Writes bytes to a new file made exclusively with mode 0600.
bool WritePrivateFile(const std::string& file, std::string_view bytes, std::string& error);

}  // namespace corvell::cloud
