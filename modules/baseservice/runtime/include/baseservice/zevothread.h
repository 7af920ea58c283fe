#pragma once
// The traced thread base: a thread that writes a line to the debug output when it has
// been made ("+ [TClass:1234]线程[Suspended:False]被 创建") and right before it goes
// ("- [TClass:1234]线程被 销毁"), with the class name and the OS thread id. The workers of
// the asynchronous-call pool derive from it.
//
// Threads are made and freed through TZevoThread::Create and its deleter, so that the
// thread starts only once the derived object is complete, and is stopped and joined while
// it still is:
//
//   class TWorker : public baseservice::TZevoThread {
//    public:
//     explicit TWorker(int n) : n_(n) {}
//    protected:
//     void Execute() override { while (!Terminated()) ... }
//   };
//   auto worker = baseservice::TZevoThread::Create<TWorker>(/*suspended=*/false, 5);
//
// Freeing a thread sets Terminated and waits until Execute has returned; a thread made
// suspended and never started does not run Execute at all.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace baseservice {

class TZevoThread {
 public:
  struct Deleter {
    void operator()(TZevoThread* thread) const noexcept;
  };
  template <class T>
  using Ptr = std::unique_ptr<T, Deleter>;

  // Makes the object, then its OS thread (waiting at once, or until Start when suspended),
  // then writes the creation line. Throws what the constructor throws, or
  // std::system_error when no thread can be made.
  template <class T, class... Args>
  static Ptr<T> Create(bool createSuspended, Args&&... args) {
    Ptr<T> thread(new T(std::forward<Args>(args)...));
    thread->AfterConstruction(createSuspended);
    return thread;
  }

  TZevoThread(const TZevoThread&) = delete;
  TZevoThread& operator=(const TZevoThread&) = delete;

  // Lets a suspended thread run (once; later calls do nothing).
  void Start();
  void Terminate() noexcept { terminated_.store(true); }
  bool Terminated() const noexcept { return terminated_.load(); }
  bool Suspended() const noexcept { return suspended_.load(); }
  bool Finished() const noexcept { return finished_.load(); }
  // Waits until Execute has returned (Start first for a suspended thread); false when
  // called from the thread itself.
  bool WaitFor();
  // The OS thread id (gettid).
  int32_t ThreadID() const noexcept { return threadId_; }
  // The message of the exception that ended Execute ("" when none did).
  std::string FatalError() const;
  // The class name without namespaces ("TWorker").
  std::string ClassName() const;

 protected:
  TZevoThread() = default;
  virtual ~TZevoThread();
  // The thread's work; an exception it throws ends the thread and is kept as FatalError.
  virtual void Execute() = 0;

 private:
  void AfterConstruction(bool createSuspended);
  void BeforeDestruction() noexcept;
  void Run() noexcept;

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable gate_;
  bool released_ = false;
  std::atomic<bool> suspended_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  int32_t threadId_ = 0;
  std::string fatalError_;
};

}  // namespace baseservice
