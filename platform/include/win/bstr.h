#pragma once
// Texts handed out across a library boundary. A function that gives a text to its caller
// allocates it with SysAllocString and the receiver frees it with SysFreeString; both use
// this library's one allocator, so a text allocated by one library may be freed by any
// other. The texts are UTF-8, zero-terminated, and know their length in bytes (a text may
// hold zero bytes; SysStringLen counts them).
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

using BSTR = char*;

// A copy of the zero-terminated text; nullptr for nullptr (as Windows) or when memory runs out.
BSTR SysAllocString(const char* text);
// A copy of the bytes (zero bytes included); nullptr when memory runs out.
BSTR SysAllocString(std::string_view text);
// Frees a text of SysAllocString; nullptr is ignored.
void SysFreeString(BSTR text);
// The length in bytes, without the terminating zero; 0 for nullptr.
uint32_t SysStringLen(const char* text);
// The bytes of the text as a std::string ("" for nullptr).
std::string BstrToString(const char* text);

}  // namespace win
