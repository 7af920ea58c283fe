// The shared helpers of the declaration objects.
#include "declservice/sbbase.h"

#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"

namespace declservice {
namespace {

constexpr std::string_view kSbztTexts[] = {"待提交",     "申报待反馈", "申报成功", "申报失败",
                                           "作废待反馈", "作废成功",   "作废失败"};
constexpr std::string_view kJkztTexts[] = {"未缴款", "处理中", "部分缴款", "缴款成功", "缴款失败"};

// A missing converter or a std::exception falls back to a copy of the message. Exceptions of other
// types pass through to the caller.
std::string ConvertCode(std::string_view code, std::string_view message) {
  try {
    sorrel::Ref<baseservice::IMessageConvert> convert;
    baseservice::GetMessageConvert(convert);
    if (convert) return convert->Convert(code, message);
  } catch (const std::exception&) {
    // Without the message table the server's message stands.
  }
  return std::string(message);
}

}  // namespace

std::string_view SbztText(int32_t sbzt) {
  // The table starts at state -1, so the index is shifted by one: -1 reads element 0 and 5 reads
  // element 6, the last.
  return sbzt >= -1 && sbzt <= 5 ? kSbztTexts[sbzt + 1] : std::string_view();
}

std::string_view JkztText(int32_t jkzt) {
  return jkzt >= 0 && jkzt <= 4 ? kJkztTexts[jkzt] : std::string_view();
}

void StepProgress(sorrel::ICustomProgress* progress, int32_t n) {
  if (!progress) return;
  // The position moves before the messages run, so handlers already see the new value. They run
  // inside this call and may change state the caller relies on.
  progress->SetPosition(progress->GetPosition() + n);
  baseservice::TCommonUtils::ProcessMessages();
}

void XmlChildrenToList(const pugi::xml_node& element, win::TStringList& list) {
  list.Clear();
  // Text and comment nodes between the elements are skipped. An element without text still gives a
  // line, "name=", and repeated names are all added.
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) list.Add(std::string(child.name()) + "=" + child.text().get());
}

std::string BracketedCodeText(std::string_view code, std::string_view message) {
  return "[" + std::string(code) + "]" + ConvertCode(code, message);
}

std::string MarkedCodeText(std::string_view code, std::string_view message) {
  return "【" + std::string(code) + "】" + ConvertCode(code, message);
}

void LogOperationException(std::string_view className, std::string_view operation, std::string_view text) {
  baseservice::DebugError("[" + std::string(className) + "." + std::string(operation) + "]异常：" + std::string(text));
}

void LogAccessException(std::string_view className, std::string_view operation, std::string_view text) {
  baseservice::DebugError("[异常]" + std::string(className) + "." + std::string(operation) + "：[" +
                          std::string(text) + "]");
}

TServiceExchange::TServiceExchange(std::string_view serviceCode, std::string_view serialMember,
                                   std::string_view serial, sorrel::Ref<baseservice::INetCommIntf> comm)
    : comm_(std::move(comm)) {
  if (!comm_) baseservice::GetNetComm(comm_);
  // The constructor throws without a component or a request, so Post and Request can dereference
  // both unchecked.
  if (!comm_) throw std::runtime_error("创建平台组件接口失败！");
  comm_->NewRequest(request_);
  if (!request_) throw std::runtime_error("no request");
  request_->SetTaskID(serviceCode);
  if (serial.empty()) {
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    baseservice::GetBaseFuncs(funcs);
    request_->SetSerial(funcs->NewSerial());
  } else {
    request_->SetSerial(serial);
  }
  // Reading the serial back from the request gives one source for both branches, so Serial() and
  // the body member agree with what the request holds.
  serial_ = request_->GetSerial();
  // The body keeps insertion order, so writing the serial here puts it ahead of the members the
  // caller adds later.
  if (!serialMember.empty()) body_[std::string(serialMember)] = serial_;
}

bool TServiceExchange::Post(sorrel::ICustomProgress* progress, int32_t share, std::initializer_list<int32_t> accepted) {
  // Indent -1 writes the JSON on one line without blanks. The replace handler turns invalid UTF-8
  // into the replacement character, where the default handler would throw. The text is built anew
  // on each call, so changes to the body count up to this point.
  request_->SetRequestText(body_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  // The result is stored before it is judged, so Result() also tells which code was refused.
  result_ = comm_->HttpPost(request_.get(), progress, share);
  // An empty accepted list matches nothing and therefore takes the failure path.
  for (int32_t ok : accepted)
    if (result_ == ok) {
      // Clears the text a failed earlier Post on the same object may have left.
      errorText_.clear();
      return true;
    }
  errorText_ = comm_->GetErrorMsg();
  return false;
}

}  // namespace declservice
