// The HTTP client layer's status and error texts (see deploy/httptexts.h).
#include "deploy/httptexts.h"

#include <curl/curl.h>

#include <cstdio>

namespace corvell {

// Status 0 has a text too, for a request that brought no HTTP status. Statuses without a case keep
// their number visible: 502 gives "HTTP错误[502]".
std::string HttpStatusText(int status) {
  switch (status) {
    case 0: return "请求异常";
    case 100: return "继续";
    case 200: return "成功";
    case 201: return "已创建";
    case 202: return "已接受";
    case 203: return "非授权信息";
    case 204: return "无内容";
    case 207: return "多状态";
    case 300: return "多种选择";
    case 301: return "永久移动";
    case 302: return "临时移动";
    case 303: return "查看其他位置";
    case 304: return "未修改";
    case 307: return "临时重定向";
    case 400: return "错误请求";
    case 401:
    case 403: return "访问被拒绝";
    case 404: return "未找到文件";
    case 405: return "请求方法被禁用";
    case 406: return "不接受本次请求";
    case 407: return "需要验证代理";
    case 500: return "服务器内部错误";
    case 503: return "服务不可用";
    default: return "HTTP错误[" + std::to_string(status) + "]";
  }
}

// CURLE_OK is 0 and passes through the default branch unchanged, so success stays 0.
int WinHttpErrorOfCurl(int curlCode) {
  switch (curlCode) {
    case CURLE_COULDNT_CONNECT: return kWinHttpCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return kWinHttpTimeout;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return kWinHttpInvalidServerResponse;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kWinHttpNameNotResolved;
    default: return curlCode;
  }
}

std::string WinHttpErrorText(int code, std::string_view /*module*/) {
  if (code == 0) return {};
  // The platform keeps no message table for its HTTP service's numbers; a libcurl number
  // has libcurl's own description.
  if (code > 0 && code < CURL_LAST) {
    // Small positive numbers are libcurl's and the mapped ones start at 12002, so the ranges don't
    // meet. Trailing blanks, control characters and full stops are cut because WinHttpFailureText
    // appends "[code]" directly.
    std::string text = curl_easy_strerror(static_cast<CURLcode>(code));
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
    if (!text.empty()) return text;
  }
  switch (code) {
    case kWinHttpCannotConnect: return "无法连接";
    case kWinHttpTimeout: return "连接超时";
    case kWinHttpInvalidServerResponse: return "无效的服务器响应";
    case kWinHttpNameNotResolved: return "无法解析服务器名称";
    default: break;
  }
  char buf[16];
  // Eight digits and the terminator fit the buffer. For example 12030 becomes "00002EFE", and a
  // negative code prints as its unsigned bit pattern.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(code));
  return buf;
}

// The module name appears just for code 0; otherwise the number identifies the error, as in
// "连接超时[12002]".
std::string WinHttpFailureText(int code, std::string_view module) {
  if (code == 0) return "未知错误[" + std::string(module) + "]";
  return WinHttpErrorText(code, module) + "[" + std::to_string(code) + "]";
}

// The text is built once here and kept by runtime_error, while code_ stays available for callers
// that branch on the number.
EWinHttp::EWinHttp(int code, std::string_view module) : std::runtime_error(WinHttpFailureText(code, module)), code_(code) {}

}  // namespace corvell
