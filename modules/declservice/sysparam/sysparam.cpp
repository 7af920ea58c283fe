// The system parameters: the cached parameters of the current employer and the global
// ones over the stored parameters, the process-wide bag, and the machine's addresses.
//
// The views call it on the GUI thread while the background worker and the download
// workers call it too: one mutex guards the cache and the current number.
#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "baseservice/businessobject.h"
#include "baseservice/netutils.h"
#include "baseservice/runtime.h"
#include "declservice/sysparam.h"
#include "declservice/sysparamimpl.h"
#include "win/text.h"

namespace declservice {
namespace {

constexpr std::string_view kGlobal = "global_param";

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Lines of name and value; a lookup finds the first line of the name (ignoring ASCII case).
using TLines = std::vector<std::pair<std::string, std::string>>;

TLines::iterator FindLine(TLines& lines, std::string_view key) {
  for (auto it = lines.begin(); it != lines.end(); ++it)
    if (SameName(it->first, key)) return it;
  return lines.end();
}

class TSysParamImpl final : public baseservice::TImplements<baseservice::TBusinessObject, ISysParamIntf> {
 public:
  TSysParamImpl() : bag_(NewLockedDataVO()) {
    dao_ = sorrel::QueryAs<ISysParamDao>(sorrel::Ref<sorrel::IInterface>::Adopt(SysParamDaoServiceClass.create()));
    publicIp_ = baseservice::GetPublicIP();
    macAddr_ = baseservice::GetMacAddress('|');
    if (const size_t bar = macAddr_.find('|'); bar != std::string::npos) macAddr_.resize(bar);
  }

  void SetDjxh(std::string_view djxh) override {
    std::lock_guard lock(mutex_);
    djxh_ = djxh;
    own_.clear();
    global_.clear();
    Load();
  }

  void GetGlobalParams(sorrel::Ref<baseservice::IDataVO>& bag) override { bag = bag_; }

  void GetValue(std::string_view key, std::string& value) override {
    std::lock_guard lock(mutex_);
    value = Lookup(key);
  }

  void GetValueDef(std::string_view key, std::string_view defaultValue, std::string& value) override {
    std::lock_guard lock(mutex_);
    value = Lookup(key);
    if (value.empty()) value = defaultValue;
  }

  void SetValue(std::string_view key, std::string_view value) override {
    std::lock_guard lock(mutex_);
    const std::string djxh = djxh_;
    SetLocked(djxh, key, value);
  }

  void SetDjxhValue(std::string_view djxh, std::string_view key, std::string_view value) override {
    std::lock_guard lock(mutex_);
    SetLocked(djxh, key, value);
  }

  void GetPublicIp(std::string& text) override { text = publicIp_; }
  void GetMacAddr(std::string& text) override { text = macAddr_; }

 private:
  // Under the lock. The employer's lines hide global lines of the same name.
  std::string Lookup(std::string_view key) {
    if (auto it = FindLine(own_, key); it != own_.end()) return it->second;
    if (auto it = FindLine(global_, key); it != global_.end()) return it->second;
    return {};
  }

  // Under the lock. A value for the current employer changes his cached line, one for
  // the global number the global line; either only when it differs from what the cache
  // answers, and an empty value removes the line. A value for any other employer is only
  // stored: his cache is not held here.
  void SetLocked(std::string_view djxh, std::string_view key, std::string_view value) {
    if (djxh == djxh_) {
      const bool known = FindLine(own_, key) != own_.end() || FindLine(global_, key) != global_.end();
      if (!known) {
        own_.emplace_back(std::string(key), std::string(value));
      } else {
        if (Lookup(key) == value) return;
        Change(own_, key, value);
      }
    } else if (djxh == kGlobal) {
      auto it = FindLine(global_, key);
      if (it == global_.end()) {
        global_.emplace_back(std::string(key), std::string(value));
      } else {
        if (it->second == value) return;
        Change(global_, key, value);
      }
    }
    dao_->SaveData(djxh, key, value);
  }

  static void Change(TLines& lines, std::string_view key, std::string_view value) {
    auto it = FindLine(lines, key);
    if (value.empty()) {
      if (it != lines.end()) lines.erase(it);
    } else if (it != lines.end()) {
      it->second = value;
    } else {
      lines.emplace_back(std::string(key), std::string(value));
    }
  }

  // Under the lock: the current employer's stored lines, then the global ones.
  void Load() {
    try {
      for (auto [number, lines] : {std::pair{std::string_view(djxh_), &own_}, std::pair{kGlobal, &global_}}) {
        std::string text;
        dao_->GetAllData(number, text);
        for (const auto& row : nlohmann::json::parse(text))
          lines->emplace_back(row.at("key").get<std::string>(), row.at("value").get<std::string>());
      }
    } catch (const std::exception& e) {
      baseservice::DebugError(std::string("[TSysParamImpl.Load]异常：") + e.what());
    }
  }

  std::mutex mutex_;
  std::string djxh_;
  TLines own_;
  TLines global_;
  sorrel::Ref<ISysParamDao> dao_;
  const sorrel::Ref<baseservice::IDataVO> bag_;
  std::string publicIp_;
  std::string macAddr_;
};

constexpr sorrel::TGUID kIids[] = {ISysParamIntf::IID, baseservice::IBusinessObject::IID};

}  // namespace

const sorrel::ServiceClass SysParamServiceClass{"TSysParamImpl", &baseservice::CreateBusinessObject<TSysParamImpl>,
                                                kIids};

}  // namespace declservice
