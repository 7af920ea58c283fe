#pragma once
// Small text helpers of the cloud backup: XML escaping of the pack's describing values,
// Base64 of binary cells and the GUID texts the backup stores.
#include <string>
#include <string_view>

namespace corvell::cloud {

// "&", "<", ">", the double quote and "'" become "&amp;", "&lt;", "&gt;", "&quot;" and
// "&apos;" ("&" first, so nothing is escaped twice within one call).
std::string XmlEscape(std::string_view text);
// The reverse, "&amp;" last: "&amp;lt;" gives "&lt;".
std::string XmlUnescape(std::string_view text);

// Standard Base64 ("=" padding, no line breaks) of the bytes.
std::string EncodeBase64Text(std::string_view bytes);
// The bytes of a Base64 text. A text whose length is 0 or not a multiple of four gives "";
// a wrong character or padding raises brantle::EAesError.
std::string DecodeBase64Text(std::string_view text);

// A new random GUID in its 38-character form, braced and upper-case
// ("{8F0C2B1E-3A4D-4E5F-9A7B-1C2D3E4F5A6B}"), from the crypto library's random source.
// Raises std::runtime_error when the source fails.
std::string NewGuidText();

}  // namespace corvell::cloud
