/*
 * Checks the text form that makes versions comparable and the base class that loads a library and
 * binds its functions. Create builds a wrapper and loads it at once; Probe records how often
 * BindProcs ran and with which handle. Three outcomes are kept apart: a missing file binds
 * nothing, a file that cannot be loaded binds with a null handle, and a real library binds once,
 * however often Load is called.
 */
#include "startup/basedll.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"

namespace corvell {
namespace {

TEST(NormalizeVersionTest, Table) {
  // The first part is filled with zeros to two digits and the last to three, while the middle
  // stays as written: "v10.5.12" becomes "V10.5.012".
  const std::pair<const char*, const char*> cases[] = {
      {"V1.2.3", "V01.2.003"},
      {"1.2.3", "V01.2.003"},
      {"v10.5.12", "V10.5.012"},
      {"123.45.678", "V123.45.678"},
      {"1.2", ""},
      {"1.2.3.4", ""},
      {"1.2.1000", ""},
      {"1.x.3", ""},
      {"123.45.6789", ""},
      {"", ""},
      {"V", ""},
      {"1..3", ""},
      {"1.2.3.", ""},
      {"1 2 3", "V01.2.003"},   // blanks end a part too
      {" 1. 2 .3 ", "V01.2.003"},
      {"1.-1.3", ""},
      {"VV1.2.3", ""},
      {"01.2.003", "V01.2.003"},
      {"0001.2.3", "V0001.2.003"},  // already long enough: kept as written
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeVersion(in), out) << "'" << in << "'";
  // A NUL character inside a part makes it no number (and ends in finite time).
  EXPECT_EQ(NormalizeVersion(std::string_view("1.2.3\0", 6)), "");
  // The length is passed explicitly, since a view built from the literal alone would end at the
  // NUL.
  EXPECT_EQ(NormalizeVersion(std::string_view("1.\0.3", 5)), "");
  // Normalised texts compare as versions.
  EXPECT_LT(NormalizeVersion("1.2.9"), NormalizeVersion("1.2.10"));
  // As plain text "9.0.0" sorts after "10.0.0"; padded, "V09.0.000" comes before "V10.0.000".
  EXPECT_LT(NormalizeVersion("9.0.0"), NormalizeVersion("10.0.0"));
}

class Probe : public TBaseDll {
 public:
  using Fn = int (*)();
  explicit Probe(std::string file) : TBaseDll(std::move(file)) {}
  int bindCalls = 0;
  win::HMODULE boundWith = nullptr;
  Fn answer = nullptr;

 protected:
  void BindProcs(win::HMODULE handle) override {
    TBaseDll::BindProcs(handle);
    ++bindCalls;
    boundWith = handle;
    // The handle is null when the file exists but could not be loaded, so it is tested before the
    // lookup.
    if (handle) answer = reinterpret_cast<Fn>(win::GetProcAddress(handle, "StartupTestAnswer"));
  }
  void ClearProcs() override {
    TBaseDll::ClearProcs();
    // Drops the pointer, which must not be called once its library is unloaded.
    answer = nullptr;
  }
};

TEST(BaseDllTest, MissingFileLoadsAndBindsNothing) {
  const std::string missing = (startup_test::TempRoot() / "NoSuchLib.dll").string();
  // Binding goes through the virtual BindProcs, which a call from the base constructor could not
  // direct to Probe; the object has to be complete first.
  auto dll = TBaseDll::Create<Probe>(missing);
  EXPECT_EQ(dll->Handle(), nullptr);
  EXPECT_EQ(dll->bindCalls, 0);
  EXPECT_EQ(dll->answer, nullptr);
  EXPECT_EQ(dll->FileName(), missing);
  dll->Load();  // no reload
  EXPECT_EQ(dll->bindCalls, 0);
  dll.reset();  // destroying a wrapper that never loaded does nothing harmful
}

TEST(BaseDllTest, LoadsAndBindsARealLibrary) {
  auto dll = TBaseDll::Create<Probe>(STARTUP_TEST_MODULE);
  ASSERT_NE(dll->Handle(), nullptr) << win::GetLastErrorText();
  EXPECT_EQ(dll->bindCalls, 1);
  EXPECT_EQ(dll->boundWith, dll->Handle());
  ASSERT_NE(dll->answer, nullptr);
  EXPECT_EQ(dll->answer(), 42);
  dll->Load();  // a second call does not bind again
  EXPECT_EQ(dll->bindCalls, 1);
}

TEST(BaseDllTest, WindowsStyleNameFindsTheSharedObject) {
  std::filesystem::path so(STARTUP_TEST_MODULE);
  // stem() drops the module's own extension, so the name asked for differs from the built file
  // only in its ending.
  std::string dllName = (so.parent_path() / so.stem()).string() + ".dll";
  auto dll = TBaseDll::Create<Probe>(dllName);
  EXPECT_NE(dll->Handle(), nullptr) << win::GetLastErrorText();
  EXPECT_EQ(dll->bindCalls, 1);
}

TEST(BaseDllTest, FileThatIsNoLibraryStillCallsBindWithNullHandle) {
  const auto dir = startup_test::FreshDir("notalib");
  // The file exists but holds plain text, so the loader refuses it.
  startup_test::WriteFile(dir / "Broken.so", "not an ELF file");
  auto dll = TBaseDll::Create<Probe>((dir / "Broken.so").string());
  EXPECT_EQ(dll->Handle(), nullptr);
  EXPECT_EQ(dll->bindCalls, 1);
  EXPECT_EQ(dll->boundWith, nullptr);
  EXPECT_EQ(dll->answer, nullptr);
}

}  // namespace
}  // namespace corvell
