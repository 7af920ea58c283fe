#pragma once
// Background jobs: a small thread pool of our own, and TAsyncCallsHelper, which keeps
// every queued call of its owner (the portal, a module) until it is freed, so that no job
// is forgotten or cut off: when it is freed it cancels the calls that have not started and
// waits for the others while the GUI thread keeps serving the messages other threads send
// it. The log line of a failing job goes to the sink its owner installs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace asynccalls {

// Where the line of a job that ended with an exception goes ("asynchronous call failed: "
// + its text). Each copy of the library has one sink; without one the line goes to the
// standard error stream. A null sink puts that back.
using TFailureLog = void (*)(std::string_view text) noexcept;
void SetFailureLog(TFailureLog log) noexcept;

class TAsyncPool;

// One queued job. Thread-safe.
class TAsyncCall {
 public:
  // True once the job ran to its end or was cancelled.
  bool Finished() const;
  bool Cancelled() const;
  // Cancels the job when it has not started; true when it was cancelled by this call.
  bool Cancel();
  // Waits for Finished() without limit.
  void Wait() const;

 private:
  friend class TAsyncPool;
  friend class TAsyncCallsHelper;
  enum class State { Queued, Running, Done, Cancelled };
  void SetDone(State state);
  // Runs `observer` once when the call finishes or is cancelled (at once when it already has).
  void OnDone(std::function<void()> observer);

  mutable std::mutex mutex_;
  mutable std::condition_variable cond_;
  State state_ = State::Queued;
  std::function<void()> job_;
  std::vector<std::function<void()>> observers_;
  TAsyncPool* pool_ = nullptr;
};
using IAsyncCall = std::shared_ptr<TAsyncCall>;

class TAsyncPool {
 public:
  TAsyncPool();
  ~TAsyncPool();  // cancels what has not started and joins the threads
  TAsyncPool(const TAsyncPool&) = delete;
  TAsyncPool& operator=(const TAsyncPool&) = delete;

  // The pool of this copy of the library (never freed, so its threads may outlive it:
  // a module unloaded at run time uses a pool of its own).
  static TAsyncPool& Default();

  // The most worker threads that run at once: values above 256 are taken as 256, negative
  // values are ignored (0 lets nothing start).
  void SetMaxThreads(int count);
  int MaxThreads() const;

  // Queues the job (an exception it throws is logged and ends the job).
  IAsyncCall AsyncCall(std::function<void()> job);
  // Calls that finished since the pool was made (cancelled ones are not counted).
  std::uint64_t FinishedCount() const;

  // Waits for every call of the list without limit, running the messages sent to the
  // calling thread's windows meanwhile (win::DispatchSentMessages).
  static void WaitAll(const std::vector<IAsyncCall>& calls);

 private:
  void Worker();
  void StartWorkersLocked();

  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<IAsyncCall> queue_;
  std::vector<std::thread> threads_;
  int maxThreads_ = 2;
  int running_ = 0;  // threads alive
  int idle_ = 0;     // threads alive and not running a job
  bool stopping_ = false;
  std::atomic<std::uint64_t> finished_{0};
};

class TAsyncCallsHelper {
 public:
  static constexpr int kBlockSize = 60;
  static constexpr std::uint32_t kDefaultWaitMs = 20000;

  // Sets the pool's thread limit to 2. `firstWaitMs` bounds the first phase of the
  // shutdown wait.
  explicit TAsyncCallsHelper(TAsyncPool& pool = TAsyncPool::Default(),
                             std::uint32_t firstWaitMs = kDefaultWaitMs);
  // Shutdown: cancel the calls that have not started (last to first), wait until every
  // call of this helper has finished or was cancelled (at most firstWaitMs, serving sent
  // messages on the GUI thread), then wait for all without limit.
  ~TAsyncCallsHelper();
  TAsyncCallsHelper(const TAsyncCallsHelper&) = delete;
  TAsyncCallsHelper& operator=(const TAsyncCallsHelper&) = delete;

  // Keeps a queued call. Meant for the main thread.
  void AddCall(IAsyncCall call);
  // Queues the job on the helper's pool and keeps the call.
  IAsyncCall Run(std::function<void()> job);

  int BlockIndex() const { return blockIndex_; }
  int BlockCount() const { return blockCount_; }
  int BlockTotal() const { return static_cast<int>(blocks_.size()); }
  int AddedCount() const;
  // The call in a slot (nullptr for an empty slot or out of range).
  IAsyncCall Slot(int block, int slot) const;
  // Calls of this helper that finished or were cancelled.
  int DoneCount() const { return done_->load(); }

 private:
  void Reset();

  TAsyncPool& pool_;
  std::uint32_t firstWaitMs_;
  int blockIndex_ = 0;
  int blockCount_ = 0;
  std::vector<std::vector<IAsyncCall>> blocks_;
  mutable std::mutex lock_;  // guards addedCount_
  int addedCount_ = 0;
  std::shared_ptr<std::atomic<int>> done_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace asynccalls
