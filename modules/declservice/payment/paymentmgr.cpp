// TPaymentMgr: pays the unit's arrears through the authority. Agreements ("0011") and
// arrears ("0014"), payment by three-party agreement ("0012") or by bank-side vouchers
// ("0016"), the results of requests still being processed ("0013", "0031"), voiding a
// voucher ("0015") and the deduction state of a levy voucher ("0017"); every outcome goes
// into the payment tables (IPaymentDAO), which also answer the list queries. It also makes
// the documents: an employee's payment certificates ("0030") and their workbook, the
// authority's seal on a printed electronic voucher ("0032") with its print record, the
// bank-side voucher workbook (one sheet per voucher, shown in the desktop's spreadsheet
// program) and the payment record workbook.
//
// A request the authority may take is recorded first: its lines are stored as a batch in
// processing before the post, and only a definite answer settles the batch (the settled
// lines and the batch's deletion in one transaction). So lines the authority may have
// paid are never offered for a second payment.
#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "baseservice/base64.h"
#include "baseservice/businessobject.h"
#include "baseservice/commonutils.h"
#include "baseservice/netcomm.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/commonutils.h"
#include "declservice/company.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declservice/payment.h"
#include "declservice/paymentmgrimpl.h"
#include "declservice/sbbase.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/stringlist.h"
#include "win/text.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace declservice {
namespace payment {

using Json = nlohmann::ordered_json;

// Gives every value as text so that keys can be compared whatever type the reply used: the number
// 12 and the text "12" both give "12". A missing key, a null and a non-object give "". Invalid
// UTF-8 in a dumped value is replaced instead of throwing.
std::string TextOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {
// Two lines that both lack the key count as equal, since both texts are empty.
bool SameKey(const Json& a, const Json& b, const char* key) {
  return win::SameTextAscii(TextOf(a, key), TextOf(b, key));
}
}  // namespace

// Builds one group per yzpzxh, in order of first appearance. Within a group the first line leads
// and the others follow from the back: A1, B1, A2, A3 gives A with A1, A3, A2 and then B with B1.
// The unpaid amount qfje is sent under the name kkje.
Json GroupLines(const Json& lines, const char* detailsKey) {
  std::vector<Json> rest;
  if (lines.is_array())
    for (const Json& line : lines) rest.push_back(line);
  auto detail = [](const Json& line) {
    Json d = Json::object();
    d["yzpzmxxh"] = TextOf(line, "yzpzmxxh");
    d["zsuuid"] = TextOf(line, "zsuuid");
    d["kkje"] = TextOf(line, "qfje");
    return d;
  };
  Json groups = Json::array();
  while (!rest.empty()) {
    const Json first = std::move(rest.front());
    rest.erase(rest.begin());
    Json details = Json::array({detail(first)});
    // Runs from the back so that an erase moves only elements already visited and the index stays
    // right.
    for (size_t i = rest.size(); i-- > 0;)
      if (SameKey(rest[i], first, "yzpzxh")) {
        details.push_back(detail(rest[i]));
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      }
    Json group = Json::object();
    group["yzpzxh"] = TextOf(first, "yzpzxh");
    group[detailsKey] = std::move(details);
    groups.push_back(std::move(group));
  }
  return groups;
}

// Compares as lower-case text, so "10" sorts before "9"; fixed-width values such as ISO dates come
// out in time order. The exchange sort is not stable: lines with equal keys may change places, so
// no caller may rely on their order.
void SortByKey(Json& lines, const char* key) {
  if (!lines.is_array()) return;
  for (size_t i = 0; i < lines.size(); ++i)
    for (size_t j = i + 1; j < lines.size(); ++j)
      if (win::AsciiLower(TextOf(lines[j], key)) < win::AsciiLower(TextOf(lines[i], key))) std::swap(lines[i], lines[j]);
}

// Brings lines with the same key together without sorting the keys: A1, B1, A2, B2 becomes A1, A2,
// B1, B2. Groups keep the order in which they first appear, and lines keep their order inside a
// group, so an earlier sort still decides which group comes first.
void GroupByKey(Json& lines, const char* key) {
  if (!lines.is_array()) return;
  size_t i = 0;
  while (i < lines.size()) {
    size_t end = i + 1;  // one past the current group
    for (size_t k = i + 1; k < lines.size(); ++k)
      if (SameKey(lines[k], lines[i], key)) {
        // Moving the line up by neighbouring swaps shifts the lines it passes down by one and
        // keeps their order; a single swap with the line at end would mix them up.
        for (size_t m = k; m > end; --m) std::swap(lines[m], lines[m - 1]);
        ++end;
      }
    i = end;
  }
}

}  // namespace payment

namespace {

using Json = nlohmann::ordered_json;
using payment::TextOf;
using sorrel::Ref;

constexpr const char* kClass = "TPaymentMgr";
constexpr const char* kResidentFile = "Dictionary\\城乡居民品目代码.dat";
constexpr const char* kSystemErrorStop = "系统异常，请稍后再试。";
constexpr const char* kVoucherTemplate = "Templates\\Export\\银行端缴税凭证.xlsx";
constexpr const char* kRecordTemplate = "Templates\\Export\\缴款记录.xlsx";
// The voucher sheet: lines from row 8 (the line layout A8:E8), totals in rows 12 and 13.
constexpr int kFirstLineRow = 8;
// Rows 8 to 11 take four lines as the template stands; from the fifth line on ExportXls inserts
// rows and the totals move down.
constexpr int kTotalRow = 12;
// The same numbers serve as the method handed to the payment tables and match the codes that
// PaymentMethodText knows, so they cannot be renumbered here alone.
constexpr int32_t kAgreement = 1;
constexpr int32_t kVoucher = 3;

// The product is formed in 64 bits so that a large max cannot overflow. The result is cut, not
// rounded: 10 percent of 15 is 1.
int32_t Share(int32_t max, int32_t percent) { return static_cast<int32_t>(static_cast<int64_t>(max) * percent / 100); }

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A text of JSON; a data part that is itself a JSON text is read once more.
Json ParseData(const std::string& text) {
  Json value = Json::parse(text);
  // Parsed a second time only when the first result is a string: "[1]" wrapped in quotes becomes
  // the array, while a plain array passes through. A string that holds no JSON throws, and the
  // callers report that as a bad reply.
  if (value.is_string()) value = Json::parse(value.get<std::string>());
  return value;
}

// An empty text counts as no lines. Text that is not JSON, or JSON that is not an array, throws
// and ends in the guard of the calling operation.
Json ParseLines(std::string_view text) {
  Json lines = text.empty() ? Json::array() : Json::parse(text);
  if (!lines.is_array()) throw std::runtime_error("the lines are not a list");
  return lines;
}

// Answers 0 for anything that is not a number, so a state of 0 and a missing state look the same
// to callers. A text must be a number to its last character: " 3 " gives 3 and "3x" gives 0. A
// fraction is cut, so 2.9 gives 2.
int32_t IntOf(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<int32_t>();
  if (it->is_number()) return static_cast<int32_t>(it->get<double>());
  if (it->is_string()) {
    const std::string text = win::Trim(it->get<std::string>());
    int32_t v = 0;
    // from_chars ignores the locale and reports overflow as an error, which then also yields 0;
    // the end pointer shows whether characters were left over.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    return error == std::errc() && end == text.data() + text.size() ? v : 0;
  }
  return 0;
}

// An amount of a reply as Currency: a number, or a text holding one; none otherwise.
std::optional<win::Currency> AmountOf(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_number()) return win::Currency::FromDouble(it->get<double>());
  if (it->is_string()) return win::Currency::Parse(win::Trim(it->get<std::string>()));
  return std::nullopt;
}

// The folder of the declaration client's data ("M7"), ending in "/".
std::string ModuleFolder() {
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  const std::string folder = platform ? platform->GetSubAppPath("M7") : std::string();
  if (folder.empty()) throw std::runtime_error("未找到子应用M7的目录");
  return folder;
}

// A workbook template copied over the target (a complete copy or none).
void CopyTemplate(const std::string& templateFile, const std::string& target) {
  const std::optional<std::string> bytes = win::ReadFileBytes(templateFile);
  if (!bytes) throw std::runtime_error("读取文件失败：" + templateFile);
  if (!win::WriteFileAtomic(target, *bytes, false)) throw std::runtime_error("写入文件失败：" + target);
}

// The first count characters (UTF-8) of the text.
std::string FirstCharacters(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    // Steps over the lead byte, and the loop below over its continuation bytes (10xxxxxx), so a
    // cut never falls inside a character. A text shorter than count comes back whole.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// The names of the insurance items, sub-items and details of the loaded rule file; "" for
// unknown codes, and for every code before a rule file was loaded.
class TItemNames {
 public:
  TItemNames() { GetXzGzDictionary(tree_); }
  std::string Of(const std::vector<std::string>& codes) const {
    std::string name;
    // codes is a path from the item down to the detail, so {item, sub-item} asks for the
    // sub-item's name. The name starts empty and is returned as it is when there is no tree.
    if (tree_) tree_->GetCbxmMc(codes, name);
    return name;
  }

 private:
  Ref<ICbxmIntf> tree_;
};

std::string NowText() { return win::FormatDateTime("yyyy-mm-dd hh:nn:ss", win::Now()); }

// Throws instead of returning null, so callers may use the result at once. They must run inside a
// guard or a try block, which turns the exception into an error text.
Ref<IPaymentDAO> Dao() {
  Ref<IPaymentDAO> dao;
  GetPaymentDAO(dao);
  if (!dao) throw std::runtime_error(failure::PaymentDAO);
  return dao;
}

// Settling runs its transaction on this main connection. A missing platform manager or connection
// throws, because a batch must not be settled without a transaction.
Ref<sorrel::IDBObject> Connection() {
  Ref<sorrel::IPlatformManager> platform;
  baseservice::GetPlatformManager(platform);
  if (!platform) throw std::runtime_error("no platform manager");
  Ref<sorrel::IDBObject> db;
  if (!platform->GetDBObject(baseservice::DunlinMainConnectionName, db) || !db)
    throw std::runtime_error(std::string("no database connection ") + baseservice::DunlinMainConnectionName);
  return db;
}

// Throws when the payer's data is not available, so a request is not built without the payer's
// registration number.
Ref<baseservice::IKjywrInfo> Payer() {
  Ref<baseservice::IKjywrInfo> payer;
  baseservice::GetKjywrInfo(payer);
  if (!payer) throw std::runtime_error("创建门户代理平台组件接口失败！");
  return payer;
}

// The texts of the result of a batch: one line per levy voucher (its first line decides).
enum class TCase { Answered, Processing, Refused };

// Builds one sentence per yzpzxh, each ended by CR LF. Later lines of the same voucher are
// skipped, so with lines A (paid), A (failed), B (failed) the text reports A as paid and B as
// failed. An empty list gives an empty text.
std::string ResultText(const Json& lines, int32_t kind, TCase which) {
  std::string out;
  std::vector<std::string> seen;
  for (const Json& line : lines) {
    const std::string yzpzxh = TextOf(line, "yzpzxh");
    bool known = false;
    for (const std::string& s : seen) known = known || win::SameTextAscii(s, yzpzxh);
    if (known) continue;
    seen.push_back(yzpzxh);
    const char* tail = nullptr;
    if (which == TCase::Processing) {
      tail = kind == kAgreement ? "，三方协议缴款仍在处理中。" : "，银行端凭证缴款开具仍在处理中。";
    } else if (which == TCase::Refused) {
      tail = kind == kAgreement ? "，三方协议缴款失败，请重新进行缴款。" : "，银行端凭证缴款开具失败，请重新开具。";
    } else {
      // The success state depends on the kind: jkzt 3 for an agreement, dyzt 1 for a voucher.
      // These are the values ParseJkfk and ParsePrintJkpzFk set and the ones by which lines are
      // chosen for settling.
      const bool done = kind == kAgreement ? IntOf(line, "jkzt") == 3 : IntOf(line, "dyzt") == 1;
      if (kind == kAgreement)
        tail = done ? "，三方协议缴款成功，请在【缴款记录】模块查看。" : "，三方协议缴款失败，请重新进行缴款。";
      else
        tail = done ? "，银行端缴款凭证开具成功，请在【银行端缴款凭证】模块打印凭证。" : "，银行端缴款凭证开具失败，请重新开具。";
    }
    out += "应征凭证序号：" + yzpzxh + tail + "\r\n";
  }
  return out;
}

// Public operations hand a reason for failure to the caller through the error text and log
// exceptions. Paying runs through Submit, which leaves a batch in the tables while the outcome is
// open; BatchResult asks again later and settles it. Both read replies with the same two parsers
// and finish in Settle, so a change to a line state must be made in all of these places.
class TPaymentMgr final : public baseservice::TImplements<baseservice::TSBBaseObj, IPaymentMgr> {
 public:
  std::string GetErrorMsg() override { return ErrorText(); }
  void SetErrorMsg(std::string_view text) override { SetErrorText(text); }

  // ---- Agreements, arrears ----

  bool GetSfxyLb(std::string& reply, sorrel::ICustomProgress* progress, int32_t max) override {
    // The progress is split into 10, 80 and 10 percent of max around the post. The reply is handed
    // on as received, without being read here.
    return Guard("GetSfxyLb", false, [&] {
      StepProgress(progress, Share(max, 10));
      TServiceExchange x("0011", "yblsh");
      x.Body()["kjywrdjxh"] = Payer()->GetDJXH();
      x.Body()["sfcztf"] = "N";
      if (!x.Post(progress, Share(max, 80), {baseservice::NetPostPolled})) return Fail(x.ErrorText());
      reply = x.Request().GetResponseData();
      StepProgress(progress, Share(max, 10));
      return true;
    });
  }

  // Asks for the arrears of all the unit's tax offices in one request, drops the sub-items of the
  // resident list, marks lines that are already in processing and sorts the rest. A return of true
  // may still come with an error text: it then names the offices whose arrears could not be read,
  // while lines holds those of the others.
  bool GetQfxxLb(std::string& lines, sorrel::ICustomProgress* progress, int32_t max) override {
    return Guard("GetQfxxLb", false, [&] {
      const std::vector<std::string> resident = ResidentCodes();
      const std::string djxh = Payer()->GetDJXH();
      Ref<ICompanyService> company;
      GetCompanyService(company);
      if (!company) return Fail(failure::CompanyService);
      std::string officesText;
      if (!company->getZgswksDmLb(djxh, officesText)) return Fail(company->GetErrorMsg());
      const Json offices = ParseLines(officesText);

      StepProgress(progress, Share(max, 10));
      TServiceExchange x("0014", "yblsh");
      x.Body()["djxh"] = djxh;
      Json codes = Json::array();
      for (const Json& office : offices) codes.push_back(TextOf(office, "zgswksDm"));
      x.Body()["zgswskfjdmList"] = std::move(codes);
      if (!x.Post(progress, Share(max, 80), {baseservice::NetPostPolled})) return Fail(x.ErrorText());

      // Lines of a batch still in processing carry its serial, so no view offers them again.
      Ref<IPaymentDAO> dao = Dao();
      // GetJkcsls returns nothing, so the error text is its only sign of failure; it must be
      // emptied first, or a text left by an earlier call would be taken for a new error. Going on
      // without the batches would offer lines in processing for payment again.
      dao->SetErrorMsg("");
      std::string processingText;
      dao->GetJkcsls(false, processingText);
      if (!dao->GetErrorMsg().empty()) return Fail(dao->GetErrorMsg());
      SetErrorText("");

      Json result = Json::array();
      std::vector<std::pair<std::string, std::string>> failed;  // office code, messages
      try {
        Json processing = ParseLines(processingText);
        // One try block covers both the stored batches and the reply: bad JSON, a missing qfxxList
        // or a wrong type gives the same message, and lines is not touched.
        const Json data = ParseData(x.Request().GetResponseData());
        for (const Json& entry : data.at("qfxxList")) {
          if (win::SameTextAscii(TextOf(entry, "code"), "SUCCESS")) {
            auto list = entry.find("qfxxMxList");
            // An office that answered but has nothing unpaid is no error and adds no lines.
            if (list == entry.end() || !list->is_array() || list->empty()) continue;
            for (const Json& item : *list) {
              Json line = item;
              const std::string zspmDm = TextOf(line, "zspmDm");
              bool skip = false;
              for (const std::string& code : resident) skip = skip || win::SameTextAscii(code, zspmDm);
              if (skip) continue;
              // A line is in processing only when both the voucher number and the detail number
              // match; other details of the same voucher stay free. The matched entry is removed,
              // so it can mark one line only and later searches are shorter.
              for (size_t i = processing.size(); i-- > 0;)
                if (win::SameTextAscii(TextOf(processing[i], "yzpzxh"), TextOf(line, "yzpzxh")) &&
                    win::SameTextAscii(TextOf(processing[i], "yzpzmxxh"), TextOf(line, "yzpzmxxh"))) {
                  line["yblsh"] = TextOf(processing[i], "yblsh");
                  processing.erase(processing.begin() + static_cast<std::ptrdiff_t>(i));
                  break;
                }
              result.push_back(std::move(line));
            }
          } else {
            std::string message = win::Trim(TextOf(entry, "message"));
            if (message.empty()) message = "未知";
            const std::string code = TextOf(entry, "zgswskfjdm");
            // Messages are collected per office code. The same office failing with "a" and then
            // "b" gives "a、b", and a message already contained in the text is not added again.
            auto known = failed.begin();
            while (known != failed.end() && known->first != code) ++known;
            if (known == failed.end())
              failed.emplace_back(code, message);
            else if (known->second.find(message) == std::string::npos)
              known->second += "、" + message;
          }
        }
      } catch (const std::exception& e) {
        LogOperationException(kClass, "GetQfxxLb", e.what());
        return Fail("反馈数据异常");
      }
      std::string error;
      for (const auto& [code, messages] : failed) {
        // The office's code stands in when the list of offices does not contain it.
        std::string name = code;
        for (const Json& office : offices)
          if (TextOf(office, "zgswksDm") == code) {
            name = TextOf(office, "zgswksMc");
            break;
          }
        if (!error.empty()) error += "\r\n";
        error += name + "欠费信息获取失败，原因：" + messages;
      }
      // Set even when empty, so that after a full success no text of an earlier operation remains
      // to look like a partial failure.
      SetErrorText(error);
      // The order of the two calls matters. Sorting puts the lines by jkqx, and grouping then
      // pulls the lines of a voucher up to its earliest one. Grouping first would be undone by the
      // sort.
      payment::SortByKey(result, "jkqx");
      payment::GroupByKey(result, "yzpzxh");
      lines = Dump(result);
      StepProgress(progress, Share(max, 10));
      return true;
    });
  }

  // ---- Payment by agreement, bank-side vouchers ----

  int32_t SfyxJk(std::string& lines, std::string_view agreement, sorrel::ICustomProgress* progress,
                 int32_t max) override {
    // lines is both input and output: it is parsed into items before Submit writes the result
    // back. The answer is 0 when the reply was read and settled, 1 when the request is still in
    // processing, and -1 on failure with an error text.
    return GuardInt("SfyxJk", [&] {
      Json items = ParseLines(lines);
      const Json deal = agreement.empty() ? Json::object() : Json::parse(agreement);
      return Submit(kAgreement, items, deal, lines, progress, max);
    });
  }

  int32_t PrintJkpz(std::string& lines, sorrel::ICustomProgress* progress, int32_t max) override {
    // Same results as SfyxJk. No agreement is involved, so an empty object takes its place.
    return GuardInt("PrintJkpz", [&] {
      Json items = ParseLines(lines);
      return Submit(kVoucher, items, Json::object(), lines, progress, max);
    });
  }

  // Voids the voucher at the authority first and only then writes state 3 to the tables, so a
  // refusal leaves the local voucher as it was. The operation has its own try block because its
  // exception text differs from Guard's and the leave entry of the debug log must be written on
  // each way out.
  bool JkpzZf(std::string& line, sorrel::ICustomProgress* progress, int32_t max) override {
    baseservice::DebugEnter("TPaymentMgr.JkpzZf");
    bool ok = false;
    try {
      const Json voucher = Json::parse(line);
      TServiceExchange x("0015", "yblsh");
      x.Body()["swjg"] = TextOf(voucher, "zsjgDm");
      x.Body()["dzsphm"] = TextOf(voucher, "dzsphm");
      if (!x.Post(progress, Share(max, 80), {baseservice::NetPostPolled})) {
        Fail(x.ErrorText());
      } else {
        StepProgress(progress, Share(max, 20));
        Json answer;
        // Separates an unreadable reply, whose message is already set in the inner catch, from a
        // readable one that may still be a refusal.
        bool read = true;
        try {
          const Json data = ParseData(x.Request().GetResponseData());
          // Throws for an empty list or a reply that is not a list, so the inner catch reports
          // both as a bad reply.
          answer = data.at(0);
          if (!answer.is_object()) throw std::runtime_error("not an object");
        } catch (const std::exception& e) {
          read = false;
          LogOperationException(kClass, "JkpzZf", e.what());
          Fail("反馈报文异常");
        }
        if (read) {
          if (TextOf(answer, "kkfhDm") != "000") {
            Fail(TextOf(answer, "kkfhmc"));
          } else {
            Ref<IPaymentDAO> dao = Dao();
            ok = dao->UpdateDyzt(TextOf(voucher, "dzsphm"), TextOf(voucher, "zsjgDm"), 3);
            if (!ok) SetErrorText(dao->GetErrorMsg());
          }
        }
      }
    } catch (const std::exception& e) {
      SetErrorText("系统异常");
      LogOperationException(kClass, "JkpzZf", e.what());
      ok = false;
    } catch (...) {
      SetErrorText("系统异常");
      LogOperationException(kClass, "JkpzZf", "unknown failure");
      ok = false;
    }
    baseservice::DebugLeave("TPaymentMgr.JkpzZf");
    return ok;
  }

  bool Kkqkcx(std::string_view yzpzxh, std::string& reply, sorrel::ICustomProgress* progress, int32_t max) override {
    return Guard("Kkqkcx", false, [&] {
      StepProgress(progress, Share(max, 10));
      TServiceExchange x("0017", "yblsh");
      x.Body()["djxh"] = Payer()->GetDJXH();
      x.Body()["yzpzxh"] = std::string(yzpzxh);
      if (!x.Post(progress, Share(max, 80), {baseservice::NetPostPolled})) return Fail(x.ErrorText());
      reply = x.Request().GetResponseData();
      StepProgress(progress, Share(max, 10));
      return true;
    });
  }

  // Derives the payment state from the amounts. Unpaid 0 gives 3; unpaid 30 with 70 paid gives 2;
  // unpaid 100 with nothing paid gives 0, as does a negative unpaid amount. The amounts are
  // compared as Currency, so the test for zero is not disturbed by binary fractions.
  bool UpdateKkjg(std::string_view yzpzxh, std::string_view deductionResult) override {
    return Guard("UpdateKkjg", false, [&] {
      Json result;
      try {
        result = Json::parse(deductionResult);
      } catch (const std::exception&) {
        // A text that is not JSON is treated like a result without amounts: the voucher keeps its
        // state and the caller gets the same message.
        result = nullptr;
      }
      // A result without a readable unpaid amount says nothing about the voucher.
      const std::optional<win::Currency> unpaid = AmountOf(result, "wjkje");
      if (!result.is_object() || !unpaid) return Fail("扣款结果对象为空");
      // A missing paid amount counts as zero, unlike a missing unpaid amount, which stops the
      // update.
      const win::Currency paid = AmountOf(result, "yjkje").value_or(win::Currency());
      int32_t state = 0;
      if (*unpaid == win::Currency())
        state = 3;
      else if (*unpaid > win::Currency() && paid > win::Currency())
        state = 2;
      Ref<IPaymentDAO> dao = Dao();
      if (dao->UpdateJkzt(yzpzxh, state)) return true;
      return Fail(dao->GetErrorMsg());
    });
  }

  // ---- Results of batches in processing ----

  bool Jkjgcx(std::string_view batch, std::string& message, sorrel::ICustomProgress* progress, int32_t max) override {
    return Guard("Jkjgcx", false, [&] { return BatchResult(kAgreement, batch, message, progress, max); });
  }

  bool GetJkpzdyfk(std::string_view batch, std::string& message, sorrel::ICustomProgress* progress,
                   int32_t max) override {
    return Guard("GetJkpzdyfk", false, [&] { return BatchResult(kVoucher, batch, message, progress, max); });
  }

  // ---- Forwarded to the payment tables ----

  int32_t GetCount(std::string_view filter) override {
    return Count("GetCount", [&](IPaymentDAO& d) { return d.GetCount(filter); });
  }
  bool GetData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Forward("GetData", [&](IPaymentDAO& d) { return d.GetData(filter, list, pageNo, pageSize); });
  }
  int32_t GetPrintCount(std::string_view filter) override {
    return Count("GetPrintCount", [&](IPaymentDAO& d) { return d.GetPrintCount(filter); });
  }
  bool GetPrintData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Forward("GetPrintData", [&](IPaymentDAO& d) { return d.GetPrintData(filter, list, pageNo, pageSize); });
  }
  bool GetDataByDzsphm(std::string_view dzsphm, std::string& list) override {
    return Forward("GetDataByDzsphm", [&](IPaymentDAO& d) { return d.GetDataByDzsphm(dzsphm, list); });
  }
  bool GetWjkYhjkpzLb(std::string& list) override {
    return Forward("GetWjkYhjkpzLb", [&](IPaymentDAO& d) { return d.GetWjkYhjkpzLb(list); });
  }
  void GetJkcsls(bool grouped, std::string& list) override {
    // Count is used here for its guard alone; the 0 is a filler. The caller receives no result, so
    // an exception shows only in the error text.
    Count("GetJkcsls", [&](IPaymentDAO& d) {
      d.GetJkcsls(grouped, list);
      return 0;
    });
  }
  bool UpdateJkzt(std::string_view yzpzxh, int32_t jkzt) override {
    return Forward("UpdateJkzt", [&](IPaymentDAO& d) { return d.UpdateJkzt(yzpzxh, jkzt); });
  }
  bool GetWdySfxyjkJl(std::string_view filter, std::string& list) override {
    return Forward("GetWdySfxyjkJl", [&](IPaymentDAO& d) { return d.GetWdySfxyjkJl(filter, list); });
  }
  void GetMaxDzjfpzNo(std::string& sequence) override {
    Count("GetMaxDzjfpzNo", [&](IPaymentDAO& d) {
      d.GetMaxDzjfpzNo(sequence);
      return 0;
    });
  }
  bool SaveDzjfpz(std::string& record) override {
    return Forward("SaveDzjfpz", [&](IPaymentDAO& d) { return d.SaveDzjfpz(record); });
  }
  bool UpdateDzjfpzDy(int32_t id) override {
    return Forward("UpdateDzjfpzDy", [&](IPaymentDAO& d) { return d.UpdateDzjfpzDy(id); });
  }
  int32_t GetDzjfpzJlCount(std::string_view filter) override {
    return Count("GetDzjfpzJlCount", [&](IPaymentDAO& d) { return d.GetDzjfpzJlCount(filter); });
  }
  bool GetDzjfpzJlData(std::string_view filter, std::string& list, int32_t pageNo, int32_t pageSize) override {
    return Forward("GetDzjfpzJlData", [&](IPaymentDAO& d) { return d.GetDzjfpzJlData(filter, list, pageNo, pageSize); });
  }
  bool GetDzjfpzMxData(int32_t id, std::string& list) override {
    return Forward("GetDzjfpzMxData", [&](IPaymentDAO& d) { return d.GetDzjfpzMxData(id, list); });
  }

  // ---- Documents ----

  bool GetZgJfzmList(std::string_view djxh, std::string_view rydjxh, std::string_view periodFrom,
                     std::string_view periodTo, std::string& list, sorrel::ICustomProgress* progress,
                     int32_t max) override {
    // Three kinds of failure are told apart: a reply that cannot be read, a refusal with the
    // authority's code and message, and a success without the list element. A list element without
    // entries is a success.
    return GuardWith("GetZgJfzmList", kSystemErrorStop, [&] {
      StepProgress(progress, Share(max, 10));
      TServiceExchange x("0030", "yblsh");
      x.Body()["rydjxh"] = std::string(rydjxh);
      x.Body()["jfrlx"] = "2";
      x.Body()["dwdjxh"] = std::string(djxh);
      x.Body()["fkssqq"] = std::string(periodFrom);
      x.Body()["fkssqz"] = std::string(periodTo);
      if (!x.Post(progress, Share(max, 70), {baseservice::NetPostPolled})) return Fail(x.ErrorText());
      payment::TCertificateReply reply;
      try {
        // Caught here and not left to the guard, so that the caller learns that the reply was at
        // fault; the details go to the log.
        reply = payment::ReadCertificates(x.Request().GetResponseData());
      } catch (const std::exception& e) {
        LogOperationException(kClass, "ParseZgjfzm", e.what());
        return Fail("服务端反馈报文异常");
      }
      if (!reply.succeeded) return Fail(MarkedCodeText(reply.code, reply.message));
      if (!reply.hasList) return Fail("反馈报文缺少<grsbfjfqdList>节点。");
      list = Dump(reply.lines);
      StepProgress(progress, Share(max, 20));
      return true;
    });
  }

  // Fills a workbook that must already exist; it is not created or copied from a template here.
  // Rows count from 0, and line i goes to row i + 1, so the first row stays as the file has it.
  bool ExportZgjfzm(std::string_view listText, std::string_view fileName) override {
    return GuardWith("ExportZgjfzm", kSystemErrorStop, [&] {
      const std::string file = win::NativePath(fileName);
      if (!win::FileExists(file)) return Fail(std::string(fileName) + "不存在。");
      const Json lines = ParseLines(listText);
      const TItemNames names;
      workbook::TWorkbook book;
      book.Open(file);
      workbook::TWorksheet& sheet = book.Sheet(0);
      for (size_t i = 0; i < lines.size(); ++i) {
        const Json& line = lines[i];
        const int row = static_cast<int>(i) + 1;
        const std::string zsxm = TextOf(line, "zsxmDm"), zspm = TextOf(line, "zspmDm");
        // The position in this array is the column, so the order must follow the columns of the
        // workbook. The running number is padded to the width of the line count, and a missing
        // amount is shown as zero.
        const std::string cells[] = {
            payment::RunningNumber(i, lines.size()),
            TextOf(line, "zsswjgMc"),
            TextOf(line, "sbjbjgMc"),
            TextOf(line, "grsbbm"),
            TextOf(line, "dwsbbm"),
            names.Of({zsxm}),
            names.Of({zsxm, zspm}),
            names.Of({zsxm, zspm, TextOf(line, "zszmDm")}),
            TextOf(line, "fkssqq"),
            TextOf(line, "fkssqz"),
            TextOf(line, "rtkrq"),
            declservice::TCommonUtils::FormatMoney(AmountOf(line, "sjtfe").value_or(win::Currency()).ToDouble()),
        };
        for (int col = 0; col < static_cast<int>(std::size(cells)); ++col) sheet.SetCellText(col, row, cells[col]);
      }
      book.Save();
      return true;
    });
  }

  // Sends the printed PDF for sealing, replaces the file with the sealed one and then writes the
  // print record. The record comes last so that a failed post or a bad reply does not leave a
  // voucher recorded as printed.
  bool DzjfpzElecSeal(std::string& record, sorrel::ICustomProgress* progress, int32_t max) override {
    return Guard("DzjfpzElecSeal", false, [&] {
      const Json voucher = Json::parse(record);
      const std::string pdfFile = win::NativePath(TextOf(voucher, "pdfFile"));
      StepProgress(progress, Share(max, 10));
      TServiceExchange x("0032", "yblsh");
      // The PDF travels as Base64 because raw bytes cannot be put into a JSON text.
      x.Body()["base64Pdf"] = baseservice::EncodeBase64Text(baseservice::LoadStringFromFile(pdfFile));
      if (!x.Post(progress, Share(max, 80), {baseservice::NetPostPolled})) return Fail(x.ErrorText());
      // The sealed voucher replaces the file only when it is a whole PDF document; the
      // unsealed one stays otherwise.
      try {
        // Throws unless the reply decodes to a PDF, so the write below is reached only with a
        // sealed document in hand.
        const std::string sealed = payment::ReadSealedPdf(x.Request().GetResponseData());
        if (!win::WriteFileAtomic(pdfFile, sealed, false)) throw std::runtime_error("写入文件失败：" + pdfFile);
      } catch (const std::exception& e) {
        baseservice::DebugError(std::string("[TPaymentMgr.DzjfpzElecSeal]服务端返回数据异常：") + e.what());
        return Fail(std::string("返回数据异常：") + e.what());
      }
      Ref<IPaymentDAO> dao = Dao();
      const int32_t id = IntOf(voucher, "id");
      // An id above zero belongs to a voucher that already has a record, which is updated;
      // otherwise the whole record is saved. record is passed on by reference, so the tables may
      // change the caller's text.
      if (!(id > 0 ? dao->UpdateDzjfpzDy(id) : dao->SaveDzjfpz(record))) return Fail(dao->GetErrorMsg());
      StepProgress(progress, Share(max, 10));
      return true;
    });
  }

  // Sorts the lines by voucher number and starts a new copy of the template sheet whenever the
  // number changes. The template sheet stays first and unused until all copies are made, then it
  // is deleted. No lines at all is a success without a file.
  bool ExportXls(std::string_view linesText, sorrel::ICustomProgress* progress, int32_t max) override {
    try {
      Json lines = ParseLines(linesText);
      if (lines.empty()) return true;
      const std::string folder = ModuleFolder();
      const std::string templateFile = win::NativePath(kVoucherTemplate, folder);
      if (!win::FileExists(templateFile)) return Fail("缺少文件：" + templateFile);
      const std::string tempFolder = win::NativePath("Temp/", folder);
      if (!win::ForceDirectories(tempFolder)) throw std::runtime_error("无法创建文件夹：" + tempFolder);
      // The time in the name, down to the second, keeps exports apart, so a workbook that is still
      // open in the preview is normally not overwritten.
      const std::string file =
          tempFolder + "银行端缴税凭证_" + win::FormatDateTime("yyyymmddhhnnss", win::Now()) + ".xlsx";
      CopyTemplate(templateFile, file);
      // The list is not empty here, so the division is defined. It is cut to a whole step: a max
      // of 100 over 30 lines gives 3 per line.
      const int32_t step = max / static_cast<int32_t>(lines.size());

      Ref<sorrel::IPlatformManager> platform;
      baseservice::GetPlatformManager(platform);
      if (!platform) throw std::runtime_error("创建门户代理平台组件接口失败！");
      Ref<sorrel::IBaseFuncs> funcs;
      baseservice::GetBaseFuncs(funcs);
      if (!funcs) throw std::runtime_error("创建公共函数集组件接口失败！");
      Ref<IDictionary> offices;
      GetSwjgDictionary(offices);
      const TItemNames names;
      const std::string today = win::FormatDateTime("yyyy年mm月dd日", win::Date());

      workbook::TWorkbook book;
      book.Open(file);
      // Lines of one voucher must stand next to each other, since the loop below compares each
      // line only with the one before. Sort and comparison both ignore ASCII case.
      payment::SortByKey(lines, "dzsphm");
      workbook::TWorksheet* sheet = nullptr;
      std::string current;
      win::Currency total;
      int row = kFirstLineRow;  // rows counted from 1
      auto writeTotals = [&] {
        // With three lines row ends at 11 and the totals stay in row 12. With six lines row ends
        // at 14, two rows were inserted, and the totals are written to row 14 and the one below
        // it.
        const int totalRow = std::max(kTotalRow, row);  // row is one past the voucher's last line
        sheet->SetCellText(1, totalRow - 1, total.ToString(2));
        sheet->SetCellText(1, totalRow, funcs->AmountToCapital(total.ToDouble()));
      };
      for (const Json& line : lines) {
        const std::string dzsphm = TextOf(line, "dzsphm");
        // The null test is needed for the first line: with an empty voucher number it would equal
        // the empty current, and no sheet would be made.
        if (!sheet || !win::SameTextAscii(dzsphm, current)) {
          if (sheet) writeTotals();
          // Copies the untouched template, not the sheet just filled, so each voucher starts with
          // empty lines and its totals in their first place.
          book.AppendSheetCopy(0);
          sheet = &book.Sheet(book.SheetCount() - 1);
          current = dzsphm;
          const std::string office = TextOf(line, "zsjgDm");
          std::string officeName;
          if (offices) offices->GetMc(office, officeName);
          sheet->SetCellText(2, 1, dzsphm);
          sheet->SetCellText(5, 1, today);
          sheet->SetCellText(1, 2, platform->GetCompanyNsrsbh());
          sheet->SetCellText(4, 2, office);
          sheet->SetCellText(1, 3, platform->GetCompanyName());
          sheet->SetCellText(4, 3, officeName);
          sheet->SetCellText(4, 5, TextOf(line, "jkqx"));
          // Total and row belong to one sheet; the previous sheet's totals were written above,
          // before this reset.
          total = win::Currency();
          row = kFirstLineRow;
        }
        if (row >= kTotalRow) {
          // The fifth line arrives with row 12, where the totals stand. Inserting a row there
          // pushes them down, and the layout of the first line's cells is copied into the new row
          // before the texts are written over it. The calls count rows from 0, hence row - 1.
          sheet->InsertRows(row - 1, 1);
          sheet->CopyRange(0, kFirstLineRow - 1, 4, kFirstLineRow - 1, 0, row - 1);
        }
        std::string zsxm = TextOf(line, "zsxmDm"), zspm = TextOf(line, "zspmDm");
        // Both spellings of the keys are accepted: the form with a capital D is tried first, the
        // lower-case one when it is empty.
        if (zsxm.empty()) zsxm = TextOf(line, "zsxmdm");
        if (zspm.empty()) zspm = TextOf(line, "zspmdm");
        const win::Currency amount = AmountOf(line, "sjje").value_or(win::Currency());
        sheet->SetCellText(0, row - 1, names.Of({zsxm}));
        sheet->SetCellText(2, row - 1, names.Of({zsxm, zspm}));
        sheet->SetCellText(4, row - 1, amount.ToString(2));
        total += amount;
        StepProgress(progress, step);
        ++row;
      }
      // The loop writes totals only when the next voucher begins, so the last voucher's are still
      // due. The list was not empty, so sheet is set.
      writeTotals();
      // Must follow the last copy, because sheet 0 is the source of them all, and come before the
      // save, so that the file holds vouchers only.
      book.DeleteSheet(0);
      book.Save();

      // The preview: the desktop's spreadsheet program, when there is one.
      if (progress) progress->Close();
      // The workbook is already saved, so a missing spreadsheet program is only noted in the debug
      // log and the export still counts as a success.
      if (!payment::PreviewOpener()(file)) baseservice::DebugError("您未安装Excel，无法预览");
      return true;
    } catch (const std::exception& e) {
      // Unlike the guards, this passes the exception's own text to the caller, so messages such as
      // a folder that could not be made are shown as thrown.
      LogOperationException(kClass, "ExportXls", e.what());
      return Fail(e.what());
    } catch (...) {
      LogOperationException(kClass, "ExportXls", "unknown failure");
      return Fail(SystemErrorText);
    }
  }

  bool ExportXls_Sfxyjkjl(std::string_view listText, std::string_view fileName, sorrel::ICustomProgress* progress,
                          int32_t max) override {
    // Copies the record template to the chosen file and fills its first sheet from the second row
    // on. With no lines the result is the bare template.
    return GuardWith("ExportXls_Sfxyjkjl", "系统异常。", [&] {
      const Json lines = ParseLines(listText);
      const std::string templateFile = win::NativePath(kRecordTemplate, ModuleFolder());
      if (!win::FileExists(templateFile)) return Fail("缺少文件：" + templateFile);
      const std::string file = win::NativePath(fileName);
      // A target that cannot be written gets a message of its own; the guard's text would not tell
      // the caller that the file is the trouble.
      try {
        CopyTemplate(templateFile, file);
      } catch (const std::exception& e) {
        LogOperationException(kClass, "ExportXls_Sfxyjkjl", e.what());
        return Fail("生成目标文件失败。");
      }
      const TItemNames names;
      workbook::TWorkbook book;
      book.Open(file);
      workbook::TWorksheet& sheet = book.Sheet(0);
      // Kept as a fraction because there may be more lines than progress steps: max 20 over 50
      // lines is 0.4 per line, and a whole-number share would be 0 throughout. The empty list is
      // tested first to avoid dividing by zero.
      const double share = lines.empty() ? 0.0 : static_cast<double>(max) / static_cast<double>(lines.size());
      double accumulated = 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        const Json& line = lines[i];
        const int row = static_cast<int>(i) + 1;
        const std::string zsxm = TextOf(line, "zsxmdm");
        // The array position is the column. The payment time is cut to ten characters, which
        // leaves the date of the form that NowText writes.
        const std::string cells[] = {
            std::to_string(i + 1),
            TextOf(line, "dzsphm"),
            declservice::TCommonUtils::FormatMoney(AmountOf(line, "qfje").value_or(win::Currency()).ToDouble()),
            TextOf(line, "skssqq"),
            TextOf(line, "skssqz"),
            TextOf(line, "jkqx"),
            FirstCharacters(TextOf(line, "jksj"), 10),
            payment::PaymentMethodText(IntOf(line, "jkfs")),
            names.Of({zsxm}),
            names.Of({zsxm, TextOf(line, "zspmdm")}),
            TextOf(line, "yzpzxh"),
            TextOf(line, "yzpzmxxh"),
        };
        for (int col = 0; col < static_cast<int>(std::size(cells)); ++col) sheet.SetCellText(col, row, cells[col]);
        accumulated += share;
        // With a share of 0.4 the sums are 0.4, 0.8 and 1.2, so every third line reports one step.
        // With a share of 2.5 each line reports 2.
        if (accumulated >= 1) {
          StepProgress(progress, static_cast<int32_t>(accumulated));
          accumulated = 0;
        }
      }
      book.Save();
      return true;
    });
  }

 private:
  // Returns false so that an operation can set its message and leave in one statement.
  bool Fail(std::string_view text) {
    SetErrorText(text);
    return false;
  }

  // The caller gets the general system text, and the real reason goes only to the log with the
  // operation's name.
  void Failed(const char* operation, std::string_view text) {
    SetErrorText(SystemErrorText);
    LogOperationException(kClass, operation, text);
  }

  // Runs an operation so that no exception leaves the class. A false that the body returns itself
  // passes through with the text it has set; only an exception leads to the general text and
  // onFailure. The function is noexcept, so an exception thrown while handling the first one would
  // end the program.
  template <class Body>
  bool Guard(const char* operation, bool onFailure, Body body) noexcept {
    try {
      return body();
    } catch (const std::exception& e) {
      Failed(operation, e.what());
    } catch (...) {
      Failed(operation, "unknown failure");
    }
    return onFailure;
  }

  // As Guard, with the operation's own text for an exception.
  template <class Body>
  bool GuardWith(const char* operation, const char* text, Body body) noexcept {
    try {
      return body();
    } catch (const std::exception& e) {
      LogOperationException(kClass, operation, e.what());
    } catch (...) {
      LogOperationException(kClass, operation, "unknown failure");
    }
    // Reached only after an exception, since both the true and the false of the body return from
    // inside the try.
    SetErrorText(text);
    return false;
  }

  // The answer -1 matches what Submit returns for its own failures, so callers have one value to
  // test.
  template <class Body>
  int32_t GuardInt(const char* operation, Body body) noexcept {
    try {
      return body();
    } catch (const std::exception& e) {
      Failed(operation, e.what());
    } catch (...) {
      Failed(operation, "unknown failure");
    }
    return -1;
  }

  // The tables keep their own error text, so it has to be copied into the manager's before the
  // reference to them is given up.
  template <class Body>
  bool Forward(const char* operation, Body body) noexcept {
    return Guard(operation, false, [&] {
      Ref<IPaymentDAO> dao = Dao();
      if (body(*dao)) return true;
      return Fail(dao->GetErrorMsg());
    });
  }

  // An exception gives 0, the same number as an empty table; the error text tells the two apart.
  template <class Body>
  int32_t Count(const char* operation, Body body) noexcept {
    try {
      Ref<IPaymentDAO> dao = Dao();
      return body(*dao);
    } catch (const std::exception& e) {
      Failed(operation, e.what());
    } catch (...) {
      Failed(operation, "unknown failure");
    }
    return 0;
  }

  // The sub-item codes never offered for payment; none when the file is missing.
  static std::vector<std::string> ResidentCodes() {
    // Looks for the folder itself instead of calling ModuleFolder, which throws: without this list
    // the arrears can still be read, only with no sub-item left out.
    std::vector<std::string> codes;
    Ref<sorrel::IPlatformManager> platform;
    baseservice::GetPlatformManager(platform);
    const std::string folder = platform ? platform->GetSubAppPath("M7") : std::string();
    if (folder.empty()) return codes;
    const std::string fileName = win::NativePath(kResidentFile, folder);
    win::TStringList list;
    if (!win::FileExists(fileName) || !list.LoadFromFile(fileName)) return codes;
    for (int i = 0; i < list.Count(); ++i) {
      std::string code = win::Trim(list[i]);
      // Blank lines are dropped; an empty code would match each line that has no zspmDm and hide
      // it.
      if (!code.empty()) codes.push_back(std::move(code));
    }
    return codes;
  }

  // Runs body inside one transaction of the thread's connection; false (rolled back) when
  // it answers false or the commit fails. The error text is then the tables' text.
  template <class Body>
  bool InTransaction(Body body) {
    Ref<sorrel::IDBObject> db = Connection();
    // Thrown outside the try block, since there is nothing to roll back yet.
    if (!db->BeginTrans()) throw std::runtime_error("cannot begin a transaction");
    bool ok = false;
    try {
      ok = body();
      if (ok) ok = db->Commit();
    } catch (...) {
      // The rollback comes before the exception travels on, so the connection is not left inside
      // an open transaction for its next user.
      db->Rollback();
      throw;
    }
    // A commit that failed may or may not have ended the transaction, so the connection is asked
    // first. When the body answered false, the transaction is normally still open and is rolled
    // back here.
    if (!ok && db->InTransaction()) db->Rollback();
    return ok;
  }

  // Stores the settled lines and deletes the batch of yblsh, in one transaction.
  bool Settle(IPaymentDAO& dao, const Json& settled, int32_t method, const std::string& yblsh) {
    // Emptied so that any text found after a failure comes from this run; when the tables give no
    // text, a general one is put in, so the caller has something to show.
    dao.SetErrorMsg("");
    const bool ok = InTransaction([&] {
      // With no settled line only the batch is deleted, which frees its lines for a new payment.
      // When the save fails, the deletion is not tried and the batch remains in processing.
      if (!settled.empty() && !dao.SaveJkxx(Dump(settled), method)) return false;
      return dao.DeleteJkcsls(yblsh);
    });
    if (!ok && dao.GetErrorMsg().empty()) dao.SetErrorMsg("数据库执行失败");
    return ok;
  }

  // "0012" (agreement) or "0016" (vouchers): the batch is stored first, then posted.
  int32_t Submit(int32_t method, Json& items, const Json& deal, std::string& lines, sorrel::ICustomProgress* progress,
                 int32_t max) {
    // Both methods share one path: build the request, store the batch, post, read the reply,
    // settle. The return value tells the caller where it ended: 0 settled, 1 still in processing,
    // -1 failed. Before the post a failure leaves no request behind; after it, the batch is
    // deleted only when the request was not taken or its answer has been settled.
    const bool agreement = method == kAgreement;
    const char* code = agreement ? "0012" : "0016";
    const int32_t edge = agreement ? 15 : 10;
    Ref<baseservice::IKjywrInfo> payer = Payer();
    TServiceExchange x(code, "yblsh");
    // A failure while building gets its own message. Nothing has been stored or sent at this
    // point, so there is nothing to undo.
    try {
      x.Body()["zzdjxh"] = payer->GetDJXH();
      if (agreement) {
        x.Body()["sfxyh"] = TextOf(deal, "sfxyh");
        x.Body()["yzpzxhGridlb"] = payment::GroupLines(items, "yzpzmxxhGridlb");
      } else {
        x.Body()["swjgdm"] = payer->GetZGSWJG();
        x.Body()["mxlb"] = payment::GroupLines(items, "yzpzmxxhlb");
      }
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string(agreement ? "[TPaymentMgr.BuildSfxyJkBw]异常；" : "[TPaymentMgr.BuildPrintJkpzBw]异常：") +
                              e.what());
      Fail(agreement ? "生成扣款报文异常" : "生成请求报文异常");
      return -1;
    }
    StepProgress(progress, Share(max, edge));

    // The batch in processing, before anything is sent.
    const std::string yblsh = x.Serial();
    const std::string now = NowText();
    // A copy, so that items does not carry the serial: GetQfxxLb puts yblsh on lines in
    // processing, and an answered line should not look like one.
    Json copies = items;
    for (Json& line : copies) {
      if (agreement) {
        line["jksj"] = now;
        line["yblsh"] = yblsh;
        line["jkzh"] = TextOf(deal, "jkzh");
        line["yhyywdMc"] = TextOf(deal, "yhyywdMc");
      } else {
        line["dysj"] = now;
        line["yblsh"] = yblsh;
      }
    }
    Ref<IPaymentDAO> dao = Dao();
    dao->SetErrorMsg("");
    // If the batch cannot be stored, nothing is posted. Otherwise a payment could be taken with no
    // local trace, and the same lines would be offered again.
    if (!dao->SaveCsjkxx(Dump(copies), method)) {
      Fail(dao->GetErrorMsg());
      return -1;
    }

    const bool answered = x.Post(progress, Share(max, 70), {baseservice::NetPostPolled});
    const int32_t result = x.Result();
    // The request was taken but its result is not ready. The batch stays, and the lines go back
    // with their serial so that the caller can ask for the result later.
    if (!answered && result == baseservice::NetPostNotReady && x.Request().GetErrorCode() == "10042") {
      lines = Dump(copies);
      return 1;
    }
    if (!answered && result == baseservice::NetPostDone) {
      // A reply where none was expected: the batch stays for the result query.
      lines = Dump(copies);
      Fail("服务端反馈信息有误。");
      return -1;
    }
    if (!answered) {
      // Not sent, or refused: nothing was taken.
      const std::string networkText = x.ErrorText();
      // Removes the batch stored above, so that the lines can be submitted again at once.
      dao->DeleteJkcsls(yblsh);
      Fail(networkText);
      return -1;
    }

    // From here on the authority has accepted the request. The failures below carry this text with
    // the serial and leave the batch in place, so the result can still be fetched and nobody is
    // led to pay twice.
    const std::string accepted = "服务端已受理（业务流水号：" + yblsh + "），本地保存失败，请勿重复提交：";
    if (agreement) StepProgress(progress, Share(max, edge));
    const std::string data = x.Request().GetResponseData();
    // On failure the parser has already set its own text, which is read back and placed after the
    // notice. lines still holds the caller's input, as items is written to it only further down.
    if (!(agreement ? ParseJkfk(data, items) : ParsePrintJkpzFk(data, items))) {
      Fail(accepted + ErrorText());
      return -1;
    }
    Json settled = Json::array();
    if (agreement) {
      for (Json& line : items) {
        // Only paid lines go to the tables. Anything else becomes 4, including a line the reply
        // did not mention; that one has no reason text yet and gets the one below.
        if (IntOf(line, "jkzt") == 3) {
          line["jksj"] = now;
          line["jkzh"] = TextOf(deal, "jkzh");
          line["yhyywdMc"] = TextOf(deal, "yhyywdMc");
          settled.push_back(line);
        } else {
          line["jkzt"] = 4;
          if (TextOf(line, "kkfhmc").empty())
            line["kkfhmc"] = "三方协议缴款失败，服务端反馈应征凭证序号、明细序号与提交的不一致。";
        }
      }
    } else {
      // Walking from the back puts the settled lines in reverse order, while items, which is
      // returned to the caller, keeps its own order.
      for (size_t i = items.size(); i-- > 0;) {
        Json& line = items[i];
        if (IntOf(line, "dyzt") == 1) {
          line["dysj"] = now;
          settled.push_back(line);
        } else {
          line["dyzt"] = 2;
        }
      }
    }
    // Written before settling, so the caller sees the authority's outcome for each line even when
    // saving it locally fails.
    lines = Dump(items);
    if (!Settle(*dao, settled, method, yblsh)) {
      Fail(accepted + dao->GetErrorMsg());
      return -1;
    }
    if (!agreement) StepProgress(progress, Share(max, edge));
    return 0;
  }

  bool BatchResult(int32_t kind, std::string_view batchText, std::string& message, sorrel::ICustomProgress* progress,
                   int32_t max) {
    // Cleared first, so a failed query does not leave the message of an earlier one with the
    // caller.
    message.clear();
    const Json batch = Json::parse(batchText);
    const std::string yblsh = TextOf(batch, "yblsh");
    Json lines = batch.contains("mxlb") && batch["mxlb"].is_array() ? batch["mxlb"] : Json::array();
    StepProgress(progress, Share(max, 15));
    TServiceExchange x(kind == kAgreement ? "0013" : "0031", "yblsh", yblsh);
    bool outcome = false;
    // The other exchanges expect NetPostPolled; this one expects NetPostDone and judges the
    // response type and code itself, because "still processing" is a valid answer here and not an
    // error.
    if (!x.Post(progress, Share(max, 70), {baseservice::NetPostDone})) {
      Fail(x.ErrorText());
    } else if (x.Request().GetResponseType() != "SUCCESS") {
      // A refused query says nothing about the payment: the batch stays.
      Fail(BracketedCodeText(x.Request().GetErrorCode(), x.Request().GetErrorMessage()));
    } else if (x.Request().GetErrorCode() == "10042") {
      // The query itself succeeded, so the result is true, but the batch is not touched and can be
      // asked for again.
      message = ResultText(lines, kind, TCase::Processing);
      outcome = true;
    } else {
      const std::string data = x.Request().GetResponseData();
      // When the parser fails it has set the error text, and the batch stays for another try.
      if (kind == kAgreement ? ParseJkfk(data, lines) : ParsePrintJkpzFk(data, lines)) {
        Json settled = Json::array();
        // Lines that were not paid or not issued are not saved. They leave processing together
        // with the batch and can be submitted anew.
        for (const Json& line : lines)
          if (kind == kAgreement ? IntOf(line, "jkzt") == 3 : IntOf(line, "dyzt") == 1) settled.push_back(line);
        Ref<IPaymentDAO> dao = Dao();
        if (Settle(*dao, settled, kind, yblsh)) {
          message = ResultText(lines, kind, TCase::Answered);
          outcome = true;
        } else {
          Fail(dao->GetErrorMsg());
        }
      }
    }
    // Reported for each outcome above, so that with the 15 and 70 percent before it the whole
    // share of max is used even on failure.
    StepProgress(progress, Share(max, 15));
    return outcome;
  }

  // The deduction reply: kkfkLb, each result naming its lines in szmxLb.
  bool ParseJkfk(const std::string& data, Json& lines) {
    // Writes the outcome into the matching lines. Details that match no line are ignored, and
    // lines without a detail stay as they were. An exception midway may leave some lines changed;
    // both callers then drop the list without saving it.
    try {
      const Json reply = ParseData(data);
      // A reply without kkfkLb throws and is reported as bad, so it is not mistaken for a
      // deduction in which nothing was paid.
      for (const Json& result : reply.at("kkfkLb")) {
        const bool paid = win::SameTextAscii(TextOf(result, "kkfhdm"), "000");
        // A voucher number is kept only for a paid result and a reason only for a failed one, so a
        // line never carries both.
        const std::string dzsphm = paid ? TextOf(result, "dzsphm") : std::string();
        const std::string text = paid ? std::string() : TextOf(result, "kkfhmc");
        auto details = result.find("szmxLb");
        // A result that names no lines cannot be assigned to any; it is passed over and the other
        // results still count.
        if (details == result.end() || !details->is_array()) continue;
        for (const Json& detail : *details)
          for (Json& line : lines)
            if (win::SameTextAscii(TextOf(line, "yzpzxh"), TextOf(detail, "yzpzxh")) &&
                win::SameTextAscii(TextOf(line, "yzpzmxxh"), TextOf(detail, "yzpzmxxh"))) {
              // Each detail settles the first line that matches both numbers and then stops. A
              // paid line gets state 3, a refused one 4, the values that Submit and BatchResult
              // test.
              line["dzsphm"] = dzsphm;
              line["kkfhmc"] = text;
              line["skgkMc"] = TextOf(detail, "skgkMc");
              line["zsswjgMc"] = TextOf(detail, "zsswjgMc");
              line["jkzt"] = paid ? 3 : 4;
              break;
            }
      }
      return true;
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string("[TPaymentMgr.ParseJkfk]异常：") + e.what());
      return Fail("反馈报文异常");
    }
  }

  // The voucher reply: an array of vouchers, each naming its lines in szxxlb.
  bool ParsePrintJkpzFk(const std::string& data, Json& lines) {
    try {
      const Json reply = ParseData(data);
      // A reply that is an object would otherwise be walked value by value, so the type is checked
      // first.
      if (!reply.is_array()) throw std::runtime_error("the reply is not a list");
      for (const Json& voucher : reply) {
        for (const Json& detail : voucher.at("szxxlb"))
          for (Json& line : lines)
            if (win::SameTextAscii(TextOf(line, "zsuuid"), TextOf(detail, "zsuuid"))) {
              // Lines are matched by zsuuid alone. Being named in a voucher is what counts as
              // issued; a line named in none keeps its state, and Submit then turns anything but 1
              // into 2.
              line["dyzt"] = 1;
              line["dzsphm"] = TextOf(voucher, "dzsphm");
              line["jkqx"] = TextOf(voucher, "jkqx");
              line["zsjgDm"] = TextOf(voucher, "swjgDm");
              // A missing amount is stored as null and not as zero; ExportXls reads null as no
              // amount and adds nothing to the total.
              line["sjje"] = detail.contains("sjje") ? detail["sjje"] : Json(nullptr);
              break;
            }
      }
      return true;
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string("[TPaymentMgr.ParsePrintJkpzFk]异常：") + e.what());
      return Fail("服务端反馈报文异常");
    }
  }
};

constexpr sorrel::TGUID kIids[] = {IPaymentMgr::IID, baseservice::IBusinessObject::IID};

}  // namespace

// The class sits in an unnamed namespace, so this constant, with its name, creating function and
// interface ids, is what other code can refer to.
const sorrel::ServiceClass PaymentMgrServiceClass{"TPaymentMgr", &baseservice::CreateBusinessObject<TPaymentMgr>,
                                                  kIids};

}  // namespace declservice
