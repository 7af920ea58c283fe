// The cloud service's test peer (see cloud/peer.h).
#include "cloud/peer.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "win/files.h"

namespace sim::cloud {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Writes the high half of a byte first, in lowercase, so 0x3f becomes "3f". Upload compares this
// form with the client's digest header as plain text, so the letter case matters.
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// The argument counts bytes, not characters: RandomHex(16) gives 32 hex digits. It throws when the
// random source fails, so no predictable salt, token or key is handed out.
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("cloud peer: no random bytes");
  return Hex(b.data(), b.size());
}

std::string Digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, md, nullptr);
  return Hex(out, size);
}

// An incremental digest of a body as it arrives.
class TRunningDigest {
 public:
  explicit TRunningDigest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, md, nullptr); }
  ~TRunningDigest() { EVP_MD_CTX_free(ctx_); }
  void Add(const char* data, size_t size) { EVP_DigestUpdate(ctx_, data, size); }
  // Finishes the digest, so it is called once, after the last Add. The qualified name below is
  // needed because this member hides the free function Hex.
  std::string Hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx_, out, &size);
    return sim::cloud::Hex(out, size);
  }

 private:
  EVP_MD_CTX* ctx_;
};

// Local time as "YYYY-MM-DD HH:MM:SS", 19 characters. localtime_r fills a caller's buffer, which
// matters because request handlers may run on several threads at once.
std::string NowText() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Keeps empty parts, and gives one empty part for an empty text: "a$$b" becomes "a", "", "b".
// AccountKeyOf counts on this, as the area and djxh of a user id may be empty yet still have to be
// counted.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (true) {
    const size_t end = text.find(sep, pos);
    parts.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return parts;
}

// The account's key from a user id "znbf2$area$account$nsrsbh$djxh": account and taxpayer
// number; false for another text.
bool AccountKeyOf(const std::string& userId, std::string& key, std::string& area, std::string& djxh) {
  const auto parts = Split(userId, '$');
  // Example: "znbf2$11$bob$123$" splits into five parts, the last one empty, and gives key
  // "bob$123", area "11" and djxh "". On failure the output arguments are left as they were.
  if (parts.size() != 5 || parts[0] != "znbf2" || parts[2].empty() || parts[3].empty()) return false;
  key = parts[2] + "$" + parts[3];
  area = parts[1];
  djxh = parts[4];
  return true;
}

// A server path "/a/b/c": elements not empty, not "." or "..", no "\" or NUL.
bool ServerPathOk(const std::string& path, bool directory) {
  if (path.size() < 2 || path.front() != '/') return false;
  std::string body = path.substr(1);
  if (directory) {
    // A directory path ends in "/", which is taken off here so that the element check below
    // doesn't see an empty last element. A file path such as "/a/" keeps it and is refused for
    // that reason.
    if (body.back() != '/') return false;
    body.pop_back();
  }
  if (body.empty()) return directory;
  // Refusing "." and ".." elements matters because FileOf turns the path into a real one below the
  // account's folder; "/a/../../x" would otherwise climb out of it.
  for (const auto& e : Split(body, '/'))
    if (e.empty() || e == "." || e == ".." || e.find('\\') != std::string::npos || e.find('\0') != std::string::npos)
      return false;
  return true;
}

// What is known of one stored file; the bytes themselves lie on disk where FileOf points. An empty
// id marks an entry that Upload has just created and not yet numbered.
struct TFile {
  std::string id;
  long long version = 0;
  std::string md5;
  long long size = 0;
  std::string createTime, modifyTime;
};

struct TLock {
  std::string machineId, extinfo;
};

// One registered account, saved whole in state.json. Code that reads or changes one holds
// TImpl::mutex.
struct TAccount {
  std::string userId;
  std::string salt, digest;
  std::string mobile;
  // Tells a userExtInfo that was set to an empty text from one that was never set; login and
  // obtainUserStatus send the field in the first case and leave it out in the second.
  bool hasExtInfo = false;
  std::string userExtInfo;
  std::string djxh, areaCode;
  std::string storageKey;
  // Rises with each stored upload of any file of the account, while TFile::version counts one
  // file. After one upload each of two files, both versions are 1 and the stamp is 2.
  long long stamp = 0;
  std::string folder;  // below <root>/accounts/
  std::map<std::string, TFile> files;
  // Keyed by server path, which may name a file or, with a closing "/", a folder. A lock on a
  // folder is not looked up for the files below it.
  std::map<std::string, TLock> locks;
};

// The common answer of the JSON services. Code 0 means success, so a default-constructed answer is
// already a complete success with no items.
struct TAnswer {
  int code = 0;
  std::string errorMsg;
  json items = json::object();
};

TAnswer Error(int code, std::string text) {
  TAnswer a;
  a.code = code;
  a.errorMsg = std::move(text);
  return a;
}

std::string AnswerText(const TAnswer& a) {
  json doc = {{"code", a.code}, {"errorMsg", a.errorMsg}, {"items", a.items}};
  return doc.dump();
}

// One queued scripted answer; times counts the requests it still has to answer.
struct TScriptStep {
  int times = 0;
  int code = 0;
  std::string text;
};

// A missing parameter and one that is not a string both read as "", so the services treat an empty
// text as "not given".
std::string Param(const json& params, const char* name) {
  auto it = params.find(name);
  if (it == params.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

// The peer's state and its HTTP handlers. Handlers run on the server's threads while a test calls
// the public methods from its own, so mutex guards the fields declared after it. The server,
// thread and port are handled by Start and Halt without it.
struct TCloudPeer::TImpl {
  TCloudPeerConfig config;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  // Mutable so that the const readers such as Calls and Logs can lock it.
  mutable std::mutex mutex;
  // Ends the waits of delayed requests early when stopping is set.
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, TAccount> accounts;
  long long nextFileId = 1;
  // A login adds a token and leaves earlier ones valid, so several sessions of one account can run
  // side by side.
  std::map<std::string, std::string> tokens;                             // token -> account key
  std::map<std::string, std::pair<std::string, std::string>> validCodes;  // key -> code, mobile
  std::vector<std::string> logs;
  std::map<std::string, std::deque<TScriptStep>> scripts;
  std::map<std::string, int> delays;
  std::map<std::string, int> calls;
  std::map<std::string, std::string> lastParams;
  size_t uploadDropBytes = 0;
  // How many more uploads to cut off: 0 is none, a negative number is no limit and is not counted
  // down. downloadDrops works the same way.
  int uploadDrops = 0;
  size_t downloadDropBytes = 0;
  int downloadDrops = 0;
  unsigned tempCounter = 0;

  fs::path Root() const { return fs::path(config.root); }

  // ---- state on disk ----
  void Load() {
    auto bytes = win::ReadFileBytes((Root() / "state.json").string());
    // No state file means a first start: the peer begins with no accounts.
    if (!bytes) return;
    const json doc = json::parse(*bytes, nullptr, false);
    // A damaged file stops the start. Going on with empty state would let the next Save overwrite
    // what the file still holds.
    if (!doc.is_object()) throw std::runtime_error("cloud peer: state.json cannot be read");
    nextFileId = doc.value("nextFileId", 1LL);
    // The object is held in a variable because value() returns a copy and items() only refers to
    // it; looping over the temporary directly would leave the loop with a dangling reference. The
    // files and locks below are held for the same reason.
    const json allAccounts = doc.value("accounts", json::object());
    for (const auto& [key, a] : allAccounts.items()) {
      TAccount account;
      account.userId = a.value("userId", "");
      account.salt = a.value("salt", "");
      account.digest = a.value("digest", "");
      account.mobile = a.value("mobile", "");
      account.hasExtInfo = a.value("hasExtInfo", false);
      account.userExtInfo = a.value("userExtInfo", "");
      account.djxh = a.value("djxh", "");
      account.areaCode = a.value("areaCode", "");
      account.storageKey = a.value("storageKey", "");
      account.stamp = a.value("stamp", 0LL);
      account.folder = a.value("folder", "");
      const json files = a.value("files", json::object()), locks = a.value("locks", json::object());
      for (const auto& [path, f] : files.items())
        account.files[path] = TFile{f.value("id", ""), f.value("version", 0LL), f.value("md5", ""),
                                    f.value("size", 0LL), f.value("createTime", ""), f.value("modifyTime", "")};
      for (const auto& [path, l] : locks.items())
        account.locks[path] = TLock{l.value("machineId", ""), l.value("extinfo", "")};
      accounts[key] = std::move(account);
    }
  }

  // Called with the lock held.
  void Save() {
    // Writes the whole state anew on each call. Tokens, SMS codes, logs, scripts and counters are
    // left out and so end with the process.
    json doc = {{"nextFileId", nextFileId}, {"accounts", json::object()}};
    for (const auto& [key, a] : accounts) {
      json files = json::object(), locks = json::object();
      for (const auto& [path, f] : a.files)
        files[path] = {{"id", f.id},         {"version", f.version},       {"md5", f.md5},
                       {"size", f.size},     {"createTime", f.createTime}, {"modifyTime", f.modifyTime}};
      for (const auto& [path, l] : a.locks) locks[path] = {{"machineId", l.machineId}, {"extinfo", l.extinfo}};
      doc["accounts"][key] = {{"userId", a.userId},         {"salt", a.salt},
                              {"digest", a.digest},         {"mobile", a.mobile},
                              {"hasExtInfo", a.hasExtInfo}, {"userExtInfo", a.userExtInfo},
                              {"djxh", a.djxh},             {"areaCode", a.areaCode},
                              {"storageKey", a.storageKey}, {"stamp", a.stamp},
                              {"folder", a.folder},         {"files", files},
                              {"locks", locks}};
    }
    if (!win::WriteFileAtomic((Root() / "state.json").string(), doc.dump(1)))
      throw std::runtime_error("cloud peer: state.json cannot be written");
  }

  // Expects a path that ServerPathOk accepted. The leading "/" has to go: joining an absolute path
  // with fs::path's "/" operator drops everything to its left, and the result would lie outside
  // the root.
  fs::path FileOf(const TAccount& a, const std::string& serverPath) const {
    return Root() / "accounts" / a.folder / "files" / serverPath.substr(1);
  }

  std::string PasswordDigest(const std::string& salt, const std::string& password) const {
    return Digest(EVP_sha256(), salt + password);
  }

  // ---- request bookkeeping ----
  // Counts the request, waits for its delay and answers its script, if one is due.
  bool Before(const std::string& service, TAnswer& scripted) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the delay and the script, so a test can see through Calls that a request has
    // arrived while its answer is still held back.
    ++calls[service];
    auto d = delays.find(service);
    // wait_for gives up the lock while it waits, so a delayed request does not hold up others. The
    // wait ends early only when Stop sets stopping.
    if (d != delays.end() && d->second > 0)
      wake.wait_for(lock, std::chrono::milliseconds(d->second), [&] { return stopping; });
    auto s = scripts.find(service);
    if (s == scripts.end() || s->second.empty()) return false;
    // Steps of one service are used in the order they were queued. With times 2 the first request
    // leaves 1, the second leaves 0 and removes the step, and the third meets the next step or is
    // served normally.
    TScriptStep& step = s->second.front();
    scripted = Error(step.code, step.text);
    if (--step.times <= 0) s->second.pop_front();
    return true;
  }

  // The account of a user id whose token this is (lock held); nullptr after filling the
  // answer.
  TAccount* Authorised(const std::string& userId, const std::string& token, TAnswer& answer) {
    std::string key, area, djxh;
    auto t = tokens.find(token);
    // The token has to belong to the same account key as the user id. Area code and djxh are not
    // part of the key, so a session goes on working when the client sends them changed or empty.
    if (token.empty() || t == tokens.end() || !AccountKeyOf(userId, key, area, djxh) || t->second != key ||
        !accounts.count(key)) {
      answer = Error(88880011, "令牌无效，请重新登录");
      return nullptr;
    }
    // The key was found above, so this lookup cannot insert a new account. Map entries stay in
    // place when others are added, but the contents may be used only while the lock is held.
    return &accounts[key];
  }

  // Finds an account without asking for a token, for the services used before or outside a
  // session. A user id that cannot be parsed gives 88000006, a well-formed one without an account
  // 88880006. The caller holds the lock.
  TAccount* Known(const std::string& userId, TAnswer& answer) {
    std::string key, area, djxh;
    if (!AccountKeyOf(userId, key, area, djxh)) {
      answer = Error(88000006, "纳税人识别号对应的用户ID不存在");
      return nullptr;
    }
    auto it = accounts.find(key);
    if (it == accounts.end()) {
      answer = Error(88880006, "用户不存在");
      return nullptr;
    }
    return &it->second;
  }

  // ---- services ----
  TAnswer Serve(const std::string& service, const std::string& userId, const std::string& token,
                const json& params) {
    // Held for the whole service, so JSON requests are served one at a time and Known, Authorised,
    // List and Save can work on the maps directly.
    std::lock_guard<std::mutex> lock(mutex);
    lastParams[service] = params.dump();
    TAnswer answer;
    // A user id in the params goes before the one beside them. The session services further down
    // use the outer one instead, since that is what the token is checked against.
    const std::string id = Param(params, "userId").empty() ? userId : Param(params, "userId");
    if (service == "sfs/login") {
      TAccount* a = Known(id, answer);
      if (!a) return answer;
      if (PasswordDigest(a->salt, Param(params, "password")) != a->digest)
        return Error(88880041, "密码或用户名错误");
      std::string key, area, djxh;
      AccountKeyOf(id, key, area, djxh);
      const std::string token = RandomHex(16);
      tokens[token] = key;
      a->userId = id;
      // Takes the djxh from the first login that brings one, for an account registered without it.
      // A later login with another djxh does not replace it.
      if (a->djxh.empty() && !djxh.empty()) {
        a->djxh = djxh;
        Save();
      }
      // The client gets this object as JSON text inside a string field, not as nested JSON; hence
      // the dump() below.
      json body = json::object();
      if (a->hasExtInfo) body["userExtInfo"] = a->userExtInfo;
      answer.items = {{"token", token},
                      {"_tavrin_cloud_response_body_content", body.dump()},
                      {"storageKey", a->storageKey},
                      {"modifyFlag", std::to_string(a->stamp)},
                      {"djxh", a->djxh},
                      {"mobile", a->mobile}};
      return answer;
    }
    if (service == "sfs/reginfo") {
      std::string key, area, djxh;
      if (!AccountKeyOf(id, key, area, djxh)) return Error(88000006, "纳税人识别号对应的用户ID不存在");
      if (accounts.count(key)) return Error(88880005, "用户已注册");
      // With exceptions turned off, a missing or broken reginfo parses to a discarded value that
      // is not an object; the account is then registered without a mobile number.
      const json reg = json::parse(Param(params, "reginfo"), nullptr, false);
      TAccount a;
      a.userId = id;
      a.salt = RandomHex(16);
      a.digest = PasswordDigest(a.salt, Param(params, "password"));
      if (reg.is_object() && reg.contains("mobile") && reg["mobile"].is_string()) a.mobile = reg["mobile"];
      a.djxh = djxh;
      a.areaCode = area;
      // Made once here and not changed by any other service, so it outlives password changes and
      // restarts.
      a.storageKey = RandomHex(16);
      // A hash prefix gives a folder name of 16 hex digits whatever characters the account name
      // holds. The name is saved with the account, so reading it back does not depend on this
      // rule.
      a.folder = Digest(EVP_sha256(), key).substr(0, 16);
      accounts[key] = std::move(a);
      Save();
      return answer;
    }
    if (service == "sfs/getValidCode") {
      TAccount* a = Known(id, answer);
      if (!a) return answer;
      std::string key, area, djxh;
      AccountKeyOf(id, key, area, djxh);
      const std::string mobile = Param(params, "mobile").empty() ? a->mobile : Param(params, "mobile");
      unsigned char r[4];
      RAND_bytes(r, sizeof r);
      // Four random bytes form a number that is reduced to 0..999999 and padded to six digits:
      // bytes 0, 0, 1, 0 give 256 and the code "000256".
      const unsigned value = (unsigned(r[0]) << 24 | unsigned(r[1]) << 16 | unsigned(r[2]) << 8 | r[3]) % 1000000;
      char code[8];
      std::snprintf(code, sizeof code, "%06u", value);
      // Replaces an earlier code of the account, which stops working. The code is not part of the
      // answer; tests fetch it with LastValidCode.
      validCodes[key] = {code, mobile};
      return answer;
    }
    if (service == "sfs/resetPwd" || service == "sfs/updatePwd" || service == "sfs/updateMobile") {
      TAccount* a = Known(id, answer);
      if (!a) return answer;
      std::string key, area, djxh;
      AccountKeyOf(id, key, area, djxh);
      // An absent or empty code does not match, even when none was issued. A non-empty mobile must
      // also be the one the code was issued for; resetPwd passes "" to skip that part.
      auto checkCode = [&](const std::string& mobile) {
        auto it = validCodes.find(key);
        return it != validCodes.end() && !Param(params, "validCode").empty() &&
               it->second.first == Param(params, "validCode") && (mobile.empty() || it->second.second == mobile);
      };
      if (service == "sfs/resetPwd") {
        if (!checkCode("")) return Error(88880042, "短信验证码错误");
        // A code works once. A wrong attempt returns before this line and leaves the code usable.
        validCodes.erase(key);
      } else if (service == "sfs/updatePwd") {
        if (PasswordDigest(a->salt, Param(params, "oldPwd")) != a->digest)
          return Error(88880041, "密码或用户名错误");
      } else {
        if (PasswordDigest(a->salt, Param(params, "password")) != a->digest)
          return Error(88880041, "密码或用户名错误");
        if (!checkCode(Param(params, "mobile"))) return Error(88880042, "短信验证码错误");
        validCodes.erase(key);
        a->mobile = Param(params, "mobile");
        Save();
        return answer;
      }
      // Reached by resetPwd and updatePwd after their own checks; updateMobile has returned by
      // now. A new salt makes the stored digest change even when the same password is set again.
      a->salt = RandomHex(16);
      a->digest = PasswordDigest(a->salt, Param(params, "password"));
      Save();
      return answer;
    }
    if (service == "sfs/obtainMobile" || service == "sfs/obtainUserStatus") {
      TAccount* a = Known(id, answer);
      if (!a) return answer;
      if (service == "sfs/obtainUserStatus") {
        if (a->hasExtInfo) answer.items["userExtInfo"] = a->userExtInfo;
        answer.items["djxh"] = a->djxh;
      }
      answer.items["mobile"] = a->mobile;
      return answer;
    }
    // The services of a session.
    TAccount* a = Authorised(userId, token, answer);
    if (!a) return answer;
    if (service == "sfs/listSubDirtAndFile") return List(*a, params);
    if (service == "sfs/lock") {
      const std::string path = Param(params, "path");
      if (!ServerPathOk(path, false) && !ServerPathOk(path, true)) return Error(88880001, "参数错误");
      const std::string machine = Param(params, "machineId");
      auto it = a->locks.find(path);
      // The machine that holds the lock may take it again, which renews its extinfo. Another
      // machine needs force to be exactly "True"; "true" is refused with the holder's data.
      if (it != a->locks.end() && it->second.machineId != machine && Param(params, "force") != "True") {
        answer = Error(88000001, "目标已被其他设备锁定");
        answer.items = {{"machineId", it->second.machineId}, {"extinfo", it->second.extinfo}};
        return answer;
      }
      a->locks[path] = TLock{machine, Param(params, "extinfo")};
      Save();
      answer.items = {{"machineId", machine}, {"extinfo", Param(params, "extinfo")}};
      return answer;
    }
    if (service == "sfs/updateUserExtInfo") {
      a->hasExtInfo = true;
      a->userExtInfo = Param(params, "userExtInfo");
      Save();
      return answer;
    }
    if (service == "sfs/log") {
      logs.push_back(Param(params, "logType") + "|" + Param(params, "log"));
      return answer;
    }
    return Error(88880002, "服务不存在");
  }

  // Answers one page of the files under the comma-separated folders in dirFullPath. It walks the
  // account's file map, not the disk, so the order is by path and the same from one page to the
  // next while nothing is uploaded.
  TAnswer List(const TAccount& a, const json& params) {
    std::vector<std::string> dirs;
    for (std::string d : Split(Param(params, "dirFullPath"), ',')) {
      if (d.empty()) continue;
      // The closing "/" keeps the prefix test below to whole names: "/a/" matches "/a/x" but not
      // "/ab/x".
      if (d.back() != '/') d += '/';
      if (!ServerPathOk(d, true)) return Error(88880001, "参数错误");
      dirs.push_back(d);
    }
    // The defaults differ: a listing goes into subfolders unless told "false", and has folder
    // entries only when told "true".
    const bool recursive = Param(params, "recursive") != "false";
    const bool includeDir = Param(params, "includeDir") == "true";
    // An absent, unreadable or too large number falls back to the default instead of failing the
    // request.
    auto numberOr = [&](const char* name, long long fallback) {
      try {
        const std::string text = Param(params, name);
        return text.empty() ? fallback : std::stoll(text);
      } catch (...) {
        return fallback;
      }
    };
    const long long start = numberOr("startNum", 0), fetch = numberOr("fetchNum", 100);
    json list = json::array();
    std::set<std::string> seenDirs;
    for (const auto& [path, f] : a.files) {
      const std::string* under = nullptr;
      for (const auto& d : dirs)
        if (path.compare(0, d.size(), d) == 0) under = &d;
      if (!under) continue;
      const std::string rest = path.substr(under->size());
      const size_t slash = rest.rfind('/');
      if (!recursive && slash != std::string::npos) continue;
      if (includeDir && slash != std::string::npos) {
        // The folder directly below the listed one: for "/a/" and the file "/a/b/c/d.txt" this is
        // "/a/b". seenDirs lets it in once, ahead of its first file.
        const std::string dir = *under + rest.substr(0, rest.find('/'));
        if (seenDirs.insert(dir).second)
          list.push_back({{"fileSize", 0},   {"fileUrl", ""}, {"id", ""},   {"modifyTime", ""},
                          {"name", dir.substr(dir.rfind('/') + 1)}, {"type", "D"}, {"customFileId", dir + "/"},
                          {"md5", ""},       {"version", 0},  {"bz", ""}});
      }
      list.push_back({{"fileSize", f.size},
                      {"fileUrl", ""},
                      {"id", f.id},
                      {"modifyTime", f.modifyTime},
                      {"name", path.substr(path.rfind('/') + 1)},
                      {"type", "F"},
                      {"customFileId", path},
                      {"md5", f.md5},
                      {"version", f.version},
                      {"bz", ""}});
    }
    json page = json::array();
    // Folder entries count like files here. With startNum 100 and fetchNum 100 the page holds
    // entries 100 to 199; a start past the end gives an empty page and so 88880004, which tells a
    // paging client that it has reached the end.
    for (long long i = std::max(0LL, start); i < static_cast<long long>(list.size()) && i - start < fetch; ++i)
      page.push_back(list[static_cast<size_t>(i)]);
    if (page.empty()) return Error(88880004, "目录下没有文件");
    TAnswer answer;
    answer.items["_tavrin_cloud_response_body_content"] = page.dump();
    return answer;
  }

  // ---- the HTTP side ----
  void Start() {
    server = std::make_unique<httplib::Server>();
    server->Post(R"(/(sfs/[A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string service = req.matches[1];
      TAnswer answer;
      // A scripted request is answered without its body being parsed, and Serve does not see it.
      if (!Before(service, answer)) {
        const json doc = json::parse(req.body, nullptr, false);
        if (!doc.is_object()) {
          answer = Error(88880001, "参数错误");
        } else {
          json params = doc.contains("params") && doc["params"].is_object() ? doc["params"] : json::object();
          answer = Serve(service, doc.value("userId", ""), doc.value("token", ""), params);
        }
      }
      res.set_content(AnswerText(answer), "application/json; charset=utf-8");
    });
    server->Get("/sfs/ping", [this](const httplib::Request&, httplib::Response& res) {
      TAnswer answer;
      // The return value is not needed: answer is either filled by a script or still the default
      // success.
      Before("sfs/ping", answer);
      res.set_content(AnswerText(answer), "application/json; charset=utf-8");
    });
    // The data service agreement the agreement dialog shows.
    server->Get(kAgreementPagePath, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kAgreementPage, "text/html; charset=utf-8");
    });
    server->Put("/sfs/upload", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) { Upload(req, res, reader); });
    server->Get("/sfs/download", [this](const httplib::Request& req, httplib::Response& res) { Download(req, res); });
    if (port > 0) {
      if (!server->bind_to_port("127.0.0.1", port))
        throw std::runtime_error("cloud peer: cannot listen on 127.0.0.1:" + std::to_string(port));
    } else {
      // The chosen port is kept, so a later Start after SetRefuse binds the same one and the
      // BaseUrl that clients already hold stays right.
      port = server->bind_to_any_port("127.0.0.1");
      if (port <= 0) throw std::runtime_error("cloud peer: cannot listen on 127.0.0.1");
    }
    // Binding is done before the thread starts, so a port that is taken throws to the caller and
    // Port() is known at once.
    thread = std::thread([this] { server->listen_after_bind(); });
    // Waits until the server runs, for 5000 steps of 2 ms or about 10 seconds at most, so that a
    // caller can send requests as soon as this returns.
    for (int i = 0; i < 5000 && !server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Must be called without the mutex: the join waits for handlers, and they may need it to finish.
  // The server is destroyed only after the join because the thread uses it until then. The empty
  // pointer tells SetRefuse that the peer is down, and a second call finds nothing to do.
  void Halt() {
    if (server) server->stop();
    if (thread.joinable()) thread.join();
    server.reset();
  }

  // Announces 16 bytes and then fails at the first call for data, which makes the server close the
  // connection; the client sees a body that ends too early instead of an error answer.
  static void DropConnection(httplib::Response& res) {
    res.status = 200;
    res.set_content_provider(16, "application/octet-stream",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
  }

  // Works in three stages: check and pick a temporary file under the lock, receive the body
  // without it so that a slow upload doesn't block other requests, then lock again to put the file
  // in place and update the account.
  void Upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    TAnswer answer;
    // Reads the rest of the body and throws it away, so that the client can finish sending before
    // it gets the refusal.
    auto discard = [&] { reader([](const char*, size_t) { return true; }); };
    if (Before("sfs/upload", answer)) {
      discard();
      res.set_content(AnswerText(answer), "application/json; charset=utf-8");
      return;
    }
    const std::string path = req.get_param_value("path");
    fs::path temp;
    size_t dropAfter = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Nothing to do in this branch: Authorised has filled answer, and temp staying empty marks
      // the refusal for the check after the block.
      if (!Authorised(req.get_header_value("X-Cloud-User"), req.get_header_value("X-Cloud-Token"), answer)) {
      } else if (!ServerPathOk(path, false)) {
        answer = Error(88880001, "参数错误");
      } else {
        if (uploadDrops != 0) {
          // 0 means no cut here, which is why DropUploadAfter turns 0 bytes into 1.
          dropAfter = uploadDropBytes;
          if (uploadDrops > 0) --uploadDrops;
        }
        fs::create_directories(Root() / "tmp");
        // The counter, raised under the lock, keeps names apart when two uploads of the same path
        // run at once.
        temp = Root() / "tmp" / ("upload-" + std::to_string(++tempCounter) + "-" + RandomHex(4));
      }
    }
    if (temp.empty()) {
      discard();
      res.set_content(AnswerText(answer), "application/json; charset=utf-8");
      return;
    }
    std::ofstream out(temp, std::ios::binary);
    TRunningDigest sha(EVP_sha256()), md5(EVP_md5());
    size_t received = 0;
    bool dropped = false;
    const bool complete = reader([&](const char* data, size_t size) {
      // The piece that would reach the limit is not written at all. With a limit of 100 and pieces
      // of 60 bytes, the first is taken and the second makes 120 and ends the upload. A body of 99
      // bytes goes through whole.
      if (dropAfter > 0 && received + size >= dropAfter) {
        dropped = true;
        return false;
      }
      out.write(data, static_cast<std::streamsize>(size));
      sha.Add(data, size);
      md5.Add(data, size);
      received += size;
      // A failed write, on a full disk for example, stops the reading.
      return static_cast<bool>(out);
    });
    // Closing flushes the last bytes, and a failure then shows in out, which is why it comes
    // before the check and before the rename.
    out.close();
    const std::string shaHex = sha.Hex(), md5Hex = md5.Hex();
    std::error_code ec;
    if (dropped || !complete || !out) {
      fs::remove(temp, ec);
      DropConnection(res);
      return;
    }
    if (shaHex != req.get_header_value("X-Content-SHA256")) {
      fs::remove(temp, ec);
      res.set_content(AnswerText(Error(88880020, "文件摘要不符")), "application/json; charset=utf-8");
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Looked up again because the lock was released while the body came in; the account is used
    // only under the lock held now.
    TAccount* a = Authorised(req.get_header_value("X-Cloud-User"), req.get_header_value("X-Cloud-Token"), answer);
    if (!a) {
      fs::remove(temp, ec);
      res.set_content(AnswerText(answer), "application/json; charset=utf-8");
      return;
    }
    const fs::path target = FileOf(*a, path);
    fs::create_directories(target.parent_path(), ec);
    // Both paths lie under the root, so the rename normally stays within one file system and swaps
    // the file in one step; a reader gets the old bytes or the new ones, not a mixture.
    fs::rename(temp, target, ec);
    if (ec) {
      fs::remove(temp, ec);
      res.set_content(AnswerText(Error(88880021, "服务端存储失败")), "application/json; charset=utf-8");
      return;
    }
    // Creates an empty entry for a path seen for the first time. It comes after the rename so that
    // a failed store leaves no entry behind.
    TFile& f = a->files[path];
    if (f.id.empty()) {
      f.id = "F" + std::to_string(nextFileId++);
      f.createTime = NowText();
    }
    // Starts at 0, so the first stored upload is version 1. Id and createTime stay the same
    // through later versions.
    ++f.version;
    f.md5 = md5Hex;
    f.size = static_cast<long long>(received);
    f.modifyTime = NowText();
    ++a->stamp;
    Save();
    answer.items = {{"fileId", f.id},
                    {"version", std::to_string(f.version)},
                    {"createTime", f.createTime},
                    {"modifyFlag", std::to_string(a->stamp)}};
    res.set_content(AnswerText(answer), "application/json; charset=utf-8");
  }

  void Download(const httplib::Request& req, httplib::Response& res) {
    TAnswer answer;
    // Status 400 lets the client tell this JSON text from the bytes of a file, which come with a
    // success status.
    auto fail = [&](const TAnswer& a) {
      res.status = 400;
      res.set_content(AnswerText(a), "application/json; charset=utf-8");
    };
    if (Before("sfs/download", answer)) return fail(answer);
    fs::path file;
    size_t dropAfter = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      TAccount* a = Authorised(req.get_header_value("X-Cloud-User"), req.get_header_value("X-Cloud-Token"), answer);
      if (!a) return fail(answer);
      const std::string id = req.get_param_value("fileId"), path = req.get_param_value("path");
      // A fileId, when given, decides alone: with an unknown id nothing is found, even if the path
      // is right.
      for (const auto& [p, f] : a->files)
        if ((!id.empty() && f.id == id) || (id.empty() && p == path)) file = FileOf(*a, p);
      if (file.empty()) return fail(Error(88880019, "文件不存在"));
      if (downloadDrops != 0) {
        dropAfter = downloadDropBytes;
        if (downloadDrops > 0) --downloadDrops;
      }
    }
    // Read after the lock is released, so a large file does not hold up other requests. The file
    // may be missing on disk although the account lists it; that gives the same answer as an
    // unknown file.
    auto bytes = win::ReadFileBytes(file.string());
    if (!bytes) return fail(Error(88880019, "文件不存在"));
    // A file no longer than the limit is sent whole, though it has used up one of the counted
    // drops.
    if (dropAfter > 0 && dropAfter < bytes->size()) {
      // The server calls the provider after this handler has returned, so the lambda shares
      // ownership of the bytes.
      auto body = std::make_shared<std::string>(std::move(*bytes));
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, dropAfter](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The full length is announced, but the data ends early. For 1000
                                 // bytes and a limit of 300, the call at offset 0 writes 300
                                 // bytes, and the next one at offset 300 returns false and the
                                 // connection is closed.
                                 if (offset >= dropAfter) return false;
                                 sink.write(body->data() + offset, dropAfter - offset);
                                 return true;
                               });
      return;
    }
    res.set_content(*bytes, "application/octet-stream");
  }
};

// The order matters: the state is loaded and the left-over temporary files are removed before
// Start, since afterwards requests could use the accounts and write new files to the same folder.
// An unreadable state or a taken port throws from here.
TCloudPeer::TCloudPeer(TCloudPeerConfig config) : impl_(std::make_unique<TImpl>()) {
  if (config.root.empty()) throw std::runtime_error("cloud peer: no root folder");
  impl_->config = config;
  impl_->port = config.port;
  fs::create_directories(config.root);
  impl_->Load();
  // Bodies of uploads a previous run did not finish.
  std::error_code ec;
  fs::remove_all(impl_->Root() / "tmp", ec);
  impl_->Start();
}

TCloudPeer::~TCloudPeer() { Stop(); }

int TCloudPeer::Port() const { return impl_->port; }

std::string TCloudPeer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

// The flag is set under the lock so that a request about to wait does not miss it, and the lock is
// released before Halt, which waits for handlers that need it. The destructor calls this again
// after an explicit Stop.
void TCloudPeer::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->Halt();
}

// Adds to the queue of the service rather than replacing it: two steps with times 2 and 1 answer
// three requests in turn. A count of zero or less adds nothing.
void TCloudPeer::Script(const std::string& service, int times, int code, const std::string& text) {
  if (times <= 0) return;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts[service].push_back(TScriptStep{times, code, text});
}

// Applies to requests that arrive from now on; one that is already waiting keeps its old delay.
void TCloudPeer::SetDelay(const std::string& service, int milliseconds) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->delays[service] = milliseconds;
}

void TCloudPeer::DropUploadAfter(std::size_t bytes, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->uploadDropBytes = bytes == 0 ? 1 : bytes;
  impl_->uploadDrops = times;
}

void TCloudPeer::DropDownloadAfter(std::size_t bytes, int times) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->downloadDropBytes = bytes == 0 ? 1 : bytes;
  impl_->downloadDrops = times;
}

// Takes no lock, because Halt joins the server thread. Turning it on first lets running requests
// end, including their delays. Tokens and accounts stay in memory, and turning it off listens on
// the same port, so clients can go on with their sessions.
void TCloudPeer::SetRefuse(bool on) {
  if (on)
    impl_->Halt();
  else if (!impl_->server)
    impl_->Start();
}

// Ends scripts, delays and drops, but keeps the call counts, logs and last params that tests read.
void TCloudPeer::ClearScripts() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->scripts.clear();
  impl_->delays.clear();
  impl_->uploadDrops = impl_->downloadDrops = 0;
}

int TCloudPeer::Calls(const std::string& service) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->calls.find(service);
  return it == impl_->calls.end() ? 0 : it->second;
}

// Also "" once the code has been used, since a successful reset or mobile change erases it.
std::string TCloudPeer::LastValidCode(const std::string& userId) const {
  std::string key, area, djxh;
  if (!AccountKeyOf(userId, key, area, djxh)) return {};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->validCodes.find(key);
  return it == impl_->validCodes.end() ? std::string() : it->second.first;
}

std::vector<std::string> TCloudPeer::Logs() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->logs;
}

// Goes by the account's file list and does not look at the disk, so a path is returned only for an
// upload that was completed.
std::string TCloudPeer::StoredFile(const std::string& userId, const std::string& serverPath) const {
  std::string key, area, djxh;
  if (!AccountKeyOf(userId, key, area, djxh)) return {};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->accounts.find(key);
  if (it == impl_->accounts.end() || !it->second.files.count(serverPath)) return {};
  return impl_->FileOf(it->second, serverPath).string();
}

std::string TCloudPeer::StorageKeyOf(const std::string& userId) const {
  std::string key, area, djxh;
  if (!AccountKeyOf(userId, key, area, djxh)) return {};
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->accounts.find(key);
  return it == impl_->accounts.end() ? std::string() : it->second.storageKey;
}

// Serve records these, so scripted requests leave no trace here, and neither do uploads, downloads
// and pings, which don't pass through it.
std::string TCloudPeer::LastParams(const std::string& service) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->lastParams.find(service);
  return it == impl_->lastParams.end() ? std::string() : it->second;
}

}  // namespace sim::cloud
