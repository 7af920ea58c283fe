#pragma once
// The user's private runtime folder, where the layer keeps the sockets of running processes
// and the lock files of named kernel objects, and the encoding of object names into file
// names.
#include <string>
#include <string_view>

namespace win {

// "$XDG_RUNTIME_DIR/corvell/" when that variable holds an absolute path, else
// "/tmp/corvell-<uid>/". Created with mode 0700 when missing. "" (last error
// ERROR_ACCESS_DENIED) when the folder is a link, not a folder, not owned by the user or
// open to anyone else (mode other than 0700), or cannot be created. Read on every call, so
// a test may point XDG_RUNTIME_DIR elsewhere.
std::string RuntimeDir();

// The file-name form of an object name: the user id, "_", then the name with every byte
// other than an ASCII letter, digit, ".", "_" or "-" written as "%XX" (upper-case hex):
// "Local\A b" -> "1000_Local%5CA%20b".
std::string ObjectFileName(std::string_view name);

}  // namespace win
