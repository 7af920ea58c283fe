/*
 * Loads one employee's detail as a cascade: the basic data, the agencies, the units of the first
 * agency, then the registration and items of the first unit. A choice in either box enters the
 * same chain at AgencyChanged or UnitChanged. Those two clear the dependent data before they
 * query, so a failed call shows blanks rather than the previous choice's data. The view is told
 * after the state is set and reads it back through the getters.
 */
#include "views/ygcbxx/YgcbxxMxPresenter.h"

#include "utils/CommonUtils.h"
#include "views/ViewGuards.h"
#include "views/ygcbxx/YgcbxxPresenter.h"

namespace dunmere::ygcbxx {

TYgcbxxMxPresenter::TYgcbxxMxPresenter(IYgcbxxMxEnv& env, IYgcbxxMxView& view, std::string djxh,
                                       std::string rydjxh)
    : env_(env), view_(view), djxh_(std::move(djxh)), rydjxh_(std::move(rydjxh)) {}

void TYgcbxxMxPresenter::Load() {
  env_.Delay(100);
  TWaitBoxGuard<IYgcbxxMxEnv> wait(env_, kLoadingText);
  LoadBasic();
  LoadAgencies();
}

void TYgcbxxMxPresenter::LoadBasic() {
  declservice::TYgcbxxMxEntity e;
  std::string error;
  basic_ = {};
  if (env_.DetailService()->getJbxxData(djxh_, rydjxh_, e, error)) {
    basic_.xm = e.xm;
    basic_.xb = SexText(e.xb);
    // A negative code is shown as blank without a dictionary lookup.
    basic_.zjlx = e.zjlx < 0 ? std::string() : env_.DictName("zjlx", std::to_string(e.zjlx));
    basic_.zjhm = e.zjhm;
    basic_.csrq = e.csrq;
    basic_.nsrsbh = e.rynsrsbh;
    basic_.gjdq = env_.DictName("gjdq", e.gjdq);
  }
  view_.BasicChanged();
}

void TYgcbxxMxPresenter::ClearRegistration() {
  cbxx_.Clear();
  items_.clear();
  names_.clear();
}

void TYgcbxxMxPresenter::LoadAgencies() {
  std::vector<std::string> codes;
  std::string error;
  agencyCodes_.clear();
  agencyNames_.clear();
  agency_ = -1;
  if (env_.DetailService()->getSbjbjgData(djxh_, rydjxh_, codes, error)) agencyCodes_ = std::move(codes);
  for (const std::string& c : agencyCodes_) agencyNames_.push_back(env_.DictName("sbjbjg", c));
  view_.AgenciesChanged();
  if (agencyCodes_.empty()) return;
  // SelectAgency only moves the box and does not run the change handler, so AgencyChanged must be
  // called by hand to load the units.
  view_.SelectAgency(0);
  AgencyChanged(0);
  view_.FocusAgency();
}

void TYgcbxxMxPresenter::AgencyChanged(int index) {
  // An index outside the list becomes -1: with two agencies, 2 selects none, the units stay empty
  // and the registration is blank.
  agency_ = index >= 0 && index < static_cast<int>(agencyCodes_.size()) ? index : -1;
  units_.clear();
  unit_ = -1;
  // What another agency showed does not stay under this one.
  ClearRegistration();
  if (agency_ >= 0) {
    std::vector<std::string> list;
    std::string error;
    if (env_.DetailService()->getDwsbbmData(djxh_, rydjxh_, agencyCodes_[agency_], list, error))
      units_ = std::move(list);
  }
  view_.UnitsChanged();
  // UnitChanged reports the registration itself; only without units must the view be told here, or
  // it would keep the old labels and rows.
  if (!units_.empty()) {
    view_.SelectUnit(0);
    UnitChanged(0);
  } else {
    view_.RegistrationChanged();
  }
}

void TYgcbxxMxPresenter::UnitChanged(int index) {
  ClearRegistration();
  unit_ = index >= 0 && index < static_cast<int>(units_.size()) ? index : -1;
  if (agency_ >= 0 && unit_ >= 0) {
    auto service = env_.DetailService();
    const std::string& code = agencyCodes_[agency_];
    const std::string& unit = units_[unit_];
    std::string error;
    declservice::TYgcbxxMx_CbxxEntity e;
    if (service->getCbxxData(djxh_, rydjxh_, code, unit, e, error)) cbxx_ = std::move(e);
    std::vector<declservice::TYgcbxxMx_CbxmEntity> list;
    if (service->getCbxmData(djxh_, rydjxh_, code, unit, list, error)) items_ = std::move(list);
    // One entry is added per item in the same order, because ItemText uses the row number for both
    // lists. The names take the codes down to their level: one code, then two, then three.
    for (const auto& i : items_)
      names_.push_back({env_.CbxmMc({i.zsxmdm}), env_.CbxmMc({i.zsxmdm, i.zspmdm}),
                        env_.CbxmMc({i.zsxmdm, i.zspmdm, i.zszmdm})});
  }
  view_.RegistrationChanged();
}

std::string TYgcbxxMxPresenter::ItemText(int row, int column) const {
  if (row < 0 || row >= ItemCount()) return {};
  const auto& i = items_[row];
  switch (column) {
    case 0:
    case 1:
    case 2: return names_[row][column];
    case 3: return TCommonUtils::FormatMoneyText(i.jfgz);
    case 4: return i.ksjfyf;
    // An end month of 9999-12 stands for no end and is shown blank; 2024-06 would appear as it is.
    case 5: return i.tzjfyf == kOpenEnded ? std::string() : i.tzjfyf;
    default: return {};
  }
}

}  // namespace dunmere::ygcbxx
