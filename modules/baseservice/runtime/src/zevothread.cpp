/*
 * Runs Execute on a std::thread that can be created suspended. AfterConstruction starts the thread
 * and waits until it has published its id; the new thread then waits in Run until released_ is
 * set, by Start if it was created suspended. Both waits share mutex_ and gate_. Exceptions from
 * Execute are kept as text for FatalError. The Deleter stops the thread before it deletes the
 * object, while the derived part still exists.
 */
#include "baseservice/zevothread.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "baseservice/runtime.h"
#include "win/debugout.h"

namespace baseservice {

std::string TZevoThread::ClassName() const {
  const char* raw = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : raw;
  std::free(demangled);
  // Drop namespaces (but not the ones inside template arguments).
  const size_t angle = name.find('<');
  // With "ns::TFoo<a::B>" the search runs back from the bracket at 8, finds the colons at 2 and
  // leaves "TFoo<a::B>".
  const size_t colons = name.rfind("::", angle);
  if (colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

void TZevoThread::AfterConstruction(bool createSuspended) {
  suspended_.store(createSuspended);
  released_ = !createSuspended;
  thread_ = std::thread([this] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threadId_ = static_cast<int32_t>(gettid());
    }
    gate_.notify_all();
    Run();
  });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait(lock, [this] { return threadId_ != 0; });
  }
  win::OutputDebugString(FormatText("+ [%s:%d]线程[Suspended:%s]被 创建",
                                    {ClassName(), threadId_, createSuspended ? "True" : "False"}));
}

void TZevoThread::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return;
    released_ = true;
    suspended_.store(false);
  }
  gate_.notify_all();
}

void TZevoThread::Run() noexcept {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait(lock, [this] { return released_; });
  }
  if (!Terminated()) {
    try {
      Execute();
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      fatalError_ = e.what();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      fatalError_ = "unknown exception";
    }
  }
  finished_.store(true);
}

// Returns true once the thread has ended or if none is joinable, and false when called on the
// thread itself, which cannot join itself. Start comes first because a suspended thread would
// never finish.
bool TZevoThread::WaitFor() {
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  Start();
  thread_.join();
  return true;
}

std::string TZevoThread::FatalError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fatalError_;
}

void TZevoThread::BeforeDestruction() noexcept {
  try {
    win::OutputDebugString(FormatText("- [%s:%d]线程被 销毁", {ClassName(), threadId_}));
  } catch (...) {
  }
  // Must precede Start: a thread that is still suspended then wakes, sees Terminated() and skips
  // Execute.
  Terminate();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // freed by its own Execute: nothing to wait for
    } else {
      Start();
      thread_.join();
    }
  }
}

TZevoThread::~TZevoThread() {
  // Normally stopped by the deleter already; a thread left running here would be fatal.
  if (thread_.joinable()) BeforeDestruction();
}

void TZevoThread::Deleter::operator()(TZevoThread* thread) const noexcept {
  if (!thread) return;
  thread->BeforeDestruction();
  delete thread;
}

}  // namespace baseservice
