/*
 * Exercises the pool and the helper that hands jobs to it and that, when destroyed, cancels what
 * has not started and waits for the rest. Most tests keep the helper in a unique_ptr, so that
 * reset() marks the moment of that wait while the call handles held outside can still be
 * questioned. The pool is declared before its helper and therefore outlives it. Upper time bounds
 * lie well under the helper's own wait, so a needless wait fails the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "startup/asynccalls.h"
#include "startup/commonfuncs.h"

namespace corvell {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A gate the jobs wait at until the test opens it.
struct Gate {
  // Atomic because the test writes it from one thread while the waiting jobs read it from others.
  std::atomic<bool> open{false};
  void Wait() const {
    while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST(AsyncCallsHelper, BlocksOfSixty) {
  TAsyncPool pool;
  auto h = std::make_unique<TAsyncCallsHelper>(pool, 200);
  std::vector<IAsyncCall> calls;
  // Call i lands in Slot(i / 60, i % 60): i = 59 is the last of block 0, i = 61 gives Slot(1, 1).
  for (int i = 0; i < 62; ++i) calls.push_back(h->Run([] {}));
  EXPECT_EQ(h->AddedCount(), 62);
  EXPECT_EQ(h->BlockTotal(), 2);
  EXPECT_EQ(h->BlockIndex(), 1);
  EXPECT_EQ(h->BlockCount(), 2);
  EXPECT_EQ(h->Slot(0, 59), calls[59]);
  EXPECT_EQ(h->Slot(1, 0), calls[60]);  // the 61st call
  EXPECT_EQ(h->Slot(1, 1), calls[61]);  // the 62nd
  EXPECT_EQ(h->Slot(1, 2), nullptr);
  h.reset();
  for (auto& c : calls) EXPECT_TRUE(c->Finished());
}

TEST(AsyncCallsHelper, NoCallsNoWait) {
  TAsyncPool pool;
  const auto t = Clock::now();
  { TAsyncCallsHelper h(pool, 5000); }
  EXPECT_LT(MsSince(t), 2500);  // well below the 5 s it would wait for calls
  EXPECT_EQ(pool.MaxThreads(), 2);
}

TEST(AsyncCallsHelper, UnstartedCallIsCancelledOthersAwaited) {
  TAsyncPool pool;
  Gate gate;
  std::atomic<int> started{0}, ran{0};
  auto h = std::make_unique<TAsyncCallsHelper>(pool, 5000);
  // started counts before the gate and ran after it, so a job held at the gate can be told from a
  // finished one.
  auto job = [&] {
    ++started;
    gate.Wait();
    ++ran;
  };
  auto a = h->Run(job), b = h->Run(job), c = h->Run(job);
  // Two threads at most: two run, the third waits in the queue.
  const auto limit = Clock::now() + std::chrono::seconds(20);
  while (started.load() < 2 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(started.load(), 2);
  // reset() blocks this thread, so another one must open the gate. The 100 ms let reset() cancel
  // the queued call before a running job frees a thread for it.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open = true;
  });
  h.reset();
  opener.join();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_TRUE(c->Cancelled());
  EXPECT_FALSE(a->Cancelled());
  EXPECT_FALSE(b->Cancelled());
  EXPECT_TRUE(a->Finished() && b->Finished());
}

TEST(AsyncCallsHelper, LongJobOutlivesTheFirstPhase) {
  TAsyncPool pool;
  std::atomic<bool> done{false}, started{false};
  auto h = std::make_unique<TAsyncCallsHelper>(pool, 50);
  h->Run([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done = true;
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto t = Clock::now();
  h.reset();
  EXPECT_TRUE(done.load());  // the second phase waited for its end
  // The job sleeps 300 ms from just after started is set, and t is taken slightly later; 250
  // leaves room for that gap.
  EXPECT_GE(MsSince(t), 250);
}

TEST(AsyncCallsHelper, SecondHelperOnThePoolDoesNotDelayTheFirst) {
  TAsyncPool pool;
  auto first = std::make_unique<TAsyncCallsHelper>(pool, 3000);
  {
    TAsyncCallsHelper second(pool, 3000);
    std::vector<IAsyncCall> calls;
    for (int i = 0; i < 5; ++i) calls.push_back(second.Run([] {}));
    TAsyncPool::WaitAll(calls);
  }
  first->Run([] {});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The pool has finished 5 or 6 calls by now, the first helper added 1. A helper that waited for
  // these two numbers to be equal would use up its whole time.
  EXPECT_NE(pool.FinishedCount(), static_cast<std::uint64_t>(first->AddedCount()));
  const auto t = Clock::now();
  first.reset();
  EXPECT_LT(MsSince(t), 2000);  // well below the helper's 3 s wait
}

TEST(AsyncCallsHelper, CancelledCallCountsAsDone) {
  TAsyncPool pool;
  pool.SetMaxThreads(0);  // nothing starts
  auto h = std::make_unique<TAsyncCallsHelper>(pool, 3000);
  // Set again so that the limit is 0 when Run queues the call, whatever building the helper did to
  // it.
  pool.SetMaxThreads(0);
  auto c = h->Run([] {});
  const auto t = Clock::now();
  h.reset();
  EXPECT_TRUE(c->Cancelled());
  EXPECT_LT(MsSince(t), 2000);  // well below the helper's 3 s wait
}

TEST(AsyncPool, ThreadLimit) {
  TAsyncPool pool;
  pool.SetMaxThreads(300);
  EXPECT_EQ(pool.MaxThreads(), 256);
  pool.SetMaxThreads(-1);
  EXPECT_EQ(pool.MaxThreads(), 256);
  pool.SetMaxThreads(3);
  EXPECT_EQ(pool.MaxThreads(), 3);
}

TEST(AsyncPool, FailingJobIsFinishedAndCounted) {
  TAsyncPool pool;
  auto c = pool.AsyncCall([] { throw std::runtime_error("job failed"); });
  // Returns although the job threw: the exception has to be caught on the pool's thread, where an
  // escaping one would end the process.
  TAsyncPool::WaitAll({c});
  EXPECT_TRUE(c->Finished());
  EXPECT_FALSE(c->Cancelled());
  EXPECT_EQ(pool.FinishedCount(), 1u);
}

TEST(AsyncCallsHelper, CommonHelperIsASecondInstance) {
  EXPECT_NE(&GetCommonAsyncCallsHelper(), &GetAsyncCallsHelper());
  EXPECT_EQ(&GetCommonAsyncCallsHelper(), &GetCommonAsyncCallsHelper());
  GetCommonAsyncCallsHelper().Run([] {});
  FreeCommonAsyncCallsHelper();
  FreeAsyncCallsHelper();
}

}  // namespace
}  // namespace corvell
