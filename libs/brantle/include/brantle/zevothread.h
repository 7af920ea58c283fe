#pragma once
// The core library's thread base: one std::thread per object, started by Start (so the
// derived object is complete when Execute runs). A thread with FreeOnTerminate deletes
// itself when Execute has returned; it must then be made with new and never be deleted
// or waited for by anyone else. Other threads are stopped (Terminate) and joined by their
// destructor. An exception out of Execute ends the thread and is kept as FatalError.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace brantle {

class TZevoThread {
 public:
  TZevoThread() = default;
  virtual ~TZevoThread();
  TZevoThread(const TZevoThread&) = delete;
  TZevoThread& operator=(const TZevoThread&) = delete;

  // Starts the OS thread; later calls do nothing. Throws std::system_error when no thread
  // can be made (a FreeOnTerminate thread is then still owned by the caller).
  void Start();
  void Terminate() noexcept { terminated_.store(true); }
  bool Terminated() const noexcept { return terminated_.load(); }
  bool Started() const noexcept { return started_.load(); }
  bool Finished() const noexcept { return finished_.load(); }
  void SetFreeOnTerminate(bool value) noexcept { freeOnTerminate_ = value; }
  bool FreeOnTerminate() const noexcept { return freeOnTerminate_; }
  // Waits until Execute has returned; false for a FreeOnTerminate thread, one never
  // started, or a call from the thread itself.
  bool WaitFor();
  std::string FatalError() const;

 protected:
  virtual void Execute() = 0;

 private:
  void Run() noexcept;

  mutable std::mutex mutex_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool freeOnTerminate_ = false;
  std::string fatalError_;
};

}  // namespace brantle
