#pragma once
// The certificate checks of the security dialogs:
//  - VerifyCaByPlugin: the area's CA library "AppComs/Difference/<area>/sbCA_<area>" of
//    the current sub-application's folder, asked through its export sbCAVerify;
//  - VerifyCaByCom: the certificate device of the USB key driver (ICertDevice), made by a
//    replaceable factory.
// Free of Qt; answers true when the check passed, else false with the message to show.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace declview {

// The export of an area's CA library: taxpayer number, registration number, password
// (zero-terminated GBK texts) and a zeroed 1,024-byte message buffer; true when verified.
using TSbCAVerify = bool (*)(const char* nsrsbh, const char* djxh, const char* password, char* message);
inline constexpr const char* kSbCAVerifyExport = "sbCAVerify";
inline constexpr std::size_t kSbCAMessageSize = 1024;

bool VerifyCaByPlugin(std::string_view nsrsbh, std::string_view djxh, std::string_view password,
                      std::string& message);
// The same check with the sub-application folder (ending in "/") and the area code given.
// An area code of anything but ASCII digits names no library: "当前地区不支持CA。".
bool VerifyCaByPluginIn(const std::string& subAppPath, std::string_view areaCode, std::string_view nsrsbh,
                        std::string_view djxh, std::string_view password, std::string& message);

// The driver's certificate device.
class ICertDevice {
 public:
  virtual ~ICertDevice() = default;
  virtual void OpenDevice(std::string_view password) = 0;
  virtual int ErrCode() = 0;
  virtual std::string ErrMsg() = 0;
  virtual void GetCertInfo(int infoType) = 0;
  virtual std::string strResult() = 0;
  virtual void CloseDevice() = 0;
};
// Makes a device; null when no driver is installed (the default on this platform: there
// is none), an exception when the driver cannot be started.
using TCertDeviceFactory = std::function<std::unique_ptr<ICertDevice>()>;
// Replaces the factory; an empty one restores the default.
void SetCertDeviceFactory(TCertDeviceFactory factory);

// The registration number is not used.
bool VerifyCaByCom(std::string_view nsrsbh, std::string_view djxh, std::string_view password, std::string& message);

}  // namespace declview
