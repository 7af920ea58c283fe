#pragma once
// The helpers the network parts of the base services share: the machine's adapter address
// and public address for the "mac" and "ip" headers of a signed request, the content-type
// table by file extension, two INI helpers and the checking Base64 decoder of the body key. None of them raises an error to its caller.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "baseservice/base64.h"

namespace baseservice {

// ---- Adapter address ----
// One network interface's hardware address as the system reports it.
struct TAdapterAddress {
  std::vector<uint8_t> bytes;
  bool loopback = false;
};
using TAdapterSource = std::function<std::vector<TAdapterAddress>()>;

// The interfaces' hardware addresses (getifaddrs, AF_PACKET).
std::vector<TAdapterAddress> SystemAdapterAddresses();
// Replaces the source GetMacAddress asks (an empty function restores the system's).
void SetAdapterSource(TAdapterSource source);

// The adapter addresses as "XX-XX-XX-XX-XX-XX" (upper case), loopback, addresses that are
// not 6 bytes long and all-zero addresses left out, sorted ascending as texts and joined by
// the separator. Without any: the computer identifier (see ComputerIdentifier).
std::string GetMacAddress(char separator);

// The INI file of the computer identifier: "Tavrin/Common/TvCommon.ini" below the common
// root, section "Computer", key "COMPGUID".
std::string ComputerIdFileName();
// The kept identifier; when it is empty a new one (a GUID without braces, 36 characters,
// upper case with hyphens) is written there (folder created) and returned. "" only when
// it cannot be written.
std::string ComputerIdentifier();
// A new GUID text without braces, upper case.
std::string NewGuidText();

// ---- Public address ----
inline constexpr const char* PublicIPUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";
inline constexpr long PublicIPTimeoutMs = 1000;

// How an endpoint's answer is read:
//  Call: the text between the first "(" and the first ")" after it, trimmed, parsed as
//        JSON, member "ip";
//  Json: the whole answer parsed as JSON, member "ip";
//  Bracket: the text between the first "[" and the first "]" after it, trimmed.
// An answer a parser cannot read gives "".
enum class TIpParser { Call, Json, Bracket };
std::string ParseIpAnswer(TIpParser parser, std::string_view answer);
// The parsers of the five endpoints, in order: call, JSON, JSON, bracket, bracket.
inline constexpr std::array<TIpParser, 5> PublicIPParsers = {TIpParser::Call, TIpParser::Json, TIpParser::Json,
                                                             TIpParser::Bracket, TIpParser::Bracket};

// The body of a GET (redirects followed, the user agent above, the time-out for the whole
// request); "" on any failure.
std::string FetchText(const std::string& url, long timeoutMs = PublicIPTimeoutMs);
// The first non-empty answer of the endpoints, each read by its parser; an empty address
// is skipped. "" when none answers.
std::string GetPublicIPFrom(const std::array<std::string, 5>& urls, long timeoutMs = PublicIPTimeoutMs);
// The endpoints are the settings [Config] "PublicIPUrl1" ... "PublicIPUrl5" of the service
// factory's configuration (default empty); "" without a factory or when none answers.
std::string GetPublicIP();

// ---- Content types ----
// Extension (lower case, with its ".") to content type (lower case).
using TMimeTable = std::map<std::string, std::string>;
inline constexpr const char* SystemMimeTypesFile = "/etc/mime.types";
// Reads a file of "type ext ext ..." lines ("#" starts a comment); the first entry of an
// extension wins. An unreadable file gives an empty table.
TMimeTable ReadMimeTypes(std::string_view fileName);
// The extension trimmed, lower-cased and prefixed with "." when it lacks one, looked up;
// "application/octet-stream" when unknown. The first form uses the system's table, read
// once.
std::string GetMimeType(std::string_view extension);
std::string GetMimeType(std::string_view extension, const TMimeTable& table);

// ---- INI helpers ----
// The value; the default when the file does not exist (or the key is missing).
std::string ReadIniText(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view defaultValue);
// Writes the value, creating the file and its folder; true.
bool WriteIniText(std::string_view file, std::string_view section, std::string_view key, std::string_view value);

// ---- Base64 ----
// EncodeBase64Text and DecodeBase64Text are the runtime's (baseservice/base64.h).

// The checking decoder of the body key. With the filter on (the default) every character
// that is neither of the alphabet nor "=" is dropped first. Result codes:
//  0: decoded (also the empty input);
//  2: a character outside the alphabet where a data character is expected;
//  3: the length is not a multiple of 4;
//  4: "=" in the third or fourth place of a group that is not the last;
//  5: "=" in the third place followed by anything but "=".
// The output is empty unless the code is 0.
class TBase64 {
 public:
  enum : int32_t { Ok = 0, BadCharacter = 2, BadLength = 3, EarlyPadding = 4, BadPadding = 5 };
  bool filter = true;
  int32_t Decode(std::string_view text, std::string& bytes) const;
};

}  // namespace baseservice
