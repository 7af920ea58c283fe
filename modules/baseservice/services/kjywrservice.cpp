// The payer service: the local unit list (through the data access), the withholding
// client's units, and the authority's unit, declaration-password and registration-relation
// services through the network component.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <stdexcept>

#include "baseservice/kjywrimpl.h"
#include "dkdjmanager.h"
#include "baseservice/netcomm.h"
#include "baseservice/netutils.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "win/registry.h"
#include "win/text.h"

namespace baseservice {
namespace {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr const char* kSystemError = "系统异常，请稍后再试";

// ---- JSON members ----
// A member as text: strings as they are, a missing or null member "", other values their
// JSON text.
std::string Text(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The member as an object: a missing or null one reads as empty; any other kind is a
// damaged reply.
const json& ObjectMember(const json& object, const char* name) {
  static const json kEmpty = json::object();
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return kEmpty;
  if (!it->is_object()) throw std::runtime_error(std::string("\"") + name + "\" is no JSON object");
  return *it;
}

std::string Dump(const ordered_json& value) { return value.dump(); }

// ---- Services used by the operations ----
std::string AreaCode() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  return platform->GetAreaCode();
}

// The payer type: "3" for the declaration client, "5" otherwise.
std::string PayerType() {
  Ref<sorrel::IPlatformManager> platform;
  GetPlatformManager(platform);
  return win::SameTextAscii(platform->GetSubAppCode(), "M7") ? "3" : "5";
}

// The digest of a password; a password without a GBK form has none, and the call fails
// rather than send an empty digest.
std::string PasswordDigest(std::string_view password) {
  Ref<sorrel::IBaseFuncs> funcs;
  GetBaseFuncs(funcs);
  std::string digest = funcs->Digest(password);
  if (digest.empty()) throw std::runtime_error("the password has no GBK form");
  return digest;
}

// "[" + code + "]" + the message table's text of the request's error.
std::string ServerError(IRequest& request) {
  Ref<IMessageConvert> messages;
  GetMessageConvert(messages);
  const std::string code = request.GetErrorCode();
  return "[" + code + "]" + messages->Convert(code, request.GetErrorMessage());
}

// ---- The frame of a server operation ----
struct TFrame {
  const char* trace;        // the enter and leave line; null for none
  const char* errorPrefix;  // the error line's beginning
  const char* taskID;
  bool serial;       // takes a new business serial number
  bool switchPayer;  // switches the current payer record for the post
  int32_t expected;  // what HttpPost must answer
};

// build(serial) gives the request text; read(comm, request) judges the reply. Any
// failure from taking the payer record to reading the reply gives the system error text,
// the error line and false; the payer record is put back on every path.
template <class Build, class Read>
bool RunFramed(const TFrame& frame, std::string_view djxh, std::string_view nsrsbh, std::string& error, Build build,
               Read read) {
  if (frame.trace) DebugEnter(frame.trace);
  bool result = false;
  Ref<IKjywrInfo> payer;
  std::string saved;
  bool switched = false;
  try {
    if (frame.switchPayer) {
      GetKjywrInfo(payer);
      saved = payer->ToJson();
    }
    Ref<INetCommIntf> comm;
    GetNetComm(comm);
    Ref<IRequest> request;
    comm->NewRequest(request);
    if (!request) throw std::runtime_error("no request object");
    request->SetTaskID(frame.taskID);
    std::string serial;
    if (frame.serial) {
      Ref<sorrel::IBaseFuncs> funcs;
      GetBaseFuncs(funcs);
      serial = funcs->NewSerial();
      request->SetSerial(serial);
    }
    request->SetRequestText(build(serial));
    if (frame.switchPayer) {
      switched = true;
      payer->SetDJXH(djxh);
      payer->SetKJYWRBM(nsrsbh);
    }
    if (comm->HttpPost(request.get(), nullptr, 0) != frame.expected)
      error = comm->GetErrorMsg();
    else
      result = read(*comm, *request);
  } catch (const std::exception& e) {
    result = false;
    error = kSystemError;
    DebugError(std::string(frame.errorPrefix) + e.what());
  } catch (...) {
    result = false;
    error = kSystemError;
    DebugError(std::string(frame.errorPrefix) + "unknown failure");
  }
  if (switched) {
    try {
      payer->LoadFromJson(saved);
    } catch (...) {
      DebugError(std::string(frame.errorPrefix) + "the payer record could not be restored");
    }
  }
  if (frame.trace) DebugLeave(frame.trace);
  return result;
}

// "SUCCESS" in any case is true; anything else gives the server's error.
bool SucceededOrServerError(IRequest& request, std::string& error) {
  if (win::SameTextAscii(request.GetResponseType(), "SUCCESS")) return true;
  error = ServerError(request);
  return false;
}

// ---- The unit of a "0023" reply ----
TKjywrEntity ServerUnit(const json& item, const std::string& areaCode) {
  if (!item.is_object()) throw std::runtime_error("a \"qylist\" element is no JSON object");
  const json& jcxx = ObjectMember(item, "jcxx");
  const json& kzxx = ObjectMember(item, "kzxx");
  TKjywrEntity unit;
  unit.DJXH = Text(jcxx, "djxh");
  const std::string nsrsbh = Text(jcxx, "nsrsbh");
  const std::string shxydm = Text(jcxx, "shxydm");
  unit.KJYWRBM = !shxydm.empty() && !win::SameTextAscii(shxydm, nsrsbh) ? shxydm : nsrsbh;
  unit.KJYWRMC = Text(jcxx, "nsrmc");
  unit.ZGSWJG = Text(jcxx, "zgswj_dm");
  unit.ZGSWJGMC = Text(jcxx, "zgswj_mc");
  unit.ZGSWSKFJDM = Text(jcxx, "zgswskfj_dm");
  unit.ZGSWSKFJMC = Text(jcxx, "zgswskfj_mc");
  unit.LXDZ = Text(jcxx, "zcdz");
  unit.LXDH = Text(jcxx, "zcdlxdh");
  unit.YZBM = Text(jcxx, "scjydyzbm");
  unit.CWFZR = Text(jcxx, "cwfzrxm");
  unit.FRDB = Text(jcxx, "fddbrxm");
  unit.HYDM = Text(jcxx, "hy_dm");
  unit.HYMC = Text(jcxx, "hy_mc");
  unit.DJZCLX = Text(jcxx, "djzclx_dm");
  unit.DJZCLXMC = Text(jcxx, "djzclx_mc");
  unit.DJRQ = Text(jcxx, "djrq");
  unit.NSRZTDM = Text(jcxx, "nsrzt_dm");
  unit.NSRZTMC = Text(jcxx, "nsrzt_mc");
  unit.KZZTDJLXDM = Text(jcxx, "kzztdjlx_dm");
  unit.KZZTDJLXMC = Text(jcxx, "kzztdjlx_mc");
  unit.GLQR = Text(kzxx, "glqr");
  unit.XZQHDM = areaCode;
  unit.SFSSGS = 0;
  return unit;
}

// ---- The unit of the withholding client's list ----
TKjywrEntity ClientUnit(const json& item, const std::string& areaCode) {
  TKjywrEntity unit;
  unit.DJXH = Text(item, "djxh");
  unit.KJYWRBM = Text(item, "nsrsbh");
  unit.KJYWRMC = Text(item, "kjywrmc");
  unit.ZGSWJG = Text(item, "zgswjg");
  unit.ZGSWJGMC = Text(item, "zgswjgmc");
  unit.ZGSWSKFJDM = Text(item, "zgswskfj_dm");
  unit.ZGSWSKFJMC = Text(item, "zgswskfj_mc");
  unit.LXDZ = Text(item, "address");
  unit.LXDH = Text(item, "lxdh");
  unit.YZBM = Text(item, "yzbm");
  unit.DZXX = Text(item, "dzyx");
  unit.CWFZR = Text(item, "cwfzr");
  unit.FRDB = Text(item, "fddbr");
  unit.HYDM = Text(item, "hy");
  unit.HYMC = Text(item, "hymc");
  unit.DJZCLX = Text(item, "jjlx");
  unit.DJZCLXMC = Text(item, "jjlxmc");
  unit.DJRQ = Text(item, "djrq");
  unit.KZZTDJLXDM = Text(item, "kzztdjlx_dm");
  unit.KZZTDJLXMC = Text(item, "kzztdjlx_mc");
  unit.XZQHDM = areaCode;
  unit.SFSSGS = 0;
  return unit;
}

std::mutex g_readerMutex;
TDKDJReader g_reader;

std::string DefaultDKDJReader(const std::string& config) { return LoadDKDJData(config); }

// ---- The relation parser ----
// Whether the XML declaration names GBK or GB2312 (ignoring case).
bool DeclaresGbk(std::string_view xml) {
  if (xml.substr(0, 3) == "\xEF\xBB\xBF") xml.remove_prefix(3);
  if (xml.substr(0, 5) != "<?xml") return false;
  const size_t end = xml.find("?>");
  if (end == std::string_view::npos) return false;
  std::string declaration(xml.substr(0, end));
  std::transform(declaration.begin(), declaration.end(), declaration.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const size_t at = declaration.find("encoding");
  if (at == std::string::npos) return false;
  const size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string::npos) return false;
  const size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string::npos) return false;
  const std::string name = declaration.substr(quote + 1, close - quote - 1);
  return name == "gbk" || name == "gb2312";
}

std::string ChildText(const pugi::xml_node& parent, const char* name) { return parent.child(name).text().get(); }

void PutChildren(ordered_json& object, const pugi::xml_node& parent, std::initializer_list<const char*> names) {
  for (const char* name : names) object[name] = ChildText(parent, name);
}

}  // namespace

void SetDKDJReader(TDKDJReader reader) {
  std::lock_guard<std::mutex> lock(g_readerMutex);
  g_reader = std::move(reader);
}

// ---- Local list ----
bool TKjywrServiceImpl::getData(TKjywrList& list, std::string& error, std::string_view djxh,
                                std::string_view kjywrbm, std::string_view kjywrmc) {
  Ref<IKjywrDao> dao;
  GetKjywrDao(dao);
  return dao->getData(list, error, djxh, kjywrbm, kjywrmc);
}

bool TKjywrServiceImpl::addOrUpdateData(const TKjywrEntity& entity, std::string& error) {
  Ref<IKjywrDao> dao;
  GetKjywrDao(dao);
  return dao->addOrUpdateData(entity, error);
}

bool TKjywrServiceImpl::delData(std::string_view djxh, std::string& error) {
  Ref<IKjywrDao> dao;
  GetKjywrDao(dao);
  return dao->delData(djxh, error);
}

bool TKjywrServiceImpl::checkDwbh(std::string_view djxh, std::string_view dwbh, std::string& error) {
  Ref<IKjywrDao> dao;
  GetKjywrDao(dao);
  return dao->checkDwbh(djxh, dwbh, error);
}

bool TKjywrServiceImpl::hasData(std::string_view djxh) {
  TKjywrList list;
  std::string error;
  getData(list, error, djxh, "", "");
  return !list.empty();
}

bool TKjywrServiceImpl::getDataJson(std::string& jsonArray, std::string& error) {
  TKjywrList list;
  if (!getData(list, error, "", "", "")) return false;
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += ",";
    text += list[i].ToJson();
  }
  jsonArray = text + "]";
  return true;
}

// ---- Withholding client ----
bool TKjywrServiceImpl::GetDKDPath(std::string& folder) {
  DebugEnter("GetDKDPath");
  folder = win::RegReadString(win::HKEY_CURRENT_USER, "SOFTWARE\\TavRin\\31770200020000", "AppPath").value_or("");
  std::error_code ec;
  const bool result = !folder.empty() && std::filesystem::is_directory(folder, ec);
  if (folder.empty() || folder.back() != '/') folder += '/';
  DebugLeave("GetDKDPath");
  return result;
}

bool TKjywrServiceImpl::getDKDJData(TKjywrList& list) {
  DebugEnter("TKjywrServiceImpl.getDKDJData");
  list.clear();
  bool result = false;
  std::string folder;
  if (GetDKDPath(folder)) {
    ordered_json config;
    config["dkdjPath"]["path"] = folder;
    TDKDJReader reader;
    {
      std::lock_guard<std::mutex> lock(g_readerMutex);
      reader = g_reader;
    }
    const std::string answer = reader ? reader(config.dump()) : DefaultDKDJReader(config.dump());
    const json parsed = json::parse(answer, nullptr, false);
    if (parsed.is_object() && parsed.contains("companyList") && parsed["companyList"].is_array()) {
      const std::string areaCode = AreaCode();
      TKjywrList units;
      result = true;
      for (const json& item : parsed["companyList"]) {
        if (!item.is_object()) {
          result = false;  // a damaged list gives no units
          break;
        }
        units.push_back(ClientUnit(item, areaCode));
      }
      if (result) list = std::move(units);
    }
  }
  DebugLeave("TKjywrServiceImpl.getDKDJData");
  return result;
}

// ---- Server operations ----
bool TKjywrServiceImpl::queryData(std::string_view djxh, std::string_view nsrsbh, TKjywrList& list,
                                  std::string& error) {
  const TFrame frame{"TKjywrServiceImpl.queryData", "[TKjywrServiceImpl.queryData]异常：", "0023", false, true,
                     NetPostDone};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string&) {
        ordered_json body;
        body["nsrsbh"] = nsrsbh;
        body["djxh"] = djxh;
        body["hqkzxx"] = "Y";
        return Dump(body);
      },
      [&](INetCommIntf&, IRequest& request) {
        if (request.GetResponseType() == "ERROR") {
          error = ServerError(request);
          return false;
        }
        const json data = json::parse(request.GetResponseData());
        if (!data.is_object() || !data.contains("qylist")) return false;
        const json& qylist = data["qylist"];
        if (!qylist.is_array()) throw std::runtime_error("\"qylist\" is no JSON array");
        const std::string areaCode = AreaCode();
        TKjywrList units;
        for (const json& item : qylist) units.push_back(ServerUnit(item, areaCode));
        list.insert(list.end(), std::make_move_iterator(units.begin()), std::make_move_iterator(units.end()));
        return true;
      });
}

bool TKjywrServiceImpl::downloadCompany(std::string_view djxh, std::string_view nsrsbh, std::string& error) {
  TKjywrList list;
  if (!queryData(djxh, nsrsbh, list, error)) return false;
  if (list.empty()) {
    error = "未获取到企业信息。";
    return false;
  }
  Ref<IKjywrDao> dao;
  GetKjywrDao(dao);
  return dao->addOrUpdateData(list.front(), error);
}

bool TKjywrServiceImpl::loginSBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                                   bool& flag, std::string& error) {
  flag = false;
  const TFrame frame{"TKjywrServiceImpl.loginSBPwd", "[TKjywrServiceImpl.loginSBPwd]异常：", "0024", true, true,
                     NetPostPolled};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string& serial) {
        ordered_json body;
        body["yblsh"] = serial;
        body["djxh"] = djxh;
        body["nsrsbh"] = nsrsbh;
        body["sbmm"] = PasswordDigest(password);
        body["jfrlxdm"] = PayerType();
        return Dump(body);
      },
      [&](INetCommIntf& comm, IRequest& request) {
        const json data = json::parse(request.GetResponseData());
        if (!data.is_object()) throw std::runtime_error("the reply's data is no JSON object");
        const bool temporary = Text(data, "sflsmm") == "0";
        comm.SetToken(Text(data, "token"));
        flag = temporary;
        return true;
      });
}

bool TKjywrServiceImpl::modifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view oldPassword,
                                    std::string_view newPassword, std::string& error) {
  const TFrame frame{"TKjywrServiceImpl.modifySBPwd", "[TKjywrServiceImpl.modifySBPwd]异常：", "0025", true, true,
                     NetPostPolled};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string& serial) {
        ordered_json body;
        body["yblsh"] = serial;
        body["djxh"] = djxh;
        body["oldsbmm"] = oldPassword.empty() ? std::string() : PasswordDigest(oldPassword);
        body["newsbmm"] = PasswordDigest(newPassword);
        body["jfrlxdm"] = PayerType();
        return Dump(body);
      },
      [](INetCommIntf&, IRequest&) { return true; });
}

bool TKjywrServiceImpl::verifySBPwd(std::string_view djxh, std::string_view nsrsbh, std::string_view password,
                                    std::string& error) {
  const TFrame frame{"TKjywrServiceImpl.verifySBPwd", "[TKjywrServiceImpl.verifySBPwd]异常：", "0026", true, true,
                     NetPostPolled};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string& serial) {
        ordered_json body;
        body["yblsh"] = serial;
        body["djxh"] = djxh;
        body["sbmm"] = PasswordDigest(password);
        body["jfrlxdm"] = PayerType();
        return Dump(body);
      },
      [](INetCommIntf&, IRequest&) { return true; });
}

bool TKjywrServiceImpl::getGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& jsonArray,
                                std::string& error) {
  const TFrame frame{nullptr, "[TKjywrServiceImpl.getGlgx]异常：", "0001", true, true, NetPostPolled};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string& serial) {
        ordered_json body;
        body["yblsh"] = serial;
        body["kjywrdjxh"] = djxh;
        return Dump(body);
      },
      [&](INetCommIntf&, IRequest& request) { return ParseGlgxResponse(request.GetResponseData(), jsonArray, error); });
}

bool TKjywrServiceImpl::commitGlgx(std::string_view djxh, std::string_view nsrsbh, std::string& error) {
  const TFrame frame{nullptr, "[TKjywrServiceImpl.commitGlgx]异常：", "0027", false, true, NetPostDone};
  return RunFramed(
      frame, djxh, nsrsbh, error,
      [&](const std::string&) {
        ordered_json body;
        body["djxh"] = djxh;
        return Dump(body);
      },
      [&](INetCommIntf&, IRequest& request) { return SucceededOrServerError(request, error); });
}

bool TKjywrServiceImpl::loginByWtmm_JS(std::string_view djxh, std::string_view password, std::string& error) {
  const TFrame frame{nullptr, "[TKjywrServiceImpl.loginByWtmm_JS]异常：", "0029", false, false, NetPostDone};
  return RunFramed(
      frame, djxh, "", error,
      [&](const std::string&) {
        ordered_json body;
        body["djxh"] = djxh;
        body["password"] = PasswordDigest(password);
        return Dump(body);
      },
      [&](INetCommIntf&, IRequest& request) { return SucceededOrServerError(request, error); });
}

bool TKjywrServiceImpl::ParseGlgxResponse(std::string_view data, std::string& jsonArray, std::string& error) {
  DebugEnter("TKjywrServiceImpl.getGlgx parseResponse");
  bool result = false;
  try {
    std::string xml;
    if (TBase64{}.Decode(data, xml) != TBase64::Ok) throw std::runtime_error("the data is no Base64 text");
    if (DeclaresGbk(xml)) {
      win::ConvError convError;
      std::optional<std::string> utf8 = win::GbkToUtf8(xml, &convError);
      if (!utf8) throw std::runtime_error("the data is no GBK text (byte " + std::to_string(convError.offset) + ")");
      xml = std::move(*utf8);
    }
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) throw std::runtime_error(std::string("the data is no XML document: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (!root) throw std::runtime_error("the data has no root element");
    if (ChildText(root, "code") != "00000") {
      error = ChildText(root, "message");
    } else if (!root.child("dwDjxxList")) {
      error = "反馈报文缺少<dwDjxxList>节点";
    } else {
      ordered_json relations = ordered_json::array();
      for (const pugi::xml_node& d : root.child("dwDjxxList").children()) {
        if (d.type() != pugi::node_element) continue;
        for (const pugi::xml_node& c : d.child("dwCbxxList").children()) {
          if (c.type() != pugi::node_element) continue;
          ordered_json relation = ordered_json::object();
          PutChildren(relation, d, {"zgswjgDm", "zgswjgMc", "jfrztDm"});
          PutChildren(relation, c,
                      {"yxbz", "sbjbjgDm", "sbjbjgMc", "dwsbbm", "xzqhDm", "xzqhMc", "lxrxm", "lxdh", "lxdz", "yzbm",
                       "dwcbztDm", "dwcbztMc", "tsdwlbDm", "tsdwlbMc", "djzclxDm", "sshyDm"});
          ordered_json items = ordered_json::array();
          for (const pugi::xml_node& i : c.child("dwCbxzlist").children()) {
            if (i.type() != pugi::node_element) continue;
            ordered_json item = ordered_json::object();
            PutChildren(item, i,
                        {"zsxmDm", "zspmDm", "zszmDm", "tcqBm", "tcqMc", "dwcbjfztDm", "dwcbjfztMc", "dwcbtslbDm",
                         "dwcbtslbMc", "jsbzDm", "ksjfyf", "tzjfyf"});
            items.push_back(std::move(item));
          }
          relation["cbxzlb"] = std::move(items);
          relations.push_back(std::move(relation));
        }
      }
      jsonArray = relations.dump();
      result = true;
    }
  } catch (const std::exception& e) {
    result = false;
    error = "局端反馈报文异常";
    DebugError(std::string("[TKjywrServiceImpl.getGlgx parseResponse]异常： ") + e.what());
  } catch (...) {
    result = false;
    error = "局端反馈报文异常";
    DebugError("[TKjywrServiceImpl.getGlgx parseResponse]异常： unknown failure");
  }
  DebugLeave("TKjywrServiceImpl.getGlgx parseResponse");
  return result;
}

namespace {
constexpr sorrel::TGUID kKjywrServiceIids[] = {IKjywrService::IID, IBusinessObject::IID};
}

const sorrel::ServiceClass KjywrServiceServiceClass{"TKjywrServiceImpl", &CreateBusinessObject<TKjywrServiceImpl>,
                                                    kKjywrServiceIids};

}  // namespace baseservice
