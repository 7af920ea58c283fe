// TSBSbBaseImpl: voids, void results, the declared-record download and its browsing
// (declservice/rcsbmgr.h).
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "baseservice/base64.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/rcsbmgr.h"
#include "declservice/sbbase.h"
#include "declservice/sbsbbasedao.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// Voids declarations through the service, asks for the results of voids, and downloads the
// declared records for browsing in memory. Sbzf sends the void and leaves the record in state 3;
// SbzfFk later asks for the result under the same yblsh and ends in state 4 or 5. Ysbjlxz fills
// downloaded_, which the browsing methods read. FilterYsbjl keeps its last result in filtered_
// with the filter text in lastFilter_, so code that changes downloaded_ must clear lastFilter_ or
// the next browse shows old copies.
constexpr const char* kClass = "TSBSbBaseImpl";

// Cuts the fraction off, so the parts can add up to less than the share: 33 gives 6 for 0.2 and 26
// for 0.8, together 32.
int32_t Part(int32_t share, double fraction) { return static_cast<int32_t>(share * fraction); }

// Text that is no number counts as 0, so one bad amount in a reply does not stop the download.
double RealOf(std::string_view text) {
  double value = 0;
  return win::TryStrToFloat(win::Trim(text), value) ? value : 0;
}

// A decimal integer; false for any other text.
bool IntegerOf(std::string_view text, int64_t& value) {
  // The whole trimmed text must be digits with an optional minus: " 12 " gives 12, while "12a",
  // "+5", empty text and a number too large for 64 bits give false.
  const std::string trimmed = win::Trim(text);
  if (trimmed.empty()) return false;
  const char* end = trimmed.data() + trimmed.size();
  auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Changes ASCII letters only and leaves other bytes alone, which keeps UTF-8 text whole and suits
// the ASCII comparisons used elsewhere here.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A missing child gives empty text, since pugixml lets a null node be read.
std::string ChildText(const pugi::xml_node& node, const char* name) { return node.child(name).text().get(); }

// Without a converter the service's own message is passed on as it is.
std::string Converted(std::string_view code, std::string_view message) {
  Ref<baseservice::IMessageConvert> convert;
  baseservice::GetMessageConvert(convert);
  return convert ? convert->Convert(code, message) : std::string(message);
}

// The error code can also arrive as the word null, which counts as no error.
bool NoErrorCode(baseservice::IRequest& request) {
  const std::string code = request.GetErrorCode();
  return code.empty() || code == "null";
}

// A JSON string of the text.
std::string Quoted(std::string_view text) { return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace); }

// A request of the process's network component for the code; the serial is set only
// when one is given.
Ref<baseservice::IRequest> NewRequest(Ref<baseservice::INetCommIntf>& comm, std::string_view code,
                                      std::string_view serial) {
  // The component is handed back through comm because the caller still needs it to post the
  // request and to read its error text.
  baseservice::GetNetComm(comm);
  if (!comm) throw std::runtime_error("创建平台组件接口失败！");
  Ref<baseservice::IRequest> request;
  comm->NewRequest(request);
  if (!request) throw std::runtime_error("no request");
  request->SetTaskID(code);
  if (!serial.empty()) request->SetSerial(serial);
  return request;
}

}  // namespace

// From here to GetSbzl the methods do no work and report success, zero or a neutral value.
// IsOwnVoucherKind accepts each kind, so the download drops none, and the kind -1 is the value
// KindCondition takes as every kind.
bool TSBSbBaseImpl::GetData(std::string_view, std::string&, int32_t, int32_t) { return true; }
int32_t TSBSbBaseImpl::GetCount(std::string_view) { return 0; }
bool TSBSbBaseImpl::SbFk(std::string&, sorrel::ICustomProgress*, int32_t) { return true; }
bool TSBSbBaseImpl::GetAllWjkjl(std::string&) { return true; }
bool TSBSbBaseImpl::GetAllSbdfkjl(std::string&) { return true; }
bool TSBSbBaseImpl::UpdateKkjg(std::string_view, std::string_view) { return true; }
bool TSBSbBaseImpl::SaveSbzfjl(Json&) { return true; }
bool TSBSbBaseImpl::UpdateZfjg(Json&) { return true; }
bool TSBSbBaseImpl::ParseSbfk(baseservice::IRequest&, Json&) { return true; }
bool TSBSbBaseImpl::IsOwnVoucherKind(std::string_view) { return true; }
int32_t TSBSbBaseImpl::GetSbzl() { return -1; }

// ---- Void ----

bool TSBSbBaseImpl::Sbzf(std::string& recordText, sorrel::ICustomProgress* progress, int32_t share) {
  dao::TTrace trace("TSBSbBaseImpl.Sbzf");
  try {
    Json record = dao::ParseObject(recordText);
    StepProgress(progress, Part(share, 0.2));
    TServiceExchange exchange("0018", "yblsh");
    exchange.Body()["yzpzxh"] = dao::TextOf(record, "yzpzxh");
    if (!exchange.Post(progress, Part(share, 0.8), {baseservice::NetPostDone})) return Fail(exchange.ErrorText());
    baseservice::IRequest& request = exchange.Request();
    if (!win::SameTextAscii(request.GetResponseType(), "SUCCESS"))
      return Fail(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
    // The serial of this exchange has to stay in the record, because SbzfFk asks for the result by
    // yblsh.
    record["yblsh"] = exchange.Serial();
    const Json before = record.contains("sbzt") ? record["sbzt"] : Json();
    record["sbzt"] = 3;
    const bool ok = SaveSbzfjl(record);
    // When the save fails the state goes back to its old value, or is removed if there was none,
    // while the new serial stays.
    if (!ok) {
      if (before.is_null()) record.erase("sbzt");
      else record["sbzt"] = before;
    }
    recordText = dao::Dump(record);
    // Brings the downloaded copy in line with the record, so browsing shows the new state without
    // another download.
    ReplaceDownloaded(record);
    return ok;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "Sbzf", e.what());
  } catch (...) {
    LogOperationException(kClass, "Sbzf", "unknown failure");
  }
  return Fail(SystemErrorText);
}

// A reply that ParseSbzf cannot use leaves the caller's text untouched. Once it is read, the
// record is written back even if UpdateZfjg then fails.
bool TSBSbBaseImpl::SbzfFk(std::string& recordText, sorrel::ICustomProgress* progress, int32_t share) {
  dao::TTrace trace("TSBSbBaseImpl.SbzfFk");
  try {
    Json record = dao::ParseObject(recordText);
    StepProgress(progress, Part(share, 0.2));
    Ref<baseservice::INetCommIntf> comm;
    Ref<baseservice::IRequest> request = NewRequest(comm, "0019", {});
    request->SetRequestText("{\"yblsh\":" + Quoted(dao::TextOf(record, "yblsh")) + "}");
    if (comm->HttpPost(request.get(), progress, Part(share, 0.8)) != baseservice::NetPostDone)
      return Fail(comm->GetErrorMsg());
    if (!ParseSbzf(*request, record)) return false;
    const bool ok = UpdateZfjg(record);
    recordText = dao::Dump(record);
    ReplaceDownloaded(record);
    return ok;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "SbzfFk", e.what());
  } catch (...) {
    LogOperationException(kClass, "SbzfFk", "unknown failure");
  }
  return Fail(SystemErrorText);
}

// True means that the reply settled the void, for good or bad, and that the record holds the
// outcome. False means that nothing was learned, so the record keeps its state and the question
// can be asked again.
bool TSBSbBaseImpl::ParseSbzf(baseservice::IRequest& request, Json& record) {
  try {
    if (!win::SameTextAscii(request.GetResponseType(), "SUCCESS")) {
      // A reply type other than SUCCESS is an outcome as well: the void failed, and state 5 with
      // the message is to be stored, hence the true result.
      record["sbzt"] = 5;
      record["sbjgxxxx"] = request.GetErrorMessage();
      return true;
    }
    // Here the reply type is fine but an error code is present, which says nothing about the void
    // itself, so the record is not changed.
    if (!NoErrorCode(request)) return Fail(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
    const Json data = Json::parse(request.GetResponseData());
    if (!data.is_object()) throw std::runtime_error("the data is no JSON object");
    const std::string code = dao::TextOf(data, "code");
    const std::string message = dao::TextOf(data, "message");
    // The record changes only once the whole reply is read.
    const std::string text = code == "00000" ? std::string() : Converted(code, message);
    // Codes 00000 and 30035 both end in state 4, but only 00000 leaves the text empty; 30035 keeps
    // its converted message. Any other code gives state 5.
    record["sbzt"] = code == "00000" || code == "30035" ? 4 : 5;
    record["sbjgxxxx"] = text;
    return true;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMgr", "ParseSbzf", e.what());
  } catch (...) {
    LogOperationException("THdsbMgr", "ParseSbzf", "unknown failure");
  }
  return Fail("服务端反馈报文异常");
}

// ---- Declared records ----

bool TSBSbBaseImpl::Ysbjlxz(int32_t& count, std::string_view sbrqq, std::string_view sbrqz,
                            sorrel::ICustomProgress* progress, int32_t share) {
  dao::TTrace trace("TSBSbBaseImpl.Ysbjlxz");
  try {
    // Emptied before the request, because ParseYsbjlxzFk adds to the array; without this a second
    // download would list its records behind the first ones.
    downloaded_ = Json::array();
    StepProgress(progress, Part(share, 0.1));
    Ref<baseservice::INetCommIntf> comm;
    Ref<baseservice::IRequest> request = NewRequest(comm, "0020", {});
    sorrel::Ref<sorrel::IBaseFuncs> funcs;
    baseservice::GetBaseFuncs(funcs);
    if (!funcs) throw std::runtime_error("no base functions");
    // The serial is made here and read back for yblsh below, so the request and its body carry the
    // same one.
    request->SetSerial(funcs->NewSerial());
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
    // The authority reads this body with its blanks as given.
    request->SetRequestText("{\"yblsh\":" + Quoted(request->GetSerial()) + ",\"djxh\":" + Quoted(payer->GetDJXH()) +
                            ",\"jfrlx\": \"3\",\"zgswjgdm\": \"\",\"sbrqq\": " + Quoted(sbrqq) +
                            ",\"sbrqz\": " + Quoted(sbrqz) + ",\"fkssqq\": \"\",\"fkssqz\": \"\"}");
    // Only NetPostPolled counts as success for this request, where SbzfFk expects NetPostDone. The
    // share is rounded and not cut: 24 gives 17 for 0.7, where Part would give 16.
    if (comm->HttpPost(request.get(), progress, static_cast<int32_t>(std::lround(share * 0.7))) !=
        baseservice::NetPostPolled)
      return Fail(comm->GetErrorMsg());
    if (!ParseYsbjlxzFk(*request)) return false;
    count = static_cast<int32_t>(downloaded_->size());
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "Ysbjlxz", e.what());
  } catch (...) {
    LogOperationException(kClass, "Ysbjlxz", "unknown failure");
  }
  return Fail(SystemErrorText);
}

// Turns the Base64 XML reply into JSON records and adds them to downloaded_. Each declaration
// becomes one record with its details in sbmxList, under keys that match the column names of the
// line table where the XML names differ, such as fl for jfbl.
bool TSBSbBaseImpl::ParseYsbjlxzFk(baseservice::IRequest& request) {
  dao::TTrace trace("TSBSbBaseImpl.ParseYsbjlxzFk");
  try {
    // The kept filter result belongs to the earlier records, so clearing its text makes the next
    // browse filter anew.
    lastFilter_.clear();
    if (!downloaded_) downloaded_ = Json::array();
    const std::string xml = baseservice::DecodeBase64Text(request.GetResponseData());
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
    if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (!root) throw std::runtime_error("XML: no document element");
    const std::string code = ChildText(root, "code");
    if (code != "00000") return Fail(MarkedCodeText(code, ChildText(root, "message")));
    const pugi::xml_node list = root.child("sbqkxxList");
    if (!list) return Fail("反馈报文缺少<sbqkxxList>节点");
    win::TStringList values;
    for (pugi::xml_node declaration = list.first_child(); declaration; declaration = declaration.next_sibling()) {
      // Comments and loose text between the elements are nodes too and would otherwise become
      // empty records.
      if (declaration.type() != pugi::node_element) continue;
      const std::string kind = ChildText(declaration, "yzpzzlDm");
      if (!IsOwnVoucherKind(kind)) continue;
      Json record = Json::object();
      const std::string yzpzxh = ChildText(declaration, "yzpzxh");
      int32_t id = -1, sbzt = 1;
      // A declaration known to the local table brings its ID and its stored state, so a void begun
      // earlier still shows. An unknown one gets ID -1 and state 1, set again here whatever the
      // lookup left behind.
      if (!TSBSbBaseDAO::FindByYzpzxh(yzpzxh, id, sbzt)) {
        id = -1;
        sbzt = 1;
      }
      const double total = RealOf(ChildText(declaration, "yjfehj"));
      record["ID"] = id;
      record["selected"] = false;
      record["sbzl"] = GetSbzl();
      record["yzpzxh"] = yzpzxh;
      record["yzpzzldm"] = kind;
      record["sbsj"] = ChildText(declaration, "sbrq");
      // Both totals come from the declaration's own yjfehj element, whereas the record's yjfehj
      // further down is added up from the details.
      record["ybtfehj"] = total;
      record["ybjfehj"] = total;
      record["sbzt"] = sbzt;
      record["swjgdm"] = "";
      record["ssqq"] = "";
      record["ssqz"] = "";
      Json details = Json::array();
      double yjfehj = 0;
      int64_t jfzrs = 0;
      bool first = true;
      for (pugi::xml_node detail = declaration.child("sbDetailList").first_child(); detail;
           detail = detail.next_sibling()) {
        if (detail.type() != pugi::node_element) continue;
        XmlChildrenToList(detail, values);
        if (first) {
          record["swjgdm"] = values.Values("zgswjgDm");
          // The period of the record is its first detail's, as the tax office is.
          record["ssqq"] = values.Values("fkssqq");
          record["ssqz"] = values.Values("fkssqz");
          first = false;
        }
        int64_t jfrs = 0;
        // The reset is needed because the number read so far can remain after a false result:
        // "12a" leaves 12 in jfrs.
        if (!IntegerOf(values.Values("jfrs"), jfrs)) jfrs = 0;
        Json line = Json::object();
        line["sbjbjgdm"] = values.Values("sbjbjgDm");
        line["dwsbbm"] = values.Values("sbbm");
        line["sjly"] = values.Values("sjly");
        line["jhsx"] = values.Values("jhsx");
        line["sblsh"] = values.Values("sblsh");
        line["xxh"] = values.Values("xxh");
        line["ssqq"] = values.Values("fkssqq");
        line["ssqz"] = values.Values("fkssqz");
        line["zsxmdm"] = values.Values("zsxmDm");
        line["zspmdm"] = values.Values("zspmDm");
        line["zszmdm"] = values.Values("zszmDm");
        line["jfjs"] = RealOf(values.Values("jfjs"));
        line["fl"] = RealOf(values.Values("jfbl"));
        line["yjfe"] = RealOf(values.Values("yjfe"));
        line["jfrs"] = jfrs;
        // The next four values are fixed and not taken from the reply; they give each line the
        // same set of keys.
        line["sfyrymx"] = false;
        line["sfyxzrymx"] = false;
        line["zzgzze"] = 0;
        line["xzsbfsdm"] = "";
        jfzrs += jfrs;
        yjfehj += line["yjfe"].get<double>();
        details.push_back(std::move(line));
      }
      // Sums over the details: amounts of 10.5 and 20 with 3 and 4 persons give yjfehj 30.5 and
      // jfzrs 7. A declaration without details gets 0 for both and empty office and period fields.
      record["yjfehj"] = yjfehj;
      record["jfzrs"] = jfzrs;
      record["sbmxList"] = std::move(details);
      downloaded_->push_back(std::move(record));
    }
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "ParseYsbjlxzFk", e.what());
  } catch (...) {
    LogOperationException(kClass, "ParseYsbjlxzFk", "unknown failure");
  }
  return Fail(SystemErrorText);
}

void TSBSbBaseImpl::FilterYsbjl(const Json& filter) {
  const std::string text = dao::Dump(filter);
  // The same filter text again means that filtered_ is still right, so paging through a list
  // filters only once. An emptied lastFilter_ matches no filter, since dumped JSON always has some
  // text.
  if (text == lastFilter_) return;
  lastFilter_ = text;
  filtered_ = Json::array();
  // Before the first download the empty result is kept for this filter; ParseYsbjlxzFk clears it
  // when records arrive.
  if (!downloaded_) return;
  const std::string swjgdm = dao::TextOf(filter, "swjgdm");
  const std::string ssqq = dao::TextOf(filter, "ssqq");
  const std::string sbztText = dao::TextOf(filter, "sbzt");
  int64_t sbzt = 0;
  const bool bySbzt = !sbztText.empty();
  const bool sbztReadable = bySbzt && IntegerOf(sbztText, sbzt);
  for (const Json& record : *downloaded_) {
    if (!swjgdm.empty() && !win::SameTextAscii(swjgdm, dao::TextOf(record, "swjgdm"))) continue;
    if (!ssqq.empty() && !win::SameTextAscii(ssqq, dao::TextOf(record, "ssqq"))) continue;
    // A state that is no integer matches no record and is not ignored: "5" keeps records in state
    // 5, "x" gives an empty list.
    if (bySbzt && (!sbztReadable || dao::IntOf(record, "sbzt") != sbzt)) continue;
    filtered_.push_back(record);
  }
}

int32_t TSBSbBaseImpl::GetYsbCount(std::string_view filter) {
  try {
    FilterYsbjl(dao::ParseObject(filter));
    return static_cast<int32_t>(filtered_.size());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetYsbCount", e.what());
  }
  return 0;
}

// Pages start at 1: page 2 of size 10 takes indexes 10 to 19, and with 15 records it returns the
// last five. A page or size below 1 returns the whole filtered list.
void TSBSbBaseImpl::GetYsbData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) {
  list = "[]";
  try {
    FilterYsbjl(dao::ParseObject(filter));
    Json out = Json::array();
    if (pageNo >= 1 && pageSize >= 1) {
      const size_t from = static_cast<size_t>(pageNo - 1) * static_cast<size_t>(pageSize);
      const size_t to = static_cast<size_t>(pageNo) * static_cast<size_t>(pageSize);
      for (size_t i = from; i < to && i < filtered_.size(); ++i) out.push_back(filtered_[i]);
    } else {
      out = filtered_;
    }
    list = dao::Dump(out);
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetYsbData", e.what());
  }
}

void TSBSbBaseImpl::GetYsbSwjgList(std::string& list) {
  Json out = Json::array();
  std::unordered_set<std::string> met;
  if (downloaded_)
    for (const Json& record : *downloaded_) {
      const std::string swjgdm = dao::TextOf(record, "swjgdm");
      // Codes that differ only in the case of their letters count as one, and the spelling met
      // first is listed.
      if (met.insert(Lower(swjgdm)).second) out.push_back(Json{{"swjgdm", swjgdm}});
    }
  list = dao::Dump(out);
}

void TSBSbBaseImpl::GetYsbSsqList(std::string_view swjgdm, std::string& list) {
  Json out = Json::array();
  std::unordered_set<std::string> met;
  if (downloaded_)
    for (const Json& record : *downloaded_) {
      if (!win::SameTextAscii(swjgdm, dao::TextOf(record, "swjgdm"))) continue;
      const std::string ssqq = dao::TextOf(record, "ssqq"), ssqz = dao::TextOf(record, "ssqz");
      // The line break keeps the two parts apart, so that different pairs cannot join into the
      // same key, as "1" with "23" and "12" with "3" would.
      if (!met.insert(Lower(ssqq + '\n' + ssqz)).second) continue;
      out.push_back(Json{{"ssqq", ssqq}, {"ssqz", ssqz}, {"jsnf", dao::TextOf(record, "jsnf")}});
    }
  list = dao::Dump(out);
}

// Lists the records in state 3, those whose void was accepted by Sbzf and whose result SbzfFk has
// still to fetch. It reads downloaded_ directly, so the browse filter has no effect.
void TSBSbBaseImpl::GetZfdfkList(std::string& list) {
  Json out = Json::array();
  if (downloaded_)
    for (const Json& record : *downloaded_)
      if (dao::IntOf(record, "sbzt") == 3) out.push_back(record);
  list = dao::Dump(out);
}

// Marks every downloaded record with this yzpzxh, ignoring letter case; a number that is not there
// changes nothing.
void TSBSbBaseImpl::SetYsbSelected(std::string_view yzpzxh, bool selected) {
  if (!downloaded_) return;
  for (Json& record : *downloaded_)
    if (win::SameTextAscii(yzpzxh, dao::TextOf(record, "yzpzxh"))) record["selected"] = selected;
  // The filtered copies are made again at the next browse.
  lastFilter_.clear();
}

void TSBSbBaseImpl::ReplaceDownloaded(const Json& record) {
  if (!downloaded_) return;
  const std::string yzpzxh = dao::TextOf(record, "yzpzxh");
  for (Json& kept : *downloaded_)
    if (win::SameTextAscii(yzpzxh, dao::TextOf(kept, "yzpzxh"))) {
      // The whole entry is replaced and not merged, so a field that the given record lacks, such
      // as selected or sbmxList, is gone from the downloaded copy. Only the first match is
      // replaced.
      kept = record;
      lastFilter_.clear();
      return;
    }
}

// Checks the selected records and hands them back as the list to void. With nothing selected the
// answer is true and the list is empty, so the caller has to look at the list too.
bool TSBSbBaseImpl::CanVoid(std::string& list) {
  Json out = Json::array();
  bool ok = true;
  if (downloaded_)
    for (const Json& record : *downloaded_) {
      auto selected = record.find("selected");
      // A missing or non-boolean mark counts as not selected, which avoids an exception from
      // reading it as a boolean.
      if (selected == record.end() || !selected->is_boolean() || !selected->get<bool>()) continue;
      const int64_t sbzt = dao::IntOf(record, "sbzt");
      // Only states 1 and 5 may be voided, and the first other state ends the check. Selected
      // states 1, 3, 5 give false and a list with just the first record, so the list is complete
      // only when the result is true.
      if (sbzt != 1 && sbzt != 5) {
        SetErrorText("只能作废申报成功和作废失败的记录。");
        ok = false;
        break;
      }
      out.push_back(record);
    }
  list = dao::Dump(out);
  return ok;
}

}  // namespace declservice
