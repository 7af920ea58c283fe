#pragma once
// The two dictionaries of the sub-application's "Dictionary" folder, GBK JSON on disk:
// the message table "CodeMessage.dat" and the parameter-control rules "CskzGz.dat".
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/hashtable.h"
#include "baseservice/services.h"

namespace baseservice {

// The folder the platform manager gives for its current sub-application code, with
// "Dictionary/" and the name appended; "" when it cannot be had.
std::string DictionaryFileName(std::string_view name);

// {"xjxx": [{"code": ..., "message": ...}], "hxxx": [...]}: "xjxx" entries first, then
// "hxxx", in file order; codes ignoring ASCII case; the first line of a code wins. The
// table is read once, at construction, and never changes.
class TMessageConvert : public TImplements<TBusinessObject, IMessageConvert> {
 public:
  TMessageConvert();
  explicit TMessageConvert(const std::string& fileName);

  std::string Convert(std::string_view code, std::string_view defaultValue) override;

  // Reads the file when it exists; a failure goes to DebugError as
  // "[TMessageConvert.LoadData]异常：" + its text, and what was added before it stays.
  void LoadData(const std::string& fileName);

 private:
  void AddLine(std::string_view code, std::string message);
  std::unordered_map<std::string, std::string> messages_;  // by upper-cased code
};

struct TCskzGzRule {
  std::string swjgdm;  // tax office code
  std::string nr;      // content
  std::string mc;      // name
};

// {"cskzGz": {"md5": ..., "gzLb": [{"mc", "swjgdm", "nr"}]}}: the kept fingerprint and the
// rules by name (the first rule of a name answers). The lock makes a reload safe against
// concurrent lookups.
class TCskzGzImpl : public TImplements<TBusinessObject, ICskzGz> {
 public:
  TCskzGzImpl();
  explicit TCskzGzImpl(const std::string& fileName);
  ~TCskzGzImpl() override;

  // Refreshes the rules through task "0002" of the network component: the kept
  // fingerprint goes to the server, an answer with "cskzGz" in its data replaces the file
  // (GBK) and the rules. The progress object, when it is an ICustomProgress, advances by
  // share × 0.1 before the post and by the post's share × 0.8. Pumps messages: main
  // thread only.
  bool UpdateCskzGz(std::string& error, sorrel::IInterface* progress, int32_t share) override;
  std::string GetRule(std::string_view name, std::string_view defaultValue) override;

  // Loads the file when it exists. Any failure clears the fingerprint and the rules and
  // goes to DebugError as "[TCskzGzImpl.LoadCskzGz]异常：" + its text.
  void LoadCskzGz();
  const std::string& FileName() const { return fileName_; }
  std::string Md5();

 private:
  void Clear();

  std::string fileName_;
  std::mutex mutex_;
  std::string md5_;
  std::vector<std::unique_ptr<TCskzGzRule>> rules_;
  THashTable table_;  // mc -> TCskzGzRule*
};

extern const sorrel::ServiceClass MessageConvertServiceClass;
extern const sorrel::ServiceClass CskzGzServiceClass;

}  // namespace baseservice
