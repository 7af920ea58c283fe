/*
 * Reads and writes whole files through POSIX descriptors after converting the name to a native
 * path. Reading turns every failure into an empty text, while writing raises if the file cannot be
 * opened.
 */
#include "startup/wholefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "startup/fileutil.h"
#include "win/paths.h"

namespace corvell {

void ReadWholeFile(std::string_view fileName, std::string& text) {
  text.clear();
  try {
    const std::string path = win::NativePath(fileName);
    if (path.empty() || !win::FileExists(path)) return;
    // Opening for reading takes no lock: others may read and write the file meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The bytes are gathered aside and moved to the caller only at end of file, so a read error
    // midway leaves the text empty and not partly filled.
    std::string content;
    char buf[65536];
    while (true) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return;
      }
      if (n == 0) break;
      content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    text = std::move(content);
  } catch (...) {
    text.clear();
  }
}

void WriteWholeFile(std::string_view fileName, std::string_view text) {
  const std::string path = win::NativePath(fileName);
  if (path.empty()) throw std::runtime_error("WriteWholeFile: empty file name");
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // O_CREAT makes only the file itself, so its folder must exist before the open; a bare file name
  // has no folder part.
  if (!folder.empty()) ForceFolder(folder);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    // errno is saved before the message is built, since the string allocations could change it.
    const int err = errno;
    throw std::runtime_error("WriteWholeFile: cannot create [" + path + "]: " + std::strerror(err));
  }
  std::size_t done = 0;
  while (done < text.size()) {
    // write may accept fewer bytes than asked, so each round continues at the first unwritten
    // byte.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a failed write is not reported
    done += static_cast<std::size_t>(n);
  }
  // The file was truncated when opened, so it ends where writing stopped.
  ::close(fd);
}

}  // namespace corvell
