// The user-interface service of the built service library, offscreen: boxes answered by
// the test seam or by pressing their buttons, calls from a worker thread run on the GUI
// thread, and the progress window.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sorrel/host.h"
#include "sorrel/interfaces.h"
#include "win/wndclass.h"
#include "win/window.h"

namespace {

using namespace sorrel;

// Runs the built service library inside a Qt process and checks what callers see of its boxes,
// progress window and wait box. The suite set-up makes the application first and then loads the
// library; each test then asks the factory, found through a registered window class, for a fresh
// pair of references to the service and its seam. With an answerer set, boxes go to a TRecorder,
// and without one real message boxes open. Tests that call from a worker keep the GUI thread
// pumping until the worker reports back, and join only after that.
void StartLibrary() {
  static void* library = nullptr;
  if (library) return;
  library = dlopen(SORREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto init = reinterpret_cast<TInitServiceFactory>(dlsym(library, InitServiceFactoryExport));
  ASSERT_NE(init, nullptr);
  std::vector<char> buffer(InitServiceFactoryBufferSize, '\0');
  std::memcpy(buffer.data(), "M7", 2);
  init(buffer.data());
}

// The library hands out its factory through a window class: the class's lpfnWndProc field holds a
// pointer to a getter record, not a window procedure. The result is empty while the class is not
// registered, so callers test it first.
Ref<IServiceFactory> Factory() {
  win::WNDCLASS wc;
  if (!win::GetClassInfo(nullptr, SorrelWindowClassName, &wc) || !wc.lpfnWndProc) return {};
  Ref<IServiceFactory> factory;
  static_cast<TServiceFactoryGetterRecord*>(wc.lpfnWndProc)->getter(factory.Put());
  return factory;
}

// Each box appends one entry to every list, so index i describes the i-th box in all of them.
struct TRecorder {
  std::vector<TUIBoxKind> kinds;
  std::vector<std::string> titles, texts, captions;
  std::vector<uint64_t> owners;
  std::vector<std::thread::id> threads;
  std::vector<int32_t> answers;  // given in turn
  size_t next = 0;

  static int32_t Answer(void* data, const TUIBox& box) {
    auto* r = static_cast<TRecorder*>(data);
    r->kinds.push_back(box.kind);
    // The strings are copied because the recorder is read after the call that showed the box has
    // returned.
    r->titles.emplace_back(box.title);
    r->texts.emplace_back(box.text);
    r->captions.emplace_back(box.buttonCaption);
    r->owners.push_back(box.owner);
    r->threads.push_back(std::this_thread::get_id());
    // Once the answers run out, every further box gets 0.
    return r->next < r->answers.size() ? r->answers[r->next++] : 0;
  }
};

class UIServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "sorrel_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    StartLibrary();
  }
  void SetUp() override {
    Ref<IServiceFactory> factory = Factory();
    ASSERT_TRUE(factory);
    Ref<IInterface> object;
    ASSERT_TRUE(factory->CreateNamedService(GUIDToString(IUIService::IID), IUIService::IID, "Default", object));
    ui = QueryAs<IUIService>(object);
    ASSERT_TRUE(ui);
    seam = QueryAs<IUIServiceSeam>(ui);
    ASSERT_TRUE(seam);
  }
  void TearDown() override {
    // The recorder is a local of the test body and is gone by now, so the service must drop its
    // pointer. The check is needed because TearDown also runs when SetUp stopped early.
    if (seam) seam->SetAnswerer(nullptr, nullptr);
  }
  Ref<IUIService> ui;
  Ref<IUIServiceSeam> seam;
};

TEST_F(UIServiceTest, SeamAnswersEveryKindOfBox) {
  TRecorder r;
  // Used in order: 1 and 0 go to the two questions, then 1, 2, 3 and 9 to the four yes-no-cancel
  // boxes. The last four boxes get 0, which their void methods ignore.
  r.answers = {1, 0, 1, 2, 3, 9};
  seam->SetAnswerer(&TRecorder::Answer, &r);
  EXPECT_TRUE(ui->AskQuestion("删除这条记录吗？", 0));
  EXPECT_FALSE(ui->AskQuestion("再试一次？", 0));
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 1);
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 2);
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 3);
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 3);  // anything else is cancel
  ui->ShowInformation("完成", 0);
  ui->ShowError("失败", 0);
  ui->ShowMessageBox("已过期", "我知道了", "到期提醒");
  ui->ShowMessageBox("文本", "", "");
  using K = TUIBoxKind;
  EXPECT_EQ(r.kinds, (std::vector<K>{K::Question, K::Question, K::YesNoCancel, K::YesNoCancel, K::YesNoCancel,
                                     K::YesNoCancel, K::Information, K::Error, K::MessageBox, K::MessageBox}));
  EXPECT_EQ(r.titles[0], "提示");
  EXPECT_EQ(r.titles[8], "到期提醒");
  // An empty title is replaced before the answerer sees the box.
  EXPECT_EQ(r.titles[9], "提示");
  EXPECT_EQ(r.texts[0], "删除这条记录吗？");
  EXPECT_EQ(r.captions[8], "我知道了");
  EXPECT_EQ(r.owners[0], 0u);  // no main window in the process
  for (std::thread::id id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(UIServiceTest, BoxesAreOwnedByTheMainWindow) {
  const win::HWND frame = win::CreateWindowHandle("Tfrm_MainFrame", "", nullptr);
  TRecorder r;
  seam->SetAnswerer(&TRecorder::Answer, &r);
  ui->ShowInformation("x", 0);
  // Destroyed before the assertions: a failing ASSERT returns at once, and a frame left behind
  // would become the owner of boxes in later tests.
  win::DestroyWindow(frame);
  ASSERT_EQ(r.owners.size(), 1u);
  EXPECT_EQ(r.owners[0], frame);
}

TEST_F(UIServiceTest, AWorkersCallRunsOnTheGuiThread) {
  TRecorder r;
  r.answers = {1};
  seam->SetAnswerer(&TRecorder::Answer, &r);
  // -1 means that the worker has no answer yet.
  std::atomic<int> result{-1};
  std::thread worker([&] { result = ui->AskQuestion("继续吗？", 0) ? 1 : 0; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The worker's call blocks until this thread has run it, so joining before pumping would
  // deadlock.
  while (result.load() < 0 && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(result.load(), 1);
  ASSERT_EQ(r.threads.size(), 1u);
  EXPECT_EQ(r.threads[0], std::this_thread::get_id());
}

// Presses the button of the role on the next message box that opens.
void PressWhenShown(QMessageBox::StandardButton which) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, which] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QAbstractButton* button = box->button(which);
    // NoButton matches no standard button, so the first button of the box is taken, which is how a
    // custom button is reached.
    if (!button) button = box->buttons().value(0);
    // The timer is stopped before the click so that it cannot press a button of the next box.
    timer->stop();
    timer->deleteLater();
    button->click();
  });
  timer->start(10);
}

TEST_F(UIServiceTest, RealBoxesAnswerTheirButtons) {
  PressWhenShown(QMessageBox::No);
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 2);
  PressWhenShown(QMessageBox::Yes);
  EXPECT_TRUE(ui->AskQuestion("继续吗？", 0));
  PressWhenShown(QMessageBox::Cancel);
  EXPECT_EQ(ui->AskYesNoCancel("保存吗？"), 3);
  PressWhenShown(QMessageBox::NoButton);  // the one custom button
  ui->ShowMessageBox("文本", "好的", "标题");
}

TEST_F(UIServiceTest, ProgressWindowKeepsItsPosition) {
  Ref<ICustomProgress> progress, again;
  ui->GetProgress(progress);
  ui->GetProgress(again);
  ASSERT_TRUE(progress);
  EXPECT_EQ(progress.get(), again.get());
  // There is no bar before Show, so this only stores the number.
  progress->SetPosition(5);
  EXPECT_EQ(progress->GetPosition(), 5);
  progress->Show("正在下载人员信息", 100, "下载");
  progress->SetPosition(40);
  progress->SetText("正在保存");
  EXPECT_EQ(progress->GetPosition(), 40);
  QProgressBar* bar = nullptr;
  // The bar is reached through the visible window's title, since the interface does not expose its
  // widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8("下载")) bar = w->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->value(), 40);
  EXPECT_EQ(bar->maximum(), 100);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    progress->SetPosition(60);
    // Set after the blocking call returns, so the bar already shows 60 once this is true.
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done.load() && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    win::DispatchSentMessages();
  }
  worker.join();
  EXPECT_EQ(progress->GetPosition(), 60);
  EXPECT_EQ(bar->value(), 60);
  // Close deletes the dialog together with the bar, so bar must not be used after this.
  progress->Close();
  QApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->windowTitle() == QString::fromUtf8("下载"));
}

// The platform manager's wait box: the top-level windows named "SorrelWaitBox".
std::vector<QWidget*> WaitBoxes() {
  std::vector<QWidget*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "SorrelWaitBox") boxes.push_back(w);
  return boxes;
}
QString WaitText(QWidget* box) {
  auto* label = box->findChild<QLabel*>();
  return label ? label->text() : QString();
}

TEST_F(UIServiceTest, TheWaitBoxShowsOneTextAtATimeAndRunsOnTheGuiThread) {
  Ref<IInterface> object;
  ASSERT_TRUE(Factory()->CreateNamedService(GUIDToString(IPlatformManager::IID), IPlatformManager::IID, "Default",
                                            object));
  Ref<IPlatformManager> pm = QueryAs<IPlatformManager>(object);
  ASSERT_TRUE(pm);

  pm->ShowWaitBox("正在下载，请稍候……");
  ASSERT_EQ(WaitBoxes().size(), 1u);
  QWidget* box = WaitBoxes().front();
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(WaitText(box), QString::fromUtf8("正在下载，请稍候……"));

  pm->ShowWaitBox("正在保存……");  // the same window, the new text
  ASSERT_EQ(WaitBoxes().size(), 1u);
  EXPECT_EQ(WaitBoxes().front(), box);
  EXPECT_EQ(WaitText(box), QString::fromUtf8("正在保存……"));
  pm->CloseWaitBox();
  // Closing hides the window without deleting it, so box stays valid for the checks below.
  EXPECT_FALSE(box->isVisible());
  pm->CloseWaitBox();  // closing again does nothing

  // From a worker: the window is shown on the GUI thread while the worker waits.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    pm->ShowWaitBox("后台处理中");
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Qt events alone are enough here: the wait box reaches this thread by a queued Qt call, not by
  // a sent window message.
  while (!done.load() && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  ASSERT_TRUE(done.load());
  ASSERT_EQ(WaitBoxes().size(), 1u);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->thread(), QApplication::instance()->thread());
  EXPECT_EQ(WaitText(box), QString::fromUtf8("后台处理中"));
  // The flag is used the other way round this time: false means that the close has returned. The
  // deadline is still the one set before the first worker.
  std::thread closer([&] { pm->CloseWaitBox(); done = false; });
  while (done.load() && std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  closer.join();
  EXPECT_FALSE(box->isVisible());
}

}  // namespace
