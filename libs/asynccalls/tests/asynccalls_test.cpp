// The failure sink of a copy of the library: a failing job's line reaches the installed
// sink, and a helper on a pool of its own waits for its calls when it is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "asynccalls/asynccalls.h"

namespace {

using namespace asynccalls;

std::mutex g_mutex;
std::vector<std::string> g_lines;

void RecordLine(std::string_view text) noexcept {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.emplace_back(text);
}

TEST(AsyncFailureLog, FailingJobsReachTheInstalledSink) {
  SetFailureLog(&RecordLine);
  {
    TAsyncPool pool;
    pool.AsyncCall([] { throw std::runtime_error("boom"); })->Wait();
    pool.AsyncCall([] { throw 5; })->Wait();
    pool.AsyncCall([] {})->Wait();
  }
  SetFailureLog(nullptr);
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_EQ(g_lines, (std::vector<std::string>{"asynchronous call failed: boom", "asynchronous call failed"}));
}

TEST(AsyncCallsHelperOwnPool, FreeingTheHelperWaitsForItsCalls) {
  std::atomic<int> finished{0};
  auto pool = std::make_unique<TAsyncPool>();
  auto helper = std::make_unique<TAsyncCallsHelper>(*pool);
  std::atomic<bool> started{false};
  helper->Run([&] {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a job that takes a while
    finished.fetch_add(1);
  });
  while (!started.load()) std::this_thread::yield();  // a call that has not started is cancelled
  helper.reset();  // waits
  EXPECT_EQ(finished.load(), 1);
  pool.reset();
}

}  // namespace
