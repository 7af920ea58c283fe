#pragma once
// The texts the HTTP client layer gives for HTTP statuses and for network errors. The
// layer's network error numbers are those of the platform's HTTP service (12029 cannot
// connect, 12002 timed out, 12152 invalid answer, 12007 name not resolved); libcurl's
// failures map onto them, and any other libcurl failure keeps its own number.
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvell {

inline constexpr int kWinHttpCannotConnect = 12029;
inline constexpr int kWinHttpTimeout = 12002;
inline constexpr int kWinHttpInvalidServerResponse = 12152;
inline constexpr int kWinHttpNameNotResolved = 12007;
inline constexpr const char* kWinHttpModule = "winhttp.dll";

// "成功", "未找到文件", ... ; "HTTP错误[<code>]" for a status without a text of its own.
std::string HttpStatusText(int status);

// The network error number of a libcurl result (0 for success).
int WinHttpErrorOfCurl(int curlCode);

// The text of a network error number: "" for 0; a libcurl failure's own description
// (curl_easy_strerror) for a libcurl number; "无法连接", "连接超时", "无效的服务器响应",
// "无法解析服务器名称" for the four numbers above; else the number as eight hexadecimal digits.
std::string WinHttpErrorText(int code, std::string_view module = kWinHttpModule);

// A failed network call's exception text: "<text>[<code>]", or "未知错误[<module>]" when no
// error number is known.
std::string WinHttpFailureText(int code, std::string_view module = kWinHttpModule);

class EWinHttp : public std::runtime_error {
 public:
  EWinHttp(int code, std::string_view module = kWinHttpModule);
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace corvell
