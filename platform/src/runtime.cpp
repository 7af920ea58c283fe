/*
 * Provides a private per-user folder for runtime objects and turns object names into file names
 * for it. Both put the effective user id to use, so that users sharing a machine don't collide.
 */
#include "win/runtime.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "win/errors.h"

namespace win {
namespace {

bool IsPrivateFolder(const char* path) {
  struct stat st {};
  if (lstat(path, &st) != 0) return false;
  // lstat() makes a symbolic link fail the folder test, and the mode must be exactly 0700.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

}  // namespace

std::string RuntimeDir() {
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && xdg[0] == '/') {
    dir = xdg;
    if (dir.back() != '/') dir += '/';
    dir += "corvell";
  } else {
    dir = "/tmp/corvell-" + std::to_string(geteuid());
  }
  if (mkdir(dir.c_str(), 0700) == 0) {
    chmod(dir.c_str(), 0700);  // whatever the umask took away
  } else if (errno != EEXIST) {
    SetLastError(ErrorFromErrno(errno));
    return {};
  }
  // Checked for a new folder as well as an existing one, which somebody else may have made under
  // this name.
  if (!IsPrivateFolder(dir.c_str())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }
  return dir + "/";
}

std::string ObjectFileName(std::string_view name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = std::to_string(geteuid()) + "_";
  // Other bytes become "%" and two hex digits: "a/b" for user 1000 gives "1000_a%2Fb". "%" is
  // itself escaped, so different names can't meet. The byte must be unsigned, or the shift could
  // index outside the table.
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace win
