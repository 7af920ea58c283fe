/*
 * Reads a zip archive through libzip and unpacks it under a folder. Open and OpenBytes first close
 * whatever was open, then leave the new archive to ReadEntries, which checks names and modes and
 * fills entries_; one refused entry closes the archive and empties the list. Extract walks that
 * list and fetches the data by archive index, so it needs a successful open before it. zip_ is
 * null whenever no archive is open, and error_ keeps the text of the last failure.
 */
#include "deploy/package.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace corvell {
namespace {

// The unix file type and mode of an entry made on a unix system, else 0.
std::uint32_t UnixMode(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t os = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &os, &attributes) != 0) return 0;
  if (os != ZIP_OPSYS_UNIX) return 0;
  // The high 16 bits hold the unix st_mode: 0x81ED0000 gives 0x81ED, octal 0100755, a regular file
  // its owner may run. The 0 returned in the other cases makes ReadEntries skip its file type test
  // and leave executable false.
  return attributes >> 16;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  std::size_t start = 0;
  // Compares whole elements between slashes: "a/../b" is refused at its second element, while
  // "a..b" is a single element and passes. The last element ends at size(), which puts start past
  // the end and stops the loop.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

TPackage::~TPackage() { Close(); }

void TPackage::Close() {
  // Frees the archive without writing anything back. error_ is left alone here, so a caller that
  // sets it and then closes can still report it.
  if (zip_) zip_discard(static_cast<zip_t*>(zip_));
  zip_ = nullptr;
  entries_.clear();
}

bool TPackage::Open(const std::string& file) {
  Close();
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    error_ = "cannot open the package [" + file + "]: " + zip_error_strerror(&error);
    zip_error_fini(&error);
    return false;
  }
  zip_ = zip;
  return ReadEntries();
}

bool TPackage::OpenBytes(const void* data, std::size_t size) {
  Close();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!zip) {
    // libzip takes over the source only when the open succeeds, so after a failed open it is still
    // ours to free.
    if (source) zip_source_free(source);
    error_ = std::string("cannot open the package: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return false;
  }
  zip_error_fini(&error);
  zip_ = zip;
  return ReadEntries();
}

bool TPackage::ReadEntries() {
  auto* zip = static_cast<zip_t*>(zip_);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      error_ = "entry " + std::to_string(i) + " cannot be read";
      Close();
      return false;
    }
    TPackageEntry entry;
    entry.name = st.name;
    entry.index = static_cast<std::uint64_t>(i);
    // An entry without a recorded size counts as 0 and adds nothing to TotalBytes.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const std::uint32_t mode = UnixMode(zip, entry.index);
    if (S_ISLNK(mode)) {
      error_ = "the entry [" + entry.name + "] is a symbolic link";
      Close();
      return false;
    }
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    // The slash goes before the name is checked, so an entry named just "/" becomes empty and is
    // refused. st.name keeps the slash for the message.
    if (entry.folder) entry.name.pop_back();
    // Mode 0 means the type is unknown, and only the name decides then. With a known mode,
    // devices, pipes and sockets are refused.
    if (!IsSafeEntryName(entry.name) || (mode != 0 && !S_ISREG(mode) && !S_ISDIR(mode))) {
      error_ = "the entry [" + std::string(st.name) + "] is refused";
      Close();
      return false;
    }
    entry.executable = (mode & S_IXUSR) != 0;
    if (entry.folder) entry.size = 0;
    entries_.push_back(std::move(entry));
  }
  return true;
}

std::uint64_t TPackage::TotalBytes() const {
  std::uint64_t total = 0;
  for (const auto& e : entries_) total += e.size;
  return total;
}

// Works in archive order and stops at the first failure; entries placed before it stay where they
// are.
int TPackage::Extract(const std::string& folder, const std::function<void(std::uint64_t)>& afterEntry) {
  namespace fs = std::filesystem;
  auto* zip = static_cast<zip_t*>(zip_);
  if (!zip) {
    error_ = "no package is open";
    return kSetupBadPackage;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    error_ = "cannot create the folder [" + folder + "]: " + ec.message();
    return kSetupWriteFailed;
  }
  std::uint64_t done = 0;
  for (const auto& entry : entries_) {
    const fs::path target = fs::path(folder) / entry.name;
    if (entry.folder) {
      fs::create_directories(target, ec);
      if (ec) {
        error_ = "cannot create the folder [" + target.string() + "]: " + ec.message();
        return kSetupWriteFailed;
      }
      if (afterEntry) afterEntry(done);
      continue;
    }
    // An archive may list a file without an entry for its folder, so the parent is made here as
    // well.
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      error_ = "cannot create the folder [" + target.parent_path().string() + "]: " + ec.message();
      return kSetupWriteFailed;
    }
    zip_file_t* in = zip_fopen_index(zip, entry.index, 0);
    if (!in) {
      error_ = "the entry [" + entry.name + "] cannot be read";
      return kSetupBadPackage;
    }
    // The temporary file lies beside its target so that the rename stays within one folder. Until
    // that rename the old file is untouched, and a failed entry leaves it as it was.
    const std::string temp = target.string() + ".~new";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
      zip_fclose(in);
      error_ = "cannot write [" + temp + "]";
      return kSetupWriteFailed;
    }
    char buffer[65536];
    int result = kSetupOk;
    for (;;) {
      const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
      if (n < 0) {
        error_ = "the entry [" + entry.name + "] cannot be read";
        result = kSetupBadPackage;
        break;
      }
      if (n == 0) break;
      if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
        error_ = "cannot write [" + temp + "]";
        result = kSetupWriteFailed;
        break;
      }
      done += static_cast<std::uint64_t>(n);
    }
    zip_fclose(in);
    // Pushes out what stdio still buffers, so that a full disk shows up before the rename. An
    // error from the copy loop is kept rather than overwritten.
    if (std::fflush(out) != 0 && result == kSetupOk) {
      error_ = "cannot write [" + temp + "]";
      result = kSetupWriteFailed;
    }
    std::fclose(out);
    if (result == kSetupOk) {
      fs::permissions(temp, entry.executable ? fs::perms(0755) : fs::perms(0644), ec);
      fs::rename(temp, target, ec);
      if (ec) {
        error_ = "cannot replace [" + target.string() + "]: " + ec.message();
        result = kSetupWriteFailed;
      }
    }
    if (result != kSetupOk) {
      fs::remove(temp, ec);
      return result;
    }
    if (afterEntry) afterEntry(done);
  }
  return kSetupOk;
}

}  // namespace corvell
