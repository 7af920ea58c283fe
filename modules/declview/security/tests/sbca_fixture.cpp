// A stand-in for an area's CA library: "right" verifies; any other password fails with
// the GBK message "密码错误". It remembers the last call for the test.
#include <cstring>
#include <string>

namespace {
std::string g_last;
}

extern "C" __attribute__((visibility("default"))) bool sbCAVerify(const char* nsrsbh, const char* djxh,
                                                                  const char* password, char* message) {
  g_last = std::string(nsrsbh) + "|" + djxh + "|" + password + "|" + (message[0] == 0 ? "zeroed" : "dirty");
  if (std::strcmp(password, "right") == 0) return true;
  std::strcpy(message, "\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3");
  return false;
}

// The arguments of the last call: "nsrsbh|djxh|password|zeroed".
extern "C" __attribute__((visibility("default"))) const char* sbCALastCall() { return g_last.c_str(); }
