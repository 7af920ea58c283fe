#pragma once
// The two scramblers the program and the cloud client library agree on. Their fixed text
// and keys are settings (brantle/keys.h: "CloudSignText", "CloudSignKey",
// "CloudStorageKeyKey"); nothing here logs.
//
// Signature: a random byte r, then each byte of fixed text + "|" + "yyyymmddhhnnss" as
// byte XOR key[i mod n] XOR r (key byte 0 for an empty key); all bytes as lower-case
// hexadecimal, so the first two digits are r and every input byte adds two digits.
//
// Storage key: AES in ECB mode with PKCS#7 padding under the fixed key (cut or zero-filled
// to 16, 24 or 32 bytes by its length), as upper-case hexadecimal; an empty storage key
// gives an empty text.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// The local time as "yyyymmddhhnnss".
std::string SignatureStamp(std::time_t when);
bool IsSignatureStamp(std::string_view stamp);

std::string MakeSignature(std::string_view fixedText, std::string_view key, std::string_view stamp,
                          unsigned char random);
// With a random byte from the system's generator and the current time.
std::string MakeSignature(std::string_view fixedText, std::string_view key);
// The signed text (fixed text + "|" + stamp); nullopt for a text that is not hexadecimal of
// at least one byte.
std::optional<std::string> UnscrambleSignature(std::string_view signature, std::string_view key);
// True when the signature unscrambles to exactly the fixed text, "|" and a time stamp.
bool CheckSignature(std::string_view signature, std::string_view fixedText, std::string_view key);

std::string ScrambleStorageKey(std::string_view storageKey, std::string_view aesKey);
// nullopt for a text that is not such a scrambled key (not hexadecimal, not whole blocks,
// wrong padding). An empty text gives an empty key.
std::optional<std::string> UnscrambleStorageKey(std::string_view scrambled, std::string_view aesKey);

std::string HexLower(std::string_view bytes);
std::string HexUpper(std::string_view bytes);
// Either case; nullopt for an odd length or another character.
std::optional<std::string> HexDecode(std::string_view text);

}  // namespace nimbra
