// A browse plug-in library for the tests, built on the plug-in base with registries of its
// own: it serves "PlugEcho" (answers "lib:" + its first argument as text) and tells through
// "TestPluginInitBytes" how many of the 256 bytes Initialize got were zero (-1 before).
#include <cstring>
#include <memory>

#include "browser/plugin/browsepluginbase.h"
#include "browser/plugin/webvalues.h"

namespace {

int g_zeroBytes = -1;

class TPlugEcho : public corvell::TAppCefInterface {};

class TTestLibraryPlugin : public corvell::TDefaultBrowsePlugin {
 public:
  int Initialize(win::HWND appHandle, char* params) noexcept override {
    int zeros = 0;
    for (int i = 0; params && i < 256; ++i) zeros += params[i] == 0 ? 1 : 0;
    g_zeroBytes = zeros;
    return TDefaultBrowsePlugin::Initialize(appHandle, params);
  }
};

struct TRegistration {
  TRegistration() {
    auto info = std::make_shared<corvell::TAppCefClassInfo>();
    info->className = "TPlugEcho";
    info->create = [] { return std::make_unique<TPlugEcho>(); };
    info->methods.push_back({"PlugEcho", {corvell::TReturnKind::String, [](corvell::TAppCefInterface&, const auto& a) {
                                            return corvell::TWebVariant(
                                                "lib:" + (a.empty() ? std::string() : corvell::WebVariantToString(a[0])));
                                          }}});
    corvell::RegisterBrowseFunction("PlugEcho", 0, info);
  }
} g_registration;

}  // namespace

extern "C" __attribute__((visibility("default"))) void NewBrowsePlugin_94063DD1392A(corvell::IBrowsePlugin** plugin) {
  auto* p = new TTestLibraryPlugin;
  p->AddRef();
  *plugin = p;
}

extern "C" __attribute__((visibility("default"))) int TestPluginInitBytes() { return g_zeroBytes; }
