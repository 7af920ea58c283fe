/*
 * Packs and unpacks zip entries with libzip, either wholly in memory or in a zip file. The three
 * public operations throw EZip internally and turn every exception into false plus a prefixed msg,
 * so none leaves them. Changes to an archive are only collected while it is open and written by
 * CloseZip, so the buffers and source files added must last until then. A failure before that step
 * discards the archive and leaves the file on disk as it was.
 */
#include "data/ziphelpers.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "win/paths.h"
#include "win/text.h"

namespace corvell::cloud {
namespace {

constexpr std::string_view kZipPrefix = "压缩文件出现异常: ";
constexpr std::string_view kUnzipPrefix = "解压文件出现异常: ";
constexpr int kFastestLevel = 1;
constexpr int kNormalLevel = 6;
// The first piece read of an entry; the buffer grows with what the entry really yields,
// not with the size its header claims.
constexpr zip_uint64_t kFirstRead = zip_uint64_t(1) << 16;

// Carries a failure from the helpers to the public functions, which put their prefix before its
// text.
class EZip : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ErrorText(zip_error_t& error) {
  // The text may belong to the error object, so it is copied before zip_error_fini releases it.
  // The error must not be used after this call.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ErrorOfCode(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  return ErrorText(error);
}

// The index of the entry stored under the name or under the name with one trailing blank.
zip_int64_t LocateEntry(zip_t* za, const std::string& name) {
  // The exact name wins; the form with a blank is tried only when that is absent.
  zip_int64_t index = zip_name_locate(za, name.c_str(), 0);
  if (index < 0) index = zip_name_locate(za, (name + " ").c_str(), 0);
  return index;
}

std::string ReadEntry(zip_t* za, zip_uint64_t index) {
  zip_stat_t st;
  if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) throw EZip(zip_strerror(za));
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) throw EZip(zip_strerror(za));
  std::string bytes;
  zip_uint64_t got = 0;
  // The buffer doubles each time it is full, capped at the stated size: an entry of 200000 bytes
  // is read with buffers of 65536, 131072 and 200000. A header claiming far more than the data
  // yields therefore does not cause one huge allocation.
  while (got < st.size) {
    if (got == bytes.size())
      bytes.resize(static_cast<size_t>(std::min<zip_uint64_t>(st.size, std::max<zip_uint64_t>(got * 2, kFirstRead))));
    const zip_int64_t r = zip_fread(zf, bytes.data() + got, bytes.size() - got);
    if (r <= 0) break;
    got += static_cast<zip_uint64_t>(r);
  }
  // Reads one byte past the stated size. Zero means the entry really ends here, and reaching the
  // end is also what makes libzip compare the checksum. An empty entry skips the loop but still
  // gets this test.
  char probe;
  const zip_int64_t tail = got == st.size ? zip_fread(zf, &probe, 1) : -1;
  if (got != st.size || tail != 0) {
    // The text belongs to the open entry, so it is copied before zip_fclose.
    std::string reason = zip_file_strerror(zf);
    zip_fclose(zf);
    throw EZip(reason.empty() ? "entry data damaged" : reason);
  }
  zip_fclose(zf);
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

// Adds bytes that live until the archive is closed; an entry of the name is replaced.
void AddBuffer(zip_t* za, const std::string& name, const std::string& bytes, int level) {
  // The last argument 0 means libzip neither copies nor frees the bytes: the caller's string must
  // stay unchanged until zip_close or zip_discard.
  zip_source_t* source = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
  if (!source) throw EZip(zip_strerror(za));
  const zip_int64_t index = zip_file_add(za, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    // The archive takes over the source only when adding succeeds; until then it has to be freed
    // here.
    zip_source_free(source);
    throw EZip(zip_strerror(za));
  }
  if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level) != 0)
    throw EZip(zip_strerror(za));
}

// The archive of a zip file: created when missing, its content dropped unless keepExisting.
zip_t* OpenZipFile(std::string_view zipFile, bool keepExisting) {
  const std::string path = win::NativePath(zipFile);
  int code = 0;
  // ZIP_TRUNCATE only makes libzip ignore the old content; the file itself is replaced when the
  // archive is closed, so discarding it keeps the old file.
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | (keepExisting ? 0 : ZIP_TRUNCATE), &code);
  if (!za) throw EZip(path + ": " + ErrorOfCode(code));
  return za;
}

// Writes the archive (to a temporary file renamed over the target).
void CloseZip(zip_t* za) {
  // A failed zip_close leaves the archive open. Its message is copied first, then the archive is
  // discarded, so the caller must not touch za again whether this returns or throws.
  if (zip_close(za) != 0) {
    std::string reason = zip_strerror(za);
    zip_discard(za);
    throw EZip(reason);
  }
}

// An archive in memory holding the bytes as the one entry.
std::string ArchiveOf(const std::string& name, const std::string& content) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) throw EZip(ErrorText(error));
  // Closing the archive drops its own reference to the target. This extra one keeps the written
  // bytes available for reading back and is released below.
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!za) {
    zip_source_free(target);
    throw EZip(ErrorText(error));
  }
  zip_error_fini(&error);
  try {
    AddBuffer(za, name, content, kNormalLevel);
    CloseZip(za);
  } catch (...) {
    zip_source_free(target);
    throw;
  }
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(target, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(target) != 0) {
    zip_source_free(target);
    throw EZip("the archive cannot be read back");
  }
  out.resize(static_cast<size_t>(st.size));
  // A short read counts as a failure, so a truncated archive is not returned.
  const zip_int64_t r = out.empty() ? 0 : zip_source_read(target, out.data(), st.size);
  zip_source_close(target);
  zip_source_free(target);
  if (r < 0 || static_cast<zip_uint64_t>(r) != st.size) throw EZip("the archive cannot be read back");
  return out;
}

}  // namespace

std::string ZipEntryNameOf(std::string_view entryName) {
  // Both separators count, and trimming follows the cut: "folder\a.exp " gives "a.exp". A name
  // ending in a separator gives "".
  const size_t slash = entryName.find_last_of("/\\");
  return win::Trim(slash == std::string_view::npos ? entryName : entryName.substr(slash + 1));
}

bool ZipStreamEntry(std::string& stream, std::string_view entryName, std::string_view zipFile, bool keepExisting,
                    std::string& msg) {
  msg.clear();
  try {
    const std::string name = ZipEntryNameOf(entryName);
    if (name.empty()) throw EZip("empty entry name");
    // Without a zip file the stream itself becomes the archive, swapped in only once it is
    // complete. With one, the stream is only read and keeps its bytes.
    if (zipFile.empty()) {
      std::string archive = ArchiveOf(name, stream);
      stream.swap(archive);
      return true;
    }
    zip_t* za = OpenZipFile(zipFile, keepExisting);
    try {
      AddBuffer(za, name, stream, kNormalLevel);
    } catch (...) {
      zip_discard(za);
      throw;
    }
    // Stays outside the inner try: CloseZip discards the archive itself on failure, and a second
    // zip_discard would free it twice.
    CloseZip(za);
    return true;
  } catch (const std::exception& e) {
    msg = std::string(kZipPrefix) + e.what();
  } catch (...) {
    msg = std::string(kZipPrefix) + "unknown error";
  }
  return false;
}

bool UnzipStreamEntry(std::string& stream, std::string_view entryName, std::string& msg) {
  msg.clear();
  try {
    const std::string name = ZipEntryNameOf(entryName);
    zip_error_t error;
    zip_error_init(&error);
    // The archive reads straight from the stream's memory, so the stream must not change until
    // zip_discard. That is why the content is collected separately and swapped in last, which also
    // keeps the stream intact on failure.
    zip_source_t* source = zip_source_buffer_create(stream.data(), stream.size(), 0, &error);
    if (!source) throw EZip(ErrorText(error));
    zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!za) {
      // A failed open does not take over the source; after a successful one, zip_discard releases
      // it.
      zip_source_free(source);
      throw EZip(ErrorText(error));
    }
    zip_error_fini(&error);
    std::string content;
    try {
      const zip_int64_t index = LocateEntry(za, name);
      if (index < 0) throw EZip("entry " + name + " not found");
      content = ReadEntry(za, static_cast<zip_uint64_t>(index));
    } catch (...) {
      zip_discard(za);
      throw;
    }
    zip_discard(za);
    stream.swap(content);
    return true;
  } catch (const std::exception& e) {
    msg = std::string(kUnzipPrefix) + e.what();
  } catch (...) {
    msg = std::string(kUnzipPrefix) + "unknown error";
  }
  return false;
}

bool ZipFileList(const std::vector<std::string>& lines, std::string_view zipFile, std::string& msg, bool keepExisting,
                 bool fastest) {
  msg.clear();
  try {
    struct Item {
      std::string name;
      std::string path;
    };
    std::vector<Item> items;
    // All lines are checked before the archive is opened, so a bad line late in the list changes
    // nothing. The first bar separates the parts: " a.exp | /x/a.txt" gives the name "a.exp" and
    // the path "/x/a.txt". Folders in the name are kept, unlike in ZipStreamEntry.
    for (const std::string& line : lines) {
      const size_t bar = line.find('|');
      if (bar == std::string::npos) throw EZip("line without \"|\": " + line);
      Item item{win::Trim(std::string_view(line).substr(0, bar)),
                win::NativePath(win::Trim(std::string_view(line).substr(bar + 1)))};
      if (item.name.empty()) throw EZip("empty entry name: " + line);
      if (!win::FileExists(item.path)) throw EZip("file not found: " + item.path);
      items.push_back(std::move(item));
    }
    zip_t* za = OpenZipFile(zipFile, keepExisting);
    try {
      for (const Item& item : items) {
        // Only registers the file; its data is read during CloseZip, so it must still exist then.
        zip_source_t* source = zip_source_file(za, item.path.c_str(), 0, 0);
        if (!source) throw EZip(item.path + ": " + zip_strerror(za));
        // With ZIP_FL_OVERWRITE a later line of the same name replaces the earlier entry, as it
        // does an entry kept from the existing archive.
        const zip_int64_t index = zip_file_add(za, item.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
          zip_source_free(source);
          throw EZip(item.name + ": " + zip_strerror(za));
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     fastest ? kFastestLevel : kNormalLevel) != 0)
          throw EZip(zip_strerror(za));
      }
    } catch (...) {
      zip_discard(za);
      throw;
    }
    CloseZip(za);
    return true;
  } catch (const std::exception& e) {
    msg = std::string(kZipPrefix) + e.what();
  } catch (...) {
    msg = std::string(kZipPrefix) + "unknown error";
  }
  return false;
}

}  // namespace corvell::cloud
