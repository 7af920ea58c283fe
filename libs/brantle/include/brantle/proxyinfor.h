#pragma once
// The proxy settings of the portal's network connections: section [NetWork] of
// "AppComs\Main\UserConfig.ini" in the installation folder (where the start-up's proxy
// settings copy writes them). Every connection name reads the same section.
#include <string>
#include <string_view>

namespace brantle {

struct TProxyInfor {
  bool useProxy = false;   // "ProxyEnable" (default "0")
  int proxyType = 0;       // "ProxyMode" (default 0): 0 HTTP, 1 SOCKS 4, 2 SOCKS 5
  std::string host;        // "ProxyServer"
  int port = 80;           // "ProxyPort" (80 when missing or not a number)
  bool needAuth = false;   // "ProxyAuthor" (default "0")
  std::string user;        // "ProxyUser"
  std::string password;    // "ProxyPassword"; a "(*)" value is deciphered with DecryptStr
};

// "AppComs\Main\UserConfig.ini" below the installation folder.
std::string NetWorkConfigFile();
// The proxy record of a connection; a password that cannot be deciphered reads as empty.
TProxyInfor GetProxyInfor(std::string_view connectionName);
// The same from a given file (tests, other copies of the section).
TProxyInfor ReadProxyInfor(std::string_view file);

}  // namespace brantle
