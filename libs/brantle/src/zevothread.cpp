#include "brantle/zevothread.h"

#include <exception>

namespace brantle {

TZevoThread::~TZevoThread() {
  Terminate();
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

void TZevoThread::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_.load()) return;
  thread_ = std::thread([this] { Run(); });
  started_.store(true);
}

bool TZevoThread::WaitFor() {
  std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (freeOnTerminate_ || !thread_.joinable() || thread_.get_id() == self) return false;
  }
  // Only the owner joins; the thread itself never takes the lock after Execute unless it
  // frees itself, which an owner-waited thread does not.
  thread_.join();
  return true;
}

std::string TZevoThread::FatalError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fatalError_;
}

void TZevoThread::Run() noexcept {
  {
    // Start has assigned thread_ before the thread goes on.
    std::lock_guard<std::mutex> lock(mutex_);
  }
  try {
    Execute();
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    fatalError_ = e.what();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    fatalError_ = "unknown exception";
  }
  finished_.store(true);
  bool freeSelf = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    freeSelf = freeOnTerminate_;
    if (freeSelf) thread_.detach();
  }
  if (freeSelf) delete this;
}

}  // namespace brantle
