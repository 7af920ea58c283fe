/*
 * Checks a taxpayer's certificate in two independent ways, each answering with a bool and, on
 * failure, a message to show. The library way builds a file name from the area code, loads that
 * file, calls its export with GBK texts and converts the reply. The device way takes a device from
 * the installed factory, opens it with the password and compares the number it reports with the
 * caller's. The factory is the only state kept between calls. When a check passes, message keeps
 * what the caller had in it.
 */
#include "CaVerify.h"

#include <array>
#include <cstring>
#include <exception>
#include <mutex>

#include "baseservice/services.h"
#include "sorrel/interfaces.h"
#include "win/files.h"
#include "win/library.h"
#include "win/paths.h"
#include "win/text.h"

namespace declview {
namespace {

constexpr const char* kNoCaText = "当前地区不支持CA。";
constexpr const char* kLoadFailedText = "加载DLL失败。";

// The area code becomes part of a file path, so separators, dots, blanks and full-width digits are
// refused, as is an empty text.
bool IsAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::mutex g_factoryMutex;
TCertDeviceFactory g_factory;

std::unique_ptr<ICertDevice> MakeDevice() {
  TCertDeviceFactory factory;
  {
    // Only the copy is made under the lock. The factory runs outside it, so it may take its time,
    // or call SetCertDeviceFactory itself, without blocking on this mutex.
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    factory = g_factory;
  }
  if (!factory) return nullptr;  // no driver on this platform
  return factory();
}

// Frees the library on every path.
struct TLibraryGuard {
  win::HMODULE handle = nullptr;
  ~TLibraryGuard() {
    if (handle) win::FreeLibrary(handle);
  }
};

}  // namespace

bool VerifyCaByPluginIn(const std::string& subAppPath, std::string_view areaCode, std::string_view nsrsbh,
                        std::string_view djxh, std::string_view password, std::string& message) {
  if (!IsAsciiDigits(areaCode) || subAppPath.empty()) {
    message = kNoCaText;
    return false;
  }
  const std::string area(areaCode);
  const std::string file =
      win::LibraryFileName(subAppPath + "AppComs/Difference/" + area + "/sbCA_" + area + ".dll");
  // Tells an area that has no CA library from one whose library exists but cannot be used; each
  // has its own message.
  if (!win::FileExists(file)) {
    message = kNoCaText;
    return false;
  }
  TLibraryGuard library;
  library.handle = win::LoadLibrary(file);
  if (!library.handle) {
    message = kLoadFailedText;
    return false;
  }
  auto verify = reinterpret_cast<TSbCAVerify>(win::GetProcAddress(library.handle, kSbCAVerifyExport));
  if (!verify) {
    message = kLoadFailedText;
    return false;
  }
  const std::optional<std::string> gbkNsrsbh = win::Utf8ToGbk(nsrsbh);
  const std::optional<std::string> gbkDjxh = win::Utf8ToGbk(djxh);
  const std::optional<std::string> gbkPassword = win::Utf8ToGbk(password);
  // One text that cannot be converted is enough to refuse, before the library is called.
  if (!gbkNsrsbh || !gbkDjxh || !gbkPassword) {
    message = "CA验证失败：文本含有无法转换的字符。";
    return false;
  }
  std::array<char, kSbCAMessageSize> buffer{};
  const bool ok = verify(gbkNsrsbh->c_str(), gbkDjxh->c_str(), gbkPassword->c_str(), buffer.data());
  if (!ok) {
    // Bounded by the buffer size, so a message filling all 1,024 bytes without a terminator still
    // ends there. A library that fails without writing gives an empty message.
    const std::string gbk(buffer.data(), strnlen(buffer.data(), buffer.size()));
    const std::optional<std::string> utf8 = win::GbkToUtf8(gbk);
    message = utf8 ? *utf8 : gbk;
  }
  return ok;
}

bool VerifyCaByPlugin(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                      std::string& message) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return VerifyCaByPluginIn(pm->GetSubAppPath(""), pm->GetAreaCode(), nsrsbh, djxh, password, message);
}

void SetCertDeviceFactory(TCertDeviceFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  g_factory = std::move(factory);
}

bool VerifyCaByCom(std::string_view nsrsbh, std::string_view /*djxh*/, std::string_view password,
                   std::string& message) {
  std::unique_ptr<ICertDevice> device;
  try {
    device = MakeDevice();
  } catch (...) {
    message = "驱动识别错误，请先安装证书驱动。";
    return false;
  }
  if (!device) {
    message = "驱动无法识别，请先安装证书驱动。";
    return false;
  }
  bool opened = false;
  // Closes at most once, and swallows a failure to close so that it cannot replace the result
  // already decided.
  auto close = [&] {
    if (!opened) return;
    opened = false;
    try {
      device->CloseDevice();
    } catch (...) {
    }
  };
  try {
    // Set before the call, so a device whose opening reports an error or throws is closed too.
    opened = true;
    device->OpenDevice(password);
    if (device->ErrCode() != 0) {
      std::string text = device->ErrMsg();
      static constexpr std::string_view kPin = "打开加密设备时验证用户口令";
      // Only this phrase is replaced; whatever the driver wrote around it stays in the message.
      if (const std::size_t at = text.find(kPin); at != std::string::npos)
        text.replace(at, kPin.size(), "密码错误，请输入正确的密码");
      message = text;
      close();
      return false;
    }
    device->GetCertInfo(71);
    if (device->ErrCode() != 0) {
      message = device->ErrMsg();
      close();
      return false;
    }
    const std::string result = device->strResult();
    if (result != nsrsbh) {
      message = "当前系统企业税号[" + std::string(nsrsbh) + "]和当前CA内的税号[" + result + "]不一致，请插入正确的CA。";
      close();
      return false;
    }
    close();
    return true;
  } catch (...) {
    message = "增值税发票系统升级版证书调用失败。";
    close();
    return false;
  }
}

}  // namespace declview
