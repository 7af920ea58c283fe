/*
 * Reads the proxy settings from the user ini file into a TProxyInfor. Each key is fetched as text
 * with a default and then parsed, so a missing or malformed number or flag becomes a usable value
 * instead of an error. The password may be stored as it is or, behind a "(*)" marker, as cipher
 * text for DecryptStr.
 */
#include "brantle/proxyinfor.h"

#include <charconv>

#include "brantle/frame.h"
#include "brantle/strcipher.h"
#include "win/ini.h"
#include "win/text.h"

namespace brantle {
namespace {

constexpr std::string_view kSection = "NetWork";

// Succeeds only when the whole trimmed text is a number. "12x" fails although from_chars has
// already put 12 into value, so callers may use value only on true.
bool ParseInt(std::string_view text, int& value) {
  const std::string t = win::Trim(text);
  if (t.empty()) return false;
  const char* first = t.data();
  if (*first == '+') ++first;
  const char* last = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last;
}

// A Boolean setting: a number (non-zero is true) or "true"/"false"; anything else false.
bool ReadBool(std::string_view text) {
  int n = 0;
  if (ParseInt(text, n)) return n != 0;
  return win::SameTextAscii(win::Trim(text), "true");
}

int ReadInt(std::string_view text, int defaultValue) {
  int n = 0;
  return ParseInt(text, n) ? n : defaultValue;
}

}  // namespace

std::string NetWorkConfigFile() { return GetAppPath() + "AppComs/Main/UserConfig.ini"; }

TProxyInfor ReadProxyInfor(std::string_view file) {
  auto read = [&](std::string_view key, std::string_view def) {
    return win::GetPrivateProfileString(kSection, key, def, file);
  };
  TProxyInfor p;
  p.useProxy = ReadBool(read("ProxyEnable", "0"));
  p.proxyType = ReadInt(read("ProxyMode", "0"), 0);
  p.host = read("ProxyServer", "");
  p.port = ReadInt(read("ProxyPort", "80"), 80);
  p.needAuth = ReadBool(read("ProxyAuthor", "0"));
  p.user = read("ProxyUser", "");
  std::string password = read("ProxyPassword", "");
  if (password.rfind("(*)", 0) == 0) {
    try {
      password = DecryptStr(std::string_view(password).substr(3));
    } catch (...) {
      // A password that cannot be decrypted is left empty, and the other settings are still
      // returned.
      password.clear();
    }
  }
  p.password = std::move(password);
  return p;
}

TProxyInfor GetProxyInfor(std::string_view) { return ReadProxyInfor(NetWorkConfigFile()); }

}  // namespace brantle
