/*
 * Gives the records and results presenters their access to the real services. Each method that
 * needs a service fetches it through a getter and drops its reference on return, so the object
 * itself holds only the parameter text and the base surroundings. Reading parameters uses the text
 * given at construction, while writing them changes a text owned by the caller.
 */
#include "views/jfgzsbjl/JfgzsbjlEnv.h"

#include "baseservice/services.h"
#include "forms/CountDownForm.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"
#include "win/paths.h"

namespace dunmere::jfgzsbjl {

std::string TJfgzsbjlServicesEnv::Param(std::string_view key) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  return funcs->GetParamValue(params_, key);
}

std::string TJfgzsbjlServicesEnv::SysDiffer(std::string_view code, std::string_view area) {
  sorrel::Ref<baseservice::ISysDiffer> differ;
  baseservice::GetSysDiffer(differ);
  return differ->GetValue(code, area);
}

sorrel::Ref<declservice::IJfgzsbjlService> TJfgzsbjlServicesEnv::RecordService() {
  sorrel::Ref<declservice::IJfgzsbjlService> s;
  GetJfgzsbjlService(s);
  return s;
}

sorrel::Ref<declservice::IJfgzsbjlmxService> TJfgzsbjlServicesEnv::DetailService() {
  sorrel::Ref<declservice::IJfgzsbjlmxService> s;
  GetJfgzsbjlmxService(s);
  return s;
}

bool TJfgzsbjlServicesEnv::ShowCountDown(std::string_view format, int seconds, std::string_view title) {
  // Only the result 1 counts as a yes; with any other result the presenter sends no feedback
  // request.
  return TUIServiceEx::ShowCountDown(format, seconds, title) == 1;
}

void TJfgzsbjlServicesEnv::SetParamValue(std::string& params, std::string_view key, std::string_view value) {
  sorrel::Ref<sorrel::IBaseFuncs> funcs;
  baseservice::GetBaseFuncs(funcs);
  funcs->SetParamValue(params, key, value);
}

void TJfgzsbjlServicesEnv::RunPortalFunction(std::string_view funcCode, std::string_view params) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  pm->RunPortalFunction(0, funcCode, params);
}

std::string TJfgzsbjlServicesEnv::SubAppPath(std::string_view subAppCode) {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppPath(subAppCode);
}

// The win:: prefix is needed: without it the name would find this method, which would call itself
// without end.
bool TJfgzsbjlServicesEnv::FileExists(std::string_view path) { return win::FileExists(path); }

// The export calls this only after FileExists has answered no for the target.
bool TJfgzsbjlServicesEnv::CopyFile(std::string_view from, std::string_view to) { return CopyToNewFile(from, to); }

}  // namespace dunmere::jfgzsbjl
