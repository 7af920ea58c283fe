// THdsbMgr: the assessed declaration manager (declservice/hdsbmgr.h).
#include "declservice/hdsbmgr.h"

#include <pugixml.hpp>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "baseservice/base64.h"
#include "baseservice/businessobject.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/declimpl.h"
#include "declservice/getters.h"
#include "declservice/items.h"
#include "declservice/rcsbmx.h"
#include "declservice/sbbase.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

// Downloads assessed items, offers them grouped and by period, and stores a declaration once it
// has been sent. HdsbxxXz posts the request and ParseHdxx fills assessed_, the list that
// BuildHdsbList and the office and period queries then read, so those give nothing before a
// download. SaveSbxx writes the record through the DAO and takes the sent lines out of assessed_.
// The table queries only pass through to the DAO. Apart from SaveSbxx, the operations catch
// standard exceptions, log them and report failure by their result or an empty list.
constexpr const char* kClass = "THdsbMgr";

int32_t Part(int32_t share, double fraction) { return static_cast<int32_t>(share * fraction); }

double RealOf(std::string_view text) {
  double value = 0;
  return win::TryStrToFloat(win::Trim(text), value) ? value : 0;
}

// Folds ASCII letters only and leaves other bytes alone, so multi-byte text survives and the
// result doesn't depend on the locale. Keys are compared in this form throughout.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Never returns null: an empty entry or one of another type throws, which is why callers use the
// result unchecked.
Ref<IRcsbMx> LineAt(IItems& list, int32_t index) {
  Ref<sorrel::IInterface> item;
  list.Get(index, item);
  Ref<IRcsbMx> line = item ? sorrel::QueryAs<IRcsbMx>(item) : Ref<IRcsbMx>();
  if (!line) throw std::runtime_error("list entry " + std::to_string(index) + " is no declaration line");
  return line;
}

// The data source an assessed item must have for the declaration type and collection
// mode; empty: every source.
std::string KeptSource(int32_t sbtype, std::string_view zsms) {
  if (sbtype == 0) return zsms == "01" ? "03" : "01";
  if (sbtype == 1) return "02";
  return {};
}

using TKey = std::function<std::string(IRcsbMx&)>;

// Moves every later item whose key equals the key at a position to the positions right
// after it, in the order met, and goes on after the gathered run.
void Gather(IItems& list, const TKey& key) {
  // Keys A, B, A, C, A become A, A, B, C, A and then A, A, A, C, B. The item swapped out lands
  // where the match stood, so items outside the run can change their relative order, as B and C do
  // here.
  const int32_t count = list.GetCount();
  int32_t start = 0;
  while (start < count) {
    const std::string at = Lower(key(*LineAt(list, start)));
    int32_t next = start + 1;
    for (int32_t j = start + 1; j < count; ++j)
      if (Lower(key(*LineAt(list, j))) == at) {
        if (j != next) list.Exchange(j, next);
        ++next;
      }
    start = next;
  }
}

}  // namespace

// Created once and afterwards only cleared and refilled, so the other methods use assessed_
// without a null test.
THdsbMgrBase::THdsbMgrBase() : assessed_(new TItems()) {}

// ---- The declaration tables ----

bool THdsbMgrBase::GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) {
  // A refusal by the DAO passes on its own message, whereas an exception is logged and the caller
  // sees the general SystemErrorText. The other table queries returning bool follow the same
  // pattern.
  try {
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    if (dao->GetData(filter, list, pageNo, pageSize)) return true;
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetData", e.what());
  }
  return Fail(SystemErrorText);
}

// Zero means either no matching rows or a failure; the exception is logged, but no error text is
// set here.
int32_t THdsbMgrBase::GetCount(std::string_view filter) {
  try {
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    return dao->GetCount(filter);
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetCount", e.what());
  }
  return 0;
}

bool THdsbMgrBase::GetAllWjkjl(std::string& list) {
  try {
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    if (dao->GetAllWjkjl(list, 1)) return true;
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetAllWjkjl", e.what());
  }
  return Fail(SystemErrorText);
}

bool THdsbMgrBase::GetAllSbdfkjl(std::string& list) {
  try {
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    if (dao->GetAllSbdfkjl(list, 1)) return true;
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetAllSbdfkjl", e.what());
  }
  return Fail(SystemErrorText);
}

bool THdsbMgrBase::GetLastSsq(std::string& period) {
  try {
    Ref<IRcsbDAO> dao;
    GetRcsbDAO(dao);
    if (dao->GetLastSsq(period)) return true;
    return Fail(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetLastSsq", e.what());
  }
  return Fail(SystemErrorText);
}

// ---- Assessed items ----

int32_t THdsbMgrBase::HdsbxxXz(int32_t sbtype, std::string_view zsms, int32_t share,
                               sorrel::ICustomProgress* progress) {
  dao::TTrace trace("THdsbMgr.HdsbxxXz");
  // Stays -1 unless the download and the parsing both succeed, so callers can tell failure from 0,
  // a successful answer without items.
  int32_t result = -1;
  try {
    // Emptied before anything can fail, so a failed download doesn't leave the items of an earlier
    // one on offer.
    assessed_->Clear();
    StepProgress(progress, Part(share, 0.1));
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
    TServiceExchange exchange("0007", "yblsh");
    exchange.Body()["kjywrdjxh"] = payer->GetDJXH();
    if (exchange.Post(progress, Part(share, 0.7), {baseservice::NetPostPolled})) {
      if (ParseHdxx(exchange.Request(), sbtype, zsms)) result = assessed_->GetCount();
      StepProgress(progress, Part(share, 0.2));
    } else {
      // Code 30001 counts as an empty result here, just as ParseHdxx treats it inside the answer,
      // though the error text is still set.
      if (exchange.Request().GetErrorCode() == "30001") result = 0;
      SetErrorText(exchange.ErrorText());
    }
  } catch (const std::exception& e) {
    LogOperationException(kClass, "HdsbxxXz", e.what());
  } catch (...) {
    LogOperationException(kClass, "HdsbxxXz", "unknown failure");
  }
  return result;
}

bool THdsbMgrBase::ParseHdxx(baseservice::IRequest& request, int32_t sbtype, std::string_view zsms) {
  try {
    assessed_->Clear();
    const std::string xml = baseservice::DecodeBase64Text(request.GetResponseData());
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
    if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    if (!root) throw std::runtime_error("XML: no document element");
    const std::string code = root.child("code").text().get();
    // Returns true with assessed_ already cleared, so HdsbxxXz reports a count of 0.
    if (code == "30001") return true;
    if (code != "00000") return Fail(MarkedCodeText(code, root.child("message").text().get()));
    const pugi::xml_node list = root.child("sbfDwhzHdxxList");
    if (!list) return Fail("局端报文缺少节点：<sbfDwhzHdxxList>");
    const std::string kept = KeptSource(sbtype, zsms);
    // The same condition selects the finer ordering in BuildHdsbList; keep the two in step, or the
    // group numbers and the order of the lines will follow different rules.
    const bool byPeriod = zsms == "00" && sbtype == 0;
    Ref<IRcsbmxDAO> stored;
    GetRcsbmxDAO(stored);
    std::vector<std::string> keys;
    win::TStringList values;
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
      // Skips comments and text nodes between the item elements.
      if (child.type() != pugi::node_element) continue;
      XmlChildrenToList(child, values);
      // For sbtype 0 with zsms "01" only items whose sjly is "03" pass; with sbtype 2 kept is
      // empty and nothing is filtered out.
      if (!kept.empty() && values.Values("sjly") != kept) continue;
      // An item whose dwhdid and sblsh are already among the stored lines is not offered a second
      // time.
      if (stored->MxExists(values.Values("dwhdid"), values.Values("sblsh"))) continue;
      Ref<IRcsbMx> item = NewRcsbMx();
      item->SetZbID(-1);
      item->SetDwhdid(values.Values("dwhdid"));
      item->SetSblsh(values.Values("sblsh"));
      item->SetXxh(values.Values("xxh"));
      item->SetZgswjgDm(values.Values("zgswjgDm"));
      item->SetSbjbjgDm(values.Values("sbjbjgDm"));
      item->SetDwsbbm(values.Values("dwsbbm"));
      item->SetHdscrq(values.Values("hdscrq"));
      item->SetFkssqq(values.Values("fkssqq"));
      item->SetFkssqz(values.Values("fkssqz"));
      item->SetZsxmDm(values.Values("zsxmDm"));
      item->SetZspmDm(values.Values("zspmDm"));
      item->SetZszmDm(values.Values("zszmDm"));
      const double jfrs = RealOf(values.Values("jfrs"));
      // The range is tested before the cast because converting an out-of-range double to int32_t
      // is undefined. "12.9" becomes 12 and "3000000000" becomes 0; a NaN fails both comparisons
      // and gives 0 as well.
      item->SetJfrs(jfrs >= -2147483648.0 && jfrs <= 2147483647.0 ? static_cast<int32_t>(jfrs) : 0);
      item->SetJfjs(RealOf(values.Values("jfjs")));
      item->SetJfbl(RealOf(values.Values("jfbl")));
      item->SetYjfe(RealOf(values.Values("yjfe")));
      item->SetSfyrymx(values.Values("sfczmx") == "1");
      item->SetSfyxzrymx(false);
      item->SetJhsx(values.Values("jhsx"));
      item->SetSjly(values.Values("sjly"));
      item->SetZzgzze(RealOf(values.Values("zzgzze")));
      item->SetXzsbfsdm(values.Values("xzSbfsDm"));
      item->SetZjtzlsh(values.Values("zjtzlsh"));
      item->SetSelected(false);
      const std::string key = Lower(byPeriod ? values.Values("zgswjgDm") + values.Values("fkssqq") +
                                                   values.Values("fkssqz")
                                             : values.Values("zgswjgDm"));
      // Groups are numbered in the order their keys are first met: offices A, B, A get 0, 1, 0.
      // Skipped items never reach this point, so the numbers have no gaps.
      size_t group = 0;
      while (group < keys.size() && keys[group] != key) ++group;
      if (group == keys.size()) keys.push_back(key);
      item->SetGroupIndex(static_cast<int32_t>(group));
      assessed_->Add(item.get());
    }
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "ParseHdxx", e.what());
  } catch (...) {
    LogOperationException(kClass, "ParseHdxx", "unknown failure");
  }
  try {
    // A failure halfway through would otherwise leave the items read so far on offer as if they
    // were the full answer.
    assessed_->Clear();
  } catch (...) {
    // The items stay as they are.
  }
  return Fail("核定信息解析错误");
}

bool THdsbMgrBase::BuildHdsbList(int32_t sbtype, std::string_view zsms, Ref<IItems>& lines) {
  try {
    // A separate list is sorted so that assessed_ keeps its download order. The entries are the
    // same line objects, not copies, which RemoveAssessed relies on later.
    Ref<IItems> list(new TItems());
    for (int32_t i = 0; i < assessed_->GetCount(); ++i) list->Add(LineAt(*assessed_, i).get());
    const int32_t count = list->GetCount();
    // Exchange sort, ascending by start of period. The values are compared as text, so the order
    // is chronological only for a fixed-width, year-first form.
    for (int32_t i = 0; i < count; ++i)
      for (int32_t j = i + 1; j < count; ++j)
        if (Lower(LineAt(*list, j)->GetFkssqq()) < Lower(LineAt(*list, i)->GetFkssqq())) list->Exchange(i, j);
    Gather(*list, [](IRcsbMx& l) { return l.GetZgswjgDm(); });
    if (zsms == "00" && sbtype == 0) {
      const TKey period = [](IRcsbMx& l) { return l.GetZgswjgDm() + l.GetFkssqq() + l.GetFkssqz(); };
      const TKey agency = [period](IRcsbMx& l) { return period(l) + l.GetSbjbjgDm(); };
      const TKey unit = [agency](IRcsbMx& l) { return agency(l) + l.GetDwsbbm(); };
      const TKey levy = [unit](IRcsbMx& l) { return unit(l) + l.GetZsxmDm(); };
      // Each key extends the one before it, so a pass moves lines only within the runs already
      // gathered and the coarser grouping survives. Running the finer keys first would let a later
      // pass break up their runs.
      for (const TKey* key : {&period, &agency, &unit, &levy}) Gather(*list, *key);
    } else {
      Gather(*list, [](IRcsbMx& l) { return l.GetZgswjgDm() + l.GetZjtzlsh(); });
    }
    lines = list;
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "BuildHdsbList", e.what());
  }
  // Hands back an empty list on failure, so lines is not left holding an earlier result.
  lines = Ref<IItems>(new TItems());
  return Fail(SystemErrorText);
}

// Gives each office once, in the order met and in its first spelling; "a1" after "A1" is dropped.
// After an exception the list still holds the offices found up to then, and only the result shows
// that it is incomplete.
bool THdsbMgrBase::GetHdSwjglb(std::string& list) {
  Json out = Json::array();
  bool ok = true;
  try {
    std::unordered_set<std::string> met;
    for (int32_t i = 0; i < assessed_->GetCount(); ++i) {
      const std::string office = LineAt(*assessed_, i)->GetZgswjgDm();
      if (met.insert(Lower(office)).second) out.push_back(Json{{"swjgdm", office}});
    }
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetHdSwjglb", e.what());
    ok = false;
  }
  list = dao::Dump(out);
  return ok;
}

bool THdsbMgrBase::GetSsqzlb(std::string_view swjgdm, std::string& list) {
  try {
    Json out = Json::array();
    std::unordered_set<std::string> met;
    for (int32_t i = 0; i < assessed_->GetCount(); ++i) {
      Ref<IRcsbMx> item = LineAt(*assessed_, i);
      if (!win::SameTextAscii(item->GetZgswjgDm(), swjgdm)) continue;
      const std::string from = item->GetFkssqq(), to = item->GetFkssqz();
      // The line break keeps the two parts apart in the key: without it "1" with "23" and "12"
      // with "3" would count as the same period.
      if (met.insert(Lower(from + '\n' + to)).second) out.push_back(Json{{"ssqq", from}, {"ssqz", to}});
    }
    list = dao::Dump(out);
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetSsqzlb", e.what());
  }
  list = "[]";
  return false;
}

// Covers all offices, unlike GetSsqzlb, and returns the periods sorted. With no result to report,
// a failure looks the same as having no periods: "[]".
void THdsbMgrBase::GetHdSsqList(std::string& list) {
  Json out = Json::array();
  try {
    std::unordered_set<std::string> met;
    for (int32_t i = 0; i < assessed_->GetCount(); ++i) {
      Ref<IRcsbMx> item = LineAt(*assessed_, i);
      const std::string from = item->GetFkssqq(), to = item->GetFkssqz();
      const std::string key = Lower(from + to);
      if (!met.insert(key).second) continue;
      // Finds the first entry with a greater key, so out is sorted after each insertion: with b
      // and d present, c goes in at position 1.
      size_t at = 0;
      while (at < out.size() &&
             !(Lower(out[at]["ssqq"].get<std::string>() + out[at]["ssqz"].get<std::string>()) > key))
        ++at;
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Json{{"ssqq", from}, {"ssqz", to}});
    }
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetHdSsqList", e.what());
    out = Json::array();
  }
  list = dao::Dump(out);
}

// ---- Storing a sent declaration ----

bool THdsbMgrBase::SaveSbxx(IItems* lines, Json& record) {
  struct TRemoveOnExit {
    THdsbMgrBase& owner;
    IItems* lines;
    // The destructor runs during unwinding too, and an exception leaving it would end the program,
    // so everything is swallowed.
    ~TRemoveOnExit() {
      try {
        owner.RemoveAssessed(lines);
      } catch (...) {
        // The items stay offered; the authority's record download shows the declaration.
      }
    }
  };
  // The authority accepted the lines: they are not offered again, stored or not.
  TRemoveOnExit remove{*this, lines};
  // The guard above already exists at this point, so even this throw runs the removal, which
  // accepts a null list.
  if (!lines || lines->GetCount() < 1) throw std::runtime_error("no declaration line");
  // Read once so that sbsj and sbdh describe the same second.
  const win::TDateTime now = win::Now();
  Ref<IRcsbMx> first = LineAt(*lines, 0);
  record["sbzl"] = 1;
  record["sbsj"] = win::FormatDateTime("yyyy-mm-dd hh:nn:ss", now);
  record["sbdh"] = win::FormatDateTime("mmddhhnnss", now);
  // Office and source come from the first line alone, so the lines passed in should agree on both.
  record["swjgdm"] = first->GetZgswjgDm();
  record["sjly"] = first->GetSjly();
  // Summed in 64 bits because the counts of several lines can together exceed the int32_t range.
  int64_t jfzrs = 0;
  win::Currency yjfehj;
  for (int32_t i = 0; i < lines->GetCount(); ++i) {
    Ref<IRcsbMx> line = LineAt(*lines, i);
    jfzrs += line->GetJfrs();
    // Each amount is converted before adding, as sums of doubles drift: 0.1 plus 0.2 is not
    // exactly 0.3.
    const std::optional<win::Currency> amount = win::Currency::FromDouble(line->GetYjfe());
    if (!amount) throw std::runtime_error("amount out of range");
    yjfehj += *amount;
  }
  record["jfzrs"] = jfzrs;
  record["yjfehj"] = yjfehj.ToDouble();
  record["sbzt"] = 0;
  record["jkzt"] = 0;
  // The record carries a number standing for the lines instead of the lines themselves; lent stays
  // in scope until CommitData has returned.
  TLentItems lent = LendItems(lines);
  record["mxlb"] = lent.Number();
  Ref<IRcsbDAO> dao;
  GetRcsbDAO(dao);
  std::string text = dao::Dump(record);
  if (!dao->CommitData(text)) return Fail(dao->GetErrorMsg());
  // CommitData can change the text, so the record is read back for the caller to see the result.
  // After a refusal, record keeps the fields filled in above.
  record = dao::ParseObject(text);
  return true;
}

// Matches by object identity, not by content, so only lines taken from assessed_ itself are
// removed; an equal copy stays. Empty entries are skipped, and a line listed twice finds no match
// the second time.
void THdsbMgrBase::RemoveAssessed(IItems* lines) {
  if (!lines) return;
  for (int32_t i = 0; i < lines->GetCount(); ++i) {
    Ref<sorrel::IInterface> sent;
    lines->Get(i, sent);
    if (!sent) continue;
    Ref<IRcsbMx> line = sorrel::QueryAs<IRcsbMx>(sent);
    // Running from the end and leaving the loop right after Delete means no index is used once the
    // positions have shifted.
    for (int32_t j = assessed_->GetCount() - 1; j >= 0; --j) {
      Ref<sorrel::IInterface> item;
      assessed_->Get(j, item);
      Ref<IRcsbMx> candidate = item ? sorrel::QueryAs<IRcsbMx>(item) : Ref<IRcsbMx>();
      if (candidate && line && candidate.get() == line.get()) {
        assessed_->Delete(j);
        break;
      }
    }
  }
}

namespace {
constexpr sorrel::TGUID kIids[] = {IHdsbMgr::IID, baseservice::IBusinessObject::IID};
}  // namespace

// Ties the name "THdsbMgr" to the factory that creates it and to the interface ids in kIids.
const sorrel::ServiceClass HdsbMgrServiceClass{"THdsbMgr", &baseservice::CreateBusinessObject<THdsbMgr>, kIids};

}  // namespace declservice
