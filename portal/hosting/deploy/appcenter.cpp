// The application-centre client (see deploy/appcenter.h).
#include "deploy/appcenter.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "brantle/config.h"
#include "brantle/httpclient.h"
#include "brantle/log.h"
#include "brantle/records.h"
#include "brantle/splash.h"
#include "startup/commonfuncs2.h"
#include "startup/framework.h"
#include "win/text.h"

namespace corvell {
namespace {

using nlohmann::json;

// The template with each "%s" filled in turn; other characters stay as they are.
std::string FillTemplate(std::string_view pattern, std::initializer_list<std::string_view> values) {
  // Inserted values aren't scanned again, so a "%s" inside a value stays as text, and escapes such
  // as "%20" in the pattern pass through. With too few values the remaining places become empty:
  // "%s-%s" with only "A" gives "A-". Surplus values are ignored.
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      if (value != values.end()) out += *value++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// A missing or null member gives "", and a string comes without its quotes. Anything else is
// returned as compact JSON, so the number 5 becomes "5". The replace handler keeps invalid UTF-8
// from throwing.
std::string TextMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

// Accepts a JSON integer or a string that is a number from end to end: 12 and "12" both give 12. A
// missing member, "12 KB", 1.5 or a value beyond the signed 64-bit range gives 0, so callers can't
// tell these apart from a real 0.
std::int64_t IntegerMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return 0;
    return it->get<std::int64_t>();
  }
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    std::int64_t v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc() && end == last) return v;
  }
  return 0;
}

// Closes the splash when the scope is left, on the early failure return as well as on success.
struct TSplashGuard {
  ~TSplashGuard() { brantle::CloseSplash(); }
};

}  // namespace

std::string PercentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The loop variable must be unsigned: with a signed char, a byte above 127 would give a negative
  // index into kHex. Each byte is encoded by itself, so a blank becomes %20 and a two-byte UTF-8
  // character becomes two escapes, such as %C3%A9.
  for (unsigned char c : value) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string LocationCodeOf(std::string_view areaCode) {
  if (areaCode.empty()) return {};
  std::string code(areaCode);
  while (code.size() < 7) code += '0';
  // Short codes were filled up with zeros, longer ones are cut: "1100" gives "110000" and
  // "12345678" gives "123456". An empty area code stays empty, which BuildRequestUrl then rejects.
  return code.substr(0, 6);
}

// ---- One GET ----

THttpReqAppCentre::THttpReqAppCentre(std::string url)
    : THttpReqAppCentre(std::move(url), brantle::GetProxyInfor("PortalNetWork")) {}

THttpReqAppCentre::THttpReqAppCentre(std::string url, brantle::TProxyInfor proxy)
    : url_(std::move(url)), proxy_(std::move(proxy)) {}

// Returns 0 with the body in response, or -1 with response empty and the reason in errorText_. One
// THttpReqAppCentre can be asked repeatedly, since both texts are cleared first.
int THttpReqAppCentre::Request(std::string& response) {
  response.clear();
  errorText_.clear();
  brantle::THttpRequest request;
  request.method = "GET";
  request.url = url_;
  request.headers.emplace_back("User-Agent", kAppCenterUserAgent);
  request.http11Only = true;
  request.followRedirects = true;
  request.connectTimeoutMs = kAppCenterTimeoutMs;
  request.stallTimeoutMs = kAppCenterTimeoutMs;
  // Only an HTTP proxy (type 0) and SOCKS 4 or 5 (types 1 and 2) are known; any other type
  // connects directly.
  if (proxy_.useProxy && proxy_.proxyType >= 0 && proxy_.proxyType <= 2) request.proxy = proxy_;

  brantle::WriteDebugLog("begin Get Download URL:" + url_);
  const brantle::THttpResult result = brantle::HttpPerform(request);
  std::string failure;
  // A transfer that broke off always needs a text here, because a non-empty failure is the only
  // sign of an error below. A completed answer with status 400 or higher counts as failed too, so
  // an error page never reaches the parser.
  if (!result.Completed()) failure = result.errorText.empty() ? "transfer failed" : result.errorText;
  else if (result.status >= 400) failure = "HTTP/1.1 " + std::to_string(result.status);
  if (!failure.empty()) {
    errorText_ = FillTemplate("THttpReqAppCentre.Request URL：%s, ErrMsg:%s", {url_, failure});
    brantle::WriteDebugLog(errorText_);
    return -1;
  }
  brantle::WriteDebugLog("End Get Download URL:" + url_);
  // The answer is UTF-8, the program's own encoding.
  response = result.body;
  brantle::WriteDebugLog("AResponseMsg: Response:" + response);
  return 0;
}

// ---- The answer ----

bool TAppCenterResponse::Parse() {
  // Both parts are reset first, so a second Parse can't leave values of an earlier answer behind.
  // Only a true result guarantees that Head() and Body() are both filled.
  head_.reset();
  body_.reset();
  json root;
  try {
    root = json::parse(text_);
  } catch (const json::exception&) {
    return false;
  }
  if (!root.is_object()) return false;
  auto head = root.find("head");
  if (head == root.end() || !head->is_object()) return false;
  TResponseHead h;
  h.code = TextMember(*head, "code");
  h.msg = TextMember(*head, "msg");
  h.time = TextMember(*head, "time");
  // The head is kept before the body is checked, so it is available even when a missing body makes
  // Parse return false.
  head_ = std::move(h);
  auto body = root.find("body");
  if (body == root.end() || !body->is_object()) return false;
  const json& b = *body;
  TResponseBody r;
  r.appId = TextMember(b, "appId");
  r.installerId = TextMember(b, "installerId");
  r.appCode = TextMember(b, "appCode");
  r.appName = TextMember(b, "appName");
  r.appIntroduction = TextMember(b, "appIntroduction");
  r.appDetails = TextMember(b, "appDetails");
  r.appVersion = TextMember(b, "appVersion");
  r.iconUrl = TextMember(b, "iconUrl");
  r.appUrl = TextMember(b, "appUrl");
  r.downloadTypeCode = TextMember(b, "downloadTypeCode");
  r.extension = TextMember(b, "extension");
  r.appStyle = TextMember(b, "appStyle");
  r.appSize = IntegerMember(b, "appSize");
  r.md5Code = TextMember(b, "md5Code");
  r.handle = TextMember(b, "handle");
  body_ = std::move(r);
  return true;
}

// ---- One query ----

std::string TGetAppDetails::UserInfoJson() const {
  // nlohmann keeps object members sorted; both members are written in this order by hand.
  return "{\"locationCode\":" + json(locationCode_).dump(-1, ' ', false, json::error_handler_t::replace) +
         ",\"nsrsbh\":" + json(nsrsbh_).dump(-1, ' ', false, json::error_handler_t::replace) + "}";
}

bool TGetAppDetails::BuildRequestUrl(bool useHttps, std::string& url, std::string& error) {
  url.clear();
  // The query needs both the location and the company number; without either, no address is built
  // and the caller gets the reason in error.
  if (locationCode_.empty() || nsrsbh_.empty()) {
    error = kAppCenterEmptyParams;
    return false;
  }
  const std::string userInfo = UserInfoJson();
  const std::string pattern =
      brantle::GetSysConfigParam("SysCofig", useHttps ? kAppCenterUrlKey : kAppCenterUrl2Key, kDefaultAppCenterUrl);
  brantle::WriteLog(FillTemplate("GetAppDetailRequestUrl URL:[%s]", {pattern}));
  // The configured pattern has to hold two "%s": the first takes the application code, the second
  // the user information. Both are encoded, as the JSON braces and quotes can't stand in an
  // address as they are.
  url = FillTemplate(pattern, {PercentEncode(appCode_), PercentEncode(userInfo)});
  return true;
}

// Builds the address, sends the GET, parses the answer and hands out url, version and md5. The
// three are cleared at the start and filled only at the end, so after any failure they are empty
// and error tells which stage failed.
bool TGetAppDetails::RequestDownloadInfo(std::string_view appCode, bool useHttps, std::string& url,
                                         std::string& version, std::string& md5, std::string& error) {
  url.clear();
  version.clear();
  md5.clear();
  error.clear();
  appCode_ = std::string(appCode);
  std::string requestUrl, buildError;
  if (!BuildRequestUrl(useHttps, requestUrl, buildError)) {
    error = kAppCenterUrlError + buildError;
    return false;
  }
  // The answer chooses the package the portal installs: it is taken only from a server
  // that proves who it is.
  brantle::TUrlParts parts;
  // The check applies for both values of useHttps, which only picks the configuration key the
  // address is read from. An address under the second key must therefore be https as well, or the
  // query ends here without being sent.
  if (!brantle::ParseUrl(requestUrl, parts) || parts.scheme != "https") {
    brantle::WriteLog(FillTemplate("GetAppDetailRequestUrl not requested, the address is not https:[%s]",
                                   {requestUrl}));
    error = kAppCenterNetworkError;
    return false;
  }
  THttpReqAppCentre request(requestUrl);
  std::string reply;
  if (request.Request(reply) != 0) {
    error = kAppCenterNetworkError;
    return false;
  }
  TAppCenterResponse response(reply);
  if (!response.Parse()) {
    error = kAppCenterParseError;
    return false;
  }
  // Only the code "00000000" means success. For any other the server's own message becomes the
  // error text, and the body is ignored.
  if (response.Head()->code != "00000000") {
    error = response.Head()->msg;
    return false;
  }
  url = response.Body()->appUrl;
  version = response.Body()->appVersion;
  md5 = response.Body()->md5Code;
  return true;
}

// ---- The completing loader ----

const TAppCenterProduct* TAppCenterdApps::Find(std::string_view appCenterId) const {
  // The result points into items_ and is good only as long as that element stays in place. Ids are
  // compared without regard to ASCII case.
  for (const TAppCenterProduct& p : items_)
    if (win::SameTextAscii(p.AppCenterID, appCenterId)) return &p;
  return nullptr;
}

sorrel::Ref<IJsonAppUrlsType> TAppUrlCenterHelper::FindByAppCode(std::string_view appCode, std::string& id) {
  sorrel::Ref<IJsonAppUrlsType> entry = TAppUrlsHelper::FindByAppCode(appCode, id);
  if (!id.empty()) CompleteFromAppCenter(entry);
  return entry;
}

sorrel::Ref<IJsonAppUrlsType> TAppUrlCenterHelper::FindById(std::string_view id) {
  sorrel::Ref<IJsonAppUrlsType> entry = TAppUrlsHelper::FindById(id);
  if (entry) CompleteFromAppCenter(entry);
  return entry;
}

// Fills in address, version and checksum from the products already known, asking the application
// centre only for an unknown id. If that fails, the reference is reset, so callers of both Find
// methods get no entry rather than one without these values.
void TAppUrlCenterHelper::CompleteFromAppCenter(sorrel::Ref<IJsonAppUrlsType>& entry) {
  if (!entry) return;
  const std::string appCenterId = entry->Get_AppCenterID();
  const TAppCenterProduct* product = products_.Find(appCenterId);
  TAppCenterProduct asked;
  // QueryAppCenter stores what it learns in products_, so the second Find returns the stored
  // element and not the local copy.
  if (!product && QueryAppCenter(*entry, asked)) product = products_.Find(appCenterId);
  if (!product) {
    entry.Reset();
    return;
  }
  entry->Set_url(product->URL);
  entry->Set_ver(product->Version);
  entry->Set_md5(product->MD5);
}

bool TAppUrlCenterHelper::QueryAppCenter(IJsonAppUrlsType& entry, TAppCenterProduct& product) {
  std::string areaCode;
  GetAppFrameWork().GetAreaCode(areaCode);
  TGetAppDetails details(LocationCodeOf(areaCode), brantle::GetCompanyInfoVO().getStringParameter("QYSBH"));
  const std::string appCenterId = entry.Get_AppCenterID();
  brantle::WriteDebugLog(FillTemplate("begin GetAppDownLoadUrl aAppCenterID:[%s];LocationCode:[%s],Nsrsbh:[%s]",
                                      {appCenterId, details.LocationCode(), details.Nsrsbh()}));
  std::string url, version, md5;
  {
    brantle::SplashStatus(FillTemplate("正在获取「%s」相关信息，请稍候。", {entry.Get_desc()}));
    TSplashGuard splash;
    std::string error;
    // The address under the first key is tried first, then the one under the second. lastError_
    // holds the text of the latest failed attempt and is cleared when the second succeeds.
    if (!details.RequestDownloadInfo(appCenterId, true, url, version, md5, error)) {
      brantle::WriteLog(FillTemplate("获取应用中心产品编码[%s]下载url失败 Err:[%s]. 将尝试重新请求.", {appCenterId, error}));
      lastError_ = error;
      if (!details.RequestDownloadInfo(appCenterId, false, url, version, md5, error)) {
        brantle::WriteLog(FillTemplate("获取应用中心产品编码[%s]下载url失败 Err:[%s] 请检测服务提供商.", {appCenterId, error}));
        lastError_ = error;
        return false;
      }
      lastError_.clear();
    }
  }
  brantle::WriteDebugLog(FillTemplate("End GetAppDownLoadUrl AppId:[%s],URL:[%s],Ver:[%s],Md5:[%s]",
                                      {appCenterId, url, version, md5}));
  // An answer without an address counts as failed and isn't stored, so the next lookup asks again.
  if (url.empty()) return false;
  product = TAppCenterProduct{appCenterId, url, version, md5};
  products_.Add(product);
  return true;
}

namespace {
// Holds the one helper that GetAppUrlCenterHelper creates at first use and FreeAppUrlCenterHelper
// destroys.
std::unique_ptr<TAppUrlCenterHelper>& CenterHelperSlot() {
  static std::unique_ptr<TAppUrlCenterHelper> helper;
  return helper;
}
}  // namespace

TAppUrlCenterHelper& GetAppUrlCenterHelper() {
  auto& slot = CenterHelperSlot();
  if (!slot) slot = std::make_unique<TAppUrlCenterHelper>();
  return *slot;
}

// References obtained from GetAppUrlCenterHelper are invalid after this call; a later call there
// creates a new helper.
void FreeAppUrlCenterHelper() { CenterHelperSlot().reset(); }

}  // namespace corvell
