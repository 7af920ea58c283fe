/*
 * Queues jobs, runs them on worker threads and follows each one until it has ended or was
 * cancelled. AsyncCall puts a call in the pool's queue, Worker takes it out and runs it, and
 * SetDone ends it, wakes the waiters and runs the observers; the helper counts its ended calls
 * through such an observer. The pool's mutex guards the queue and the thread counts, a call's own
 * mutex guards its state. Worker takes a call's mutex while it holds the pool's, so code that
 * holds a call's mutex must not lock the pool.
 */
#include "asynccalls/asynccalls.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "win/values.h"
#include "win/window.h"

namespace asynccalls {
namespace {

std::atomic<TFailureLog> g_failureLog{nullptr};

// Runs on the worker whose job failed, outside the pool's lock, so two workers can be in the sink
// at the same time.
void LogFailure(const std::string& text) noexcept {
  if (TFailureLog log = g_failureLog.load(std::memory_order_acquire)) {
    log(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace

void SetFailureLog(TFailureLog log) noexcept { g_failureLog.store(log, std::memory_order_release); }

// ---- TAsyncCall ----

bool TAsyncCall::Finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::Done || state_ == State::Cancelled;
}

bool TAsyncCall::Cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_ == State::Cancelled;
}

bool TAsyncCall::Cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Queued) return false;
  }
  SetDone(State::Cancelled);
  return true;
}

void TAsyncCall::Wait() const {
  std::unique_lock<std::mutex> lock(mutex_);
  cond_.wait(lock, [&] { return state_ == State::Done || state_ == State::Cancelled; });
}

void TAsyncCall::SetDone(State state) {
  std::vector<std::function<void()>> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first end state stays; a later one changes nothing and wakes nobody.
    if (state_ == State::Done || state_ == State::Cancelled) return;
    state_ = state;
    job_ = nullptr;
    observers.swap(observers_);
  }
  cond_.notify_all();
  // The mutex is released by now, because it is not recursive and an observer may ask this call
  // for its state. The swap emptied the list, so an observer runs once.
  for (auto& o : observers) o();
}

void TAsyncCall::OnDone(std::function<void()> observer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Done && state_ != State::Cancelled) {
      observers_.push_back(std::move(observer));
      return;
    }
  }
  // The call has ended and SetDone will not look at the list again, so the observer runs here, on
  // the caller's thread.
  observer();
}

// ---- TAsyncPool ----

TAsyncPool::TAsyncPool() = default;

TAsyncPool::~TAsyncPool() {
  std::deque<IAsyncCall> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    left.swap(queue_);
  }
  cond_.notify_all();
  for (auto& c : left) c->Cancel();
  // A running job is not interrupted; the join lasts until it returns. Workers use the mutex and
  // the counts, so they must be gone before the members are destroyed.
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

TAsyncPool& TAsyncPool::Default() {
  static TAsyncPool* pool = new TAsyncPool();  // threads may outlive static destruction
  return *pool;
}

void TAsyncPool::SetMaxThreads(int count) {
  if (count < 0) return;
  if (count > 256) count = 256;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    maxThreads_ = count;
    // A higher limit can start workers for jobs already queued. After a lower one, the wake-up
    // below lets surplus workers leave: with four alive and a limit of 2, two go, a busy one only
    // after its job.
    StartWorkersLocked();
  }
  cond_.notify_all();
}

int TAsyncPool::MaxThreads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxThreads_;
}

IAsyncCall TAsyncPool::AsyncCall(std::function<void()> job) {
  auto call = std::make_shared<TAsyncCall>();
  call->job_ = std::move(job);
  call->pool_ = this;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(call);
    StartWorkersLocked();
  }
  cond_.notify_one();
  return call;
}

std::uint64_t TAsyncPool::FinishedCount() const { return finished_.load(); }

void TAsyncPool::StartWorkersLocked() {
  // A new thread only when the queued jobs outnumber the idle threads.
  while (!stopping_ && running_ < maxThreads_ && static_cast<size_t>(idle_) < queue_.size()) {
    // Counted before the thread runs, so that the loop sees it: one queued job and no idle thread
    // start one worker, then idle_ is 1 and the loop ends.
    ++running_;
    ++idle_;
    threads_.emplace_back([this] { Worker(); });
  }
}

void TAsyncPool::Worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    cond_.wait(lock, [&] { return stopping_ || !queue_.empty() || running_ > maxThreads_; });
    if (stopping_ || running_ > maxThreads_) {
      --running_;
      --idle_;
      return;
    }
    IAsyncCall call = queue_.front();
    queue_.pop_front();
    std::function<void()> job;
    {
      std::lock_guard<std::mutex> cl(call->mutex_);
      // Cancel leaves the call in the queue; it is dropped here, and the pool's lock stays held
      // for the next round.
      if (call->state_ != TAsyncCall::State::Queued) continue;  // cancelled meanwhile
      call->state_ = TAsyncCall::State::Running;
      job = std::move(call->job_);
    }
    --idle_;
    lock.unlock();
    try {
      if (job) job();
    } catch (const std::exception& e) {
      LogFailure(std::string("asynchronous call failed: ") + e.what());
    } catch (...) {
      LogFailure("asynchronous call failed");
    }
    // Raised before SetDone, so whoever returns from Wait() already finds this job in
    // FinishedCount(). A job that threw counts too.
    finished_.fetch_add(1);
    call->SetDone(TAsyncCall::State::Done);
    lock.lock();
    ++idle_;
  }
}

void TAsyncPool::WaitAll(const std::vector<IAsyncCall>& calls) {
  for (const auto& c : calls) {
    if (!c) continue;
    while (!c->Finished()) {
      win::DispatchSentMessages();
      std::unique_lock<std::mutex> lock(c->mutex_);
      // The 5 ms limit brings the loop back to the sent messages. A job that sends one to this
      // thread would otherwise wait for a thread that waits for the job.
      c->cond_.wait_for(lock, std::chrono::milliseconds(5), [&] {
        return c->state_ == TAsyncCall::State::Done || c->state_ == TAsyncCall::State::Cancelled;
      });
    }
  }
}

// ---- TAsyncCallsHelper ----

TAsyncCallsHelper::TAsyncCallsHelper(TAsyncPool& pool, std::uint32_t firstWaitMs)
    : pool_(pool), firstWaitMs_(firstWaitMs) {
  pool_.SetMaxThreads(2);
  Reset();
}

void TAsyncCallsHelper::Reset() {
  blockIndex_ = 0;
  blockCount_ = 0;
  blocks_.emplace_back(kBlockSize);
}

void TAsyncCallsHelper::AddCall(IAsyncCall call) {
  // blockCount_ covers the current block only. Calls 1 to 60 fill block 0; call 61 finds the count
  // at 60, opens block 1, takes its slot 0 and leaves the count at 1.
  if (blockCount_ == kBlockSize) {
    ++blockIndex_;
    blocks_.emplace_back(kBlockSize);
    blocks_[blockIndex_][0] = call;
    blockCount_ = 1;
  } else {
    blocks_[blockIndex_][blockCount_] = call;
    ++blockCount_;
  }
  {
    // Counted before the observer is attached, which runs at once for an ended call. A null call
    // raises both counters, so the destructor's comparison still works out.
    std::lock_guard<std::mutex> lock(lock_);
    ++addedCount_;
  }
  if (call) {
    // The observer holds the counter itself and not the helper, so it can run even after the
    // helper is gone.
    auto done = done_;
    call->OnDone([done] { done->fetch_add(1); });
  } else {
    done_->fetch_add(1);  // nothing to wait for
  }
}

IAsyncCall TAsyncCallsHelper::Run(std::function<void()> job) {
  IAsyncCall call = pool_.AsyncCall(std::move(job));
  AddCall(call);
  return call;
}

int TAsyncCallsHelper::AddedCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return addedCount_;
}

IAsyncCall TAsyncCallsHelper::Slot(int block, int slot) const {
  if (block < 0 || block >= static_cast<int>(blocks_.size()) || slot < 0 || slot >= kBlockSize) return nullptr;
  return blocks_[block][slot];
}

TAsyncCallsHelper::~TAsyncCallsHelper() {
  try {
    // 1. Cancel what has not started, last to first.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
      for (auto s = b->rbegin(); s != b->rend(); ++s)
        if (*s && !(*s)->Finished()) (*s)->Cancel();
    // 2.1 Wait until every call of this helper is done, within the bound.
    if (done_->load() != AddedCount()) {
      const std::uint32_t start = win::GetTickCount();
      const bool gui = win::IsGuiThread();
      while (done_->load() != AddedCount() && win::GetTickCount() - start < firstWaitMs_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (gui) win::DispatchSentMessages();
      }
    }
    // 2.2 Then wait for every call without limit, last block first.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) TAsyncPool::WaitAll(*b);
  } catch (...) {
  }
  blocks_.clear();
}

}  // namespace asynccalls
