#pragma once
// One employee's insurance detail ("职工参保明细") without widgets: the basic data, the
// agencies the employee is registered at, the unit numbers of the chosen agency, the
// registration at the chosen agency and unit number, and its insurance items with their
// cell texts. The dialog (ViewYgcbxxMx.h) lays the controls out and forwards here. GUI thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "declservice/employeedetail.h"
#include "sorrel/intf.h"

namespace dunmere::ygcbxx {

inline constexpr const char* kMxTitle = "职工参保明细";
inline constexpr const char* kOpenEnded = "9999-12";
inline constexpr int kMxColumnCount = 6;

struct TMxColumnDef {
  const char* header;
  int width;
  bool right;
};
inline constexpr TMxColumnDef kMxColumns[kMxColumnCount] = {
    {"征收项目", 170, false},       {"征收品目", 170, false},     {"征收子目", 110, false},
    {"缴费工资（元）", 120, true}, {"开始缴费月份", 110, false}, {"终止缴费月份", 110, false},
};

// What the detail needs of its surroundings. TYgcbxxMxServicesEnv (YgcbxxEnv.h) is the real one.
class IYgcbxxMxEnv {
 public:
  virtual ~IYgcbxxMxEnv() = default;
  // Throws with the accessor's failure text when the service cannot be had.
  virtual sorrel::Ref<declservice::IEmployeeDetailService> DetailService() = 0;
  virtual std::string DictName(std::string_view kind, std::string_view code) = 0;
  // The insurance-item rules' name of one, two or three codes.
  virtual std::string CbxmMc(const std::vector<std::string>& codes) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowWaitBox(std::string_view text) = 0;
  virtual void CloseWaitBox() = 0;
  virtual void Delay(uint32_t milliseconds) = 0;
};

// The value texts of the basic data.
struct TMxBasic {
  std::string xm, xb, zjlx, zjhm, csrq, nsrsbh, gjdq;
  bool operator==(const TMxBasic&) const = default;
};

class IYgcbxxMxView {
 public:
  virtual ~IYgcbxxMxView() = default;
  virtual void BasicChanged() = 0;
  // The agency items were replaced (selection none).
  virtual void AgenciesChanged() = 0;
  // The agency box shows the item (the change handler is the presenter's, not run again).
  virtual void SelectAgency(int index) = 0;
  virtual void FocusAgency() = 0;
  virtual void UnitsChanged() = 0;
  virtual void SelectUnit(int index) = 0;
  // The registration labels and the item grid were replaced.
  virtual void RegistrationChanged() = 0;
};

class TYgcbxxMxPresenter {
 public:
  TYgcbxxMxPresenter(IYgcbxxMxEnv& env, IYgcbxxMxView& view, std::string djxh, std::string rydjxh);

  // The load after the first show: delay, wait text, basic data, agencies.
  void Load();
  void LoadBasic();
  void LoadAgencies();
  // The agency box's change (index into AgencyNames; out of range: none).
  void AgencyChanged(int index);
  // The unit-number box's change for the chosen agency.
  void UnitChanged(int index);

  const TMxBasic& Basic() const { return basic_; }
  const std::vector<std::string>& AgencyNames() const { return agencyNames_; }
  const std::vector<std::string>& AgencyCodes() const { return agencyCodes_; }
  const std::vector<std::string>& Units() const { return units_; }
  int AgencyIndex() const { return agency_; }
  int UnitIndex() const { return unit_; }
  const declservice::TYgcbxxMx_CbxxEntity& Registration() const { return cbxx_; }
  int ItemCount() const { return static_cast<int>(items_.size()); }
  std::string ItemText(int row, int column) const;

 private:
  void ClearRegistration();

  IYgcbxxMxEnv& env_;
  IYgcbxxMxView& view_;
  std::string djxh_, rydjxh_;
  TMxBasic basic_;
  std::vector<std::string> agencyNames_, agencyCodes_, units_;
  int agency_ = -1, unit_ = -1;
  declservice::TYgcbxxMx_CbxxEntity cbxx_;
  std::vector<declservice::TYgcbxxMx_CbxmEntity> items_;
  // Names of the item rows' codes, read once per load of the items.
  std::vector<std::array<std::string, 3>> names_;
};

}  // namespace dunmere::ygcbxx
