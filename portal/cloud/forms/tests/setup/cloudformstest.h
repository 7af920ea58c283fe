#pragma once
// Shared pieces of the settings page's and the small dialogs' widget tests: a private
// installation with the page's pictures, the current company, recorded message boxes (a
// confirmation answers the next scripted answer), scripted workflow dialogs, a main form as
// the dialogs' owner, and a watcher that acts on the modal dialog of a class once it shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/clouddataaccess.h"
#include "access/clouddialogs.h"
#include "access/testing/scripteddialogs.h"
#include "brantle/frame.h"
#include "brantle/msgbox.h"
#include "brantle/paramstr.h"
#include "brantle/records.h"
#include "brantle/wendlow.h"
#include "data/cloudlog.h"
#include "inf/cloudinf.h"
#include "testing/cloudtestbed.h"
#include "win/paths.h"
#include "win/widgets.h"

namespace corvell::cloud::testing {

namespace fs = std::filesystem;

struct TBox {
  brantle::TMsgBoxKind kind;
  std::string text;
};

class TBoxRecorder : public brantle::IMsgBoxPresenter {
 public:
  bool Show(brantle::TMsgBoxKind kind, const std::string& text, const std::string&) override {
    shown.push_back({kind, text});
    if (kind != brantle::TMsgBoxKind::Confirmation || confirmAnswers.empty()) return false;
    const bool a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const TBox& b : shown) t.push_back(b.text);
    return t;
  }
  std::vector<TBox> shown;
  std::deque<bool> confirmAnswers;
};

// Runs the event loop until done() holds (wide margin: the machine is shared).
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class CloudFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = testbed::MakeTempFolder("cloudsetupforms");
    ASSERT_FALSE(top_.empty());
    fs::create_directories(top_ / "Log");
    fs::create_directories(top_ / "AppComs/Main");
    fs::create_directories(top_ / "Images");
    fs::copy(fs::path(CORVELL_SOURCE_DIR) / "install/Images/Cloud", top_ / "Images/Cloud",
             fs::copy_options::recursive);
    win::SetInstallDir(top_.string() + "/");
    ResetCloudLogForTests();
    SetCloudEnableCheck([](const std::string&) { return false; });
    SetCompany("91X", "1001");
    brantle::ClearWendlowReports();
    boxes_ = std::make_shared<TBoxRecorder>();
    oldBoxes_ = brantle::SetMsgBoxPresenter(boxes_);
    dialogs_ = std::make_shared<TScriptedCloudDialogs>();
    SetCloudDialogs(dialogs_);
    main_ = std::make_unique<QWidget>();
    main_->setObjectName(QStringLiteral("mainForm"));
    main_->resize(800, 600);
    main_->show();
    brantle::SetMainFrameHandle(win::HandleOf(main_.get()));
  }
  void TearDown() override {
    watcher_.reset();
    brantle::SetMainFrameHandle(0);
    main_.reset();
    SetCloudDialogs(nullptr);
    brantle::SetMsgBoxPresenter(oldBoxes_);
    brantle::ClearWendlowReports();
    CloudDataAccess().ResetForTests();
    ResetCloudInfForTests();
    SetCloudEnableCheck(nullptr);
    brantle::GetCompanyInfoVO().clear();
    win::SetInstallDir("");
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  static void SetCompany(const std::string& qysbh, const std::string& djxh) {
    auto& c = brantle::GetCompanyInfoVO();
    c.clear();
    c.setStringParameter("QYSBH", qysbh);
    c.setStringParameter("DJXH", djxh);
    c.setStringParameter("QYMC", "甲公司");
  }

  // Acts on the modal dialog of class T once it is the active modal widget (each act once, in
  // order: the next act waits for the next showing).
  template <class T>
  void OnModal(std::vector<std::function<void(T*)>> acts) {
    watcher_ = std::make_unique<QTimer>();
    watcher_->setInterval(10);
    auto queue = std::make_shared<std::deque<std::function<void(T*)>>>(acts.begin(), acts.end());
    QObject::connect(watcher_.get(), &QTimer::timeout, [queue] {
      if (queue->empty()) return;
      T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible() || dialog->property("testActed").toBool()) return;
      dialog->setProperty("testActed", true);
      auto act = std::move(queue->front());
      queue->pop_front();
      act(dialog);
    });
    watcher_->start();
  }
  template <class T>
  void OnModal(std::function<void(T*)> act) {
    OnModal<T>(std::vector<std::function<void(T*)>>{std::move(act)});
  }

  // The registration events sent: their "key=value" pairs.
  static std::vector<std::vector<std::string>> RegisterEvents() { return testbed::EventItems("ep-CloudRegister"); }

  fs::path top_;
  std::shared_ptr<TBoxRecorder> boxes_;
  std::shared_ptr<brantle::IMsgBoxPresenter> oldBoxes_;
  std::shared_ptr<TScriptedCloudDialogs> dialogs_;
  std::unique_ptr<QWidget> main_;
  std::unique_ptr<QTimer> watcher_;
};

}  // namespace corvell::cloud::testing
