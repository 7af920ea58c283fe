/*
 * Builds the ground that widget tests stand on, in two layers. The environment creates the
 * application and the sandbox once and registers the service classes; the fixture then gives each
 * test empty tables, new service objects and an empty list of boxes. Both layers and the free
 * helpers reach the sandbox through one global pointer, which is null outside the environment's
 * lifetime. Message boxes do not wait for a user: they come back to the fixture as a callback that
 * notes the text and answers at once.
 */
#pragma once
// For Ashlow's widget tests: one QApplication and one service library sandbox (keyed test
// database of the schema, started for "M7") per test program, the shared services and the
// class repository registered in the test process, the user-interface service's boxes
// recorded through its seam, and a helper that acts on a modal dialog once it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "baseservice/classrepository.h"
#include "baseservice/kjywr.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/kjywrinfo.h"
#include "baseservice/operatornotice.h"
#include "baseservice/operatornoticeimpl.h"
#include "baseservice/runtime.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declview/frame.h"
#include "sorrel/host.h"
#include "sorrel/testing/sandbox.h"
#include "veyra/veyra.h"

namespace ashlow::testing {

// Returns a reference to the pointer, so the environment can set and clear it. Being a static in
// an inline function, it is one object for the whole program, however many sources include this
// header.
inline sorrel::testdb::TSorrelSandbox*& Sandbox() {
  static sorrel::testdb::TSorrelSandbox* sandbox = nullptr;
  return sandbox;
}

struct TServiceRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The environment registers and unregisters from this list, and ForgetServices clears singletons
// by it, so a row added here takes part in all three.
inline const std::vector<TServiceRow>& ServiceRows() {
  static const std::vector<TServiceRow> rows = {
      {&baseservice::ICzyService::IID, &baseservice::CzyServiceServiceClass},
      {&baseservice::ICzyDao::IID, &baseservice::CzyDaoServiceClass},
      {&baseservice::IKjywrService::IID, &baseservice::KjywrServiceServiceClass},
      {&baseservice::IKjywrDao::IID, &baseservice::KjywrDaoServiceClass},
      {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
      {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
      {&baseservice::IClassRepository::IID, &baseservice::ClassRepositoryServiceClass},
  };
  return rows;
}

class TAshlowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt reads the variable when the application is constructed, so it has to be set before that.
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    argv_[0] = name_;
    // QApplication keeps references to argc and argv for its whole life, which is why they are
    // members and not locals.
    app_ = new QApplication(argc_, argv_);
    Sandbox() = new sorrel::testdb::TSorrelSandbox("DebugActive=1");
    ASSERT_TRUE(Sandbox()->ok()) << Sandbox()->error();
    for (const TServiceRow& row : ServiceRows()) baseservice::RegisterServiceClass(*row.iid, row.serviceClass);
  }
  // Takes things down in the reverse order: cached services and registrations go while the sandbox
  // still exists, and the application goes last.
  void TearDown() override {
    declview::ResetFrameGetters();
    baseservice::ResetServiceGetters();
    for (const TServiceRow& row : ServiceRows()) baseservice::UnregisterServiceClass(*row.iid);
    delete Sandbox();
    Sandbox() = nullptr;
    delete app_;
  }

 private:
  char name_[16] = "ashlow_tests";
  int argc_ = 1;
  // The second entry stays null, as argv must end with a null pointer.
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete on return.
  // Old content is replaced.
  std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture: empty tables, a sub-application folder "M7" of the sandbox's own, fresh
// singletons, and the boxes recorded.
class TAshlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Sandbox() && Sandbox()->ok());
    factory = Sandbox()->Factory();
    host = Sandbox()->Host();
    ASSERT_TRUE(factory && host);
    std::string error;
    // Tables are cleared at the start, so a test is not affected by rows that an earlier one left.
    ASSERT_TRUE(Sandbox()->ClearTables(error)) << error;
    subApp = std::filesystem::path(Sandbox()->Folder()) / "M7";
    std::filesystem::create_directories(subApp);
    host->SetSubAppPath("M7", subApp.string() + "/");
    veyra::SetCurSubAppCode("M7");
    factory->SwitchSubApp("M7");
    // The switch file is written first and the services are forgotten after it, so objects made
    // from here on find the new file.
    SetLoginType("0");
    ForgetServices();
    sorrel::Ref<sorrel::IUIService> ui;
    declview::GetUIService(ui);
    seam = sorrel::QueryAs<sorrel::IUIServiceSeam>(ui);
    ASSERT_TRUE(seam);
    // The seam keeps a plain pointer to this fixture, so TearDown must take it back before the
    // object dies.
    seam->SetAnswerer(&TAshlowTest::Answer, this);
  }
  void TearDown() override {
    // The check is needed because TearDown also runs when SetUp stopped before it had a seam.
    if (seam) seam->SetAnswerer(nullptr, nullptr);
    seam = nullptr;
    // No event loop runs between tests, so the deferred deletions are posted and then delivered by
    // hand. The widgets are gone before the services are forgotten.
    for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ForgetServices();
    host->SetSubAppPath("M7", "");
    factory->SwitchSubApp("M7");
    veyra::SetCurSubAppCode("");
  }

  void ForgetServices() {
    baseservice::ResetServiceGetters();
    // Setting null drops the stored object. The class repository is left out and keeps its own;
    // comparing addresses is enough because the rows point at the IID constants themselves.
    for (const TServiceRow& row : ServiceRows())
      if (row.iid != &baseservice::IClassRepository::IID) factory->RegisterSingleton(*row.iid, nullptr);
  }

  // The regional switch "login_type" ("" leaves it out).
  void SetLoginType(const std::string& value) {
    // For "0" the text becomes
    // {"topAreaCode":"32","differs":[{"code":"login_type","default":"0","areas":[]}]}. The value
    // is inserted without escaping, so it must not contain quotes or backslashes.
    std::string differs = R"({"topAreaCode":"32","differs":[)";
    if (!value.empty()) differs += R"({"code":"login_type","default":")" + value + R"(","areas":[]})";
    differs += "]}";
    WriteFile(subApp / "AppComs/Difference/Differ.json", differs);
  }

  // Returns an empty reference when there is no platform manager or no connection; callers test it
  // before use.
  static sorrel::Ref<sorrel::IDBObject> Connection() {
    sorrel::Ref<sorrel::IDBObject> connection;
    sorrel::Ref<sorrel::IPlatformManager> pm = Sandbox()->PlatformManager();
    if (!pm || !pm->GetConnection("DunlinMainCon", connection)) return {};
    return connection;
  }

  // Asks the getter on every call, so a test that has called ForgetServices is not left with the
  // former object.
  static sorrel::Ref<baseservice::ICzyService> Czy() {
    sorrel::Ref<baseservice::ICzyService> czy;
    baseservice::GetCzyService(czy);
    return czy;
  }

  // A local company.
  static void AddCompany(const std::string& djxh, const std::string& nsrsbh, const std::string& nsrmc) {
    // The row goes in through the service instead of plain SQL. A failed assertion here leaves
    // only this helper, and the calling test runs on.
    sorrel::Ref<baseservice::IKjywrService> service;
    baseservice::GetKjywrService(service);
    baseservice::TKjywrEntity e;
    e.DJXH = djxh;
    e.KJYWRBM = nsrsbh;
    e.KJYWRMC = nsrmc;
    std::string error;
    ASSERT_TRUE(service->addOrUpdateData(e, error)) << error;
  }

  // Runs the action once a modal dialog other than those open now is shown (polled on the
  // GUI thread's loop); the call that opens it follows this one.
  void WhenModal(std::function<void(QWidget*)> action) {
    // Remembers a dialog that is already open, so the action waits for the next one and not for
    // its parent.
    QWidget* before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, action] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == before || !modal->isVisible()) return;
      // The timer stops before the action runs, since an action that enters an event loop would
      // otherwise be called again five milliseconds later. It is inside its own signal, so it is
      // deleted later and not on the spot.
      timer->stop();
      timer->deleteLater();
      action(modal);
    });
    timer->start();
  }

  // What each box answers: the hook runs first (on the GUI thread, inside the box).
  std::function<void(const std::string&)> onBox;
  // The box texts in the order shown. Tests clear the list before the step they check.
  std::vector<std::string> boxes;

  sorrel::Ref<sorrel::IServiceFactory> factory;
  sorrel::Ref<sorrel::IServiceHost> host;
  sorrel::Ref<sorrel::IUIServiceSeam> seam;
  std::filesystem::path subApp;

 private:
  // A static function, as the seam takes a plain function pointer; data is the fixture passed in
  // SetUp. The text is stored before the hook runs, so a hook already finds it in boxes. Every box
  // is answered with 1.
  static int32_t Answer(void* data, const sorrel::TUIBox& box) {
    auto* self = static_cast<TAshlowTest*>(data);
    const std::string text(box.text);
    self->boxes.push_back(text);
    if (self->onBox) self->onBox(text);
    return 1;
  }
};

// findChild looks at descendants only, so the root's own name is tried first. If the root has the
// name but another type, the result is null and its children are not searched.
template <class T>
T* Find(QWidget* root, const char* name) {
  if (!root) return nullptr;
  if (root->objectName() == QLatin1String(name)) return dynamic_cast<T*>(root);
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace ashlow::testing
