// Service modules loaded by the service library: the built "Sorrel.so" of the staged
// installation loads the two sample modules; the test program, which links the runtime
// too, is a third module of the process.
#include <dlfcn.h>
#include <elf.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/asynccalls.h"
#include "baseservice/runtime.h"
#include "sample_interfaces.h"
#include "sorrel/host.h"
#include "sorrel/protocol.h"
#include "win/bstr.h"
#include "win/paths.h"

namespace {

using namespace sorrel;
using sample::ISampleService;
using sample::ISlowService;
using ::testing::HasSubstr;

// ProgramDir ends with a separator, so the file name can follow directly. The same text is
// compared later with the path that the module reports about itself.
const std::string kModuleA = win::ProgramDir() + "SampleServiceA.so";
const std::string kModuleB = win::ProgramDir() + "SampleServiceB.so";

// The program's own getter, beside those inside the modules. It outlives each test and caches a
// reference, which is why TearDown has to reset it.
baseservice::TSingletonGetter<ISampleService> g_sample{"创建接口失败！"};

// Takes ownership of a string handed out by a module: the text is copied first and the BSTR freed
// after.
std::string Take(char* text) {
  std::string s = win::BstrToString(text);
  win::SysFreeString(text);
  return s;
}

// The loaded module's handle (without opening it once more for good).
void* Opened(const std::string& file) {
  // RTLD_NOLOAD gives null for a file that is not loaded. Otherwise it adds a reference, which
  // dlclose takes back, so the handle returned is good only while somebody else keeps the module
  // open.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h;
}

// Whether the loader keeps the loaded module for good: it does once a relocation of the
// module resolves a unique symbol (STB_GNU_UNIQUE, as the compiler makes of some library
// templates' statics) to the module's own definition, which the process's lookups answer
// from then on. Only symbols the module's relocations looked up while it loaded count.
bool KeptByAUniqueSymbol(const std::string& file, void* handle) {
  // Read from disk because the section headers need not be part of the loaded image.
  std::ifstream in(file, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf64_Ehdr)) return false;
  const char* base = image.data();
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64) return false;
  // The header table and each section used below must lie inside the file before their bytes are
  // interpreted.
  if (header->e_shoff + size_t{header->e_shnum} * sizeof(Elf64_Shdr) > image.size()) return false;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
  auto inImage = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size <= image.size(); };
  Dl_info module{};
  // The address of a known export gives the module's load base, against which the owner of each
  // unique symbol is compared at the end.
  if (!dladdr(dlsym(handle, ServicesInitExport), &module)) return false;
  for (int i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& relocations = sections[i];
    // In a relocation section sh_link names the symbol table, and in that table it names the
    // string table. The chain is followed only through valid section numbers.
    if (relocations.sh_type != SHT_RELA || relocations.sh_link >= header->e_shnum || !inImage(relocations)) continue;
    const Elf64_Shdr& symbols = sections[relocations.sh_link];
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header->e_shnum || !inImage(symbols)) continue;
    const Elf64_Shdr& names = sections[symbols.sh_link];
    if (!inImage(names)) continue;
    const auto* relocation = reinterpret_cast<const Elf64_Rela*>(base + relocations.sh_offset);
    for (size_t n = 0; n < relocations.sh_size / sizeof(Elf64_Rela); ++n, ++relocation) {
      // Index 0 means that the relocation refers to no symbol.
      const size_t index = ELF64_R_SYM(relocation->r_info);
      if (index == 0 || index >= symbols.sh_size / sizeof(Elf64_Sym)) continue;
      const auto& symbol = reinterpret_cast<const Elf64_Sym*>(base + symbols.sh_offset)[index];
      // A symbol that the module merely refers to is undefined here and belongs to some other
      // file, so it cannot pin this one.
      if (ELF64_ST_BIND(symbol.st_info) != STB_GNU_UNIQUE || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_name >= names.sh_size)
        continue;
      Dl_info owner{};
      // dlsym answers with the definition the process settled on. If another library supplied it
      // first, the base differs and this symbol does not keep the module.
      void* address = dlsym(handle, base + names.sh_offset + symbol.st_name);
      if (address && dladdr(address, &owner) && owner.dli_fbase == module.dli_fbase) return true;
    }
  }
  return false;
}

// The caller picks the function type and nothing checks it. The file must be loaded already: a
// null handle is RTLD_DEFAULT on glibc and would search the whole process instead.
template <class F>
F Export(const std::string& file, const char* name) {
  return reinterpret_cast<F>(dlsym(Opened(file), name));
}

// Each test starts with both modules loaded into the real service library and ends with them
// freed, while the library itself is loaded once for all tests.
class ProtocolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static void* sorrel = nullptr;
    if (sorrel) return;  // the library stays for the life of the process
    const std::string file = std::string(CORVELL_STAGE_DIR) + "/AppModules/DUNLIN/Common/Sorrel.so";
    sorrel = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sorrel, nullptr) << dlerror();
    auto init = reinterpret_cast<TInitServiceFactory>(dlsym(sorrel, InitServiceFactoryExport));
    ASSERT_NE(init, nullptr);
    // The export receives a writable buffer of the full agreed size. Only two characters are
    // copied in, and the zero filling behind them ends the text.
    std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
    std::memcpy(buffer.data(), "M7", 2);
    init(buffer.data());
  }

  void SetUp() override {
    Ref<IServiceFactory> factory;
    baseservice::GetServiceFactory(factory);
    ASSERT_TRUE(factory);
    // The host interface is asked of the factory object itself, so the modules get loaded into the
    // same library that the test program's runtime reaches.
    host = QueryAs<IServiceHost>(factory);
    ASSERT_TRUE(host);
    // Set before the modules are loaded, since they are expected to report this handle once
    // started.
    host->SetAppHandle(0x4242);
    std::string error;
    ASSERT_TRUE(host->LoadServiceModule(kModuleA, error)) << error;
    ASSERT_TRUE(host->LoadServiceModule(kModuleB, error)) << error;
  }

  void TearDown() override {
    // Nothing may keep an object of a module that is about to go.
    g_sample.Reset();
    // googletest calls TearDown even if SetUp stopped at a failed assertion, in which case host
    // may still be empty.
    if (host) host->FreeServiceModules();
    baseservice::FinalizeModuleRuntime();
  }

  // The module's getter, through its test export.
  static Ref<IInterface> Get(const std::string& module, int which, std::string* error = nullptr) {
    // The message is taken and freed whether or not the caller wants it. On success the returned
    // reference is adopted without adding another, and on failure the result is empty.
    IInterface* object = nullptr;
    char* message = nullptr;
    const bool ok = Export<sample::TSampleGet>(module, "SampleGet")(which, &object, &message);
    const std::string text = Take(message);
    if (error) *error = text;
    return ok ? Ref<IInterface>::Adopt(object) : Ref<IInterface>();
  }

  Ref<IServiceHost> host;
};

TEST_F(ProtocolTest, TheFiveExportsAreFoundByTheirExactNames) {
  for (const std::string& module : {kModuleA, kModuleB}) {
    void* handle = Opened(module);
    ASSERT_NE(handle, nullptr) << module;
    for (const char* name : {ServicesInitExport, SetAppHandleExport, SetServiceFactoryExport, GetServiceClassExport,
                             ServicesFinalExport})
      EXPECT_NE(dlsym(handle, name), nullptr) << module << ": " << name;
    // The rest of the runtime stays inside each module.
    EXPECT_EQ(dlsym(handle, "_ZN11baseservice18AddServiceInitProcEPFvvE"), nullptr);
  }
}

TEST_F(ProtocolTest, ModulesAreStartedWithTheirFileAndTheHostsHandle) {
  auto info = Export<sample::TSampleInfo>(kModuleA, "SampleInfo");
  EXPECT_EQ(Take(info(0)), kModuleA);
  EXPECT_EQ(Take(info(1)), win::ProgramDir());
  EXPECT_EQ(Take(info(2)), kModuleA);
  // The module reports the handle in decimal: 0x4242 becomes "16962".
  EXPECT_EQ(Take(info(3)), std::to_string(0x4242));
  EXPECT_EQ(Export<sample::TSampleCount>(kModuleA, "SampleCount")(0), 1);

  // Loading a module a second time does not start it again.
  std::string error;
  EXPECT_TRUE(host->LoadServiceModule(kModuleA, error)) << error;
  EXPECT_EQ(Export<sample::TSampleCount>(kModuleA, "SampleCount")(0), 1);
}

TEST_F(ProtocolTest, EachModuleHasItsOwnHelperOfAsynchronousCalls) {
  // Both modules link the same runtime, yet the addresses must differ: static state of the runtime
  // is separate in each module and in the test program.
  void* a = Export<sample::TSampleAsyncHelper>(kModuleA, "SampleAsyncHelper")();
  void* b = Export<sample::TSampleAsyncHelper>(kModuleB, "SampleAsyncHelper")();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, static_cast<void*>(&baseservice::GetAsyncCallsHelper()));  // the program's own copy
  EXPECT_EQ(a, Export<sample::TSampleAsyncHelper>(kModuleA, "SampleAsyncHelper")());  // one per module
}

TEST_F(ProtocolTest, GetServiceClassAnswersFromTheSharedClassList) {
  const std::string key = GUIDToString(ISampleService::IID);
  for (const std::string& module : {kModuleA, kModuleB}) {
    // Either module is expected to answer for the key, because the lookup goes to the list they
    // share and not to one of their own.
    auto getClass = Export<TGetServiceClass>(module, GetServiceClassExport);
    char* message = nullptr;
    const ServiceClass* cls = getClass(key.c_str(), &message);
    ASSERT_NE(cls, nullptr) << module;
    EXPECT_STREQ(cls->className, "TSampleService");
    EXPECT_EQ(Take(message), "");
    // Each message is taken before the variable is used again, as the next call overwrites the
    // pointer. For an unknown key the text is the key followed by a fixed sentence.
    EXPECT_EQ(getClass("{00000000-0000-0000-0000-0000000000AB}", &message), nullptr);
    EXPECT_EQ(Take(message), "{00000000-0000-0000-0000-0000000000AB}服务不存在或尚未注册！");
  }
}

TEST_F(ProtocolTest, ASingletonIsSharedByEveryModule) {
  Ref<IInterface> fromA = Get(kModuleA, 0);
  ASSERT_TRUE(fromA);
  Ref<IInterface> fromB = Get(kModuleB, 0);
  Ref<ISampleService> mine = g_sample.Get();
  EXPECT_EQ(fromA.get(), fromB.get());
  // The getter yields an ISampleService pointer, so it is converted to IInterface before the
  // comparison with the object the modules returned.
  EXPECT_EQ(static_cast<IInterface*>(mine.get()), fromA.get());
  EXPECT_EQ(mine->Answer(), 42);
}

TEST_F(ProtocolTest, ThreadsOfSeveralModulesCallingFreshGettersReceiveOneObject) {
  constexpr int kThreads = 8;
  std::vector<IInterface*> seen(kThreads, nullptr);
  // Each thread writes only its own slot of seen and errors, so no lock is needed, and the main
  // thread reads them after the joins.
  std::vector<std::string> errors(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // The threads wait for one another here, so that the eight calls start close together. Even
      // numbers go through module B and odd ones through module A.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      Ref<IInterface> object = Get(i % 2 ? kModuleA : kModuleB, 1, &errors[i]);
      seen[i] = object.get();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(errors[i], "") << i;
    EXPECT_NE(seen[i], nullptr) << i;
    EXPECT_EQ(seen[i], seen[0]) << i;
  }
  // Eight calls through two modules must leave this counter of module A at 1.
  EXPECT_EQ(Export<sample::TSampleCount>(kModuleA, "SampleCount")(1), 1);
}

TEST_F(ProtocolTest, FreeingTheModulesTakesTheirKeysAndSingletonsAway) {
  // The returned reference is a temporary that is dropped at the end of the statement, so the test
  // itself holds no object when the modules are freed.
  ASSERT_TRUE(Get(kModuleA, 0));
  Export<sample::TSampleReset>(kModuleA, "SampleReset")();
  host->FreeServiceModules();
  // Both are unloaded, unless the loader itself keeps one (the checks below still hold).
  for (const std::string& module : {kModuleA, kModuleB}) {
    void* handle = Opened(module);
    // A module pinned by the loader stays open although the host has let it go, so only the handle
    // check is skipped for it.
    if (handle && KeptByAUniqueSymbol(module, handle)) continue;
    EXPECT_EQ(handle, nullptr) << module;
  }
  Ref<IServiceFactory> factory;
  baseservice::GetServiceFactory(factory);
  Ref<IInterface> object;
  factory->GetSingleton(ISampleService::IID, object);
  EXPECT_FALSE(object);
  EXPECT_FALSE(factory->CreateService(GUIDToString(ISampleService::IID), ISampleService::IID, object));
  // This test has not used g_sample before, and TearDown empties it after each test, so no cached
  // object can answer here.
  EXPECT_THROW(g_sample.Get(), std::runtime_error);
}

TEST_F(ProtocolTest, LoadingAMissingModuleFails) {
  std::string error;
  EXPECT_FALSE(host->LoadServiceModule(win::ProgramDir() + "NoSuchModule.so", error));
  EXPECT_THAT(error, HasSubstr("NoSuchModule"));
}

}  // namespace
