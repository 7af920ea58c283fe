#include "ExportFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "win/files.h"
#include "win/paths.h"

namespace dunmere {
namespace {

// Far above the numbers win::WriteFileAtomic counts from, so the two never pick one name.
std::atomic<unsigned> g_copyCounter{1u << 31};

bool Fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

std::string Reason(int err) { return std::strerror(err ? err : EIO); }

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Gives the finished temporary file the target's name unless that name is taken.
bool PublishNew(const std::string& temp, const std::string& target) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (link(temp.c_str(), target.c_str()) == 0) {
    unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // Neither: a plain rename after a last look, the best such a file system offers.
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

bool CopyToNewFile(std::string_view from, std::string_view to, std::string* error) {
  const std::string target = win::NativePath(to);
  if (target.empty() || target.back() == '/') return Fail(error, Reason(EINVAL));
  const std::optional<std::string> bytes = win::ReadFileBytes(from);
  if (!bytes) return Fail(error, Reason(errno));
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) return Fail(error, Reason(EEXIST));

  const size_t cut = target.rfind('/');
  const std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = dir + "." + name + ".~" + std::to_string(getpid()) + "-" + std::to_string(g_copyCounter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(error, Reason(errno));
  bool ok = WriteAll(fd, *bytes) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !PublishNew(temp, target)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Fail(error, Reason(err));
  }
  const int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace dunmere
