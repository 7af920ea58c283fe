// The request of the export GetCloudInf: a parameter text and the sub-system's rule file
// ("CloudConfig.xml"), given as two texts separated by a NUL byte. Either an instance is
// handed out and registered under the request's taxpayer number, or nothing is kept (a
// message only without company values); errors are the cloud backup's exceptions.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "brantle/records.h"
#include "inf/cloudinf.h"
#include "installation.h"
#include "split.h"
#include "sync/filevermgnt.h"
#include "win/paths.h"

namespace {

void Prepare() {
  static const bool done = [] {
    const std::string& dir = fuzz::Installation();
    std::filesystem::create_directories(dir + "M7");
    win::SetCommonRoot(dir + "common/");
    auto rec = std::make_unique<brantle::TSubAppInfo>();
    rec->SubAppCode = "M7";
    rec->RootPath = "M7\\";
    brantle::FrameTables().gsSubAppInfoList.push_back(std::move(rec));
    brantle::FrameTables().gsSubInfoIndexs.push_back("M7");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvell::cloud;
  Prepare();
  const auto parts = fuzz::SplitInput(data, size, 2);
  fuzz::WriteInstallationFile("M7/CloudConfig.xml", parts[1]);
  ResetCloudInfForTests();
  SetCloudEnableCheck([](const std::string& qysbh) { return qysbh.find('!') == std::string::npos; });
  SetSubAppPreparer([](const std::string&) { return false; });

  const TCloudCompanyValues v = ReadCloudInfParams(parts[0]);
  std::string msg;
  sorrel::Ref<ITavrinCloudInf> intf;
  try {
    GetCloudInfOf("M7", parts[0], msg, intf);
  } catch (const std::exception&) {
    FUZZ_CHECK(!intf);
    FUZZ_CHECK(CloudInfRegistry().Entries().Count() == 0);
    return 0;
  }
  if (intf) {
    TCloudInfEntry* e = CloudInfRegistry().Find(v.qysbh + "_M7");
    FUZZ_CHECK(e != nullptr);
    FUZZ_CHECK(e->Obj == intf->GetObject());
    FUZZ_CHECK(e->Active && !e->Initialized);
    FUZZ_CHECK(e->Mgnt->Engine().Nsrsbh == v.qysbh);
    FUZZ_CHECK(CloudInfRegistry().Entries().Count() == 1);
    // Asked again, the same instance.
    std::string again;
    sorrel::Ref<ITavrinCloudInf> second;
    GetCloudInfOf("M7", parts[0], again, second);
    FUZZ_CHECK(second.get() == intf.get());
    FUZZ_CHECK(CloudInfRegistry().Entries().Count() == 1);
  } else {
    FUZZ_CHECK(CloudInfRegistry().Entries().Count() == 0);
    FUZZ_CHECK(msg.empty() == !(v.djxh.empty() && v.qysbh.empty()));
  }
  return 0;
}
