// The company service: the download of the employer's insurance registration (service
// "0001") and the code lists of the views over the registration tables.
//
// The download remembers the registration number it sent and stores the answer under it,
// so a payer made current while the answer is awaited (the post runs the message loop
// while it polls) neither loses his rows nor receives the other employer's.
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "baseservice/base64.h"
#include "baseservice/businessobject.h"
#include "baseservice/netcomm.h"
#include "baseservice/runtime.h"
#include "baseservice/sbbaseobj.h"
#include "baseservice/services.h"
#include "declservice/company.h"
#include "declservice/companyimpl.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using nlohmann::ordered_json;
using sorrel::Ref;

// Downloads an employer's registrations and passes the views' code-list questions on to the
// data-access object. A download runs in a fixed order: take the current payer's number, check the
// once-per-run flag unless forced, post, decode and flatten the XML answer into JSON records,
// commit them, and only then note the time. Each failing step leaves its own error text and stops
// the rest. The public methods turn standard exceptions into a false answer, so callers read the
// reason from GetErrorMsg or the log.
constexpr const char* kClass = "TCompanyService";
// The name serves twice: joined with the payer's number as the once-per-run flag in the global
// parameters, and as the key under which the time of the last stored download is kept.
constexpr const char* kFlag = "dwdjxx_gxsj";

// A number of tenths of the caller's progress share, rounded with halves away from zero: share 30
// with 7 tenths gives 21, share 25 with 1 tenth gives 2.5 and so 3.
int32_t Part(int32_t share, int32_t tenths) { return static_cast<int32_t>(std::lround(share * tenths / 10.0)); }

// The element children of a node, in document order.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
  // A null parent has no children and gives an empty result, so callers can pass an optional node
  // without testing it.
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) out.push_back(child);
  return out;
}

// Members named by position: the i-th element child gives names[i]; a missing one reads "".
template <size_t N>
void ByPosition(const pugi::xml_node& node, const char* const (&names)[N], ordered_json& out) {
  // Tag names are not looked at; only the order counts. Elements beyond the last name are ignored,
  // and text or comments between elements do not shift the positions.
  const std::vector<pugi::xml_node> children = Elements(node);
  for (size_t i = 0; i < N; ++i) out[names[i]] = i < children.size() ? children[i].child_value() : "";
}

// The order here is the order of elements in the answer, so inserting or moving a name shifts the
// meaning of those after it. The data-access object looks the members up by these names, so its
// lists have to use the same spelling.
constexpr const char* kOfficeMembers[] = {"zgswjgDm", "zgswjgMc", "jfrztDm", "zgswksDm", "zgswksMc"};
constexpr const char* kAgencyMembers[] = {"yxbz",     "sbjbjgDm", "sbjbjgMc", "dwsbbm",   "xzqhDm",   "xzqhMc",
                                          "lxrxm",    "lxdh",     "lxdz",     "yzbm",     "dwcbztDm", "dwcbztMc",
                                          "tsdwlbDm", "tsdwlbMc", "djzclxDm", "sshyDm"};
constexpr const char* kItemMembers[] = {"zsxmDm",     "zspmDm",     "zszmDm",     "tcqBm",  "tcqMc",  "dwcbjfztDm",
                                        "dwcbjfztMc", "dwcbtslbDm", "dwcbtslbMc", "jsbzDm", "ksjfyf", "tzjfyf"};

}  // namespace

// Flattens the answer to one record per agency, with the office members repeated in each: an
// office with two agencies gives two records, and one without agencies gives none. The items of an
// agency go into the array cbxzlb of its record. Malformed XML throws; a code that reports a
// refusal does not, and is left to the caller.
TCbxxFeedback ReadCbxxFeedback(std::string_view xml) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  if (!root) throw std::runtime_error("XML: no document element");
  TCbxxFeedback feedback;
  feedback.code = root.child("code").child_value();
  feedback.message = root.child("message").child_value();
  const pugi::xml_node list = root.child("dwDjxxList");
  // A missing list and an empty one both give the records "[]"; only this flag tells them apart.
  feedback.hasList = static_cast<bool>(list);
  ordered_json out = ordered_json::array();
  for (const pugi::xml_node& office : Elements(list)) {
    for (const pugi::xml_node& agency : Elements(office.child("dwCbxxList"))) {
      ordered_json record = ordered_json::object();
      ByPosition(office, kOfficeMembers, record);
      ByPosition(agency, kAgencyMembers, record);
      ordered_json items = ordered_json::array();
      for (const pugi::xml_node& item : Elements(agency.child("dwCbxzlist"))) {
        ordered_json entry = ordered_json::object();
        ByPosition(item, kItemMembers, entry);
        items.push_back(std::move(entry));
      }
      record["cbxzlb"] = std::move(items);
      out.push_back(std::move(record));
    }
  }
  // Texts that are not UTF-8 are refused as the rest of a broken answer is.
  feedback.records = out.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
  return feedback;
}

namespace {

// The object is fetched for each use, so the service holds no reference to it between calls.
Ref<IDwcbxxDao> Dao() {
  Ref<IDwcbxxDao> dao;
  GetDwcbxxDao(dao);
  return dao;
}

class TCompanyService final : public baseservice::TImplements<baseservice::TSBBaseObj, ICompanyService> {
 public:
  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }

  // No exception leaves this method. An exception replaces the error text with the general system
  // text and its detail goes to the log, while a plain false from Download keeps the specific text
  // already set.
  bool DownLoadCbxx(bool force, sorrel::ICustomProgress* progress, int32_t share) override {
    baseservice::DebugEnter("TCompanyService.DownLoadCbxx");
    bool result = false;
    try {
      result = Download(force, progress, share);
    } catch (const std::exception& e) {
      SetErrorText(SystemErrorText);
      LogOperationException(kClass, "DownLoadCbxx", e.what());
      result = false;
    } catch (...) {
      SetErrorText(SystemErrorText);
      LogOperationException(kClass, "DownLoadCbxx", "unknown failure");
      result = false;
    }
    baseservice::DebugLeave("TCompanyService.DownLoadCbxx");
    return result;
  }

  bool getSwjgData(std::string_view djxh, TCodeList& list) override {
    // The empty last argument leaves out the filter on yxbz, so registrations count whatever its
    // value.
    return Forward([&](IDwcbxxDao& dao, std::string& error) { return dao.getSwjgData(djxh, list, error, {}); });
  }
  bool getSbjbjgData(std::string_view djxh, TCodeList& list) override {
    return Forward([&](IDwcbxxDao& dao, std::string& error) { return dao.getSbjbjgData(djxh, list, error); });
  }
  bool getDwsbbmData(std::string_view djxh, std::string_view sbjbjgdm, TCodeList& list) override {
    return Forward(
        [&](IDwcbxxDao& dao, std::string& error) { return dao.getDwsbbmData(djxh, sbjbjgdm, list, error); });
  }
  bool getZsxmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm,
                   std::string_view dwsbbm) override {
    return Forward(
        [&](IDwcbxxDao& dao, std::string& error) { return dao.getZsxmData(djxh, list, error, sbjbjgdm, dwsbbm); });
  }
  bool getZspmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm, std::string_view dwsbbm,
                   std::string_view zsxmdm) override {
    return Forward([&](IDwcbxxDao& dao, std::string& error) {
      return dao.getZspmData(djxh, list, error, sbjbjgdm, dwsbbm, zsxmdm);
    });
  }
  bool getZszmData(std::string_view djxh, TCodeList& list, std::string_view sbjbjgdm, std::string_view dwsbbm,
                   std::string_view zsxmdm, std::string_view zspmdm) override {
    return Forward([&](IDwcbxxDao& dao, std::string& error) {
      // The data-access method takes zsxmdm and zspmdm before sbjbjgdm and dwsbbm, the reverse of
      // this interface. All four are string views, so the compiler would not notice a mix-up.
      return dao.getZszmData(djxh, list, error, zsxmdm, zspmdm, sbjbjgdm, dwsbbm);
    });
  }
  bool getZgswksDmLb(std::string_view djxh, std::string& jsonArray) override {
    return Forward([&](IDwcbxxDao& dao, std::string& error) { return dao.getZgswksDmLb(djxh, jsonArray, error); });
  }
  bool IsJgsydw(std::string_view djxh) override {
    try {
      // False also covers a failed check, and no error text is set here; the reason is found only
      // in the log.
      return Dao()->IsJgsydw(djxh);
    } catch (const std::exception& e) {
      LogOperationException(kClass, "IsJgsydw", e.what());
      return false;
    }
  }

 private:
  bool Download(bool force, sorrel::ICustomProgress* progress, int32_t share) {
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    // The employer the request is for; the answer is stored under this number.
    const std::string djxh = payer->GetDJXH();
    Ref<ISysParamIntf> params;
    GetSysParamIntf(params);

    // A forced download neither reads nor sets the flag.
    if (!force) {
      StepProgress(progress, Part(share, 1));
      Ref<baseservice::IDataVO> bag;
      params->GetGlobalParams(bag);
      if (!bag) throw std::runtime_error("no global parameters");
      // The number is part of the key, so switching to another employer allows a first download
      // for him in the same run.
      const std::string flag = kFlag + djxh;
      if (bag->GetBoolean(flag, false)) {
        StepProgress(progress, Part(share, 9));
        return true;  // already attempted in this run
      }
      // Set before the post, so an attempt that fails counts too: later unforced calls return true
      // without asking the server, and a forced call is the way to try again.
      bag->SetBoolean(flag, true);
    }
    StepProgress(progress, Part(share, 1));

    TServiceExchange exchange("0001", "yblsh");
    exchange.Body()["kjywrdjxh"] = djxh;
    // Only the polled outcome counts as success; for anything else the exchange supplies the error
    // text.
    if (!exchange.Post(progress, Part(share, 7), {baseservice::NetPostPolled})) {
      SetErrorText(exchange.ErrorText());
      return false;
    }
    StepProgress(progress, Part(share, 1));
    std::string records;
    if (!ParseCbxx(exchange.Request(), records)) return false;
    StepProgress(progress, Part(share, 1));

    std::string error;
    // The captured number is passed on rather than asked for again, since the current payer may
    // have changed during the post.
    if (!Dao()->commitData(records, error, djxh)) {
      SetErrorMsg(error);
      return false;
    }
    // Reached only after the rows are committed, so a failed download leaves the earlier time in
    // place.
    params->SetDjxhValue(djxh, kFlag, win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()));
    return true;
  }

  // The registration records of the answer as a JSON array text.
  bool ParseCbxx(baseservice::IRequest& request, std::string& records) {
    baseservice::DebugEnter("TCompanyService.ParseCbxx");
    bool ok = false;
    try {
      // The response data is XML wrapped in Base64; decoding and reading may both throw, which
      // ends in the handler below.
      const std::string xml = baseservice::DecodeBase64Text(request.GetResponseData());
      const TCbxxFeedback feedback = ReadCbxxFeedback(xml);
      // Any code other than "00000" is a refusal and is shown with the text from the message
      // table, or the server's message when the table has none.
      if (!win::SameTextAscii(feedback.code, "00000")) {
        SetErrorText(MarkedCodeText(feedback.code, feedback.message));
      } else if (!feedback.hasList) {
        SetErrorText("反馈报文缺少<dwDjxxList>节点");
      } else {
        // An empty list is accepted: "[]" goes on to commitData, which then deletes the employer's
        // stored rows and inserts none.
        records = feedback.records;
        ok = true;
      }
    } catch (const std::exception& e) {
      ok = false;
      // The user gets a general text; the parser's own message goes only to the debug output.
      SetErrorText("局端反馈报文异常");
      baseservice::DebugError(std::string("[TCompanyService.ParseCbxx]异常： ") + e.what());
    }
    baseservice::DebugLeave("TCompanyService.ParseCbxx");
    return ok;
  }

  // Runs one call of the data-access object; its error text is kept when it answers false.
  template <class Call>
  bool Forward(Call call) {
    // Stays empty when the call gives no reason, and that empty text then replaces the previous
    // one. A successful call leaves an earlier error text as it was.
    std::string error;
    try {
      if (call(*Dao(), error)) return true;
    } catch (const std::exception& e) {
      error = e.what();
    }
    SetErrorMsg(error);
    return false;
  }
};

constexpr sorrel::TGUID kIids[] = {ICompanyService::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass CompanyServiceClass{"TCompanyService", &baseservice::CreateBusinessObject<TCompanyService>,
                                               kIids};

}  // namespace declservice
