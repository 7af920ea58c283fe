#pragma once
// The one QApplication of a widget test program, offscreen unless QT_QPA_PLATFORM says
// otherwise. A test source registers it once:
//   const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("my_tests");
#include <gtest/gtest.h>

#include <QApplication>

namespace win::testing {

class QtEnvironment : public ::testing::Environment {
 public:
  explicit QtEnvironment(const char* programName) : name_(programName) {}
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    argv_[0] = name_.data();
    app_ = new QApplication(argc_, argv_);
  }
  void TearDown() override { delete app_; }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

inline const ::testing::Environment* AddQtEnvironment(const char* programName) {
  return ::testing::AddGlobalTestEnvironment(new QtEnvironment(programName));
}

}  // namespace win::testing
