#pragma once
// Wide (UTF-16) string and file helpers, named after the platform's single-byte ones with a
// "W". File names cross to the system as UTF-8. No Qt.
#include <cstdint>
#include <string>
#include <string_view>

#include "win/errors.h"

namespace dunmere {

// UTF-16 <-> UTF-8. A lone surrogate or a malformed UTF-8 byte becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);
// The code points of a UTF-16 text (a lone surrogate as itself).
std::u32string WideToCodePoints(std::u16string_view text);
// The UTF-8 form of one code point (U+FFFD for a surrogate or a value past U+10FFFF).
std::string CodePointToUtf8(char32_t c);

// The GBK bytes of a text, character by character; a character GBK cannot hold gives
// nothing.
std::string WideToGbkLossy(std::u16string_view text);

// The terminating null of a zero-terminated wide string (nullptr for nullptr).
const char16_t* WStrEnd(const char16_t* s);
// Its length in UTF-16 units (0 for nullptr).
size_t WStrLen(const char16_t* s);
// A heap copy (with its terminating null) behind a 4-byte prefix holding the block's size in
// bytes; nullptr for nullptr or an empty string. Free it with WStrDispose only.
char16_t* WStrNew(const char16_t* s);
void WStrDispose(char16_t* s);

// File handles: -1 is the invalid handle; the last error (win::GetLastError) tells why.
using THandleW = int;
inline constexpr THandleW INVALID_HANDLE_VALUE_W = -1;

// The class library's open modes: access in the low two bits, sharing in the next nibble.
inline constexpr uint32_t fmOpenRead = 0x0000;
inline constexpr uint32_t fmOpenWrite = 0x0001;
inline constexpr uint32_t fmOpenReadWrite = 0x0002;
inline constexpr uint32_t fmShareCompat = 0x0000;
inline constexpr uint32_t fmShareExclusive = 0x0010;
inline constexpr uint32_t fmShareDenyWrite = 0x0020;
inline constexpr uint32_t fmShareDenyRead = 0x0030;
inline constexpr uint32_t fmShareDenyNone = 0x0040;
inline constexpr uint32_t fmCreate = 0xFFFF;

// Creates the file anew (an existing one is emptied), read-write, not shared.
THandleW WideFileCreate(std::u16string_view fileName);
// Opens an existing file. Mode above 0x4F or an access part above 2: the invalid handle
// (ERROR_INVALID_PARAMETER). Sharing is kept among the program's own opens through advisory
// locks: exclusive and deny-read take the file exclusively, deny-write shares it with other
// deny-write opens; a file held against the mode gives the invalid handle.
THandleW WideFileOpen(std::u16string_view fileName, uint32_t mode);
void WideFileClose(THandleW handle);

// The system's text for an error code, with trailing characters below 33 and "." removed.
std::u16string WideSysErrorMessage(win::DWORD code);
// The full path of a file name (relative names against the working folder, "." and ".."
// folded).
std::u16string WideExpandFileName(std::u16string_view fileName);

}  // namespace dunmere
