#pragma once
// What the settings pages decide, free of Qt: the local login password page, the company
// information page and the declaration password page. Each presenter reaches the services
// through a small table of functions; ServiceDeps() gives the one over the module's
// services, tests give fakes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ashlow {

// ---- The local login password ----
class TLoginPwdSetupPresenter {
 public:
  struct TDeps {
    std::function<bool()> isEnabled;
    std::function<void(bool)> setEnabled;
    std::function<bool(std::string_view)> setPassword;
  };
  static TDeps ServiceDeps();  // the operator service (ICzyService)

  explicit TLoginPwdSetupPresenter(TDeps deps) : deps_(std::move(deps)) {}
  // The box's state when the page shows.
  bool InitiallyEnabled() const { return deps_.isEnabled(); }
  // The password edits are enabled only while the box is ticked.
  static bool EditsEnabled(bool ticked) { return ticked; }
  // "保存": the message to show. With the box ticked the trimmed password must be given,
  // pass the password rule and equal the trimmed repetition; then the flag and the trimmed
  // password are stored. "保存成功" only when the password was stored and the flag reads
  // back as set, else "保存失败".
  std::string Save(bool ticked, std::string_view password, std::string_view repetition) const;

 private:
  TDeps deps_;
};

// ---- The company information ----
struct TCompanyData {
  std::string djxh, kjywrbm, kjywrmc, zgswjgmc, zgswskfjmc, cwfzr, frdb, hymc, djzclxmc, lxdz, yzbm, lxdh, dzxx;
  int32_t sfssgs = 0;
};

struct TCompanyField {
  const char* control;  // the read-only edit's object name
  const char* label;    // its label's text
  std::string value;
};

// The 13 fields of the tab "基本信息" in their order; the listed-company flag 1 shows "是",
// any other "否".
std::vector<TCompanyField> CompanyFields(const TCompanyData& data);

class TCompSetupPresenter {
 public:
  struct TDeps {
    std::function<TCompanyData()> current;
    // Refreshes the unit from the authority and makes the stored unit the current record.
    std::function<bool(const TCompanyData&, std::string& error)> refresh;
  };
  // The current payer record (IKjywrInfo) and the payer service: downloadCompany, then the
  // stored unit (by its djxh) loaded into the record.
  static TDeps ServiceDeps();

  explicit TCompSetupPresenter(TDeps deps) : deps_(std::move(deps)) {}
  std::vector<TCompanyField> Fields() const { return CompanyFields(deps_.current()); }
  // "更新": "更新成功。" or "更新失败，失败原因：" + the error text.
  std::string Update() const;

 private:
  TDeps deps_;
};

// ---- The declaration password ----
class TSBPwdSetupPresenter {
 public:
  struct TDeps {
    std::function<std::string()> hintRule;  // the rule "sbmmcsh" (default "01")
    // The change at the authority with the trimmed old and new passwords.
    std::function<bool(const std::string& oldPassword, const std::string& newPassword, std::string& error)> modify;
  };
  // The parameter-control rules (ICskzGz) and the payer service's modifySBPwd with the
  // current record's djxh and withholding-agent code.
  static TDeps ServiceDeps();

  explicit TSBPwdSetupPresenter(TDeps deps) : deps_(std::move(deps)) {}
  std::string Hint() const;
  // "保存": the message to show.
  std::string Save(std::string_view oldPassword, std::string_view password, std::string_view repetition) const;

 private:
  TDeps deps_;
};

}  // namespace ashlow
