#pragma once
// The calling contract between the portal and the module libraries of its
// sub-applications. Every export named by a descriptor or a function table is
// `extern "C"` and has one of the forms below. Text buffers are allocated by the portal
// with VuskGetMem; a module reads the zero-terminated UTF-8 text in place and may write at
// most VuskMemSize(buffer) - 1 bytes back, always zero-terminated. A module may replace the
// buffer only with another one from VuskGetMem (the portal frees what it finds there).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "win/window.h"

extern "C" {

// Init, company, free and free-company exports: `text` holds a 5,120-byte buffer; on
// failure the module puts "ResultMsgStr=<reason>;" (or a plain reason) there.
using TModuleTextProc = bool (*)(std::intptr_t appHandle, char** text);

// Window show exports and functions whose STYPE is not "WEB": the window to place the
// form on, and the parameter buffer (5,120 bytes or the text's length + 1).
using TModuleShowProc = bool (*)(std::intptr_t appHandle, win::HWND parent, char** params);

// Web show exports and "WEB" functions: the module fills the address and its argument
// (524,288 bytes each); the parameter buffer as above.
using TModuleWebProc = bool (*)(std::intptr_t appHandle, char** url, char** webArg, char** params);

// The portal's buffer allocator (exported by the core library). VuskGetMem gives a zeroed
// buffer of `size` bytes; VuskMemSize its capacity (0 for nullptr or a foreign pointer);
// VuskFreeMem releases it (nullptr is ignored).
char* VuskGetMem(std::size_t size);
std::size_t VuskMemSize(const char* buffer);
void VuskFreeMem(char* buffer);

}  // extern "C"

namespace brantle {

inline constexpr std::size_t kModuleTextBufferSize = 5120;
inline constexpr std::size_t kModuleWebBufferSize = 524288;

// Module side: writes text into a portal buffer, cut to the room it has (capacity - 1
// bytes) and zero-terminated; nothing for a missing or foreign buffer.
inline void PutModuleText(char** buffer, std::string_view text) {
  if (!buffer || !*buffer) return;
  const std::size_t cap = VuskMemSize(*buffer);
  if (cap == 0) return;
  const std::size_t n = std::min(text.size(), cap - 1);
  std::memcpy(*buffer, text.data(), n);
  (*buffer)[n] = '\0';
}

}  // namespace brantle
