/*
 * Reads colours and file names from the skin file beside the module and works out the text of each
 * count-down second. The readers go through SkinSource, which answers the source that was set or
 * else the built-in one, and they turn an exception into the default value. The count-down
 * functions keep no state: the caller passes the remaining seconds and the number's position each
 * time.
 */
#include "forms/SysSkin.h"

#include <atomic>
#include <exception>

#include "baseservice/commonutils.h"
#include "baseservice/services.h"
#include "brantle/skin.h"
#include "sorrel/interfaces.h"
#include "win/ini.h"
#include "win/paths.h"

namespace dunmere {

namespace {

// Null stands for the built-in source. The atomic covers the pointer only, not the lifetime of the
// object behind it.
std::atomic<TSkinSource*> g_source{nullptr};

// Keeps the closing slash so a file name can be appended: "/a/b.so" gives "/a/". Without a slash
// the result is empty and the bare file name remains.
std::string FolderOf(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The number of UTF-16 units of UTF-8 text.
int Utf16Length(std::string_view text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // A lead byte from 0xF0 up starts a four-byte character, which takes a surrogate pair in
    // UTF-16.
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

std::string TSkinSource::RunEnvCode() {
  try {
    sorrel::Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    if (platform) return platform->GetRunEnvCode();
  } catch (...) {
  }
  return {};
}

bool TSkinSource::FileExists(const std::string& path) { return win::FileExists(path); }

std::string TSkinSource::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    const std::string& file) {
  return win::GetPrivateProfileString(section, key, defaultValue, file);
}

TSkinSource& SkinSource() {
  static TSkinSource builtIn;
  TSkinSource* s = g_source.load();
  return s ? *s : builtIn;
}

void SetSkinSource(TSkinSource* source) { g_source.store(source); }

std::string SysSkinFileName() { return FolderOf(baseservice::GetModuleFileNameText()) + kSysSkinFile; }

int32_t ReadSkinColor(std::string_view key) {
  try {
    // An absent key reads as "", so the caller cannot tell it from a colour written as 0.
    const std::string text = SkinSource().ReadString(kSysSkinSection, key, "", SysSkinFileName());
    return static_cast<int32_t>(brantle::ColorFromText(text, 0));
  } catch (...) {
    return 0;
  }
}

std::string ReadSkinFile(std::string_view key) {
  try {
    return SkinSource().ReadString(kSysSkinSection, key, "", SysSkinFileName());
  } catch (...) {
    return {};
  }
}

bool IsSkinnedRunEnv(std::string_view code) { return code == "Qelvar2" || code == "97"; }

// find answers a byte offset, which is converted here: in "还有%d秒" it is 6, but the position is 2.
int CountDownNumberPos(std::string_view format) {
  const auto at = format.find("%d");
  return at == std::string_view::npos ? -1 : Utf16Length(format.substr(0, at));
}

TCountDownStep CountDownTick(int remaining, std::string_view format, int numberPos) {
  TCountDownStep step;
  if (remaining <= 0) {
    step.done = true;
    return step;
  }
  const auto at = format.find("%d");
  if (at == std::string_view::npos) {
    step.text.assign(format);
    return step;
  }
  const std::string number = std::to_string(remaining);
  step.text.assign(format.substr(0, at));
  step.text += number;
  step.text.append(format.substr(at + 2));
  // A negative numberPos is worked out from the format instead. With 10 seconds left, "还有%d秒"
  // becomes "还有10秒" with start 2 and length 2; digits are ASCII, so their bytes equal their UTF-16
  // units.
  step.selStart = numberPos >= 0 ? numberPos : Utf16Length(format.substr(0, at));
  step.selLength = static_cast<int>(number.size());
  return step;
}

}  // namespace dunmere
