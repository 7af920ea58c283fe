#pragma once
// The formats behind the common functions' digest, serial, file tag and BASIC file cipher.
// They are the choices the server side shares with this client, kept in one place so the
// service library and the authority test peer use the same ones. No Qt.
#include <cstdint>
#include <string>
#include <string_view>

namespace sorrel::codec {

// Lower-case hexadecimal MD5 of the bytes.
std::string Md5LowerHex(std::string_view bytes);
// The digest of a text (UTF-8): MD5 of its GBK bytes, lower-case hex; "" when the text has
// no GBK form. ASCII texts digest their own bytes.
std::string Digest(std::string_view utf8Text);

// The 8 DES key bytes of a key text (UTF-8): its first 8 UTF-16 code units, or all of them
// padded with "?" to 8, the low byte of each. False for a text that is not valid UTF-8.
bool DesKeyOfText(std::string_view keyText, std::string& key8);
// DES-ECB over whole 8-byte blocks in place; a final 1-7 bytes stay unchanged; no padding.
// False when the cipher cannot be had from the crypto library.
bool DesEcbTransform(std::string& bytes, std::string_view key8, bool encrypt);
// The BASIC file cipher: the source file's bytes through DesEcbTransform into the target
// (created with mode 0600, replaced when it exists). Modes 0 and 1 are this one cipher;
// any other mode, a missing source or a failed write answers false (a partly written
// target is removed).
bool TransformFile(std::string_view source, std::string_view target, std::string_view keyText, int32_t mode,
                   bool encrypt);

// A random version-4 GUID as 32 upper-case hexadecimal digits.
std::string NewSerial();
// The local time "yyyymmddhhnnsszzz" + "_" + 8 random upper-case hexadecimal digits.
std::string NewFileTag();

}  // namespace sorrel::codec
