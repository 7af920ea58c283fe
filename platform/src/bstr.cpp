/*
 * Allocates strings as one malloc block, a length header followed by the bytes and a closing zero,
 * and hands out a pointer to the bytes, so freeing and measuring step back to the header and
 * accept only pointers made here, or null.
 */
#include "win/bstr.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace win {
namespace {

// Each text is preceded by its length; the header keeps the text aligned as malloc's.
struct alignas(alignof(std::max_align_t)) Header {
  uint32_t length;
};

Header* HeaderOf(const char* text) {
  return reinterpret_cast<Header*>(const_cast<char*>(text)) - 1;
}

}  // namespace

BSTR SysAllocString(std::string_view text) {
  // Keeps the length within 32 bits and the block size below from wrapping where size_t has 32
  // bits.
  if (text.size() > std::numeric_limits<uint32_t>::max() - sizeof(Header) - 1) return nullptr;
  void* block = std::malloc(sizeof(Header) + text.size() + 1);
  if (!block) return nullptr;
  Header* header = static_cast<Header*>(block);
  header->length = static_cast<uint32_t>(text.size());
  char* data = reinterpret_cast<char*>(header + 1);
  if (!text.empty()) std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  return data;
}

BSTR SysAllocString(const char* text) {
  if (!text) return nullptr;
  return SysAllocString(std::string_view(text));
}

void SysFreeString(BSTR text) {
  if (text) std::free(HeaderOf(text));
}

uint32_t SysStringLen(const char* text) { return text ? HeaderOf(text)->length : 0; }

// Copies by stored length, so zero bytes inside the text survive.
std::string BstrToString(const char* text) {
  return text ? std::string(text, SysStringLen(text)) : std::string();
}

}  // namespace win
