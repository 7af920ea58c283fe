// TRcsbMx: one daily-declaration line and its employee lines (declservice/rcsbmx.h).
#include "declservice/rcsbmx.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "baseservice/base64.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/commutils.h"
#include "declservice/getters.h"
#include "declservice/sbbase.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace declservice {
namespace {

using dao::Json;
using sorrel::Ref;

constexpr const char* kClass = "TRcsbMx";
constexpr const char* kEmployeeDownloadFailed = "职工信息下载错误";
constexpr const char* kBadReply = "反馈报文异常";
constexpr const char* kNotReadyYet = "数据正在处理中，请稍后重试。";
constexpr const char* kNoTarget = "目标文件不存在。";
constexpr const char* kNothingToExport = "无人员信息可导出。";
// Rows of one data sheet of the export.
constexpr int kRowsPerSheet = 5000;

// Cuts off the fraction: a share of 25 at 0.1 gives 2.
int32_t Part(int32_t share, double fraction) { return static_cast<int32_t>(share * fraction); }

// A real of the reply; 0 when the text is no number.
double RealOf(std::string_view text) {
  double value = 0;
  return win::TryStrToFloat(win::Trim(text), value) ? value : 0;
}

// Touches ASCII letters and nothing else, so Chinese names in a search stay byte for byte the same
// while letters in names and numbers match in either case.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Trimming makes a filter field of blanks equal to an empty one, which MemorySearch takes as no
// condition.
std::string TrimmedLower(const Json& filter, std::string_view key) { return Lower(win::Trim(dao::TextOf(filter, key))); }

// The XML document of a reply; throws when the text is none.
void LoadXml(pugi::xml_document& document, const std::string& xml) {
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) throw std::runtime_error(std::string("XML: ") + parsed.description());
  if (!document.document_element()) throw std::runtime_error("XML: no document element");
}

// pugixml returns a null node for a missing child and an empty text for that node, so absence
// reads as "". A reply without its result code therefore fails the check for "00000" instead of
// crashing.
std::string ChildText(const pugi::xml_node& node, const char* name) { return node.child(name).text().get(); }

// fl x 100 with up to 15 significant digits and "%": 0.0075 gives "0.75%".
std::string RateText(double fl) {
  // Multiplying can leave noise in the last binary digits, as 0.07 * 100 does; fifteen digits
  // round it away and give "7%".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", fl * 100);
  return std::string(buffer) + "%";
}

// Pads with zeros on the left: 7 at three digits gives "007". A number that is already longer is
// kept whole.
std::string Numbered(size_t number, size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

}  // namespace

TRcsbMx::TRcsbMx() {
  SetErrorText("");
  searchXm_.clear();
  searchZjlx_.clear();
  searchZjhm_.clear();
  employees_ = dao::Json::array();
  searchResults_ = dao::Json::array();
  // False means that the employee lines have not been fetched. Both downloads return at once when
  // it is true, so a caller that wants a fresh download has to reset it.
  sfyxzrymx_ = false;
}

// ---- Downloads ----

bool TRcsbMx::YgmxhdxxXz(bool save, sorrel::ICustomProgress* progress, int32_t share) {
  dao::TTrace trace("THdsbMx.YgmxhdxxXz");
  if (sfyxzrymx_) return true;
  try {
    // The parts are 0.1, 0.4, 0.2 and 0.3 of the share. The last one is stepped just when
    // employees are stored, so a run without saving ends at 0.7.
    StepProgress(progress, Part(share, 0.1));
    TServiceExchange exchange("0010", "yblsh");
    exchange.Body()["hdid"] = dwhdid_;
    // The outcome asked for is NetPostPolled, whereas the manager's SbFk asks for NetPostDone; the
    // polling takes its own part of the progress.
    if (!exchange.Post(progress, Part(share, 0.4), {baseservice::NetPostPolled})) {
      SetErrorText(exchange.ErrorText());
      return false;
    }
    bool ok = ParseYgmxhd(exchange.Request());
    StepProgress(progress, Part(share, 0.2));
    // An empty list is a valid result here: nothing is stored, ok stays true and the line counts
    // as downloaded. SbmxjlXz treats an empty list differently.
    if (save && ok && !employees_.empty()) {
      ok = StoreEmployees();
      StepProgress(progress, Part(share, 0.3));
    }
    // Follows the outcome of the store too. If the commit fails the flag stays false, and the next
    // call downloads again.
    sfyxzrymx_ = ok;
    return ok;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMx", "YgmxhdxxXz", e.what());
  } catch (...) {
    LogOperationException("THdsbMx", "YgmxhdxxXz", "unknown failure");
  }
  SetErrorText(kEmployeeDownloadFailed);
  return false;
}

bool TRcsbMx::ParseYgmxhd(baseservice::IRequest& request) {
  dao::TTrace trace("THdsbMx.ParseYgmxhd");
  // The cached search results belong to the old employees. With the three keys cleared,
  // MemorySearch cannot take them for current: a filter with a condition differs from the empty
  // keys, and an empty filter always scans.
  searchXm_.clear();
  searchZjlx_.clear();
  searchZjhm_.clear();
  employees_ = Json::array();
  try {
    if (!win::SameTextAscii(request.GetResponseType(), "SUCCESS")) {
      SetErrorText(BracketedCodeText(request.GetErrorCode(), request.GetErrorMessage()));
      return false;
    }
    const std::string xml = TCommUtils::DecodeData(request.GetResponseData(), false);
    pugi::xml_document document;
    LoadXml(document, xml);
    const pugi::xml_node root = document.document_element();
    const std::string code = ChildText(root, "code");
    // Compared as text, so the five zeros must match exactly. A missing code is an error as well.
    if (code != "00000") {
      SetErrorText(MarkedCodeText(code, ChildText(root, "message")));
      return false;
    }
    const pugi::xml_node list = root.child("sbfYghdmxList");
    // A missing list node is an error, while a node that is present but has no entries gives an
    // empty list and success.
    if (!list) {
      SetErrorText("反馈报文缺少<sbfYghdmxList>节点。");
      return false;
    }
    std::unordered_set<std::string> met;
    win::TStringList values;
    // Collected in a local array and moved into employees_ after the loop, so an exception in the
    // middle cannot leave half a list behind.
    Json lines = Json::array();
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
      // Employee entries are elements; other nodes between them are passed over.
      if (child.type() != pugi::node_element) continue;
      XmlChildrenToList(child, values);
      const std::string print =
          TCommonUtils::MD5Fingerprint({values.Values("xm"), values.Values("sfzjlxDm"), values.Values("sfzjhm")});
      // Name, document type and document number together identify an employee. The first entry
      // wins: if a second one with the same three values has another jfjs, it is dropped, not
      // added up.
      if (!met.insert(print).second) continue;
      Json line = Json::object();
      line["dwhdid"] = dwhdid_;
      line["rydjxh"] = values.Values("yghdid");
      line["xm"] = values.Values("xm");
      line["zjlx"] = values.Values("sfzjlxDm");
      line["zjhm"] = values.Values("sfzjhm");
      // The period, the offices and dwsbbm come from this object and not from the reply, so they
      // must be set before the download.
      line["ssqq"] = fkssqq_;
      line["ssqz"] = fkssqz_;
      line["swjgdm"] = zgswjgDm_;
      line["sbjbjgdm"] = sbjbjgDm_;
      line["dwsbbm"] = dwsbbm_;
      line["grsbbm"] = values.Values("ygsbbm");
      line["zsxmdm"] = values.Values("zsxmDm");
      line["zspmdm"] = values.Values("zspmDm");
      line["zszmdm"] = values.Values("zszmDm");
      line["jfjs"] = RealOf(values.Values("jfjs"));
      // This reply names the rate jfbl, but the employee line keeps it as fl, the key that the
      // export reads. A value that is no number becomes 0.
      line["fl"] = RealOf(values.Values("jfbl"));
      line["yjfe"] = RealOf(values.Values("yjfe"));
      line["zzgz"] = RealOf(values.Values("zzgz"));
      lines.push_back(std::move(line));
    }
    employees_ = std::move(lines);
    return true;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMx", "ParseYgmxhd", e.what());
  } catch (...) {
    LogOperationException("THdsbMx", "ParseYgmxhd", "unknown failure");
  }
  SetErrorText(kBadReply);
  employees_ = Json::array();
  return false;
}

bool TRcsbMx::SbmxjlXz(std::string_view yzpzxh, sorrel::ICustomProgress* progress, int32_t share) {
  if (sfyxzrymx_) return true;
  try {
    // The parts are 0.1, 0.7, 0.1 and 0.1; a share of 100 steps 10, 70, 10 and 10 when the whole
    // run succeeds.
    StepProgress(progress, Part(share, 0.1));
    TServiceExchange exchange("0022", "yblsh");
    // The voucher number comes from the caller, while sblsh and xxh come from this line and have
    // to be set before the call.
    exchange.Body()["yzpzxh"] = std::string(yzpzxh);
    exchange.Body()["sblsh"] = sblsh_;
    exchange.Body()["xxh"] = xxh_;
    if (!exchange.Post(progress, Part(share, 0.7), {baseservice::NetPostPolled})) {
      SetErrorText(exchange.ErrorText());
      return false;
    }
    if (!ParseSbmxjlCxFk(exchange.Request())) return false;
    StepProgress(progress, Part(share, 0.1));
    // An empty list is taken as still being processed. The flag stays false, so the user can try
    // again later.
    if (employees_.empty()) {
      SetErrorText(kNotReadyYet);
      return false;
    }
    if (!StoreEmployees()) return false;
    StepProgress(progress, Part(share, 0.1));
    // Set last, after the employees are stored; each earlier failure leaves the line open for
    // another download.
    sfyxzrymx_ = true;
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "SbmxjlXz", e.what());
  } catch (...) {
    LogOperationException(kClass, "SbmxjlXz", "unknown failure");
  }
  SetErrorText(SystemErrorText);
  return false;
}

bool TRcsbMx::ParseSbmxjlCxFk(baseservice::IRequest& request) {
  employees_ = Json::array();
  try {
    const std::string xml = baseservice::DecodeBase64Text(request.GetResponseData());
    pugi::xml_document document;
    LoadXml(document, xml);
    const pugi::xml_node root = document.document_element();
    const std::string code = ChildText(root, "cljgcode");
    if (code != "00000") {
      SetErrorText(MarkedCodeText(code, ChildText(root, "message")));
      return false;
    }
    const pugi::xml_node list = root.child("sbfRysbMxList");
    if (!list) {
      SetErrorText("反馈报文缺少<sbfRysbMxList>节点");
      return false;
    }
    Ref<baseservice::IKjywrInfo> payer;
    baseservice::GetKjywrInfo(payer);
    if (!payer) throw std::runtime_error("no payer");
    // Read once before the loop, since the employee lookup for each entry needs it together with
    // sbbm and sbjbjgDm_.
    const std::string djxh = payer->GetDJXH();
    Ref<IEmployeeService> employees;
    GetEmployeeService(employees);
    win::TStringList values;
    Json lines = Json::array();
    for (pugi::xml_node child = list.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      XmlChildrenToList(child, values);
      const std::string sbbm = values.Values("sbbm");
      // Created anew for each entry, so no field of the previous employee can carry over.
      TYgcbxxEntity employee;
      std::string error;
      // Name and document data are not taken from the reply but looked up by sbbm. An entry whose
      // lookup fails is left out and its error text dropped, so employees_ can be shorter than the
      // reply.
      if (!employees->GetRyxxByGrsbbm(djxh, employee, sbbm, sbjbjgDm_, error)) continue;
      Json line = Json::object();
      line["dwhdid"] = dwhdid_;
      line["rydjxh"] = employee.rydjxh;
      line["xm"] = employee.xm;
      line["zjlx"] = employee.zjlx;
      line["zjhm"] = employee.zjhm;
      line["ssqq"] = fkssqq_;
      line["ssqz"] = fkssqz_;
      line["swjgdm"] = zgswjgDm_;
      line["sbjbjgdm"] = sbjbjgDm_;
      line["dwsbbm"] = dwsbbm_;
      line["grsbbm"] = sbbm;
      line["zsxmdm"] = values.Values("zsxmDm");
      line["zspmdm"] = values.Values("zspmDm");
      line["zszmdm"] = values.Values("zszmDm");
      line["jfjs"] = RealOf(values.Values("jfjs"));
      line["fl"] = RealOf(values.Values("fl"));
      line["yjfe"] = RealOf(values.Values("yjfe"));
      line["zzgz"] = RealOf(values.Values("zggz"));
      lines.push_back(std::move(line));
    }
    employees_ = std::move(lines);
    return true;
  } catch (const std::exception& e) {
    LogOperationException(kClass, "ParseSbmxjlCxFk", e.what());
  } catch (...) {
    LogOperationException(kClass, "ParseSbmxjlCxFk", "unknown failure");
  }
  SetErrorText(SystemErrorText);
  // Drops whatever was there before the failure, so the caller sees an empty list together with
  // the error text.
  employees_ = Json::array();
  return false;
}

// Commits employees_ under zbID_ and passes on the DAO's message when it refuses. There is no
// handler here; both downloads call it inside their own try block.
bool TRcsbMx::StoreEmployees() {
  Ref<IRcsbRyxxDAO> dao;
  GetRcsbRyxxDAO(dao);
  Json record = Json::object();
  record["zbID"] = zbID_;
  record["data"] = employees_;
  std::string text = dao::Dump(record);
  if (dao->CommitData(text)) return true;
  SetErrorText(dao->GetErrorMsg());
  return false;
}

// ---- Paging and search ----

bool TRcsbMx::GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) {
  // Without a positive zbID_ the line has no stored row, so the page comes from the employees in
  // memory. GetCount draws the same border, which keeps count and pages consistent.
  if (zbID_ <= 0) return GetDataFromMemory(filter, list, pageNo, pageSize);
  try {
    Ref<IRcsbRyxxDAO> dao;
    GetRcsbRyxxDAO(dao);
    if (dao->GetData(filter, list, pageNo, pageSize)) return true;
    SetErrorText(dao->GetErrorMsg());
  } catch (const std::exception& e) {
    LogOperationException(kClass, "GetData", e.what());
    SetErrorText(SystemErrorText);
  }
  return false;
}

int32_t TRcsbMx::GetCount(std::string_view filter) {
  dao::TTrace trace("THdsbMx.GetCount");
  try {
    if (zbID_ >= 1) {
      Ref<IRcsbRyxxDAO> dao;
      GetRcsbRyxxDAO(dao);
      return dao->GetCount(filter);
    }
    // A failed search counts as 0, so the caller cannot tell it from a search without matches.
    return MemorySearch(filter) ? static_cast<int32_t>(searchResults_.size()) : 0;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMx", "GetCount", e.what());
  } catch (...) {
    LogOperationException("THdsbMx", "GetCount", "unknown failure");
  }
  return 0;
}

bool TRcsbMx::GetDataFromMemory(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) {
  dao::TTrace trace("THdsbMx.GetDataFromMemory");
  try {
    Json out = Json::array();
    // Gives the caller a valid empty array before the search can fail.
    list = dao::Dump(out);
    if (!MemorySearch(filter)) return false;
    const size_t count = searchResults_.size();
    // Pages count from 1. When either number is below 1 the whole result is returned; ExportToXLS
    // relies on this with -1 and -1.
    if (pageNo >= 1 && pageSize >= 1) {
      // Page 2 of size 20 covers the indexes 20 to 39; a page beyond the end comes out empty. The
      // casts come before the multiplication, so the product is not formed in int32_t.
      const size_t from = static_cast<size_t>(pageNo - 1) * static_cast<size_t>(pageSize);
      const size_t to = static_cast<size_t>(pageNo) * static_cast<size_t>(pageSize);
      for (size_t i = from; i < to && i < count; ++i) out.push_back(searchResults_[i]);
    } else {
      out = searchResults_;
    }
    list = dao::Dump(out);
    return true;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMx", "GetDataFromMemory", e.what());
  } catch (...) {
    LogOperationException("THdsbMx", "GetDataFromMemory", "unknown failure");
  }
  return false;
}

bool TRcsbMx::MemorySearch(std::string_view filterText) {
  dao::TTrace trace("THdsbMx.MemorySearch");
  try {
    const Json filter = dao::ParseObject(filterText);
    const std::string xm = TrimmedLower(filter, "xm");
    const std::string zjlx = TrimmedLower(filter, "zjlx");
    const std::string zjhm = TrimmedLower(filter, "zjhm");
    // The same filter reuses the last results, which spares a new scan for each page and count. A
    // filter without conditions is excluded, because three empty keys are also the state before
    // the first search.
    if (win::SameTextAscii(xm, searchXm_) && win::SameTextAscii(zjlx, searchZjlx_) &&
        win::SameTextAscii(zjhm, searchZjhm_) && !(xm.empty() && zjlx.empty() && zjhm.empty()))
      return true;
    Json results = Json::array();
    for (const Json& line : employees_) {
      // The conditions given must all hold. Name and document number match on a part, so "12"
      // finds "3123", while the document type must match as a whole.
      if (!xm.empty() && Lower(dao::TextOf(line, "xm")).find(xm) == std::string::npos) continue;
      if (!zjlx.empty() && !win::SameTextAscii(zjlx, dao::TextOf(line, "zjlx"))) continue;
      if (!zjhm.empty() && Lower(dao::TextOf(line, "zjhm")).find(zjhm) == std::string::npos) continue;
      results.push_back(line);
    }
    // Results and keys are replaced after the scan has finished; an exception during the scan
    // leaves the previous search intact.
    searchResults_ = std::move(results);
    searchXm_ = xm;
    searchZjlx_ = zjlx;
    searchZjhm_ = zjhm;
    return true;
  } catch (const std::exception& e) {
    LogOperationException("THdsbMx", "MemorySearch", e.what());
  } catch (...) {
    LogOperationException("THdsbMx", "MemorySearch", "unknown failure");
  }
  return false;
}

// ---- Export ----

bool TRcsbMx::ExportToXLS(std::string_view fileName, std::string_view filter, int32_t share,
                          sorrel::ICustomProgress* progress) {
  try {
    const std::string file = win::NativePath(fileName);
    // The file must already exist: it supplies the template sheet and is also the target that gets
    // saved.
    if (!win::FileExists(file)) {
      SetErrorText(kNoTarget);
      return false;
    }
    // The start takes 5 percent of the share; the other 95 are spread over the rows below.
    StepProgress(progress, static_cast<int32_t>(std::lround(share * 0.05)));
    std::string text;
    const bool read = GetData(filter, text, -1, -1);
    // A failed read is handled like an empty result, so the user gets the message that there is
    // nothing to export.
    const Json rows = read ? dao::ParseArray(text) : Json::array();
    if (rows.empty()) {
      SetErrorText(kNothingToExport);
      return false;
    }
    Ref<IDictionary> zjlxNames;
    GetZjlxDictionary(zjlxNames);
    workbook::TWorkbook book;
    book.Open(file);
    // Sheet 0 is the template: it is copied for each data sheet and not written to itself.
    workbook::TWorksheet* sheet = &book.AppendSheetCopy(0);
    // The width follows the total, so the numbers align: with 12000 rows the first is "00001".
    const size_t digits = std::to_string(rows.size()).size();
    const double perRow = share * 0.95 / static_cast<double>(rows.size());
    double accumulated = 0;
    // Writing starts at row index 1, which leaves row 0 of the copy as the template has it.
    int row = 1;
    size_t number = 0;
    for (const Json& line : rows) {
      // Each sheet takes the row indexes 1 to 5000; 12000 employees give three sheets with 5000,
      // 5000 and 2000.
      if (row > kRowsPerSheet) {
        sheet = &book.AppendSheetCopy(0);
        row = 1;
      }
      std::string zjlxName;
      // Without a dictionary the type name stays empty and the row is still written.
      if (zjlxNames) zjlxNames->GetMc(dao::TextOf(line, "zjlx"), zjlxName);
      // The number runs on across sheets and does not start again with a new one.
      sheet->SetCellText(0, row, Numbered(++number, digits));
      sheet->SetCellText(1, row, dao::TextOf(line, "xm"));
      sheet->SetCellText(2, row, zjlxName);
      sheet->SetCellText(3, row, dao::TextOf(line, "zjhm"));
      sheet->SetCellText(4, row, TCommonUtils::FormatMoney(dao::FloatOf(line, "zzgz")));
      sheet->SetCellText(5, row, TCommonUtils::FormatMoney(dao::FloatOf(line, "jfjs")));
      sheet->SetCellText(6, row, RateText(dao::FloatOf(line, "fl")));
      sheet->SetCellText(7, row, TCommonUtils::FormatMoney(dao::FloatOf(line, "yjfe")));
      sheet->SetCellText(8, row, dao::TextOf(line, "grsbbm"));
      ++row;
      accumulated += perRow;
      // Progress is reported in whole steps. With a share of 100 and 1000 rows each row adds
      // 0.095, so the first step comes after 11 rows.
      if (accumulated >= 1) {
        StepProgress(progress, static_cast<int32_t>(accumulated));
        accumulated = 0;
      }
    }
    // Removed after the last copy has been made, since each AppendSheetCopy(0) needs the template
    // at index 0.
    book.DeleteSheet(0);
    book.Save();
    return true;
  } catch (const std::exception& e) {
    // Unlike the downloads, the export shows the exception's own text to the user.
    SetErrorText(e.what());
    LogOperationException(kClass, "ExportToXLS", e.what());
  } catch (...) {
    SetErrorText(SystemErrorText);
    LogOperationException(kClass, "ExportToXLS", "unknown failure");
  }
  return false;
}

// Hands out a new line already held by a counted reference; the manager's SaveSbzfjl builds its
// lines through this function.
sorrel::Ref<IRcsbMx> NewRcsbMx() { return sorrel::Ref<IRcsbMx>(new TRcsbMx()); }

}  // namespace declservice
