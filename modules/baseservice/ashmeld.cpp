// The base service module's entry: the registrations of its service classes, in the order
// in which ServicesInit_50F165E61988 runs them (and ServicesFinal_50F165E61988 undoes them,
// last first). They stand in this one table because the module's units have no reliable
// order of static initialisation; each service adds its row here, in its place.
#include <cstddef>
#include <utility>

#include "baseservice/classrepository.h"
#include "baseservice/dictionaries.h"
#include "baseservice/httpclient.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/netcommobj.h"
#include "baseservice/operatornoticeimpl.h"
#include "baseservice/sysdiffer.h"
#include "baseservice/runtime.h"

namespace {

struct TRegistration {
  sorrel::TGUID iid;
  const sorrel::ServiceClass* serviceClass;
};

// Order: ICzyService, ICzyDao, IKjywrService, IKjywrDao, IKjywrInfo, ISysDiffer,
// IHttpClient, INetCommIntf, IClassRepository, ITzggService, ITzggDao, ICskzGz,
// IMessageConvert.
const TRegistration kRegistrations[] = {
    {baseservice::ICzyService::IID, &baseservice::CzyServiceServiceClass},
    {baseservice::ICzyDao::IID, &baseservice::CzyDaoServiceClass},
    {baseservice::IKjywrService::IID, &baseservice::KjywrServiceServiceClass},
    {baseservice::IKjywrDao::IID, &baseservice::KjywrDaoServiceClass},
    {baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {baseservice::IHttpClient::IID, &baseservice::HttpClientServiceClass},
    {baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {baseservice::IClassRepository::IID, &baseservice::ClassRepositoryServiceClass},
    {baseservice::ITzggService::IID, &baseservice::TzggServiceServiceClass},
    {baseservice::ITzggDao::IID, &baseservice::TzggDaoServiceClass},
    {baseservice::ICskzGz::IID, &baseservice::CskzGzServiceClass},
    {baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
};
constexpr size_t kRegistrationCount = std::size(kRegistrations);

// One distinct procedure per row (the lists keep a procedure once).
template <size_t I>
void RegisterRow() {
  baseservice::RegisterServiceClass(kRegistrations[I].iid, kRegistrations[I].serviceClass);
}
template <size_t I>
void UnregisterRow() {
  baseservice::UnregisterServiceClass(kRegistrations[I].iid);
}

template <size_t... I>
bool AddRows(std::index_sequence<I...>) {
  ((baseservice::AddServiceInitProc(&RegisterRow<I>), baseservice::AddServiceFinalProc(&UnregisterRow<I>)), ...);
  return true;
}

const bool g_registered = AddRows(std::make_index_sequence<kRegistrationCount>{});

}  // namespace
