/*
 * Asks an accessor for the service on every call and hands the result back by value, so nothing
 * fetched is kept in the object between calls.
 */
#include "views/sbmxcx/SbmxcxEnv.h"

#include "declservice/getters.h"
#include "declview/frame.h"
#include "views/ExportFiles.h"
#include "views/accessors.h"

namespace dunmere::sbmxcx {

sorrel::Ref<declservice::ICompanyService> TSbmxcxServicesEnv::CompanyService() {
  sorrel::Ref<declservice::ICompanyService> s;
  // If the accessor leaves s unset, the caller gets an empty reference and must test it before
  // use.
  declservice::GetCompanyService(s);
  return s;
}

sorrel::Ref<declservice::IRcsbDAO> TSbmxcxServicesEnv::RcsbDAO() {
  sorrel::Ref<declservice::IRcsbDAO> s;
  declservice::GetRcsbDAO(s);
  return s;
}

sorrel::Ref<declservice::IRcsbRyxxDAO> TSbmxcxServicesEnv::RcsbRyxxDAO() {
  sorrel::Ref<declservice::IRcsbRyxxDAO> s;
  declservice::GetRcsbRyxxDAO(s);
  return s;
}

sorrel::Ref<declservice::IHdsbMgr> TSbmxcxServicesEnv::HdsbMgr() {
  sorrel::Ref<declservice::IHdsbMgr> s;
  GetHdsbMgr(s);
  return s;
}

sorrel::Ref<sorrel::ICustomProgress> TSbmxcxServicesEnv::Progress() {
  sorrel::Ref<sorrel::IUIService> ui;
  declview::GetUIService(ui);
  sorrel::Ref<sorrel::ICustomProgress> progress;
  // Without a UI service this step is skipped and progress goes back empty.
  if (ui) ui->GetProgress(progress);
  return progress;
}

bool TSbmxcxServicesEnv::CopyFile(std::string_view from, std::string_view to) { return CopyToNewFile(from, to); }

// The declview qualifier matters: a bare LogText would find this member and recurse without end.
void TSbmxcxServicesEnv::LogText(std::string_view text) { declview::LogText(text); }

}  // namespace dunmere::sbmxcx
