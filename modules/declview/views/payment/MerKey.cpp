/*
 * Finds, deciphers and parses the area's merchant key file and answers key lookups from the
 * resulting table. GetMerKey creates the table on first use and calls Load, which passes the
 * deciphered text to LoadFromText. Failures on the way are logged, not thrown to the caller, who
 * then gets an empty key from GetKey.
 */
#include "views/payment/MerKey.h"

#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "baseservice/commonutils.h"
#include "baseservice/services.h"
#include "brantle/keys.h"
#include "declview/frame.h"
#include "sorrel/codec.h"
#include "win/files.h"
#include "win/paths.h"

namespace dunmere::payment {
namespace {

// Fills in the first "%s"; a pattern without one comes back unchanged.
std::string Format(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Returns the owning pointer itself, so that GetMerKey can fill it and ResetMerKey can empty it.
std::unique_ptr<TmerKey>& Instance() {
  static std::unique_ptr<TmerKey> table;
  return table;
}

}  // namespace

std::string MerKeyFileOf(std::string_view subAppPath, std::string_view areaCode) {
  // The code becomes one folder name in the path; a separator or ".." would lead to another
  // folder. With "app/" and "12" the result is "app/AppComs/Difference/12/merKey.dat".
  if (areaCode.empty() || areaCode.find('/') != std::string_view::npos ||
      areaCode.find('\\') != std::string_view::npos || areaCode.find("..") != std::string_view::npos)
    return {};
  return std::string(subAppPath) + kMerKeyFolder + std::string(areaCode) + kMerKeyFile;
}

void TmerKey::Load(std::string_view subAppPath, std::string_view areaCode, std::string_view passPhrase,
                   const TLog& log) {
  auto say = [&](const std::string& text) {
    if (log) log(text);
  };
  const std::string file = MerKeyFileOf(subAppPath, areaCode);
  if (file.empty() || !win::FileExists(file)) {
    say(Format(kNoMerKeyFile, areaCode));
    return;
  }
  std::optional<std::string> bytes = win::ReadFileBytes(win::NativePath(file));
  std::string key8;
  // The order matters: the bytes must exist and key8 must be filled before the transform, which
  // deciphers the buffer in place.
  if (!bytes || !sorrel::codec::DesKeyOfText(passPhrase, key8) ||
      !sorrel::codec::DesEcbTransform(*bytes, key8, false)) {
    say(kMerKeyDecryptFailed);
    return;
  }
  LoadFromText(*bytes, log);
}

void TmerKey::LoadFromText(std::string_view clearText, const TLog& log) {
  auto say = [&](const std::string& text) {
    if (log) log(text);
  };
  // Cleared before parsing, so a text that does not parse leaves an empty table.
  entries_.clear();
  try {
    const nlohmann::json list = nlohmann::json::parse(clearText);
    if (!list.is_array()) throw std::runtime_error("商户密钥配置不是数组");
    for (const nlohmann::json& item : list) {
      // Presence and type are checked first, so a faulty element is reported with the reason below
      // and ends the loop.
      if (!item.is_object() || !item.contains("merId") || !item.contains("key") || !item["merId"].is_string() ||
          !item["key"].is_string())
        throw std::runtime_error("商户密钥配置项缺少merId或key");
      entries_.emplace_back(item["merId"].get<std::string>(), item["key"].get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    // The parser's text may quote the deciphered bytes: only its kind is told.
    say(std::string(kMerKeyLoadFailed) + "解析失败(" + std::to_string(e.id) + ")");
  } catch (const std::exception& e) {
    // JSON exceptions also derive from std::exception and are caught above, so their text does not
    // reach this line.
    say(std::string(kMerKeyLoadFailed) + e.what());
  }
}

std::string TmerKey::GetKey(std::string_view merId) const {
  for (const auto& [id, key] : entries_)
    if (id == merId) return key;
  return {};
}

TmerKey& GetMerKey() {
  std::unique_ptr<TmerKey>& table = Instance();
  if (!table) {
    // Stored before loading, so after a failure the empty table stays and later calls do not try
    // again until ResetMerKey.
    table = std::make_unique<TmerKey>();
    try {
      sorrel::Ref<sorrel::IPlatformManager> pm;
      baseservice::GetPlatformManager(pm);
      const std::string folder = pm->GetSubAppPath(baseservice::GetModuleSubAppCode());
      table->Load(folder, pm->GetAreaCode(), brantle::MerKeyPassPhrase(),
                  [](const std::string& text) { declview::LogText(text); });
    } catch (const std::exception& e) {
      declview::LogText(std::string(kMerKeyLoadFailed) + e.what());
    }
  }
  return *table;
}

// References handed out by GetMerKey are invalid after this.
void ResetMerKey() noexcept { Instance().reset(); }

}  // namespace dunmere::payment
