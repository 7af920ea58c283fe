/*
 * Turns what was entered on the settings pages into service calls and a message to show. The two
 * Save methods follow one pattern: trim, check locally, and call the service only when the checks
 * pass, with the first failed check giving the message. The company page instead takes a snapshot
 * of the current record, refreshes it and reads it again for display. The functions in ServiceDeps
 * fetch their services anew on each call, so a presenter holds no service reference between
 * clicks.
 */
#include "setup/SetupPresenters.h"

#include "baseservice/kjywr.h"
#include "baseservice/operatornotice.h"
#include "baseservice/services.h"
#include "common/CompanyRules.h"
#include "common/PwdUtil.h"
#include "declview/frame.h"
#include "win/text.h"

namespace ashlow {

// ---- The local login password ----

TLoginPwdSetupPresenter::TDeps TLoginPwdSetupPresenter::ServiceDeps() {
  auto service = [] {
    sorrel::Ref<baseservice::ICzyService> czy;
    baseservice::GetCzyService(czy);
    return czy;
  };
  return {[service] { return service()->IsEnabled(); }, [service](bool on) { service()->SetEnabled(on); },
          [service](std::string_view password) { return service()->SetPassword(password); }};
}

std::string TLoginPwdSetupPresenter::Save(bool ticked, std::string_view password, std::string_view repetition) const {
  const std::string entered = win::Trim(password);
  // The checks go from empty to rule to repetition, so an empty field gets its own message and not
  // the rule's. Both sides are trimmed: " abcd1234 " matches "abcd1234".
  if (ticked) {
    if (entered.empty()) return "请输入密码。";
    std::string message;
    if (!TPwdUtil::CheckPassword(entered, message)) return message;
    if (win::Trim(repetition) != entered) return "您两次输入的密码不一致，请重新输入。";
  }
  deps_.setEnabled(ticked);
  const bool stored = deps_.setPassword(entered);
  // setEnabled returns nothing, so reading the flag back is the way to learn whether it was kept.
  // The flag is read only if the password was stored.
  return stored && deps_.isEnabled() == ticked ? "保存成功" : "保存失败";
}

// ---- The company information ----

std::vector<TCompanyField> CompanyFields(const TCompanyData& d) {
  return {
      {"edtKJYWRBM", "纳税人识别号：", d.kjywrbm},
      {"edtKJYWRMC", "单位名称：", d.kjywrmc},
      {"edtZGSWJG", "主管税务机关：", d.zgswjgmc},
      {"edtZGSWSKFJMC", "主管税务科所：", d.zgswskfjmc},
      {"edtCWFZR", "财务负责人：", d.cwfzr},
      {"edtFDDBR", "法定代表人：", d.frdb},
      {"edtTrade", "行业：", d.hymc},
      {"edtForm", "企业类型：", d.djzclxmc},
      {"edtAddr", "地址：", d.lxdz},
      {"edtPostCode", "邮政编码：", d.yzbm},
      {"edtTelphone", "联系电话：", d.lxdh},
      {"edtEmail", "电子邮箱：", d.dzxx},
      {"edtSFSSGS", "上市公司：", d.sfssgs == 1 ? "是" : "否"},
  };
}

TCompSetupPresenter::TDeps TCompSetupPresenter::ServiceDeps() {
  // Copies the record into a plain struct, so later changes to the record do not touch a snapshot
  // already taken.
  auto current = [] {
    sorrel::Ref<baseservice::IKjywrInfo> info;
    baseservice::GetKjywrInfo(info);
    TCompanyData d;
    d.djxh = info->GetDJXH();
    d.kjywrbm = info->GetKJYWRBM();
    d.kjywrmc = info->GetKJYWRMC();
    d.zgswjgmc = info->GetZGSWJGMC();
    d.zgswskfjmc = info->GetZGSWSKFJMC();
    d.cwfzr = info->GetCWFZR();
    d.frdb = info->GetFRDB();
    d.hymc = info->GetHYMC();
    d.djzclxmc = info->GetDJZCLXMC();
    d.lxdz = info->GetLXDZ();
    d.yzbm = info->GetYZBM();
    d.lxdh = info->GetLXDH();
    d.dzxx = info->GetDZXX();
    d.sfssgs = info->GetSFSSGS();
    return d;
  };
  auto refresh = [](const TCompanyData& d, std::string& error) {
    sorrel::Ref<baseservice::IKjywrService> service;
    baseservice::GetKjywrService(service);
    // Of the snapshot only djxh and kjywrbm are used, to name the unit. On failure nothing is
    // loaded and the text in error goes on to the message.
    if (!service->downloadCompany(d.djxh, d.kjywrbm, error)) return false;
    // The refresh stores the unit and puts the former current record back: the record is
    // loaded from the stored unit so that the page shows what came.
    baseservice::TKjywrList list;
    std::string readError;
    // The list is checked for being empty before front() is taken.
    if (service->getData(list, readError, d.djxh, "", "") && !list.empty()) {
      sorrel::Ref<baseservice::IKjywrInfo> info;
      baseservice::GetKjywrInfo(info);
      info->LoadFromJson(EntityToJson(list.front()));
    }
    return true;
  };
  return {current, refresh};
}

std::string TCompSetupPresenter::Update() const {
  std::string error;
  // The snapshot is taken before the refresh starts, so the request names the company that was
  // current at the click.
  if (deps_.refresh(deps_.current(), error)) return "更新成功。";
  return "更新失败，失败原因：" + error;
}

// ---- The declaration password ----

TSBPwdSetupPresenter::TDeps TSBPwdSetupPresenter::ServiceDeps() {
  // "01" is passed as the default for the rule; ModifyPwdHint turns the resulting code into the
  // text shown.
  auto rule = [] {
    sorrel::Ref<baseservice::ICskzGz> rules;
    declview::GetCskzGz(rules);
    return rules->GetRule("sbmmcsh", "01");
  };
  // The company's identifiers are read at the moment of saving, not when the page was opened.
  auto modify = [](const std::string& oldPassword, const std::string& newPassword, std::string& error) {
    sorrel::Ref<baseservice::IKjywrInfo> info;
    baseservice::GetKjywrInfo(info);
    sorrel::Ref<baseservice::IKjywrService> service;
    baseservice::GetKjywrService(service);
    return service->modifySBPwd(info->GetDJXH(), info->GetKJYWRBM(), oldPassword, newPassword, error);
  };
  return {rule, modify};
}

std::string TSBPwdSetupPresenter::Hint() const { return ModifyPwdHint(deps_.hintRule()); }

std::string TSBPwdSetupPresenter::Save(std::string_view oldPassword, std::string_view password,
                                       std::string_view repetition) const {
  // The old password is not judged here, only trimmed and passed on. Nothing is sent until the new
  // one has passed all three checks, and a refusal returns the text from modify unchanged.
  const std::string entered = win::Trim(password);
  if (entered.empty()) return "请输入新申报密码。";
  std::string message;
  if (!TPwdUtil::CheckPassword(entered, message)) return message;
  if (win::Trim(repetition) != entered) return "您两次输入的申报密码不一致，请重新输入。";
  std::string error;
  if (!deps_.modify(win::Trim(oldPassword), entered, error)) return error;
  return "修改成功";
}

}  // namespace ashlow
