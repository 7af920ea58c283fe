/*
 * Tests of TZevoThread, run through two small subclasses: one counts its runs and notes its thread
 * id, the other throws. DebugLines captures the debug output, which is how creation and
 * destruction of a thread become visible. It is declared before the threads in each test that uses
 * it, so it outlives them and also catches their last line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baseservice/zevothread.h"
#include "win/debugout.h"

namespace {

using baseservice::TZevoThread;

class TCounter : public TZevoThread {
 public:
  explicit TCounter(std::atomic<int>& runs) : runs_(runs) {}
  // Stays 0 until Execute has run, then holds the id of the thread it ran on.
  std::atomic<int32_t> executedOn{0};

 protected:
  void Execute() override {
    executedOn = static_cast<int32_t>(gettid());
    ++runs_;
  }

 private:
  std::atomic<int>& runs_;
};

class TThrower : public TZevoThread {
 protected:
  void Execute() override { throw std::runtime_error("broken"); }
};

// Collects debug lines while it lives. The sink holds a pointer to this object, so the destructor
// has to remove it; the lock lets other threads write lines.
struct DebugLines {
  DebugLines() {
    win::SetDebugOutputSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.emplace_back(line);
    });
  }
  ~DebugLines() { win::SetDebugOutputSink(nullptr); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(lines);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(ZevoThread, RunsAtOnceAndTracesCreationAndDestruction) {
  DebugLines debug;
  std::atomic<int> runs{0};
  // Kept outside the block because the expected lines are built after the thread object is gone.
  int32_t id = 0;
  {
    auto thread = TZevoThread::Create<TCounter>(false, runs);
    id = thread->ThreadID();
    EXPECT_FALSE(thread->Suspended());
    EXPECT_TRUE(thread->WaitFor());
    EXPECT_TRUE(thread->Finished());
    EXPECT_EQ(thread->executedOn.load(), id);
  }
  EXPECT_EQ(runs.load(), 1);
  const std::vector<std::string> lines = debug.Take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "+ [TCounter:" + std::to_string(id) + "]线程[Suspended:False]被 创建");
  EXPECT_EQ(lines[1], "- [TCounter:" + std::to_string(id) + "]线程被 销毁");
}

TEST(ZevoThread, SuspendedRunsOnStartOnlyAndNotAtAllWhenFreedUnstarted) {
  DebugLines debug;
  std::atomic<int> runs{0};
  {
    auto thread = TZevoThread::Create<TCounter>(true, runs);
    EXPECT_TRUE(thread->Suspended());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs.load(), 0);
    thread->Start();
    // The second Start must have no effect: the count below is still 1.
    thread->Start();
    thread->WaitFor();
    EXPECT_EQ(runs.load(), 1);
  }
  {
    // Created suspended and destroyed at once, so Execute never runs and the count stays at 1.
    auto unstarted = TZevoThread::Create<TCounter>(true, runs);
  }
  EXPECT_EQ(runs.load(), 1);
  const std::vector<std::string> lines = debug.Take();
  // Two threads with a creation and a destruction line each make four, the unstarted one included.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("]线程[Suspended:True]被 创建"), std::string::npos) << lines[0];
}

TEST(ZevoThread, AnExceptionEndsTheThreadAndIsKept) {
  auto thread = TZevoThread::Create<TThrower>(false);
  // FatalError is read only after the thread has ended.
  thread->WaitFor();
  EXPECT_EQ(thread->FatalError(), "broken");
  EXPECT_EQ(thread->ClassName(), "TThrower");
}

}  // namespace
