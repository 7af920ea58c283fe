#pragma once
// The merchant keys of the online voucher payment (TmerKey): one table per process, loaded
// once from the current area's key file <sub-application folder> + "AppComs/Difference/" +
// area + "/merKey.dat". The file is enciphered with the host's mode-0 file cipher under
// the installation's pass phrase (brantle::MerKeyPassPhrase); deciphered it is a JSON array
// of objects with the texts "merId" and "key". It is deciphered in memory only: no clear
// copy is ever written. No key is logged. No Qt.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dunmere::payment {

inline constexpr const char* kMerKeyFolder = "AppComs/Difference/";
inline constexpr const char* kMerKeyFile = "/merKey.dat";
inline constexpr const char* kNoMerKeyFile = "当前地区%s没有配置银联商户密钥";
inline constexpr const char* kMerKeyDecryptFailed = "解密银联商户密钥配置文件失败。";
inline constexpr const char* kMerKeyLoadFailed = "[TmerKey.Load]异常：";

// The key file of the area below the sub-application folder (ending in "/"); "" for an
// area code that is empty or holds "/", "\" or "..", which names no file of its own.
std::string MerKeyFileOf(std::string_view subAppPath, std::string_view areaCode);

class TmerKey {
 public:
  using TLog = std::function<void(const std::string&)>;

  // Replaces the table by the file's entries, in order. A missing file (or an area that
  // names none) logs kNoMerKeyFile with the area code; a file that cannot be read or
  // deciphered logs kMerKeyDecryptFailed; a parse error or an element without the two
  // texts logs kMerKeyLoadFailed + the reason, keeping the entries added before it.
  void Load(std::string_view subAppPath, std::string_view areaCode, std::string_view passPhrase,
            const TLog& log);
  // Replaces the table by the entries of the deciphered text (the JSON array); errors as
  // Load's.
  void LoadFromText(std::string_view clearText, const TLog& log);
  // The key of the merchant number; "" when it has none. Of two equal numbers the first
  // counts.
  std::string GetKey(std::string_view merId) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// The process's table, created and loaded on first use from the platform manager's area
// and the module's sub-application folder, logging through the module's log.
TmerKey& GetMerKey();
// Drops the process's table (module end; tests): the next GetMerKey loads again.
void ResetMerKey() noexcept;

}  // namespace dunmere::payment
