// The message table and the parameter-control rules.
#include "baseservice/dictionaries.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "baseservice/commonutils.h"
#include "baseservice/netcomm.h"
#include "baseservice/runtime.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace baseservice {
namespace {

using nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Reads a member leniently: a string comes back as it is, a missing or null one as empty text, and
// another type as its JSON text, so the number 12 gives "12" and true gives "true".
std::string TextMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The file's GBK bytes as UTF-8; nullopt when the file does not exist.
std::optional<std::string> ReadGbkFile(const std::string& fileName) {
  // An empty name counts as a missing file. That is how a failed DictionaryFileName ends in an
  // empty table instead of an error.
  if (fileName.empty() || !win::FileExists(fileName)) return std::nullopt;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  win::ConvError error;
  std::optional<std::string> utf8 = win::GbkToUtf8(bytes, &error);
  // A file that exists but cannot be converted is an error, unlike a missing one; the offset tells
  // where the bad byte is.
  if (!utf8) throw std::runtime_error(fileName + " is no GBK text (byte " + std::to_string(error.offset) + ")");
  return utf8;
}

}  // namespace

// Builds the path of a file in the Dictionary folder of the current sub-application. Each failure
// gives an empty text, so the constructors that call this do not throw because of it.
std::string DictionaryFileName(std::string_view name) {
  try {
    Ref<sorrel::IPlatformManager> platform;
    GetPlatformManager(platform);
    const std::string folder = platform->GetSubAppPath(platform->GetSubAppCode());
    if (folder.empty()) return {};
    return win::NativePath("Dictionary\\" + std::string(name), folder);
  } catch (...) {
    return {};
  }
}

// ---- Message table ----
TMessageConvert::TMessageConvert() { LoadData(DictionaryFileName("CodeMessage.dat")); }

TMessageConvert::TMessageConvert(const std::string& fileName) { LoadData(fileName); }

// Codes are stored in upper case, so "e01" and "E01" are one key. try_emplace keeps the first
// message for a key and ignores later ones.
void TMessageConvert::AddLine(std::string_view code, std::string message) {
  messages_.try_emplace(win::AsciiUpper(code), std::move(message));
}

void TMessageConvert::LoadData(const std::string& fileName) {
  try {
    std::optional<std::string> text = ReadGbkFile(fileName);
    if (!text) return;
    const json root = json::parse(*text);
    if (!root.is_object()) throw std::runtime_error("the message table is no JSON object");
    // The order decides on duplicates: a code in "xjxx" wins over the same code in "hxxx".
    for (const char* list : {"xjxx", "hxxx"}) {
      auto it = root.find(list);
      // An absent list is skipped and the other still loads, whereas an entry that is no object
      // ends the load.
      if (it == root.end() || !it->is_array()) continue;
      for (const json& entry : *it) {
        if (!entry.is_object()) throw std::runtime_error(std::string("an entry of \"") + list + "\" is no object");
        AddLine(TextMember(entry, "code"), TextMember(entry, "message"));
      }
    }
  } catch (const std::exception& e) {
    DebugError(std::string("[TMessageConvert.LoadData]异常：") + e.what());
  } catch (...) {
    DebugError("[TMessageConvert.LoadData]异常：unknown failure");
  }
}

// Upper-cases the code as AddLine does, or the lookup would miss. A code stored with an empty
// message is treated as unknown and gives defaultValue.
std::string TMessageConvert::Convert(std::string_view code, std::string_view defaultValue) {
  auto it = messages_.find(win::AsciiUpper(code));
  if (it == messages_.end() || it->second.empty()) return std::string(defaultValue);
  return it->second;
}

// ---- Parameter-control rules ----
TCskzGzImpl::TCskzGzImpl() : fileName_(DictionaryFileName("CskzGz.dat")) { LoadCskzGz(); }

TCskzGzImpl::TCskzGzImpl(const std::string& fileName) : fileName_(fileName) { LoadCskzGz(); }

TCskzGzImpl::~TCskzGzImpl() = default;

// table_ holds bare pointers to the rules that rules_ owns, so it is emptied first. Takes no lock
// itself: LoadCskzGz calls it with mutex_ already held.
void TCskzGzImpl::Clear() {
  md5_.clear();
  table_.Clear();
  rules_.clear();
}

void TCskzGzImpl::LoadCskzGz() {
  // Held for the whole load, so Md5 and GetRule see either the old rules or the new ones, never a
  // half-filled table.
  std::lock_guard<std::mutex> lock(mutex_);
  Clear();
  try {
    std::optional<std::string> text = ReadGbkFile(fileName_);
    if (!text) return;
    const json root = json::parse(*text);
    if (!root.is_object()) throw std::runtime_error("the rules file is no JSON object");
    // at() throws when the member is missing, which sends a file without "cskzGz" or "gzLb" to the
    // handlers below.
    const json& set = root.at("cskzGz");
    if (!set.is_object()) throw std::runtime_error("\"cskzGz\" is no object");
    md5_ = TextMember(set, "md5");
    const json& list = set.at("gzLb");
    if (!list.is_array()) throw std::runtime_error("\"gzLb\" is no array");
    for (const json& entry : list) {
      if (!entry.is_object()) throw std::runtime_error("a rule is no object");
      auto rule = std::make_unique<TCskzGzRule>();
      rule->swjgdm = TextMember(entry, "swjgdm");
      rule->nr = TextMember(entry, "nr");
      rule->mc = TextMember(entry, "mc");
      // The table gets the bare pointer before ownership moves to rules_. Moving a unique_ptr does
      // not move the rule, so the pointer stays valid as the vector grows.
      table_.Add(rule->mc, rule.get());
      rules_.push_back(std::move(rule));
    }
  } catch (const std::exception& e) {
    // All or nothing: one bad rule discards those already read, and the checksum with them.
    Clear();
    DebugError(std::string("[TCskzGzImpl.LoadCskzGz]异常：") + e.what());
  } catch (...) {
    Clear();
    DebugError("[TCskzGzImpl.LoadCskzGz]异常：unknown failure");
  }
}

std::string TCskzGzImpl::Md5() {
  std::lock_guard<std::mutex> lock(mutex_);
  return md5_;
}

std::string TCskzGzImpl::GetRule(std::string_view name, std::string_view defaultValue) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto* rule = static_cast<const TCskzGzRule*>(table_.GetValue(name));
  // The text is copied while the lock is held, so a later reload cannot affect it. A rule that
  // exists with an empty text is returned as empty, not replaced by defaultValue.
  return rule ? rule->nr : std::string(defaultValue);
}

// Sends the checksum of the loaded rules to the server and, if the reply carries rules, writes
// them to the file and loads them from there. A successful reply without rules also returns true
// and leaves everything as it was.
bool TCskzGzImpl::UpdateCskzGz(std::string& error, sorrel::IInterface* progressObject, int32_t share) {
  try {
    Ref<sorrel::ICustomProgress> progress = sorrel::QueryAs<sorrel::ICustomProgress>(progressObject);
    if (progress) {
      // A tenth of share is added before the request, rounded down, and eight tenths are given to
      // the post, rounded to nearest: a share of 26 gives 2 and 21.
      progress->SetPosition(progress->GetPosition() + static_cast<int32_t>(std::trunc(share * 0.1)));
      TCommonUtils::ProcessMessages();
    }
    Ref<INetCommIntf> netComm;
    GetNetComm(netComm);
    Ref<IRequest> request;
    netComm->NewRequest(request);
    if (!request) throw std::runtime_error("no request object");
    request->SetTaskID("0002");
    // Member order matters to the server: an order-keeping writer, no spaces.
    ordered_json body;
    body["swjgdm"] = "00000000000";
    ordered_json rule;
    rule["name"] = "cskzGz";
    // Md5 takes mutex_ for itself, so this method must not hold the lock here; the mutex is not
    // recursive.
    rule["md5"] = Md5();
    body["gzwjLb"] = ordered_json::array({rule});
    request->SetRequestText(body.dump());
    const int32_t postShare = static_cast<int32_t>(std::lround(share * 0.8));
    if (netComm->HttpPost(request.get(), progress.get(), postShare) != NetPostDone) {
      error = netComm->GetErrorMsg();
      return false;
    }
    if (win::SameTextAscii(request->GetResponseType(), "SUCCESS")) {
      const std::string data = request->GetResponseData();
      const json parsed = json::parse(data);
      if (parsed.is_object() && parsed.contains("cskzGz")) {
        win::ConvError convError;
        // The file is kept in GBK because ReadGbkFile expects it. The whole reply is converted,
        // since its root object with "cskzGz" is the form LoadCskzGz parses.
        std::optional<std::string> gbk = win::Utf8ToGbk(data, &convError);
        if (!gbk) throw std::runtime_error("the rules have no GBK form (byte " + std::to_string(convError.offset) + ")");
        if (fileName_.empty()) throw std::runtime_error("the rules file's folder is unknown");
        // Written before loading, as LoadCskzGz reads only from the file. If the write fails, the
        // rules in memory stay in use.
        if (!win::WriteFileAtomic(fileName_, *gbk, true)) throw std::runtime_error("cannot write " + fileName_);
        LoadCskzGz();
      }
      return true;
    }
    Ref<IMessageConvert> messages;
    GetMessageConvert(messages);
    const std::string code = request->GetErrorCode();
    // The local message table has the first word and the server's own message is the fallback:
    // code "E1" without an entry and the message "busy" give "[E1]busy".
    error = "[" + code + "]" + messages->Convert(code, request->GetErrorMessage());
    return false;
  } catch (const std::exception& e) {
    // The caller gets a general text; the actual reason goes only to the debug output.
    error = "系统异常，请稍后再试。";
    DebugError(std::string("[TCskzGzImpl.UpdateCskzGz]异常：") + e.what());
  } catch (...) {
    error = "系统异常，请稍后再试。";
    DebugError("[TCskzGzImpl.UpdateCskzGz]异常：unknown failure");
  }
  return false;
}

namespace {
constexpr sorrel::TGUID kMessageConvertIids[] = {IMessageConvert::IID, IBusinessObject::IID};
constexpr sorrel::TGUID kCskzGzIids[] = {ICskzGz::IID, IBusinessObject::IID};
}  // namespace

const sorrel::ServiceClass MessageConvertServiceClass{"TMessageConvert", &CreateBusinessObject<TMessageConvert>,
                                                      kMessageConvertIids};
const sorrel::ServiceClass CskzGzServiceClass{"TCskzGzImpl", &CreateBusinessObject<TCskzGzImpl>, kCskzGzIids};

}  // namespace baseservice
