// TJssbImpl: the calculated declaration service. It downloads the authority's proposal of
// a settlement (service "0021") as line objects and passes every other call to the
// calculated declaration tables (IJssbDAO), taking over their error text.
#include <pugixml.hpp>

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "baseservice/base64.h"
#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/declaration.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using Json = nlohmann::ordered_json;
using sorrel::Ref;

constexpr const char* kClass = "TJssbImpl";
// The user sees this one text for whatever goes wrong while a reply is decoded or parsed; the
// exact cause goes only to the log.
constexpr const char* kBadReply = "服务端反馈报文异常";

// pugixml answers a missing child with a null node whose text is "", so an absent element reads as
// empty and raises nothing.
std::string ChildText(const pugi::xml_node& node, const char* name) { return node.child(name).text().get(); }

// Text of nothing but blanks gives "". Otherwise the length is last - first + 1: for " 12 " the
// positions are 1 and 2, so two characters are kept.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// An amount of the reply as a JSON number written from its decimal text; 0 when the text
// is not a number.
Json AmountOf(const std::string& text) {
  double number = 0;
  std::optional<win::Currency> value;
  if (win::TryStrToFloat(Trimmed(text), number)) value = win::Currency::FromDouble(number);
  // Parsing the Currency's decimal text puts that decimal figure into the JSON instead of the
  // double read from the reply. An unreadable text takes the same way with a default Currency.
  return Json::parse(value.value_or(win::Currency()).ToString(4));
}

// A rate of the reply; 0 when the text is not a number.
double RateOf(const std::string& text) {
  // Unlike AmountOf, the rate does not pass through Currency, so it stays the double that was
  // read.
  double value = 0;
  return win::TryStrToFloat(Trimmed(text), value) ? value : 0;
}

// The elements among the node's children, in document order.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& node) {
  // Text and comment nodes between the elements are skipped. A null node has no first child, so a
  // list missing from the reply gives an empty vector.
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) out.push_back(child);
  return out;
}

// The cast drops the fraction, so the parts can add up to less than the share: of 25, the steps
// 0.1, 0.8 and 0.1 give 2, 20 and 2, which is 24.
int32_t Part(int32_t share, double fraction) { return static_cast<int32_t>(share * fraction); }

// The class has no fields of its own. The failure paths store a text through SetErrorText, and
// GetErrorMsg hands it out, so a caller reads it after a false answer.
class TJssbImpl final : public baseservice::TImplements<baseservice::TSBBaseObj, IJssbIntf> {
 public:
  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }

  // The lambdas here and below capture the arguments by reference. That holds because Forward and
  // Count run them before they return; a body kept for later would refer to dead arguments.
  bool GetZbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Forward("GetZbData", [&](IJssbDAO& dao) { return dao.GetZbData(filter, list, pageNo, pageSize); });
  }
  // A 0 can mean no rows or a failure, see Count.
  int32_t GetZbCount(std::string_view filter) override {
    return Count("GetZbCount", [&](IJssbDAO& dao) { return dao.GetZbCount(filter); });
  }
  bool GetMxbData(int32_t zbID, std::string& list) override {
    return Forward("GetMxbData", [&](IJssbDAO& dao) { return dao.GetMxbData(zbID, list); });
  }
  bool GetSwjgList(std::string& list) override {
    return Forward("GetSwjgList", [&](IJssbDAO& dao) { return dao.GetSwjgList(list); });
  }
  bool GetJsnfList(std::string& list) override {
    return Forward("GetJsnfList", [&](IJssbDAO& dao) { return dao.GetJsnfList(list); });
  }
  bool SaveData(std::string& record) override {
    return Forward("SaveData", [&](IJssbDAO& dao) { return dao.SaveData(record); });
  }
  bool DeleteSbjl(const std::vector<int32_t>& ids) override {
    return Forward("DeleteSbjl", [&](IJssbDAO& dao) { return dao.DeleteSbjl(ids); });
  }
  int32_t GetYjssbSwjgsl(std::string_view jsnf) override {
    return Count("GetYjssbSwjgsl", [&](IJssbDAO& dao) { return dao.GetYjssbSwjgsl(jsnf); });
  }

  bool Jssbsjxz(std::string_view jsnf, std::string_view swjgdm, std::string& list, sorrel::ICustomProgress* progress,
                int32_t share) override {
    baseservice::DebugEnter("TJssbImpl.Jssbsjxz");
    bool ok = false;
    try {
      StepProgress(progress, Part(share, 0.1));
      // payer is an out parameter: if it is still null after the call, the exception leads to the
      // handler below, so the user gets the system error text and this message goes to the log.
      Ref<baseservice::IKjywrInfo> payer;
      baseservice::GetKjywrInfo(payer);
      if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
      TServiceExchange exchange("0021", "yblsh");
      exchange.Body()["dwdjxh"] = payer->GetDJXH();
      exchange.Body()["dwnsrsbh"] = payer->GetKJYWRBM();
      exchange.Body()["zgswjgdm"] = std::string(swjgdm);
      exchange.Body()["jsnf"] = std::string(jsnf);
      // The exchange is given 80% of the share for its own progress. When it fails, its own error
      // text is passed on, not the system text.
      if (!exchange.Post(progress, Part(share, 0.8), {baseservice::NetPostPolled})) {
        SetErrorText(exchange.ErrorText());
        baseservice::DebugError("TJssbImpl.Jssbsjxz失败：" + exchange.ErrorText());
      } else {
        // A false answer needs no further text here, because ParseJssbsj has already set one. The
        // last progress step is made in either case.
        ok = ParseJssbsj(exchange.Request().GetResponseData(), list);
        StepProgress(progress, Part(share, 0.1));
      }
    } catch (const std::exception& e) {
      Failed("Jssbsjxz", e.what());
      ok = false;
    } catch (...) {
      Failed("Jssbsjxz", "unknown failure");
      ok = false;
    }
    baseservice::DebugLeave("TJssbImpl.Jssbsjxz");
    return ok;
  }

 private:
  // The reply's data: Base64 of the XML document with code, message, the adjustment items
  // (tzXmLbList) and the settlement lines (cshSjLbList).
  bool ParseJssbsj(const std::string& data, std::string& list) {
    // This inner handler makes a malformed reply show kBadReply. Without it the exception would
    // reach Jssbsjxz, which reports the system error text instead.
    try {
      const std::string xml = baseservice::DecodeBase64Text(data);
      pugi::xml_document document;
      // The nodes used below are only handles into document, so it must live until the last of
      // them has been read.
      const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
      if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
      const pugi::xml_node root = document.document_element();
      if (!root) throw std::runtime_error("XML: no document element");
      const std::string code = ChildText(root, "code");
      // Any code other than "00000", a missing one included, ends here with the authority's code
      // and message as the error text, and list stays as it was.
      if (!win::SameTextAscii(code, "00000")) {
        SetErrorText(MarkedCodeText(code, ChildText(root, "message")));
        return false;
      }
      Json increasing = Json::array(), decreasing = Json::array();
      for (const pugi::xml_node& item : Elements(root.child("tzXmLbList"))) {
        // Only "01" marks an increase (tzbz 1). Every other value, an empty one included, counts
        // as a decrease (tzbz -1).
        const bool up = ChildText(item, "tzfs") == "01";
        (up ? increasing : decreasing)
            .push_back({{"xmdm", ChildText(item, "tzxmDm")},
                        {"xmmc", ChildText(item, "tzxmMc")},
                        {"tzbz", up ? 1 : -1},
                        {"tzje", 0}});
      }
      Json out = Json::array();
      // Each line gets its own copy of both complete item lists: with two increasing items and one
      // decreasing, every line carries all three. Only yjfe and fl take figures from the reply;
      // the other figures start at 0.
      for (const pugi::xml_node& line : Elements(root.child("cshSjLbList"))) {
        out.push_back({{"sbjbjgdm", ChildText(line, "sbjbjgDm")},
                       {"dwsbbm", ChildText(line, "dwsbbm")},
                       {"zsxmdm", ChildText(line, "zsxmDm")},
                       {"zspmdm", ChildText(line, "zspmDm")},
                       {"zszmdm", ChildText(line, "zszmDm")},
                       {"jsssqq", ChildText(line, "jsssqq")},
                       {"jsssqz", ChildText(line, "jsssqz")},
                       {"gzze", 0},
                       {"kkjxmje", 0},
                       {"ybjfjs", 0},
                       {"ynfe", 0},
                       {"yjfe", AmountOf(ChildText(line, "jsssqynfe"))},
                       {"fl", RateOf(ChildText(line, "fl"))},
                       {"ybjfe", 0},
                       {"tzjehj", 0},
                       {"tjjehj", 0},
                       {"tzxmlb", increasing},
                       {"tjxmlb", decreasing}});
      }
      // The replace handler turns invalid UTF-8 into replacement characters, where the default
      // would throw and lose the whole reply. list is assigned last, so a failure above leaves it
      // unchanged.
      list = out.dump(-1, ' ', false, Json::error_handler_t::replace);
      return true;
    } catch (const std::exception& e) {
      SetErrorText(kBadReply);
      LogOperationException(kClass, "ParseJssbsj", e.what());
    }
    return false;
  }

  // Splits a failure in two: the user gets the general text, and the log gets the operation and
  // the cause.
  void Failed(const char* operation, std::string_view message) {
    SetErrorText(SystemErrorText);
    LogOperationException(kClass, operation, message);
  }

  // The tables' answer; their error text on false. A table that cannot be had (or
  // raises) gives the system error text.
  template <class Body>
  bool Forward(const char* operation, Body body) noexcept {
    try {
      Ref<IJssbDAO> dao;
      GetJssbDAO(dao);
      if (body(*dao)) return true;
      // The text has to be fetched before returning, as this method's reference to the table
      // object ends with it.
      SetErrorText(dao->GetErrorMsg());
      return false;
    } catch (const std::exception& e) {
      Failed(operation, e.what());
    } catch (...) {
      Failed(operation, "unknown failure");
    }
    return false;
  }

  // Works like Forward, but an int has no room for a failure flag: an exception gives 0 plus the
  // system error text, while a 0 from the table comes back without a text being set here.
  template <class Body>
  int32_t Count(const char* operation, Body body) noexcept {
    try {
      Ref<IJssbDAO> dao;
      GetJssbDAO(dao);
      return body(*dao);
    } catch (const std::exception& e) {
      Failed(operation, e.what());
    } catch (...) {
      Failed(operation, "unknown failure");
    }
    return 0;
  }
};

constexpr sorrel::TGUID kIids[] = {IJssbIntf::IID, baseservice::IBusinessObject::IID};

}  // namespace

// TJssbImpl sits in the unnamed namespace, so other source files can create it only through the
// factory in this entry.
const sorrel::ServiceClass JssbServiceClass{"TJssbImpl", &baseservice::CreateBusinessObject<TJssbImpl>, kIids};

}  // namespace declservice
