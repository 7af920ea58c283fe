/*
 * Reads single entries out of a zip archive into memory or into a new private file. Open drops the
 * previous archive, stores the size limit and scans the directory; ReadEntry then finds one entry,
 * copies it in blocks and counts the bytes against the same limit. ExtractEntry joins ReadEntry
 * with WritePrivateFile, so no target file is created before the whole entry has been read.
 */
#include "sync/cloudarchive.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include "brantle/config.h"
#include "win/ini.h"

namespace corvell::cloud {

std::uint64_t CloudMaxEntryBytes() {
  const std::string text = win::GetPrivateProfileString("Cloud", "MaxEntryBytes", "", brantle::SysConfigFile());
  if (text.empty()) return kDefaultMaxEntryBytes;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  // strtoull takes a minus sign and wraps the value, so "-1" would become a huge limit without the
  // test of the first character; "12x" fails on *end and an overflowing number on errno.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v == 0 || text[0] == '-') return kDefaultMaxEntryBytes;
  return v;
}

TCloudArchiveReader::~TCloudArchiveReader() { Close(); }

void TCloudArchiveReader::Close() {
  if (zip_) zip_discard(zip_);
  zip_ = nullptr;
}

bool TCloudArchiveReader::Open(const std::string& file, std::uint64_t maxEntryBytes, std::string& error) {
  Close();
  max_ = maxEntryBytes;
  int code = 0;
  zip_ = zip_open(file.c_str(), ZIP_RDONLY, &code);
  if (!zip_) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("无法打开压缩文件：") + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  const zip_int64_t n = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      error = "无法读取压缩文件目录";
      Close();
      return false;
    }
    // A directory may give no size, so this covers declared sizes only; ReadEntry counts the real
    // bytes.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > max_) {
      error = std::string("压缩文件中的条目") + (st.name ? st.name : "") + "超过大小限制" + std::to_string(max_);
      Close();
      return false;
    }
  }
  return true;
}

bool TCloudArchiveReader::ReadEntry(std::string_view name, std::string& bytes, bool& found, std::string& error) {
  bytes.clear();
  found = false;
  if (!zip_) {
    error = "压缩文件未打开";
    return false;
  }
  const std::string exact(name);
  zip_int64_t index = zip_name_locate(zip_, exact.c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) index = zip_name_locate(zip_, (exact + " ").c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return true;
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) {
    error = std::string("无法读取条目") + exact + "：" + zip_strerror(zip_);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
    if (got < 0) {
      error = std::string("无法读取条目") + exact + "：" + zip_file_strerror(f);
      zip_fclose(f);
      bytes.clear();
      return false;
    }
    if (got == 0) break;
    // Tested before the append, so bytes never grows past max_: with a limit of 100000 a first
    // full block of 65536 fits and a second one is refused.
    if (bytes.size() + static_cast<std::uint64_t>(got) > max_) {
      zip_fclose(f);
      bytes.clear();
      error = "压缩文件中的条目" + exact + "超过大小限制" + std::to_string(max_);
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
  zip_fclose(f);
  found = true;
  return true;
}

bool TCloudArchiveReader::ExtractEntry(std::string_view name, const std::string& target, bool& found,
                                       std::string& error) {
  std::string bytes;
  // A missing entry and a failed read both leave found false, so the error text tells them apart:
  // the caller must pass error in empty to get true for a missing entry.
  if (!ReadEntry(name, bytes, found, error) || !found) return found ? false : error.empty();
  return WritePrivateFile(target, bytes, error);
}

bool WritePrivateFile(const std::string& file, std::string_view bytes, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "无法创建文件" + file + "：" + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = "写入文件" + file + "失败：" + std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      return false;
    }
    done += static_cast<size_t>(w);
  }
  // close can report a late write error, so the file counts as written only after it succeeds.
  if (::close(fd) != 0) {
    error = "写入文件" + file + "失败：" + std::strerror(errno);
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

}  // namespace corvell::cloud
