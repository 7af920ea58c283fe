// Calls every operation the bridge and the view modules use of the declared service
// contracts. Nothing here runs: the file compiles only while every such operation exists
// with a fitting signature.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseservice/datavo.h"
#include "baseservice/kjywr.h"
#include "baseservice/operatornotice.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "declservice/company.h"
#include "declservice/declaration.h"
#include "declservice/dictmgr.h"
#include "declservice/employee.h"
#include "declservice/employeedetail.h"
#include "declservice/getters.h"
#include "declservice/jfgzsb.h"
#include "declservice/payment.h"
#include "declservice/sysparam.h"

namespace {

using namespace declservice;
using sorrel::Ref;

// Plain pointers that own nothing. The struct gives the function below one object of each
// interface to call on without creating any service, and no instance of it is made here.
struct TNamedServices {
  baseservice::IDataVO* vo;
  baseservice::IKjywrInfo* kjywrInfo;
  baseservice::IKjywrService* kjywr;
  baseservice::ISysDiffer* differ;
  baseservice::ICskzGz* cskz;
  baseservice::ICzyService* czy;
  baseservice::ITzggService* tzgg;
  ISysParamIntf* sysParam;
  IDictMgr* dictMgr;
  IDictionary* dictionary;
  ICbxmIntf* cbxm;
  IJfjsqrsjIntf* jfjsqrsj;
  ICompanyService* company;
  IDwcbxxService* dwcbxx;
  IEmployeeService* employee;
  IEmployeeUpdateInfo* updateInfo;
  IEmployeeDetailService* detail;
  IJfgzsbService* jfgzsb;
  IJfgzsbjlService* jfgzsbjl;
  IJfgzsbjlmxService* jfgzsbjlmx;
  IHdsbMgr* hdsb;
  IRcsbMx* rcsbMx;
  IRcsbDAO* rcsbDao;
  IRcsbRyxxDAO* rcsbRyxxDao;
  IJssbIntf* jssb;
  IPaymentMgr* payment;
  sorrel::ICustomProgress* progress;
};

// Arguments are placeholders chosen for their type alone. Assigning a result checks that it
// converts to the variable's type, not that the types are equal: an integer result would still fit
// flag. When an operation changes its signature, the call here has to change along with its
// callers.
[[maybe_unused]] void CallNamedOperations(const TNamedServices& s) {
  std::string text, error, json;
  bool flag = false;
  // A non-const reference parameter binds only to a variable of exactly its own type, so where an
  // operation takes its counts that way, these declarations fix them to int32_t.
  int32_t a = 0, b = 0, c = 0, d = 0;

  // Base services.
  Ref<sorrel::IServiceFactory> factory;
  // The getters fill a Ref passed to them, so each local must have the interface type that the
  // getter declares.
  baseservice::GetServiceFactory(factory);
  Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  Ref<baseservice::IKjywrInfo> kjywrInfo;
  baseservice::GetKjywrInfo(kjywrInfo);
  Ref<baseservice::ICzyService> czy;
  baseservice::GetCzyService(czy);
  Ref<baseservice::ITzggService> tzgg;
  baseservice::GetTzggService(tzgg);
  text = s.vo->GetString("k", "");
  s.vo->SetString("k", "v");
  a = s.vo->GetCount();
  text = s.vo->GetName(0);
  flag = s.vo->GetBoolean("k", false);
  s.vo->SetBoolean("k", true);
  // One chained expression covers all these getters: each result must be something that can be
  // appended to a std::string. A getter that began to return int would stop the file from
  // compiling.
  text = s.kjywrInfo->GetDJXH() + s.kjywrInfo->GetKJYWRBM() + s.kjywrInfo->GetKJYWRMC() + s.kjywrInfo->GetZGSWJG() +
         s.kjywrInfo->GetZGSWJGMC() + s.kjywrInfo->GetZGSWSKFJMC() + s.kjywrInfo->GetCWFZR() +
         s.kjywrInfo->GetFRDB() + s.kjywrInfo->GetHYMC() + s.kjywrInfo->GetDJZCLXMC() + s.kjywrInfo->GetLXDZ() +
         s.kjywrInfo->GetYZBM() + s.kjywrInfo->GetLXDH() + s.kjywrInfo->GetDZXX();
  a = s.kjywrInfo->GetSFSSGS();
  flag = s.kjywrInfo->LoadFromJson("{}");
  baseservice::TKjywrList units;
  baseservice::TKjywrEntity unit;
  // Reads the fields by name, so renaming one of them in the entity shows up here as well.
  text = unit.DJXH + unit.KJYWRBM + unit.KJYWRMC + unit.NSRZTMC;
  flag = s.kjywr->getData(units, error, "", "", "");
  flag = s.kjywr->addOrUpdateData(unit, error);
  flag = s.kjywr->delData("djxh", error);
  flag = s.kjywr->hasData("djxh");
  flag = s.kjywr->getDKDJData(units);
  flag = s.kjywr->GetDKDPath(text);
  flag = s.kjywr->queryData("djxh", "nsrsbh", units, error);
  flag = s.kjywr->downloadCompany("djxh", "nsrsbh", error);
  // flag is both an argument and the receiver of the result; as the function is not called, only
  // the types matter.
  flag = s.kjywr->loginSBPwd("djxh", "nsrsbh", "password", flag, error);
  flag = s.kjywr->modifySBPwd("djxh", "nsrsbh", "old", "new", error);
  flag = s.kjywr->verifySBPwd("djxh", "nsrsbh", "password", error);
  flag = s.kjywr->getGlgx("djxh", "nsrsbh", json, error);
  flag = s.kjywr->commitGlgx("djxh", "nsrsbh", error);
  flag = s.kjywr->loginByWtmm_JS("djxh", "password", error);
  flag = s.kjywr->checkDwbh("djxh", "dwbh", error);
  text = s.differ->GetValue("code", "");
  text = s.cskz->GetRule("zsms", "00");
  // Progress is handed over as a raw pointer here and in the calls below, so the parameter must
  // accept an ICustomProgress pointer; the reference stays with the caller.
  flag = s.cskz->UpdateCskzGz(error, s.progress, 10);
  flag = s.czy->IsEnabled();
  flag = s.czy->IsPasswordRemembered();
  s.czy->SetEnabled(true);
  s.czy->SetPasswordRemembered(false);
  Ref<baseservice::IDataVO> flags;
  s.czy->GetDataVO(flags);
  std::vector<baseservice::TCzyEntity> operators;
  flag = s.czy->getData(operators, error);
  // front() on an empty vector is undefined, hence the test. Both branches must agree on a type,
  // so MM has to convert to std::string.
  text = operators.empty() ? std::string() : operators.front().MM;
  // The entity is a temporary, so the parameter must be a value or a const reference; a non-const
  // reference would not compile.
  flag = s.czy->addOrUpdateData(baseservice::TCzyEntity{}, error);
  flag = s.czy->CheckPassword("password");
  flag = s.czy->SetPassword("password");
  std::vector<baseservice::TTzggEntity> notices;
  flag = s.tzgg->getData(notices, error, 10, 1);
  flag = s.tzgg->addOrUpdateData(notices, error);
  s.tzgg->updateDataAsync();
  baseservice::TTzggEntity notice;
  // Copying is part of what is checked: the notice entity must stay copy constructible.
  baseservice::TTzggEntity copy = notice;
  // std::to_string takes numbers only, so sfyd must be numeric while the other three fields are
  // text.
  text = copy.bt + copy.fbgxsj + copy.nr + std::to_string(copy.sfyd);

  // Master data.
  Ref<ISysParamIntf> sysParam;
  GetSysParamIntf(sysParam);
  Ref<IDictMgr> dictMgr;
  GetDictMgr(dictMgr);
  Ref<ICompanyService> companyService;
  GetCompanyService(companyService);
  Ref<IEmployeeService> employeeService;
  GetEmployeeService(employeeService);
  Ref<IRcsbRyxxDAO> rcsbRyxx;
  GetRcsbRyxxDAO(rcsbRyxx);
  Ref<IRcsbDAO> rcsb;
  GetRcsbDAO(rcsb);
  Ref<baseservice::IDataVO> bag;
  // The bag arrives through a Ref, so the caller shares ownership of it and may keep it after
  // releasing the service.
  s.sysParam->GetGlobalParams(bag);
  s.sysParam->GetValue("ygcbxx_gxsj", text);
  Ref<IDictionary> dictionary;
  s.dictMgr->GetDictionary("swjg", dictionary);
  Ref<ICbxmIntf> cbxm;
  s.dictMgr->GetXzGz(cbxm);
  Ref<IJfjsqrsjIntf> periods;
  s.dictMgr->GetJfjsfwGz(periods);
  // Fills the same variable as GetDictionary above, which ties both operations to the IDictionary
  // type.
  s.dictMgr->GetDqdmmc(dictionary);
  a = s.dictMgr->Update(s.progress, 50, true);
  s.dictionary->GetMc("code", text);
  s.dictionary->GetDmList(text);
  s.dictionary->GetMcList(text);
  // The braced list needs a parameter type that three string literals can initialise.
  s.cbxm->GetCbxmMc({"item", "sub", "subsub"}, text);
  s.cbxm->GetZspmMc("sub", text);
  flag = s.jfjsqrsj->IsInPeriod("swjg", text, json);
  // The same list type serves the company and the employee detail calls, so a caller can treat
  // their answers alike. Changing the list type of only one of these operations fails here.
  TCodeList codes;
  flag = s.company->DownLoadCbxx(true, s.progress, 10);
  flag = s.company->getSwjgData("djxh", codes);
  flag = s.company->getSbjbjgData("djxh", codes);
  flag = s.company->getDwsbbmData("djxh", "sbjbjg", codes);
  flag = s.company->getZsxmData("djxh", codes, "sbjbjg", "dwsbbm");
  flag = s.company->getZspmData("djxh", codes, "sbjbjg", "dwsbbm", "zsxm");
  // The short form beside the five-argument call above: both must stay callable, whether by
  // overloads or by default arguments.
  flag = s.company->getZspmData("djxh", codes);
  flag = s.company->getZszmData("djxh", codes, "sbjbjg", "dwsbbm", "zsxm", "zspm");
  flag = s.company->IsJgsydw("djxh");
  // The company calls above take no error argument; the text of a failure is asked for separately,
  // unlike the services that fill error.
  text = s.company->GetErrorMsg();
  TDwcbxxList registrations;
  flag = s.dwcbxx->getData("djxh", registrations, error, -1, -1, "", "", "");
  flag = s.dwcbxx->exportData("file.xlsx", registrations, error);
  Ref<IEmployeeUpdateInfo> info;
  s.employee->GetUpdateInfo(info);
  a = s.updateInfo->GetAddCount() + s.updateInfo->GetUpdateCount();
  text = s.updateInfo->GetErrorText();
  flag = s.updateInfo->GetSuccess();
  s.updateInfo->Reset();
  TYgcbxxList staff;
  flag = s.employee->GetYgcbxxList("djxh", staff, error, 1, 20, "", "", "", -1, "");
  flag = s.employee->GetRyCounts("djxh", a, b, c, error);
  // A call whose result is not assigned checks only the name and the arguments; a changed return
  // type would go unnoticed here.
  s.employee->StartUpdateYgcbxx("djxh");
  TYgjfjscxList bases;
  flag = s.employee->getJfjscxData("djxh", bases, error, 1, 20, "", "", "");
  s.employee->StartUpdateYgjfjs("djxh");
  flag = s.employee->exportData("file.xlsx", staff, error);
  flag = s.employee->exportJfjscxData("file.xlsx", bases, error);
  a = s.employee->GetYgzs("djxh");
  TYgcbxxMxEntity basic;
  TYgcbxxMx_CbxxEntity registration;
  std::vector<TYgcbxxMx_CbxmEntity> items;
  std::vector<TSwjgJfgzEntity> wages;
  flag = s.detail->getJbxxData("djxh", "rydjxh", basic, error);
  flag = s.detail->getSbjbjgData("djxh", "rydjxh", codes, error);
  flag = s.detail->getDwsbbmData("djxh", "rydjxh", "sbjbjg", codes, error);
  flag = s.detail->getCbxxData("djxh", "rydjxh", "sbjbjg", "dwsbbm", registration, error);
  flag = s.detail->getCbxmData("djxh", "rydjxh", "sbjbjg", "dwsbbm", items, error);
  flag = s.detail->getSwjgJfgz("djxh", "rydjxh", wages, error);

  // Contribution-wage declaration.
  TOwningList<TJfgzsbEntity> rows;
  // The three lists differ in their element type, so passing one where another belongs does not
  // compile. The row for addData has yet another type, distinct from the elements of rows.
  TOwningList<TJfgzsbzszmEntity> zszm;
  TOwningList<TJfgzsbzspmEntity> zspm;
  std::vector<TSwjgEntity> closed;
  TJfgzsbxzEntity row;
  flag = s.jfgzsb->getData("djxh", 0, 0, rows, error, 1, 20, "xm", "zjlx", "zjhm", "swjg");
  flag = s.jfgzsb->addData("djxh", row, zszm, error, true);
  // Update, delete and export take the same list type that getData fills, so a caller can hand
  // back what it read without converting it.
  flag = s.jfgzsb->updateData(0, rows, error);
  flag = s.jfgzsb->delData(0, rows, error);
  s.jfgzsb->clearData("djxh", 0, 0, "dwsbbm");
  flag = s.jfgzsb->getZspmData("djxh", "rydjxh", "swjg", zspm, error);
  flag = s.jfgzsb->getZszmData("djxh", "rydjxh", "swjg", zszm, error);
  // The error text is not the last argument here or in exportCbzgData; one more string follows it.
  flag = s.jfgzsb->addZczg("djxh", 0, 0, error, "dwsbbm");
  flag = s.jfgzsb->importData("djxh", "file.xlsx", 0, 0, a, b, error);
  flag = s.jfgzsb->submitData("djxh", 0, 0, a, b, error);
  flag = s.jfgzsb->delSwjgData("djxh", 0, 0, closed, error);
  flag = s.jfgzsb->exportCbzgData("djxh", "file.xlsx", 0, 1, error, "zspm");
  flag = s.jfgzsb->exportData("file.xlsx", 0, 0, rows, error);
  std::vector<TJfgzsbjlEntity> records;
  flag = s.jfgzsbjl->getData("djxh", records, error, 1, 20, -1, "2026-01-01", "2026-12-31");
  flag = s.jfgzsbjl->getResponseData("djxh", records, a, error);
  TOwningList<TJfgzsbjlmxEntity> results;
  flag = s.jfgzsbjlmx->getData(1, 0, results, error, 1, 20, "xm", "zjlx", "zjhm", -1);
  flag = s.jfgzsbjlmx->getStatisticalData(1, 0, a, b, c, d, error);
  flag = s.jfgzsbjlmx->ExportToXls("file.xlsx", 0, 0, results, error);

  // Assessed and daily declarations.
  Ref<IItems> lines;
  // Filters, rows and results pass as JSON text in this group, so the compiler checks only that a
  // string is given. A renamed or missing JSON field is not noticed here and must be followed up
  // in the callers by hand.
  flag = s.hdsb->GetData("{}", json, 1, 20);
  a = s.hdsb->GetCount("{}");
  flag = s.hdsb->Ysbjlxz(a, "2026-01-01", "2026-01-31", s.progress, 10);
  flag = s.hdsb->Sbzf(json, s.progress, 10);
  flag = s.hdsb->SbzfFk(json, s.progress, 10);
  flag = s.hdsb->SbFk(json, s.progress, 10);
  flag = s.hdsb->GetAllWjkjl(json);
  flag = s.hdsb->GetAllSbdfkjl(json);
  s.hdsb->GetYsbSwjgList(json);
  s.hdsb->GetYsbSsqList("swjg", json);
  a = s.hdsb->GetYsbCount("{}");
  s.hdsb->GetYsbData("{}", json, 1, 20);
  s.hdsb->GetZfdfkList(json);
  flag = s.hdsb->CanVoid(json);
  flag = s.hdsb->UpdateKkjg("yzpzxh", "{}");
  // The items are lent as a raw pointer, while GetSbmxList below hands them out through the Ref.
  // The number stands before the progress here, the other way round from SbFk; since 10 does not
  // convert to a pointer, swapping the two would not compile.
  flag = s.hdsb->SbSend(lines.get(), json, 10, s.progress);
  flag = s.hdsb->GetSbmxList(1, lines);
  a = s.hdsb->HdsbxxXz(0, "00", 10, s.progress);
  flag = s.hdsb->BuildHdsbList(0, "00", lines);
  s.hdsb->SetYsbSelected("yzpzxh", true);
  text = s.hdsb->GetErrorMsg();
  // Feeding a getter into its setter checks the pair in one line: the setter must accept what the
  // getter returns. The same form is used for the numeric and flag properties below.
  s.rcsbMx->SetZbID(s.rcsbMx->GetZbID());
  // Text getters only, joined as in the IKjywrInfo expression above; a result that cannot be
  // appended to a string breaks the whole statement.
  text = s.rcsbMx->GetDwhdid() + s.rcsbMx->GetSblsh() + s.rcsbMx->GetXxh() + s.rcsbMx->GetZgswjgDm() +
         s.rcsbMx->GetSbjbjgDm() + s.rcsbMx->GetDwsbbm() + s.rcsbMx->GetHdscrq() + s.rcsbMx->GetFkssqq() +
         s.rcsbMx->GetFkssqz() + s.rcsbMx->GetZsxmDm() + s.rcsbMx->GetZspmDm() + s.rcsbMx->GetZszmDm() +
         s.rcsbMx->GetJhsx() + s.rcsbMx->GetSjly() + s.rcsbMx->GetXzsbfsdm() + s.rcsbMx->GetZjtzlsh();
  s.rcsbMx->SetJfrs(s.rcsbMx->GetJfrs());
  s.rcsbMx->SetJfjs(s.rcsbMx->GetJfjs());
  s.rcsbMx->SetJfbl(s.rcsbMx->GetJfbl());
  s.rcsbMx->SetYjfe(s.rcsbMx->GetYjfe());
  s.rcsbMx->SetSfyrymx(s.rcsbMx->GetSfyrymx());
  s.rcsbMx->SetSfyxzrymx(s.rcsbMx->GetSfyxzrymx());
  s.rcsbMx->SetGroupIndex(s.rcsbMx->GetGroupIndex());
  s.rcsbMx->SetSelected(s.rcsbMx->GetSelected());
  s.rcsbMx->SetZzgzze(s.rcsbMx->GetZzgzze());
  flag = s.rcsbMx->GetData("{}", json, 1, 20);
  a = s.rcsbMx->GetCount("{}");
  flag = s.rcsbMx->YgmxhdxxXz(true, s.progress, 10);
  flag = s.rcsbMx->SbmxjlXz("yzpzxh", s.progress, 10);
  flag = s.rcsbMx->ExportToXLS("file.xlsx", "{}", 10, s.progress);
  flag = s.rcsbDao->GetWxzrymxData(json);
  flag = s.rcsbRyxxDao->GetData("{}", json, -1, -1);
  a = s.rcsbRyxxDao->GetCount("{}");

  // Calculated declaration.
  flag = s.jssb->GetZbData("{}", json, -1, -1);
  a = s.jssb->GetZbCount("{}");
  flag = s.jssb->GetMxbData(1, json);
  flag = s.jssb->GetSwjgList(json);
  flag = s.jssb->GetJsnfList(json);
  flag = s.jssb->SaveData(json);
  flag = s.jssb->Jssbsjxz("2026", "swjg", json, s.progress, 10);
  // The parameter must be a type that a list of integer constants can initialise, such as a vector
  // of ids.
  flag = s.jssb->DeleteSbjl({1, 2, 3});
  a = s.jssb->GetYjssbSwjgsl("2026");

  // Payments.
  flag = s.payment->GetSfxyLb(json, s.progress, 10);
  flag = s.payment->GetQfxxLb(json, s.progress, 10);
  a = s.payment->SfyxJk(json, "{}", s.progress, 10);
  a = s.payment->PrintJkpz(json, s.progress, 10);
  flag = s.payment->Kkqkcx("yzpzxh", json, s.progress, 10);
  a = s.payment->GetCount("{}");
  flag = s.payment->GetData("{}", json, -1, -1);
  a = s.payment->GetPrintCount("{}");
  flag = s.payment->GetPrintData("{}", json, 1, 20);
  flag = s.payment->GetDataByDzsphm("dzsphm", json);
  flag = s.payment->GetWjkYhjkpzLb(json);
  flag = s.payment->UpdateKkjg("yzpzxh", "{}");
  // The state is passed as a plain integer; a scoped enumeration would not accept the literal.
  flag = s.payment->UpdateJkzt("yzpzxh", 3);
  flag = s.payment->GetZgJfzmList("djxh", "rydjxh", "2026-01", "2026-12", json, s.progress, 10);
  s.payment->GetJkcsls(true, json);
  // This call and the next put their answer in text, while most of the payment calls around them
  // use json; both variables are std::string, so the compiler would not notice if they were
  // exchanged.
  flag = s.payment->Jkjgcx("{}", text, s.progress, 10);
  flag = s.payment->GetJkpzdyfk("{}", text, s.progress, 10);
  flag = s.payment->ExportXls_Sfxyjkjl("[]", "file.xlsx", s.progress, 10);
  flag = s.payment->GetWdySfxyjkJl("{}", json);
  s.payment->GetMaxDzjfpzNo(text);
  flag = s.payment->SaveDzjfpz(json);
  flag = s.payment->UpdateDzjfpzDy(1);
  a = s.payment->GetDzjfpzJlCount("{}");
  flag = s.payment->GetDzjfpzJlData("{}", json, 1, 20);
  flag = s.payment->GetDzjfpzMxData(1, json);
  flag = s.payment->DzjfpzElecSeal(json, s.progress, 10);
  // As with the company service, the payment calls carry no error argument, so the message is
  // fetched on its own.
  text = s.payment->GetErrorMsg();
  (void)flag;
}

// The address of a function is not null, so this passes whenever the file compiles. Taking the
// address also uses the function without running it, which matters because its pointers have no
// objects behind them.
TEST(DeclarationContracts, TheNamedOperationsCompile) {
  EXPECT_NE(&CallNamedOperations, nullptr);
}

}  // namespace
