// The machine's adapter address and the computer identifier that stands in for it.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "baseservice/commonutils.h"
#include "baseservice/netutils.h"
#include "win/ini.h"
#include "win/paths.h"

namespace baseservice {
namespace {

// Turns the machine's network interfaces into one sorted address text, with a stored random
// identifier standing in when no usable address remains. GetMacAddress takes the interfaces from
// the replaceable source or from the system, filters and formats them, and turns to
// ComputerIdentifier when nothing is left or something throws. ComputerIdentifier keeps its GUID
// in an INI file, so later calls return the same text. The replaceable source is the state shared
// between threads, and the mutex guards it.
std::mutex g_sourceMutex;
TAdapterSource g_source;

std::string AddressText(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0xF]);
  }
  return text;
}

constexpr const char* kComputerSection = "Computer";
constexpr const char* kComputerKey = "COMPGUID";

}  // namespace

std::vector<TAdapterAddress> SystemAdapterAddresses() {
  std::vector<TAdapterAddress> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so the pointer is tested before the
    // family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    TAdapterAddress address;
    // sll_halen can exceed the array in sockaddr_ll, so the length is capped to keep the copy
    // inside it. A capped address is not 6 bytes long and is filtered out by GetMacAddress.
    const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
    address.bytes.assign(link->sll_addr, link->sll_addr + length);
    address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    result.push_back(std::move(address));
  }
  freeifaddrs(list);
  return result;
}

void SetAdapterSource(TAdapterSource source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_source = std::move(source);
}

std::string NewGuidText() {
  std::random_device device;
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); i += 4) {
    const uint32_t r = device();
    for (size_t k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  // Only the high bits are replaced: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < b.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[b[i] >> 4]);
    text.push_back(digits[b[i] & 0xF]);
  }
  return text;
}

std::string ComputerIdFileName() { return win::NativePath("C:\\Tavrin\\Common\\TvCommon.ini"); }

std::string ComputerIdentifier() {
  try {
    const std::string file = ComputerIdFileName();
    std::string id = ReadIniText(file, kComputerSection, kComputerKey, "");
    if (!id.empty()) return id;
    id = NewGuidText();
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) win::ForceDirectories(file.substr(0, slash + 1));
    // An identifier that could not be stored is not handed out, since the next call would produce
    // a different one.
    if (!win::WritePrivateProfileString(kComputerSection, kComputerKey, std::string_view(id), file)) return {};
    return id;
  } catch (...) {
    return {};
  }
}

std::string GetMacAddress(char separator) {
  try {
    std::vector<TAdapterAddress> adapters;
    {
      // The source is copied under the lock and called after unlocking, so a source that itself
      // calls SetAdapterSource does not deadlock.
      std::unique_lock<std::mutex> lock(g_sourceMutex);
      TAdapterSource source = g_source;
      lock.unlock();
      adapters = source ? source() : SystemAdapterAddresses();
    }
    std::vector<std::string> texts;
    for (const TAdapterAddress& a : adapters) {
      if (a.loopback || a.bytes.size() != 6) continue;
      if (std::all_of(a.bytes.begin(), a.bytes.end(), [](uint8_t v) { return v == 0; })) continue;
      texts.push_back(AddressText(a.bytes));
    }
    if (texts.empty()) return ComputerIdentifier();
    // Sorting makes the text independent of the order in which the interfaces are listed.
    std::sort(texts.begin(), texts.end());
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i) joined.push_back(separator);
      joined += texts[i];
    }
    return joined;
  } catch (...) {
    return ComputerIdentifier();
  }
}

std::string ReadIniText(std::string_view file, std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  std::string value(defaultValue);
  try {
    ReadIniString(file, section, key, defaultValue, value);
  } catch (...) {
    return std::string(defaultValue);
  }
  return value;
}

bool WriteIniText(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
  WriteIniString(file, section, key, value);
  return true;
}

}  // namespace baseservice
