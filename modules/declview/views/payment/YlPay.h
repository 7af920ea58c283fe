#pragma once
// The online payment of a bank-side voucher from its print preview ("缴款"), without
// widgets: the nine values the payment page receives, their signature under the region's
// merchant key, the page's address and the run of the pay button over its surroundings
// (IYlPayEnv). The preview's handler (YlPayButton.h) runs it and closes the preview when
// the page was opened. No Qt.
#include <string>
#include <string_view>
#include <vector>

namespace dunmere::payment {

inline constexpr const char* kSignFailed = "生成签名数据异常。";
inline constexpr const char* kOpenFailed = "支付页面打开失败。";
inline constexpr const char* kPayLogPrefix = "[TfrxPreviewForm.btnSdyljkClick]异常：";

// The values in the order the page signs them (every one but the signature).
struct TYlPayValues {
  std::string payerRegistrationCode;
  std::string payableVoucherNo;
  std::string taxAuthorityCode;
  std::string merId;
  std::string reqMsgId;
  std::string payPlatformId = "6";
  std::string payPlatformCode = "dunlin";
  std::string payWay = "2";
  std::string timestamp;  // "yyyymmddhhnnss", local time, 24-hour

  std::vector<std::string> InOrder() const;
};

// 40 lower-case hexadecimal digits of the SHA-1 digest of the GBK bytes of the values
// joined without separators, followed by the key. Throws std::runtime_error when a text
// has no GBK form or the digest cannot be made.
std::string MakeYlSign(const std::vector<std::string>& values, std::string_view key);

// yldz, "?" appended unless it ends with one, then the ten pairs "payerRegistrationCode="
// ... "&sign=" with the values as they are (the page checks the signature over them).
std::string MakeYlPayUrl(std::string_view yldz, const TYlPayValues& values, std::string_view sign);

// What the pay button needs of its surroundings.
class IYlPayEnv {
 public:
  virtual ~IYlPayEnv() = default;
  virtual std::string PayerCode() = 0;          // the payer's taxpayer number
  virtual std::string TaxOffice() = 0;          // the payer's competent tax office
  virtual std::string GlobalText(std::string_view name, std::string_view defaultValue) = 0;
  virtual void SetGlobalBoolean(std::string_view name, bool value) = 0;
  virtual std::string SysDiffer(std::string_view code) = 0;  // the current area's switch
  virtual std::string NewSerial() = 0;
  virtual std::string NowText() = 0;            // "yyyymmddhhnnss"
  virtual std::string MerKey(std::string_view merId) = 0;   // "" when none
  // Opens the address in the user's browser; false when it was not opened.
  virtual bool OpenUrl(const std::string& url) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void Log(const std::string& text) = 0;
};

// The values of the current voucher from the surroundings.
TYlPayValues GatherYlPayValues(IYlPayEnv& env);

// The pay button: signs (no key for the merchant number, or no merchant number, is a
// signing failure), opens the address and sets the global "clickYljk". True when the page
// was opened (the preview closes then); false after the error box, "clickYljk" untouched.
bool RunYlPay(IYlPayEnv& env);

}  // namespace dunmere::payment
