#pragma once
// The application-centre client: before an application is installed on demand, the portal
// asks the application centre (over https) for the application's current package, its
// download address, version and MD5, and keeps the answer for the rest of the run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/proxyinfor.h"
#include "deploy/jsonappurls.h"

namespace corvell {

// The settings of the two centre addresses ([SysCofig] of SysConfig.ini) and their common
// default: "%s" takes the application's code, then the company's JSON text.
inline constexpr const char* kAppCenterUrlKey = "AppCenterURL";
inline constexpr const char* kAppCenterUrl2Key = "AppCenterURL2";
inline constexpr const char* kDefaultAppCenterUrl =
    "https://appcenter.invalid/mrwy-basic-web/basic/app/details?appCode=%s&userInfo=%s";
inline constexpr const char* kAppCenterUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
inline constexpr long kAppCenterTimeoutMs = 15000;

inline constexpr const char* kAppCenterNetworkError = "网络不通，请您确认网络连接正常后重试！";
inline constexpr const char* kAppCenterParseError = "解析反馈报文失败！";
inline constexpr const char* kAppCenterUrlError = "获取应用详情请求url失败：";
inline constexpr const char* kAppCenterEmptyParams = "地区代码或税号为空";

// The value percent-encoded for a URL: letters, digits and "-._~" stay, every other byte
// becomes "%XX".
std::string PercentEncode(std::string_view value);

// The six-character location code of an area code: "" for "", else cut or right-padded
// with "0" to six characters.
std::string LocationCodeOf(std::string_view areaCode);

// One GET to the centre.
class THttpReqAppCentre {
 public:
  // Takes the proxy settings of the connection "PortalNetWork".
  explicit THttpReqAppCentre(std::string url);
  THttpReqAppCentre(std::string url, brantle::TProxyInfor proxy);

  // 0 with the answer's text; -1 when the transfer failed or the centre answered an error
  // status (ErrorText() says why). Only http and https addresses are fetched; redirects are
  // followed; certificates and host names are always checked.
  int Request(std::string& response);
  const std::string& Url() const { return url_; }
  const std::string& ErrorText() const { return errorText_; }
  const brantle::TProxyInfor& Proxy() const { return proxy_; }

 private:
  std::string url_;
  std::string errorText_;
  brantle::TProxyInfor proxy_;
  std::vector<std::string> unused_;  // the request keeps a list it never fills
};

struct TResponseHead {
  std::string code, msg, time;
};

struct TResponseBody {
  std::string appId, installerId, appCode, appName, appIntroduction, appDetails, appVersion, iconUrl, appUrl,
      downloadTypeCode, extension, appStyle;
  std::int64_t appSize = 0;
  std::string md5Code, handle;
};

// The centre's answer: {"head": {...}, "body": {...}}.
class TAppCenterResponse {
 public:
  explicit TAppCenterResponse(std::string text) : text_(std::move(text)) {}
  // True when the text is a JSON object whose "head" and "body" are both objects. Text
  // members read as text (a missing one as ""; another scalar as its JSON text); "appSize"
  // as a 64-bit integer (a number, or a text of one; 0 otherwise).
  bool Parse();
  const std::string& Text() const { return text_; }
  const std::optional<TResponseHead>& Head() const { return head_; }
  const std::optional<TResponseBody>& Body() const { return body_; }

 private:
  std::string text_;
  std::optional<TResponseHead> head_;
  std::optional<TResponseBody> body_;
};

// The parameters of one query.
class TGetAppDetails {
 public:
  TGetAppDetails(std::string locationCode, std::string nsrsbh)
      : locationCode_(std::move(locationCode)), nsrsbh_(std::move(nsrsbh)) {}

  // The address of the query: the template of [SysCofig] "AppCenterURL" (useHttps) or
  // "AppCenterURL2", filled with the percent-encoded code and company JSON text
  // {"locationCode", "nsrsbh"}. False with "地区代码或税号为空" when either is empty.
  bool BuildRequestUrl(bool useHttps, std::string& url, std::string& error);
  // Asks the centre. Only an https address is asked; any other fails as the network does.
  bool RequestDownloadInfo(std::string_view appCode, bool useHttps, std::string& url, std::string& version,
                           std::string& md5, std::string& error);

  const std::string& AppCode() const { return appCode_; }
  const std::string& LocationCode() const { return locationCode_; }
  const std::string& Nsrsbh() const { return nsrsbh_; }
  // The company JSON text the query carries.
  std::string UserInfoJson() const;

 private:
  std::string appCode_, locationCode_, nsrsbh_;
};

struct TAppCenterProduct {
  std::string AppCenterID, URL, Version, MD5;
};

// The products answered during the run (only grows).
class TAppCenterdApps {
 public:
  const TAppCenterProduct* Find(std::string_view appCenterId) const;  // ASCII case ignored
  void Add(TAppCenterProduct product) { items_.push_back(std::move(product)); }
  std::size_t Count() const { return items_.size(); }

 private:
  std::vector<TAppCenterProduct> items_;
};

// The URL-list loader whose lookups complete a found entry from the centre: url, ver and
// md5 are replaced (in memory) by the centre's answer, or the entry is dropped without one.
class TAppUrlCenterHelper : public TAppUrlsHelper {
 public:
  TAppUrlCenterHelper() = default;

  sorrel::Ref<IJsonAppUrlsType> FindById(std::string_view id) override;
  sorrel::Ref<IJsonAppUrlsType> FindByAppCode(std::string_view appCode, std::string& id) override;

  // The product of the entry's "AppCenterID" (asked for when not known yet) written into
  // the entry; the entry becomes nullptr without one.
  void CompleteFromAppCenter(sorrel::Ref<IJsonAppUrlsType>& entry);
  // Asks the centre for the entry's product (https, then the second address); true and the
  // product when the centre named a package address.
  bool QueryAppCenter(IJsonAppUrlsType& entry, TAppCenterProduct& product);

  // The error of the last failed attempt.
  const std::string& LastError() const { return lastError_; }
  const TAppCenterdApps& Products() const { return products_; }

 private:
  std::string lastError_;
  TAppCenterdApps products_;
};

// The process-wide client, created (with its own copy of the URL list) on first use.
TAppUrlCenterHelper& GetAppUrlCenterHelper();
// Tests: drops it, so the next use loads the list again with no product known.
void FreeAppUrlCenterHelper();

}  // namespace corvell
