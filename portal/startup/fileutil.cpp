/*
 * File and folder helpers that turn Windows-form paths into native ones before they touch the
 * disk. Most errors go into error codes that are dropped or become a plain false or empty result.
 * The recursive copy and delete share IsRealDirectory, which keeps both from walking through
 * links. Text is written by replacing the whole file, and a move falls back to copy and delete
 * only when a rename cannot cross file systems.
 */
#include "startup/fileutil.h"

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "startup/pathutil.h"
#include "win/files.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell {
namespace fs = std::filesystem;
namespace {

fs::path Native(std::string_view path) { return fs::path(win::NativePath(path)); }

// symlink_status does not follow links, so a link to a folder is not a folder here. The tree walks
// rely on this to stay inside the tree they were given.
bool IsRealDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// `stop` is the top target folder: when it lies inside the source it is not copied into
// itself again.
bool CopyTree(const fs::path& source, const fs::path& target, bool keepExisting,
              const fs::path& stop) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return false;
  if (!fs::is_directory(target, ec)) fs::create_directories(target, ec);
  for (const fs::directory_entry& entry : it) {
    const fs::path dest = target / entry.path().filename();
    if (IsRealDirectory(entry.path())) {
      // Copying C:\a into C:\a\b meets b during the walk; without this test b would be copied into
      // itself, level after level.
      if (fs::equivalent(entry.path(), stop, ec)) continue;
      if (!fs::is_directory(dest, ec)) fs::create_directories(dest, ec);
      CopyTree(entry.path(), dest, keepExisting, stop);
      continue;
    }
    if (!fs::is_regular_file(entry.path(), ec)) continue;  // links to folders, devices...
    // Looks at the entry itself, so a link whose target is gone still counts as existing and is
    // kept.
    if (keepExisting && fs::exists(fs::symlink_status(dest, ec))) continue;
    fs::copy_file(entry.path(), dest, fs::copy_options::overwrite_existing, ec);
  }
  return true;
}

void MakeRemovable(const fs::path& dir) {
  std::error_code ec;
  // Deleting an entry takes write and search rights on the folder that holds it, so the folder
  // gets the owner's rights before it is emptied.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
}

void RemoveTree(const fs::path& dir) {
  std::error_code ec;
  MakeRemovable(dir);
  // A failed removal sets ec, but the loop step overwrites it before the next test, so one
  // stubborn entry does not end the walk.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (IsRealDirectory(it->path()))
      RemoveTree(it->path());
    else
      fs::remove(it->path(), ec);
  }
  fs::remove(dir, ec);
}

}  // namespace

bool ForceFolder(std::string_view path) {
  if (path.size() <= 2) return false;
  std::string p(path);
  if (p.back() == '\\' || p.back() == '/') p.pop_back();
  const fs::path native = Native(p);
  std::error_code ec;
  if (fs::is_directory(native, ec)) return true;
  fs::create_directories(native, ec);
  // The answer comes from a fresh look at the disk, not from ec, so a folder that another process
  // created at the same moment counts as success.
  return fs::is_directory(native, ec);
}

bool CopyFolder(std::string_view source, std::string_view target, bool keepExisting) {
  if (source.empty()) return false;
  const fs::path src = Native(source);
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return false;
  const fs::path dst = Native(target);
  // The target must exist before the walk starts, because CopyTree recognises it with
  // fs::equivalent.
  if (!fs::is_directory(dst, ec)) fs::create_directories(dst, ec);
  return CopyTree(src, dst, keepExisting, dst);
}

bool MoveFileWithUndo(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return false;
  const fs::path src = Native(from);
  fs::path dst = Native(to);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(src, ec))) return false;
  // Moving a\x.txt to an existing folder b gives b\x.txt.
  if (fs::is_directory(dst, ec)) dst /= src.filename();
  fs::rename(src, dst, ec);
  if (!ec) return true;
  // After other rename errors, such as missing rights, nothing is copied and the source stays as
  // it was.
  if (ec != std::errc::cross_device_link) return false;
  // Another file system: copy, then delete the source once the copy is complete.
  if (IsRealDirectory(src)) {
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                           fs::copy_options::copy_symlinks, ec);
    if (ec) return false;
    RemoveTree(src);
  } else {
    fs::copy(src, dst, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
             ec);
    if (ec) return false;
    fs::remove(src, ec);
  }
  return true;
}

void DeleteDirTree(std::string_view path) {
  if (path.empty()) return;
  const fs::path dir = Native(path);
  if (!IsRealDirectory(dir)) return;
  RemoveTree(dir);
}

bool SaveTextToFile(std::string_view file, std::string_view text) {
  if (file.empty()) return false;
  // Through a temporary file: a kill during the write leaves the old content.
  return win::WriteFileAtomic(Native(file).string(), text, true);
}

std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
  return win::GetPrivateProfileString(section, key, defaultValue, file);
}

bool IniKeyExists(std::string_view file, std::string_view section, std::string_view key) {
  if (!win::FileExists(file)) return false;
  return win::TIniFile(file).ValueExists(section, key);
}

std::string GetFileMD5(std::string_view file) {
  std::ifstream in(Native(file), std::ios::binary);
  if (!in) return {};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
  char buf[64 * 1024];
  while (in) {
    in.read(buf, sizeof buf);
    // The last read usually comes up short and ends the loop, but its bytes are counted here and
    // still hashed.
    std::streamsize n = in.gcount();
    if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1) return {};
  }
  // Reaching the end sets eof and fail, not bad; bad means a real read error, and a hash of part
  // of the file must not be returned.
  if (in.bad()) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace corvell
