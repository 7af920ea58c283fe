// TRcsbMgr: the daily declaration's send, result, void hooks and deduction results
// (declservice/rcsbmgr.h).
#include "declservice/rcsbmgr.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "baseservice/base64.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/items.h"
#include "declservice/rcsbmx.h"
#include "declservice/sbbase.h"
#include "declservice/taxml.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

constexpr const char* kClass = "TRcsbMgr";
// The caller sees this one text for a failed build, whatever the cause; the cause itself goes to
// the log in BuildRequest.
constexpr const char* kBuildFailed = "申报报文创建失败。";
constexpr const char* kNoDeduction = "扣款结果对象为空";
constexpr const char* kOwnKind = "BDA0610222";

// The product is cut toward zero, so the parts of a share can add up to less than the share: 33 at
// 0.2 gives 6, and at 0.4 gives 13.
int32_t Part(int32_t share, double fraction) { return static_cast<int32_t>(share * fraction); }

// The literal text "null" counts as no code, like an empty one. The comparison is case-sensitive.
bool NoErrorCode(baseservice::IRequest& request) {
  const std::string code = request.GetErrorCode();
  return code.empty() || code == "null";
}

// Changes ASCII letters and nothing else, so the bytes of multi-byte UTF-8 characters pass through
// intact and the result does not depend on the locale.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A real in the shortest general form of up to 15 significant digits.
std::string RealText(double value) {
  // Fifteen digits hide binary rounding noise and leave no trailing zeros: 0.1 + 0.2 becomes "0.3"
  // and 1234.50 becomes "1234.5". Sign, digits, point and exponent fit well within 64 characters.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// One element on a line of its own, its value escaped.
void Element(std::string& out, const char* name, std::string_view value) {
  out += '<';
  out += name;
  out += '>';
  AppendXmlEscaped(out, value);
  out += "</";
  out += name;
  out += ">\r\n";
}

// Appends the text as it is, without escaping. Use it for fixed markup or for text whose values
// were escaped beforehand, as the root element in BuildDocument; plain values go through Element.
void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// The lines of the list, in order; throws for an entry that is no detail line.
std::vector<Ref<IRcsbMx>> LinesOf(IItems* lines) {
  std::vector<Ref<IRcsbMx>> out;
  // A null list counts as an empty one; BuildDocument then refuses it with its own message.
  if (!lines) return out;
  for (int32_t i = 0; i < lines->GetCount(); ++i) {
    Ref<sorrel::IInterface> item;
    lines->Get(i, item);
    // A null entry and an entry of another type both end as a null reference, so one check below
    // covers both.
    Ref<IRcsbMx> line = item ? sorrel::QueryAs<IRcsbMx>(item) : Ref<IRcsbMx>();
    if (!line)
      throw std::runtime_error("list entry " + std::to_string(i) + " is no declaration line");
    out.push_back(std::move(line));
  }
  return out;
}

// A real of the deduction result: false when the key is missing, null or not a number.
bool AmountOf(const Json& result, const char* key, win::Currency& value) {
  // On every false return the caller's value is left untouched, so UpdateKkjg has to set its own
  // default for an optional amount.
  auto it = result.find(key);
  if (it == result.end()) return false;
  double number = 0;
  // A JSON number is taken directly, a string is trimmed and converted, so 12.5 and " 12.5 " give
  // the same amount. A boolean, null, array or object is refused.
  if (it->is_number()) number = it->get<double>();
  else if (!it->is_string() || !win::TryStrToFloat(win::Trim(it->get<std::string>()), number)) return false;
  const std::optional<win::Currency> currency = win::Currency::FromDouble(number);
  if (!currency) return false;
  value = *currency;
  return true;
}

}  // namespace

// Both failure paths that follow acceptance in SbSend use this text. It carries the serial number,
// so the user can trace the declaration instead of sending it again.
std::string TRcsbMgrBase::AcceptedButNotStoredText(std::string_view yblsh, std::string_view reason) {
  return "服务端已受理（业务流水号：" + std::string(yblsh) + "），本地保存失败，请勿重复提交：" + std::string(reason);
}

// ---- The request of "0008" ----

std::string TRcsbMgrBase::BuildDocument(IItems* lineList, std::string_view djxh, std::string_view nsrsbh,
                                        std::string_view taxmlNamespace) {
  const std::vector<Ref<IRcsbMx>> lines = LinesOf(lineList);
  if (lines.empty()) throw std::runtime_error("no declaration line");
  // The head takes zgswjgDm and sjly from the first line alone; different values in later lines
  // have no effect on it. The empty check above is what makes front() valid.
  IRcsbMx& first = *lines.front();
  std::string out;
  Line(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  std::string root =
      "<taxML xsi:type=\"SbfDwRcsbYzxxBcRequest\" xmlbh=\"String\" bbh=\"String\" xmlmc=\"String\" "
      "xsi:schemaLocation=\"";
  // The namespace goes into attribute values, hence the escaping. It is needed twice: as the first
  // half of the schemaLocation pair, and as the default namespace that the unprefixed elements
  // belong to.
  AppendXmlEscaped(root, taxmlNamespace);
  root += " TaxMLBw_GSSBF_SB_00006_Request_V1.0.xsd\" xmlns=\"";
  AppendXmlEscaped(root, taxmlNamespace);
  root += "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  Line(out, root);
  Line(out, "<sbfDwrcsbHead>");
  Element(out, "djxh", djxh);
  Element(out, "nsrsbh", nsrsbh);
  Element(out, "zgswjgDm", first.GetZgswjgDm());
  Line(out, "<jfrlxDm>3</jfrlxDm>");
  Line(out, "<sbfsDm>32</sbfsDm>");
  Line(out, "<sbsxDm>0101</sbsxDm>");
  const std::string sjly = first.GetSjly();
  // With sjly "01" or "03" the first code is written; any other value, an empty one included,
  // gives the second.
  Line(out, sjly == "01" || sjly == "03" ? "<yzpzzlDm>BDA0610222</yzpzzlDm>" : "<yzpzzlDm>BDA0611052</yzpzzlDm>");
  Line(out, "<bz></bz>");
  Line(out, "</sbfDwrcsbHead>");
  Line(out, "<sbfDwrcsbMxList>");
  // The detail blocks keep the order of the list. Texts are escaped by Element, and the reals go
  // through RealText, so a rate of 0.0075 is written as 0.0075.
  for (const Ref<IRcsbMx>& line : lines) {
    Line(out, "<SbfDwrcsbMxDTO>");
    Element(out, "dwsbbm", line->GetDwsbbm());
    Element(out, "dwhdid", line->GetDwhdid());
    Element(out, "sjly", line->GetSjly());
    Element(out, "jhsx", line->GetJhsx());
    Element(out, "sblsh", line->GetSblsh());
    Element(out, "xxh", line->GetXxh());
    Element(out, "zjtzlsh", line->GetZjtzlsh());
    Element(out, "sbjbjgDm", line->GetSbjbjgDm());
    Element(out, "hdscrq", line->GetHdscrq());
    Element(out, "fkssqq", line->GetFkssqq());
    Element(out, "fkssqz", line->GetFkssqz());
    Element(out, "zsxmDm", line->GetZsxmDm());
    Element(out, "zspmDm", line->GetZspmDm());
    Element(out, "zszmDm", line->GetZszmDm());
    Element(out, "jfrs", std::to_string(line->GetJfrs()));
    Element(out, "zzgzze", RealText(line->GetZzgzze()));
    Element(out, "jfjs", RealText(line->GetJfjs()));
    Element(out, "jfbl", RealText(line->GetJfbl()));
    Element(out, "yjfe", RealText(line->GetYjfe()));
    Line(out, "</SbfDwrcsbMxDTO>");
  }
  Line(out, "</sbfDwrcsbMxList>");
  Line(out, "</taxML>");
  return out;
}

// Fills the request's text and needs its serial set beforehand. Each missing component is raised
// as an exception, so a single exit logs the cause and hands the caller kBuildFailed.
bool TRcsbMgrBase::BuildRequest(IItems* lines, baseservice::IRequest& request) {
  try {
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
    Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    if (!platform) throw std::runtime_error("no platform manager");
    const std::string document = BuildDocument(lines, payer->GetDJXH(), platform->GetCompanyNsrsbh(), TaxMLNamespace());
    // The conversion covers the whole document before it is encoded; if it yields nothing, the
    // build stops here and nothing is posted.
    const std::optional<std::string> gbk = win::Utf8ToGbk(document);
    if (!gbk) throw std::runtime_error("the document has no GBK form");
    Json body = Json::object();
    // The request names the key its serial goes under. SbSend stores the same serial as yblsh,
    // which ties the later result query to this submission.
    body[request.GetSerialKey()] = request.GetSerial();
    body["data"] = baseservice::EncodeBase64Text(*gbk);
    request.SetRequestText(dao::Dump(body));
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "BuildRequest", e.what());
  } catch (...) {
    LogOperationException(kClass, "BuildRequest", "unknown failure");
  }
  return Fail(kBuildFailed);
}

// ---- Send ----

bool TRcsbMgrBase::SbSend(IItems* lines, std::string& recordText, int32_t share, sorrel::ICustomProgress* progress) {
  // Decides how a later exception is reported: before acceptance as a plain system error,
  // afterwards as accepted but not stored. The serial and the record are declared outside the try
  // block because that second report needs them.
  bool accepted = false;
  std::string serial;
  Json record;
  try {
    record = dao::ParseObject(recordText);
    // The steps use 0.2, 0.4 and 0.4 of the share; a share of 100 gives 20, 40 and 40.
    StepProgress(progress, Part(share, 0.2));
    // The hook gets the record by reference and may change it. When it refuses, no error text is
    // set here, so an override has to set its own.
    if (!CheckBeforeSend(lines, record)) return false;
    Ref<baseservice::INetCommIntf> comm;
    baseservice::GetNetComm(comm);
    if (!comm) throw std::runtime_error("创建平台组件接口失败！");
    Ref<baseservice::IRequest> request;
    comm->NewRequest(request);
    if (!request) throw std::runtime_error("no request");
    request->SetTaskID("0008");
    Ref<sorrel::IBaseFuncs> funcs;
    baseservice::GetBaseFuncs(funcs);
    if (!funcs) throw std::runtime_error("no base functions");
    // Has to come before BuildRequest, which copies the serial into the body.
    request->SetSerial(funcs->NewSerial());
    serial = request->GetSerial();
    if (!BuildRequest(lines, *request)) return false;
    StepProgress(progress, Part(share, 0.4));
    if (comm->HttpPost(request.get(), nullptr, 0) != baseservice::NetPostDone) {
      SetErrorText(comm->GetErrorMsg());
      // A failed post still reports the last part of the share, so the progress given to this call
      // is used up as on success.
      StepProgress(progress, Part(share, 0.4));
      return false;
    }
    if (!win::SameTextAscii(request->GetResponseType(), "SUCCESS"))
      return Fail(BracketedCodeText(request->GetErrorCode(), request->GetErrorMessage()));
    // Set before the record and the local store are touched, so an exception from either one is
    // already reported as accepted.
    accepted = true;
    // Written before SaveSbxx so that the stored record carries it; SbFk later reads yblsh from
    // the record to ask for the result.
    record["yblsh"] = serial;
    bool ok = SaveSbxx(lines, record);
    // The authority holds the declaration whatever the local store did: never invite a
    // second submission.
    if (!ok) SetErrorText(AcceptedButNotStoredText(serial, ErrorText()));
    // Handed back even when the local save failed, so the caller still holds the yblsh of the
    // accepted declaration.
    recordText = dao::Dump(record);
    StepProgress(progress, Part(share, 0.4));
    return ok;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "SbSend", e.what());
  } catch (...) {
    LogOperationException(kClass, "SbSend", "unknown failure");
  }
  if (accepted) {
    // The exception's own text is in the log; the user gets the serial and the generic reason.
    SetErrorText(AcceptedButNotStoredText(serial, SystemErrorText));
    try {
      recordText = dao::Dump(record);
    } catch (...) {
      // The record stays as the caller gave it.
    }
    return false;
  }
  return Fail(SystemErrorText);
}

// These three defaults report success and do nothing else. SbSend therefore goes on to post, and
// treats an accepted declaration as saved, unless a derived manager supplies its own steps.
bool TRcsbMgrBase::CheckBeforeSend(IItems*, Json&) { return true; }
bool TRcsbMgrBase::SaveSbxx(IItems*, Json&) { return true; }
bool TRcsbMgrBase::GetLastSsq(std::string&) { return true; }

bool TRcsbMgrBase::GetSbmxList(int32_t zbID, Ref<IItems>& lines) {
  try {
    Ref<IRcsbmxDAO> dao;
    GetRcsbmxDAO(dao);
    if (dao->GetMxByZbID(zbID, lines)) return true;
    // A refusal by the DAO passes on its own message, while an exception is logged and replaced by
    // the generic text below.
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetSbmxList", e.what());
  }
  return Fail(SystemErrorText);
}

// ---- Result ----

bool TRcsbMgrBase::SbFk(std::string& recordText, sorrel::ICustomProgress* progress, int32_t share) {
  baseservice::DebugEnter("TRcsbMgr.SbFk");
  bool ok = false;
  try {
    Json record = dao::ParseObject(recordText);
    StepProgress(progress, Part(share, 0.5));
    // The query is keyed by the yblsh that SbSend put into the record.
    TServiceExchange exchange("0009", "yblsh", dao::TextOf(record, "yblsh"));
    // No progress object is passed to the exchange; the two halves of the share are stepped here,
    // before and after the post.
    if (!exchange.Post(nullptr, 0, {baseservice::NetPostDone})) {
      SetErrorText(exchange.ErrorText());
    } else {
      StepProgress(progress, Part(share, 0.5));
      // True means that an outcome was read, not that the declaration succeeded: a rejection also
      // gets here, with sbzt 2, and is stored. On false the caller's recordText stays as it was.
      if (ParseSbfk(exchange.Request(), record)) {
        Ref<IRcsbDAO> dao;
        GetRcsbDAO(dao);
        ok = dao->UpdateSbjg(dao::Dump(record));
        if (!ok) SetErrorText(dao->GetErrorMsg());
        // Written back whether or not the update was stored, so the caller sees the outcome in
        // both cases.
        recordText = dao::Dump(record);
      }
    }
  } catch (const std::exception& e) {
    baseservice::DebugError(std::string("[TRcsbMgr.SbFk]异常；") + e.what());
    SetErrorText(SystemErrorText);
    ok = false;
  } catch (...) {
    baseservice::DebugError("[TRcsbMgr.SbFk]异常；unknown failure");
    SetErrorText(SystemErrorText);
    // Needed because ok may already be true when the dump that follows the update throws.
    ok = false;
  }
  baseservice::DebugLeave("TRcsbMgr.SbFke");
  return ok;
}

bool TRcsbMgrBase::ParseSbfk(baseservice::IRequest& request, Json& record) {
  try {
    // The work is done on a copy that replaces the record at the very end; a reply that fails
    // halfway leaves the caller's record unchanged.
    Json result = record;
    if (win::SameTextAscii(request.GetResponseType(), "SUCCESS")) {
      // A SUCCESS reply that still carries an error code gives no outcome: the call fails and the
      // record keeps its state. A code of "null" passes.
      if (!NoErrorCode(request)) return Fail(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
      const Json data = Json::parse(request.GetResponseData());
      if (!data.is_object()) throw std::runtime_error("the data is no JSON object");
      const std::string sfcg = dao::TextOf(data, "sfcg");
      // Y, J and S in either case give sbzt 1 and take over the voucher fields. Any other value
      // gives sbzt 2, clears them and keeps sbyy as the reason.
      if (win::SameTextAscii(sfcg, "Y") || win::SameTextAscii(sfcg, "J") || win::SameTextAscii(sfcg, "S")) {
        result["sbzt"] = 1;
        result["yzpzxh"] = dao::TextOf(data, "yzpzxh");
        result["yzpzzldm"] = dao::TextOf(data, "yzpzzldm");
        result["sbjgxxxx"] = "";
      } else {
        result["sbzt"] = 2;
        result["yzpzxh"] = "";
        result["yzpzzldm"] = "";
        result["sbjgxxxx"] = dao::TextOf(data, "sbyy");
      }
      // The comparison above ignores case, so the code is stored in one form: "y" becomes "Y".
      result["sbjgcode"] = Upper(sfcg);
    } else {
      // A reply other than SUCCESS is an outcome too: it is recorded as sbzt 2 with the service's
      // message and code, and the method returns true so that SbFk stores it.
      result["sbzt"] = 2;
      result["yzpzxh"] = "";
      result["yzpzzldm"] = "";
      result["sbjgxxxx"] = request.GetErrorMessage();
      result["sbjgcode"] = request.GetErrorCode();
    }
    record = std::move(result);
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "ParseSbfk", e.what());
  } catch (...) {
    LogOperationException(kClass, "ParseSbfk", "unknown failure");
  }
  return Fail("申报反馈报文异常");
}

// ---- Void hooks ----

bool TRcsbMgrBase::SaveSbzfjl(Json& record) {
  Ref<IRcsbDAO> dao;
  GetRcsbDAO(dao);
  // An ID of -1 marks a record with no local row. Any other ID is handed to SbReset, and the
  // record itself is not changed.
  if (dao::IntOf(record, "ID") != -1) {
    std::string text = dao::Dump(record);
    if (dao->SbReset(text)) return true;
    return Fail(dao->GetErrorMsg());
  }
  // A record known only from the download: stored whole, with a line object per detail.
  Ref<IItems> lines(new TItems());
  // Without an sbmxList array the list of lines stays empty, and the record is still committed.
  auto details = record.find("sbmxList");
  if (details != record.end() && details->is_array())
    for (const Json& detail : *details) {
      Ref<IRcsbMx> line = NewRcsbMx();
      line->SetDwhdid("");
      line->SetSblsh(dao::TextOf(detail, "sblsh"));
      line->SetXxh(dao::TextOf(detail, "xxh"));
      line->SetSbjbjgDm(dao::TextOf(detail, "sbjbjgdm"));
      line->SetDwsbbm(dao::TextOf(detail, "dwsbbm"));
      line->SetHdscrq("");
      line->SetZsxmDm(dao::TextOf(detail, "zsxmdm"));
      line->SetZspmDm(dao::TextOf(detail, "zspmdm"));
      line->SetZszmDm(dao::TextOf(detail, "zszmdm"));
      line->SetJfrs(static_cast<int32_t>(dao::IntOf(detail, "jfrs")));
      line->SetJfjs(dao::FloatOf(detail, "jfjs"));
      // The detail calls the rate fl, while the line object calls it jfbl.
      line->SetJfbl(dao::FloatOf(detail, "fl"));
      line->SetYjfe(dao::FloatOf(detail, "yjfe"));
      line->SetSfyrymx(dao::IntOf(detail, "sfyrymx") != 0);
      line->SetJhsx(dao::TextOf(detail, "jhsx"));
      line->SetSfyxzrymx(dao::IntOf(detail, "sfyxzrymx") != 0);
      line->SetSjly(dao::TextOf(detail, "sjly"));
      line->SetZzgzze(dao::FloatOf(detail, "zzgzze"));
      line->SetXzsbfsdm(dao::TextOf(detail, "xzsbfsdm"));
      // The period of the detail, so the stored head keeps it.
      line->SetFkssqq(dao::TextOf(detail, "ssqq"));
      line->SetFkssqz(dao::TextOf(detail, "ssqz"));
      lines->Add(line.get());
    }
  // The record travels as JSON text and cannot hold an object, so mxlb carries the number of the
  // lent list. Both lent and lines must live until CommitData has returned.
  TLentItems lent = LendItems(lines.get());
  record["mxlb"] = lent.Number();
  std::string text = dao::Dump(record);
  if (!dao->CommitData(text)) return Fail(dao->GetErrorMsg());
  // CommitData works on text in place; parsing it again gives the caller the record as the DAO
  // left it.
  record = dao::ParseObject(text);
  return true;
}

// Goes through the same DAO update as SbFk. There is no handler here, so an exception from the DAO
// reaches the caller, as it does from SaveSbzfjl.
bool TRcsbMgrBase::UpdateZfjg(Json& record) {
  Ref<IRcsbDAO> dao;
  GetRcsbDAO(dao);
  if (dao->UpdateSbjg(dao::Dump(record))) return true;
  return Fail(dao->GetErrorMsg());
}

bool TRcsbMgrBase::IsOwnVoucherKind(std::string_view kind) { return win::SameTextAscii(kind, kOwnKind); }

// ---- Deduction result ----

bool TRcsbMgrBase::UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) {
  try {
    // Parsing an empty text would throw. As "null" it parses, fails the object check and gives the
    // same message without an entry in the exception log.
    const Json result = Json::parse(deductionResult.empty() ? std::string_view("null") : deductionResult);
    win::Currency wjkje, yjkje;
    // Without a readable unpaid amount the result says nothing about the payment.
    if (!result.is_object() || !AmountOf(result, "wjkje", wjkje)) return Fail(kNoDeduction);
    // The paid amount is optional and counts as zero when it cannot be read.
    if (!AmountOf(result, "yjkje", yjkje)) yjkje = win::Currency();
    const win::Currency zero;
    // Nothing unpaid gives 3, whatever yjkje says. With wjkje 60 and yjkje 40 the state is 2; with
    // wjkje 100 and yjkje 0 it stays 0, as it does for a negative wjkje. State 0 is written to the
    // store as well.
    int32_t state = 0;
    if (wjkje == zero) state = 3;
    else if (wjkje > zero && yjkje > zero) state = 2;
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    if (dao->UpdateJkzt(yzpzxh, state)) return true;
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "UpdateKkjg", e.what());
  } catch (...) {
    LogOperationException(kClass, "UpdateKkjg", "unknown failure");
  }
  return Fail(kNoDeduction);
}

}  // namespace declservice
