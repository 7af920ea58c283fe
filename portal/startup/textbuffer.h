#pragma once
// Text buffers handed to outside libraries: a zeroed buffer of a fixed size from the core
// library's VuskGetMem holding the text (cut to size - 1 bytes); the library may write a
// zero-terminated text back, or replace the buffer with another one from VuskGetMem.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "brantle/moduleabi.h"

namespace corvell {

// Lets `call` use the buffer (char**), reads its text back into `text` and releases the
// buffer, also when `call` throws. Answers what `call` answered.
template <typename F>
auto CallWithTextBuffer(std::string& text, std::size_t size, F&& call) {
  struct TBuffer {
    char* p;
    ~TBuffer() { VuskFreeMem(p); }
  } buffer{VuskGetMem(size)};
  std::memcpy(buffer.p, text.data(), std::min(text.size(), size - 1));
  auto result = call(&buffer.p);
  text = buffer.p ? std::string(buffer.p, strnlen(buffer.p, VuskMemSize(buffer.p))) : std::string();
  return result;
}

}  // namespace corvell
