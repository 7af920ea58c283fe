// A plug-in library for the program's tests: each handler writes a marker file into the
// folder named by FAKE_PLUGIN_DIR.
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
void Mark(const char* name, const std::string& text) {
  const char* dir = std::getenv("FAKE_PLUGIN_DIR");
  if (dir) std::ofstream(std::string(dir) + "/" + name) << text;
}
void Mark(const char* name) { Mark(name, name); }
}  // namespace

extern "C" __attribute__((visibility("default"))) void businessHandler() { Mark("business.marker"); }
extern "C" __attribute__((visibility("default"))) void exceptHandler() { Mark("except.marker"); }
// Asks the running program's export whether "A1" and "ZZ" still have to be installed.
extern "C" __attribute__((visibility("default"))) void needAppHandler() {
  using TNeedApp = bool (*)(const char*);
  auto need = reinterpret_cast<TNeedApp>(::dlsym(RTLD_DEFAULT, "NeedAppTobeInstalled"));
  if (!need) {
    Mark("needapp.marker", "missing");
    return;
  }
  Mark("needapp.marker", std::string("A1=") + (need("A1") ? "1" : "0") + ";ZZ=" + (need("ZZ") ? "1" : "0"));
}

// Reaches the cloud exports of the running program: the management instance twice, a
// company instance without any company values, and Lock/Unlock of the management instance.
#include <cstring>

#include "cloud/tavrincloudinterface.h"

extern "C" __attribute__((visibility("default"))) void cloudInfHandler() {
  auto getMgnt = reinterpret_cast<TGetCloudMgntInfProc>(::dlsym(RTLD_DEFAULT, "GetCloudMgntInf"));
  auto getInf = reinterpret_cast<TGetCloudInfProc>(::dlsym(RTLD_DEFAULT, "GetCloudInf"));
  using TGetMem = char* (*)(std::size_t);
  using TFreeMem = void (*)(char*);
  auto getMem = reinterpret_cast<TGetMem>(::dlsym(RTLD_DEFAULT, "VuskGetMem"));
  auto freeMem = reinterpret_cast<TFreeMem>(::dlsym(RTLD_DEFAULT, "VuskFreeMem"));
  if (!getMgnt || !getInf || !getMem || !freeMem) {
    Mark("cloudinf.marker", "missing");
    return;
  }
  corvell::cloud::ICloudMgntInf* first = reinterpret_cast<corvell::cloud::ICloudMgntInf*>(1);
  corvell::cloud::ICloudMgntInf* second = nullptr;
  getMgnt(&first, 0, 0);
  getMgnt(&second, 7, 9);
  std::string text = std::string("same=") + (first && first == second ? "1" : "0");

  corvell::cloud::ITavrinCloudInf* company = reinterpret_cast<corvell::cloud::ITavrinCloudInf*>(1);
  char* msg = getMem(5120);
  getInf(&company, "M7", "", &msg);
  text += std::string(";company=") + (company ? "1" : "0") + ";msg=" + msg;
  freeMem(msg);

  void* p = nullptr;
  if (first && first->QueryInterface(corvell::cloud::ITavrinCloudInf::IID, &p) == sorrel::S_OK && p) {
    auto* inf = static_cast<corvell::cloud::ITavrinCloudInf*>(p);
    std::string m = "untouched";
    text += std::string(";lock=") + (inf->Lock(true, m) ? "1" : "0") + ";unlock=" + (inf->Unlock(true, m) ? "1" : "0") +
            ";lockmsg=" + m;
    inf->Release();
  }
  Mark("cloudinf.marker", text);
}
