/*
 * Connects the contribution-wage view to the platform, the dictionaries and the declaration
 * services. Each method fetches the service it needs, makes one request and releases the reference
 * on return, so no service is held between calls. The object's own input is the parameter text
 * that Sbtype reads. The clock is the exception: it is shared by all instances and replaced
 * through SetClock.
 */
#include "views/jfgzsb/JfgzsbEnv.h"

#include <charconv>
#include <sstream>

#include "baseservice/commonutils.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/services.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"
#include "win/paths.h"

namespace dunmere::jfgzsb {
namespace {

// A function-local static is built at first use, so SetClock works even during the start-up of
// other statics.
TJfgzsbServicesEnv::TClock& Clock() {
  static TJfgzsbServicesEnv::TClock clock;
  return clock;
}

// Accepts both "\n" and "\r\n" line ends and skips empty lines, so "01\r\n\r\n02" gives "01" and
// "02".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Two kinds have getters of their own; any other kind is looked up by name through the dictionary
// manager. The result can be empty, which DictName and DictItems test before use.
sorrel::Ref<declservice::IDictionary> Dictionary(std::string_view kind) {
  sorrel::Ref<declservice::IDictionary> d;
  if (kind == "swjg")
    declservice::GetSwjgDictionary(d);
  else if (kind == "zjlx")
    declservice::GetZjlxDictionary(d);
  else {
    sorrel::Ref<declservice::IDictMgr> mgr;
    declservice::GetDictMgr(mgr);
    mgr->GetDictionary(kind, d);
  }
  return d;
}

}  // namespace

// Reads the whole text as a decimal number, or gives 0. Blanks and tabs at both ends are ignored,
// and one leading "+" is removed because from_chars does not accept it. So " +1 " gives 1, while
// "1a", an empty text and a number too large for int give 0. A caller cannot tell such a 0 from a
// real one.
int SbtypeFromText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void TJfgzsbServicesEnv::SetClock(TClock clock) { Clock() = std::move(clock); }

std::string TJfgzsbServicesEnv::Djxh() {
  sorrel::Ref<baseservice::IKjywrInfo> info;
  baseservice::GetKjywrInfo(info);
  return info->GetDJXH();
}

// A missing or unreadable "sbtype" parameter ends up as 0, the annual kind, through
// SbtypeFromText.
int TJfgzsbServicesEnv::Sbtype() {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return SbtypeFromText(funcs->GetParamValue(params_, "sbtype"));
}

std::string TJfgzsbServicesEnv::AreaCode() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetAreaCode();
}

sorrel::Ref<declservice::IJfgzsbService> TJfgzsbServicesEnv::JfgzsbService() {
  sorrel::Ref<declservice::IJfgzsbService> s;
  GetJfgzsbService(s);
  return s;
}

declservice::TCodeList TJfgzsbServicesEnv::ZspmCodes(std::string_view djxh) {
  sorrel::Ref<declservice::ICompanyService> company;
  declservice::GetCompanyService(company);
  declservice::TCodeList list;
  company->getZspmData(djxh, list);
  return list;
}

int TJfgzsbServicesEnv::Ygzs(std::string_view djxh) {
  sorrel::Ref<declservice::IEmployeeService> employees;
  declservice::GetEmployeeService(employees);
  return employees->GetYgzs(djxh);
}

bool TJfgzsbServicesEnv::IsJgsydw(std::string_view djxh) {
  sorrel::Ref<declservice::ICompanyService> company;
  declservice::GetCompanyService(company);
  return company->IsJgsydw(djxh);
}

std::string TJfgzsbServicesEnv::SysDiffer(std::string_view code) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, "");
}

// Without a dictionary the name stays empty; no error is raised.
std::string TJfgzsbServicesEnv::DictName(std::string_view kind, std::string_view code) {
  std::string name;
  if (auto d = Dictionary(kind)) d->GetMc(code, name);
  return name;
}

// The two lists are parallel: names[i] belongs to codes[i], in the dictionary's order. Both are
// emptied first, so a missing dictionary leaves no entries from an earlier call.
void TJfgzsbServicesEnv::DictItems(std::string_view kind, std::vector<std::string>& names,
                                   std::vector<std::string>& codes) {
  names.clear();
  codes.clear();
  auto d = Dictionary(kind);
  if (!d) return;
  std::string text;
  d->GetDmList(text);
  codes = Lines(text);
  names.clear();
  for (const std::string& code : codes) {
    // Declared inside the loop so that a code without a name cannot take over the name of the one
    // before.
    std::string name;
    d->GetMc(code, name);
    names.push_back(name);
  }
}

// Without the rules tree the result is an empty name, which the grid shows as a blank cell.
std::string TJfgzsbServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  if (tree) tree->GetCbxmMc(path, name);
  return name;
}

std::string TJfgzsbServicesEnv::ZspmMc(std::string_view zspmdm) {
  sorrel::Ref<declservice::ICbxmIntf> tree;
  declservice::GetXzGzDictionary(tree);
  std::string name;
  if (tree) tree->GetZspmMc(zspmdm, name);
  return name;
}

void TJfgzsbServicesEnv::ShowInformation(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowInformation(text, 0);
}

void TJfgzsbServicesEnv::ShowError(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  ui->ShowError(text, 0);
}

bool TJfgzsbServicesEnv::AskQuestion(std::string_view text) {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  return ui->AskQuestion(text, 0);
}

void TJfgzsbServicesEnv::ShowWaitBox(std::string_view text) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->ShowWaitBox(text);
}

void TJfgzsbServicesEnv::CloseWaitBox() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->CloseWaitBox();
}

void TJfgzsbServicesEnv::Delay(uint32_t milliseconds) { baseservice::TCommonUtils::Delay(milliseconds); }

// An unset clock means the system time. The month has the same "yyyy-mm" form as the stored
// months, so the dialogs can compare the two as text.
std::string TJfgzsbServicesEnv::CurrentMonth() {
  win::TDateTime now = Clock() ? Clock()() : win::Now();
  return win::FormatDateTime("yyyy-mm", now);
}

// Asks the same service as SysDiffer, but for the area the caller names.
std::string TJfgzsbServicesEnv::SysDifferOfArea(std::string_view code, std::string_view area) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, area);
}

// The caller's parameter text is changed in place.
void TJfgzsbServicesEnv::SetParamValue(std::string& params, std::string_view key, std::string_view value) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  funcs->SetParamValue(params, key, value);
}

void TJfgzsbServicesEnv::RunPortalFunction(std::string_view funcCode, std::string_view params) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->RunPortalFunction(0, funcCode, params);
}

std::string TJfgzsbServicesEnv::SubAppPath(std::string_view subAppCode) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppPath(subAppCode);
}

bool TJfgzsbServicesEnv::FileExists(std::string_view path) { return win::FileExists(path); }

// The error text is written only on failure and names the template and the reason; after a success
// it keeps what the caller had in it.
bool TJfgzsbServicesEnv::CopyTemplate(std::string_view from, std::string_view to, std::string& error) {
  std::string reason;
  if (CopyToNewFile(from, to, &reason)) return true;
  error = "无法复制模板[" + std::string(from) + "]：" + reason;
  return false;
}

}  // namespace dunmere::jfgzsb
