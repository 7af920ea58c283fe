/*
 * Reads whole files, replaces them through a temporary sibling that is renamed into place, and
 * clears away temporaries left by ended processes. Both public writers go through ReplaceFile and
 * differ only in whether the data is flushed. The temporary's name, ".<name>.~<pid>-<n>", ties the
 * parts together: ReplaceFile builds it, IsAtomicWriteTemp parses it, and RemoveStaleIn deletes by
 * the pid found in it, so its format must change in all of them at once.
 */
#include "win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "win/paths.h"

namespace win {
namespace {

// Together with the pid this keeps temporary names distinct when several threads write at once.
std::atomic<unsigned> g_tempCounter{0};

// write may take fewer bytes than asked, so the loop goes on from where it stopped.
bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadFileBytes(std::string_view fileName) {
  std::string p = NativePath(fileName);
  if (p.empty()) return std::nullopt;
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // A directory opens fine with O_RDONLY, so it has to be refused here. The size in st is not
  // used; reading runs until end of file.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

namespace {
bool ReplaceFile(std::string_view fileName, std::string_view bytes, bool createFolder, bool flush) {
  std::string target = NativePath(fileName);
  if (target.empty() || target.back() == '/') return false;
  const size_t slash = target.rfind('/');
  if (createFolder && slash != std::string::npos && slash > 0 &&
      !ForceDirectories(target.substr(0, slash)))
    return false;

  struct stat st;
  bool existed = false;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {  // replace the link's target, not the link
      char real[PATH_MAX];
      if (realpath(target.c_str(), real)) target = real;
    }
    // lstat described the link; st must now hold the mode of the file being replaced, which fchmod
    // uses below.
    existed = stat(target.c_str(), &st) == 0;
    if (existed && access(target.c_str(), W_OK) != 0) return false;  // read-only stays so
  }

  const size_t cut = target.rfind('/');
  // Same folder as the target, because rename cannot cross file systems. With pid 812 and counter
  // 3, "/a/b.ini" gets "/a/.b.ini.~812-3".
  const std::string dir = target.substr(0, cut + 1);
  const std::string temp = dir + "." + target.substr(cut + 1) + ".~" + std::to_string(getpid()) +
                           "-" + std::to_string(g_tempCounter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = (!existed || fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
            (!flush || fsync(fd) == 0);
  // close stands first so that the descriptor is released even after a failed write.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}
}  // namespace

bool WriteFileAtomic(std::string_view fileName, std::string_view bytes, bool createFolder) {
  return ReplaceFile(fileName, bytes, createFolder, true);
}

bool WriteWorkFile(std::string_view fileName, std::string_view bytes, bool createFolder) {
  return ReplaceFile(fileName, bytes, createFolder, false);
}

// For ".b.ini.~812-3" mark is 6 and the tail "812-3", so pid becomes 812. pid is written only once
// the whole shape fits; at most 9 digits keep it within pid_t.
bool IsAtomicWriteTemp(std::string_view fileName, unsigned& pid) {
  const size_t slash = fileName.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  if (name.size() < 7 || name[0] != '.') return false;
  const size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos || mark < 2) return false;
  const std::string_view tail = name.substr(mark + 2);  // "<pid>-<n>"
  const size_t dash = tail.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == tail.size()) return false;
  auto digits = [](std::string_view t) { return t.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)) || dash > 9) return false;
  pid = static_cast<unsigned>(std::strtoul(std::string(tail.substr(0, dash)).c_str(), nullptr, 10));
  return pid != 0;
}

namespace {

int RemoveStaleIn(const std::string& dir, int depth) {
  int removed = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  std::vector<std::string> subfolders;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + name;
    struct stat st;
    // lstat keeps links to folders from being followed, so the walk cannot loop.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth > 0) subfolders.push_back(path + "/");
      continue;
    }
    unsigned pid = 0;
    if (!S_ISREG(st.st_mode) || !IsAtomicWriteTemp(name, pid)) continue;
    // Signal 0 only probes. EPERM means that the process exists, so only ESRCH counts as gone.
    const bool gone = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    if (gone && unlink(path.c_str()) == 0) ++removed;
  }
  closedir(d);
  for (const std::string& sub : subfolders) removed += RemoveStaleIn(sub, depth - 1);
  return removed;
}

}  // namespace

int RemoveStaleWriteTemps(std::string_view folder, int depth) {
  std::string dir = NativePath(folder);
  if (dir.empty()) return 0;
  if (dir.back() != '/') dir += '/';
  return RemoveStaleIn(dir, depth);
}

}  // namespace win
