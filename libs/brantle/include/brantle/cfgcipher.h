#pragma once
// The cipher of the installation's enciphered configuration files and of enciphered files
// in general. Format (read only by this system):
//
//   "ZCF1" | 16 random bytes (the CBC vector) | AES-128-CBC, PKCS#7 padding, of
//                                               MD5(plain) (16 bytes) followed by plain
//
// The AES key is the key text's bytes, zero-padded (or cut) to 16 bytes.
#include <string>
#include <string_view>

namespace brantle {

// Results of the deciphering.
inline constexpr int kCfgDecryptOk = 0;
inline constexpr int kCfgDecryptFailed = 1;    // wrong header, length or padding
inline constexpr int kCfgCheckMismatch = 2;    // the check value differs
inline constexpr int kCfgFileUnreadable = 3;   // FileEncrypt/FileDecrypt: a file could not be read or written

// Deciphers bytes of the format; `text` receives the plain bytes (cleared on failure).
int GetDecryptCfgMemToMem(std::string_view bytes, std::string_view key, std::string& text);
// Enciphers plain bytes into the format (a fresh random vector every call). Raises
// std::runtime_error only when the system's random source or cipher fails.
std::string GetEncryptCfgMemToMem(std::string_view plain, std::string_view key);
// "解密失败" for 1, "校验码不一致" for 2, "文件读写失败" for 3, "" for 0 and other codes.
std::string GetEncryptDecryptRetMsg(int code);

// File forms under the key setting "FileCipherKey" (FileCipherKey()). FileEncrypt answers
// 0 or 3; FileDecrypt 0, 1, 2 or 3. The target is written atomically, and only on success.
int FileEncrypt(std::string_view source, std::string_view target);
int FileDecrypt(std::string_view source, std::string_view target);

}  // namespace brantle
