#pragma once
// Helpers of the kernel-object and message tests: a Qt core application for the whole test
// program, unique object names, and the check that a test left nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win/runtime.h"

namespace platform_test {

// A name no other test (or test run) uses.
inline std::string UniqueName(const std::string& tag) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return "T" + std::to_string(getpid()) + "_" + (info ? std::string(info->name()) : "x") + "_" + tag;
}

// Entries of a folder whose names contain the text.
inline std::vector<std::string> EntriesWith(const std::string& dir, const std::string& text) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n.find(text) != std::string::npos) out.push_back(n);
    }
    closedir(d);
  }
  return out;
}

// Nothing in the runtime folder or in /dev/shm carries the text.
inline void ExpectNothingLeft(const std::string& text) {
  EXPECT_TRUE(EntriesWith(win::RuntimeDir(), text).empty()) << "runtime folder: " << text;
  EXPECT_TRUE(EntriesWith("/dev/shm", text).empty()) << "/dev/shm: " << text;
}

// Runs the Qt event loop (and so the GUI thread's duties) until the condition holds or the
// time is up.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

// One QCoreApplication for the test program, on the main thread.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QCoreApplication* app_ = nullptr;
};

}  // namespace platform_test
