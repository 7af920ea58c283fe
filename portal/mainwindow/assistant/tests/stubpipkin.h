#pragma once
// The test side of the stand-in assistant library: it is copied into a temporary
// installation as "Pipkin/Pipkin.so" and driven through its control exports.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "win/library.h"

namespace corvell::testing {

class TStubPipkin {
 public:
  // Copies the stub into <dir>/Pipkin/Pipkin.so and opens it (the wrapper's later load of the
  // same path reaches the same copy).
  explicit TStubPipkin(const std::string& dir) {
    // copy_file does not create parent directories, so this has to come first. Both calls throw on
    // failure, so such an error leaves the constructor instead of showing in Ok().
    std::filesystem::create_directories(dir + "/Pipkin");
    path_ = dir + "/Pipkin/Pipkin.so";
    std::filesystem::copy_file(PIPKIN_STUB, path_, std::filesystem::copy_options::overwrite_existing);
    handle_ = win::LoadLibrary(path_);
    // After a failed load the pointers keep their null defaults and Ok() reports false.
    if (!handle_) return;
    calls_ = Sym<const char* (*)()>("PipkinStubCalls");
    clear_ = Sym<void (*)()>("PipkinStubClear");
    failOn_ = Sym<void (*)(const char*, const char*)>("PipkinStubFailOn");
    reply_ = Sym<void (*)(const char*)>("PipkinStubSetReply");
    notify_ = Sym<const char* (*)(int32_t, const char*, const char*)>("PipkinStubNotify");
    exec_ = Sym<const char* (*)(int32_t, const char*, const char*, int32_t*)>("PipkinStubExecFunc");
    params_ = Sym<const char* (*)(intptr_t*)>("PipkinStubRequestParams");
  }
  ~TStubPipkin() {
    if (handle_) win::FreeLibrary(handle_);
  }
  TStubPipkin(const TStubPipkin&) = delete;
  TStubPipkin& operator=(const TStubPipkin&) = delete;

  bool Ok() const { return handle_ && calls_ && clear_ && failOn_ && reply_ && notify_ && exec_ && params_; }
  // The returned std::string is a copy, so it stays good after the stub rebuilds its own buffer.
  std::string Calls() const { return calls_(); }
  void Clear() const { clear_(); }
  void FailOn(const std::string& name, const std::string& text) const { failOn_(name.c_str(), text.c_str()); }
  void SetReply(const std::string& text) const { reply_(text.c_str()); }
  std::string Notify(int32_t kind, const std::string& text, const std::string& params) const {
    return notify_(kind, text.c_str(), params.c_str());
  }
  std::string ExecFunc(int32_t a, const std::string& id, const std::string& params, int32_t& result) const {
    return exec_(a, id.c_str(), params.c_str(), &result);
  }
  std::string RequestParams(intptr_t& window) const { return params_(&window); }

 private:
  // C linkage carries no type information, so a wrong F still compiles and links. It has to match
  // the export's signature in the stub by hand.
  template <typename F>
  F Sym(const char* name) {
    return reinterpret_cast<F>(win::GetProcAddress(handle_, name));
  }
  std::string path_;
  void* handle_ = nullptr;
  const char* (*calls_)() = nullptr;
  void (*clear_)() = nullptr;
  void (*failOn_)(const char*, const char*) = nullptr;
  void (*reply_)(const char*) = nullptr;
  const char* (*notify_)(int32_t, const char*, const char*) = nullptr;
  const char* (*exec_)(int32_t, const char*, const char*, int32_t*) = nullptr;
  const char* (*params_)(intptr_t*) = nullptr;
};

}  // namespace corvell::testing
