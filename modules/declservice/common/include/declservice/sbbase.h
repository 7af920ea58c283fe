#pragma once
// What the declaration objects share: the keys of a declared record and of its detail
// line, the texts of the declaration and payment states, the progress step, the XML child
// reader, the two code texts, the two exception log forms and the exchange of one service
// code with the authority (TServiceExchange).
//
// The objects themselves derive from baseservice::TSBBaseObj (baseservice/sbbaseobj.h).
// Everything here runs on the calling (user-interface) thread.
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "baseservice/netcomm.h"
#include "sorrel/interfaces.h"
#include "win/stringlist.h"

namespace declservice {

// ---- Declared record ----
namespace sbjl {
inline constexpr const char* ID = "ID";              // integer; -1 when only the server has it
inline constexpr const char* selected = "selected";  // Boolean
inline constexpr const char* sbzl = "sbzl";          // integer: 1 daily, 2 calculated
inline constexpr const char* yzpzxh = "yzpzxh";
inline constexpr const char* yzpzzldm = "yzpzzldm";
inline constexpr const char* sbsj = "sbsj";
inline constexpr const char* ybtfehj = "ybtfehj";  // real
inline constexpr const char* ybjfehj = "ybjfehj";  // real
inline constexpr const char* yjfehj = "yjfehj";    // real
inline constexpr const char* jfzrs = "jfzrs";      // integer
inline constexpr const char* swjgdm = "swjgdm";
inline constexpr const char* sbzt = "sbzt";  // integer, SbztText
inline constexpr const char* yblsh = "yblsh";
inline constexpr const char* sbjgxxxx = "sbjgxxxx";
inline constexpr const char* sbjgcode = "sbjgcode";
inline constexpr const char* sbmxList = "sbmxList";  // array of detail lines
}  // namespace sbjl

// ---- Detail line of a downloaded record ----
namespace sbmx {
inline constexpr const char* sbjbjgdm = "sbjbjgdm";
inline constexpr const char* dwsbbm = "dwsbbm";
inline constexpr const char* sjly = "sjly";
inline constexpr const char* jhsx = "jhsx";
inline constexpr const char* sblsh = "sblsh";
inline constexpr const char* xxh = "xxh";
inline constexpr const char* ssqq = "ssqq";
inline constexpr const char* ssqz = "ssqz";
inline constexpr const char* zsxmdm = "zsxmdm";
inline constexpr const char* zspmdm = "zspmdm";
inline constexpr const char* zszmdm = "zszmdm";
inline constexpr const char* jfjs = "jfjs";  // real
inline constexpr const char* fl = "fl";      // real
inline constexpr const char* yjfe = "yjfe";  // real
inline constexpr const char* jfrs = "jfrs";  // integer
inline constexpr const char* sfyrymx = "sfyrymx";      // Boolean, false
inline constexpr const char* sfyxzrymx = "sfyxzrymx";  // Boolean, false
inline constexpr const char* zzgzze = "zzgzze";        // real, 0
inline constexpr const char* xzsbfsdm = "xzsbfsdm";    // text, empty
}  // namespace sbmx

// The texts the views show for the declaration state (-1 to 5) and the payment state
// (0 to 4); "" for any other value.
std::string_view SbztText(int32_t sbzt);
std::string_view JkztText(int32_t jkzt);

// ---- Progress ----
// Moves the progress on by n, then runs one round of pending messages; a null progress
// does nothing.
void StepProgress(sorrel::ICustomProgress* progress, int32_t n);

// ---- XML ----
// Clears the list and adds child name + "=" + child text for each child element in
// document order. Read it with Values(name): names ignore case, the first line wins and a
// missing name reads "".
void XmlChildrenToList(const pugi::xml_node& element, win::TStringList& list);

// ---- Code texts ----
// "[" + code + "]" + the message table's text of the code (the message when the table has
// none): for a refusal of the transport envelope.
std::string BracketedCodeText(std::string_view code, std::string_view message);
// "【" + code + "】" + the same text: for a business code other than "00000".
std::string MarkedCodeText(std::string_view code, std::string_view message);

// ---- Exception logs ----
// The text shown when an operation failed on an exception.
inline constexpr const char* SystemErrorText = "系统异常，请稍后再试";
// "[" + class + "." + operation + "]异常：" + text, through DebugError.
void LogOperationException(std::string_view className, std::string_view operation, std::string_view text);
// "[异常]" + class + "." + operation + "：[" + text + "]", through DebugError.
void LogAccessException(std::string_view className, std::string_view operation, std::string_view text);

// ---- Exchange of one service code ----
// The request of the network component (the process's, or the one given: a worker passes
// its own NewNetComm) with the task identifier and a serial (the given one, else a new
// NewSerial of the service library). The body is an order-keeping JSON object the caller
// fills; with a serial member named, it holds the request's serial under that name first.
// Post writes the body without blanks and posts it.
//
//   TServiceExchange x("0018", "yblsh", record["yblsh"]);
//   x.Body()["djxh"] = djxh;
//   if (!x.Post(progress, share, {baseservice::NetPostDone})) return Fail(x.ErrorText());
//   if (x.Request().GetResponseType() != "SUCCESS") ...
class TServiceExchange {
 public:
  explicit TServiceExchange(std::string_view serviceCode, std::string_view serialMember = {},
                            std::string_view serial = {}, sorrel::Ref<baseservice::INetCommIntf> comm = {});

  nlohmann::ordered_json& Body() { return body_; }
  const std::string& Serial() const { return serial_; }
  baseservice::IRequest& Request() { return *request_; }
  const sorrel::Ref<baseservice::IRequest>& RequestRef() const { return request_; }

  // HttpPost(request, progress, share). True when the result is one of the accepted ones;
  // otherwise the component's error text becomes ErrorText().
  bool Post(sorrel::ICustomProgress* progress, int32_t share,
            std::initializer_list<int32_t> accepted = {baseservice::NetPostDone});
  int32_t Result() const { return result_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  sorrel::Ref<baseservice::INetCommIntf> comm_;
  sorrel::Ref<baseservice::IRequest> request_;
  std::string serial_;
  nlohmann::ordered_json body_ = nlohmann::ordered_json::object();
  int32_t result_ = 0;
  std::string errorText_;
};

}  // namespace declservice
