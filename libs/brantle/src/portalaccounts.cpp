/*
 * Keeps a list of users, their companies and the current company in a JSON file. Public operations
 * on the list take the mutex, load the file on first use, work on the vectors in memory and write
 * the whole file back after a change. If writing fails, the memory copy is marked stale and the
 * next call reads the file again, so a failed change does not linger. Requests arrive as parameter
 * texts, and ids are decimal strings handed out here.
 */
#include "brantle/portalaccounts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "brantle/log.h"
#include "brantle/params.h"
#include "brantle/paramstr.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/text.h"

namespace brantle {
namespace {

using nlohmann::json;

// A missing key and a value of another type both give an empty string, so a damaged entry does not
// raise an exception.
std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int32_t IdNumber(std::string_view id) {
  // Nine digits at most keep the result below the int32_t limit: 999999999 fits, while ten digits
  // might not. Signs and other characters also give -1.
  if (id.empty() || id.size() > 9) return -1;
  int32_t n = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

TPortalAccounts::TPortalAccounts(std::string file) : file_(std::move(file)) {}

std::string TPortalAccounts::DefaultFile() {
  return win::NativePath("AppComs/Main/PortalAccounts.json", win::InstallDir());
}

TPortalAccounts& TPortalAccounts::Default() {
  // The object is never deleted, so it remains usable while other statics are destroyed at exit.
  // Its empty file name selects DefaultFile at each load and save.
  static TPortalAccounts* accounts = new TPortalAccounts(std::string());
  return *accounts;
}

void TPortalAccounts::Reload() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only marks the data as stale; the next operation reads the file.
  loaded_ = false;
}

// The caller must hold mutex_, which is not taken again here.
void TPortalAccounts::EnsureLoaded() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file counts as an empty list and is not read
  // again on each call until Reload or a failed save.
  loaded_ = true;
  users_.clear();
  companies_.clear();
  current_.clear();
  const std::string file = file_.empty() ? DefaultFile() : file_;
  const std::optional<std::string> bytes = win::ReadFileBytes(file);
  if (!bytes) return;  // no list yet
  // With exceptions switched off, broken JSON yields a discarded value, which fails the object
  // test below.
  const json doc = json::parse(*bytes, nullptr, false);
  if (!doc.is_object()) {
    WriteDebugLog("[TPortalAccounts]the list is not readable: " + file);
    return;
  }
  if (const auto it = doc.find("users"); it != doc.end() && it->is_array())
    for (const json& u : *it)
      if (u.is_object()) users_.push_back({Text(u, "id"), Text(u, "account"), Text(u, "name"), Text(u, "mobile")});
  if (const auto it = doc.find("companies"); it != doc.end() && it->is_array())
    for (const json& c : *it)
      if (c.is_object())
        companies_.push_back({Text(c, "qyid"), Text(c, "nsrsbh"), Text(c, "qymc"), Text(c, "userId")});
  current_ = Text(doc, "current");
}

// The caller must hold mutex_ with the data loaded. The document is built from the known members
// alone, so other keys found in the file are lost on the next save.
bool TPortalAccounts::Save() {
  json users = json::array(), companies = json::array();
  for (const TPortalUser& u : users_)
    users.push_back({{"id", u.id}, {"account", u.account}, {"name", u.name}, {"mobile", u.mobile}});
  for (const TPortalCompany& c : companies_)
    companies.push_back({{"qyid", c.qyid}, {"nsrsbh", c.nsrsbh}, {"qymc", c.qymc}, {"userId", c.userId}});
  const json doc = {{"users", users}, {"companies", companies}, {"current", current_}};
  const std::string file = file_.empty() ? DefaultFile() : file_;
  std::string text;
  try {
    text = doc.dump(2);
  } catch (const std::exception& e) {  // a text that is no UTF-8
    WriteDebugLog(std::string("[TPortalAccounts]") + e.what());
    // The text could not be serialized, so the change in memory is dropped by reading the file
    // again on the next call.
    loaded_ = false;
    return false;
  }
  if (!win::WriteFileAtomic(file, text)) {
    WriteDebugLog("[TPortalAccounts]the list could not be written: " + file);
    loaded_ = false;  // read back what the file holds
    return false;
  }
  return true;
}

std::string TPortalAccounts::NextId(const std::vector<std::string>& ids) {
  int32_t top = 0;
  // Ids that are not numeric count as -1 and cannot raise the maximum: "1", "7" and "x" give "8",
  // and an empty list gives "1". Removing the highest id makes it available again.
  for (const std::string& id : ids) top = std::max(top, IdNumber(id));
  return std::to_string(top + 1);
}

bool TPortalAccounts::FindUser(std::string_view params, int32_t& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  id = -1;
  const std::string account = ReadParamValue(params, "Account");
  const std::string mobile = ReadParamValue(params, "Mobile");
  for (const TPortalUser& u : users_) {
    // An empty criterion is not applied, so with both empty the first user matches. With both
    // given, the two must fit the same user.
    if (!account.empty() && u.account != account) continue;
    if (!mobile.empty() && u.mobile != mobile) continue;
    // An id that is not numeric gives -1 here although the user was found, so the return value is
    // what tells a hit.
    id = IdNumber(u.id);
    return true;
  }
  return false;
}

int32_t TPortalAccounts::AddUser(std::string_view params) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  const std::string account = ReadParamValue(params, "Account");
  if (account.empty()) return -1;
  const std::string name = ReadParamValue(params, "Name");
  const std::string mobile = ReadParamValue(params, "Mobile");
  auto it = std::find_if(users_.begin(), users_.end(), [&](const TPortalUser& u) { return u.account == account; });
  // The account is the unique key. A known one keeps its id, and its name and mobile are
  // overwritten, even by empty values.
  if (it != users_.end()) {
    it->name = name;
    it->mobile = mobile;
  } else {
    std::vector<std::string> ids;
    for (const TPortalUser& u : users_) ids.push_back(u.id);
    users_.push_back({NextId(ids), account, name, mobile});
  }
  return Save() ? 0 : -1;
}

int32_t TPortalAccounts::RegisterCompany(std::string_view params) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  const std::string userId = ReadParamValue(params, "UserId");
  const std::string nsrsbh = ReadParamValue(params, "Nsrsbh");
  const std::string nsrmc = ReadParamValue(params, "Nsrmc");
  if (nsrsbh.empty()) return -1;
  // A company needs an existing user, so an unknown UserId is refused before anything changes.
  if (std::none_of(users_.begin(), users_.end(), [&](const TPortalUser& u) { return u.id == userId; })) return -1;
  auto it = std::find_if(companies_.begin(), companies_.end(),
                         [&](const TPortalCompany& c) { return win::SameTextAscii(c.nsrsbh, nsrsbh); });
  // A registered company keeps its qyid but moves to the given user, so each nsrsbh registered
  // here stays unique apart from ASCII case.
  if (it != companies_.end()) {
    it->qymc = nsrmc;
    it->userId = userId;
  } else {
    std::vector<std::string> ids;
    for (const TPortalCompany& c : companies_) ids.push_back(c.qyid);
    companies_.push_back({NextId(ids), nsrsbh, nsrmc, userId});
  }
  return Save() ? 0 : -1;
}

int32_t TPortalAccounts::RemoveCompany(std::string_view params) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  const std::string userId = ReadParamValue(params, "UserId");
  const std::string qyid = ReadParamValue(params, "Qyid");
  auto it = std::find_if(companies_.begin(), companies_.end(),
                         [&](const TPortalCompany& c) { return c.qyid == qyid && c.userId == userId; });
  // Both ids must match, so a company cannot be removed under another user's id. The end check has
  // to come before the erase.
  if (qyid.empty() || it == companies_.end()) return -1;
  companies_.erase(it);
  // Otherwise the current company would point to a removed entry, and a later company given the
  // same id would silently become current.
  if (current_ == qyid) current_.clear();
  return Save() ? 0 : -1;
}

int32_t TPortalAccounts::CompanyId(std::string_view nsrsbh) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  if (nsrsbh.empty()) return -1;
  for (const TPortalCompany& c : companies_)
    if (win::SameTextAscii(c.nsrsbh, nsrsbh)) return IdNumber(c.qyid);
  return -1;
}

bool TPortalAccounts::SetCurrentCompany(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  // Compared as text, so an id stored with leading zeros does not match its number.
  const std::string qyid = std::to_string(id);
  if (id < 0 || std::none_of(companies_.begin(), companies_.end(),
                             [&](const TPortalCompany& c) { return c.qyid == qyid; }))
    return false;
  // No change means no write, and the call succeeds without touching the file.
  if (current_ == qyid) return true;
  current_ = qyid;
  return Save();
}

std::string TPortalAccounts::CurrentCompany() {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  return current_;
}

std::vector<TPortalUser> TPortalAccounts::Users() {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  // Returned by value, so callers hold a copy that later changes do not affect.
  return users_;
}

std::vector<TPortalCompany> TPortalAccounts::Companies() {
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureLoaded();
  return companies_;
}

int TPortalZevoAccount::QueryCompanies(std::string_view params, std::string& result) {
  result.clear();
  // CompanyId takes the lock itself, so no lock may be held here. An empty or unknown nsrsbh gives
  // -1 and leaves the result empty.
  const int32_t id = accounts_.CompanyId(GetFuncParamsValue(params, "nsrsbh"));
  if (id < 0) return -1;
  // An array with one object whose id is text, for example [{"qyid":"7"}].
  result = json::array({json{{"qyid", std::to_string(id)}}}).dump();
  return 0;
}

}  // namespace brantle
