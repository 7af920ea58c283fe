/*
 * Checks the bridge module's parameter parsing, buffer writes, host form, portal pid file, manual
 * copy and its behaviour without a service library. The parsing tests are plain tables. The host
 * form tests put a recording window in the place of a real view and count the messages it gets,
 * while Flush carries out pending deletions so that a closed form is really gone. The pid and copy
 * tests work in temporary folders named after the process id, which keeps parallel runs apart.
 */
#include "win/qtestenvironment.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brantle/moduleabi.h"
#include "bridge/commands.h"
#include "bridge/subapp.h"
#include "bridge/viewmanager.h"
#include "bridge/warpedform.h"
#include "declview/viewprotocol.h"
#include "win/ini.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/widgets.h"

namespace {

// The initialiser registers the Qt environment while the program loads, before the tests run.
const ::testing::Environment* const g_qt = win::testing::AddQtEnvironment("fenbrook_tests");

using bridge::TViewManager;

TEST(ViewManager, ParseParamTakesTheFirstOccurrenceAnywhere) {
  struct Row {
    const char* text;
    const char* name;
    std::string want;
  } rows[] = {
      {"a=1;b=2", "b", "2"},
      {"a=1;b=2;", "a", "1"},
      {"xb=7;b=2", "b", "7"},            // inside a longer key
      {"a=b;b=2", "b", "b=2"},           // inside a value: ";" after it is skipped unlooked
      {"a=1;B=2", "b", ""},              // case-sensitive
      {"a=1;b:9;c", "b", "9"},           // the character after the name is not looked at
      {"a=1;b=", "b", ""},
      {"a=1", "zz", ""},
  };
  // The text is the failure message, so a failing row can be told from the others.
  for (const Row& r : rows) EXPECT_EQ(TViewManager::ParseParam(r.text, r.name, ';'), r.want) << r.text;
  EXPECT_EQ(TViewManager::ParseParam(nullptr, "b", ';'), "");
}

// The rows fix two rules: the order of the four spellings decides, not their place in the text,
// and six characters are cut only when "300-" stands at position 2. "M7301-01-02" has "301-" there
// and stays whole.
TEST(ViewManager, ViewCodeTable) {
  struct Row {
    std::string text;
    std::string want;
  } rows[] = {
      {"funccode=M7300-01-01-01-00;funcode=M7300-01-03-01-01", "01-03-01-01"},   // funcode wins
      {"funcode=M7300-01-03-01-01;funccode=M7300-01-01-01-00;", "01-03-01-01"},
      {"FunCode=M7300-01-03-01-01;funccode=M7300-01-01-01-00;", "01-01-01-00"},  // FunCode loses
      {"PrevFuncCode=M7300-01-03-02-00", "01-03-02-00"},
      {"sbtype=0;funcode=M7300-01-03-01-01", "01-03-01-01"},                      // to the end
      {"funcode=01-01-01-00;", "01-01-01-00"},                                     // stays
      {"funcode=X9300-01-02;", "01-02"},                                           // loses six
      {"funcode=M7301-01-02;", "M7301-01-02"},
      {"sbtype=0", ""},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(TViewManager::ViewCodeOf(r.text), r.want) << r.text;
}

TEST(ViewManager, NoCodeOrNoViewCentreGivesFalse) {
  TViewManager m;
  // The buffer has to come from the core library's allocator, or its room would be unknown and no
  // text would be written back.
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  EXPECT_FALSE(m.LoadViewer(0, 0, &buffer));
  EXPECT_STREQ(buffer, "");  // nothing appended without a code
  brantle::PutModuleText(&buffer, "funcode=M7300-01-01-01-00");
  // The test folder has no view centre.
  EXPECT_FALSE(m.LoadViewer(0, 0, &buffer));
  // Asks the step below LoadViewer directly: a library that cannot be loaded gives -1, not an
  // exception.
  EXPECT_EQ(m.CreateViewer(0, "01-01-01-00", ""), -1);
  VuskFreeMem(buffer);
}

TEST(ViewManager, TheBufferTakesOnlyWholeTexts) {
  char* buffer = VuskGetMem(brantle::kModuleTextBufferSize);
  // The suffix has 28 characters, so the extended text has 5,100 + 28 = 5,128. It does not fit
  // with its closing zero.
  const std::string full(5100, 'x');
  brantle::PutModuleText(&buffer, full);
  const std::string extended = bridge::AppendParams(&buffer, ";funccode=M7300-01-01-01-00;", "T");
  // The caller still gets the full text, although the buffer stays as it was.
  EXPECT_EQ(extended, full + ";funccode=M7300-01-01-01-00;");
  EXPECT_EQ(std::string(buffer), full);  // 5,128 bytes would not fit

  brantle::PutModuleText(&buffer, "a=1");
  EXPECT_EQ(bridge::AppendParams(&buffer, ";VIEW_ID=DUNLIN", "T"), "a=1;VIEW_ID=DUNLIN");
  EXPECT_STREQ(buffer, "a=1;VIEW_ID=DUNLIN");
  // Replacing drops the whole former text, the view id included.
  EXPECT_TRUE(bridge::ReplaceParams(&buffer, "ChannelCanVisible=0", "T"));
  EXPECT_STREQ(buffer, "ChannelCanVisible=0");
  VuskFreeMem(buffer);

  // A buffer the core library did not give has no known room: it is never written.
  char own[64] = "k=v";
  char* p = own;
  EXPECT_EQ(bridge::AppendParams(&p, ";x", "T"), "k=v;x");
  EXPECT_STREQ(own, "k=v");
  // Replacing reports the refusal by its result, while appending hands back the text.
  EXPECT_FALSE(bridge::ReplaceParams(&p, "y", "T"));
}

// A view window that records what it is sent and answers the close query as told.
struct TRecordingView {
  // Holds every message the window procedure was called with, in order; the tests only count them.
  std::vector<win::UINT> received;
  bool refuse = false;
  win::HWND hwnd = 0;
  TRecordingView() {
    // The lambda keeps a pointer to this object, so the object has to stay in place while the
    // window exists.
    hwnd = win::AllocateHWnd([this](win::HWND h, win::UINT msg, win::WPARAM wp, win::LPARAM lp) -> win::LRESULT {
      received.push_back(msg);
      // Without a refusal the record is not touched, and its preset CanClose of true is the
      // answer.
      if (msg == declview::WM_VIEW_CLOSE_QUERY && refuse) reinterpret_cast<declview::TCloseQueryRec*>(lp)->CanClose = false;
      return win::DefWindowProc(h, msg, wp, lp);
    });
  }
  ~TRecordingView() { win::DeallocateHWnd(hwnd); }
  int Count(win::UINT msg) const { return static_cast<int>(std::count(received.begin(), received.end(), msg)); }
};

// processEvents alone does not carry out deleteLater, so the deferred deletions are sent first.
void Flush() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

TEST(HostForm, CloseQueriesAndTheBusyQuery) {
  TRecordingView view;
  view.refuse = true;
  // The guarded pointer becomes null when the form is deleted, which is how the test sees whether
  // a close went through.
  QPointer<bridge::Tfrm_DKDJWarpedCustom> form = new bridge::Tfrm_DKDJWarpedCustom(nullptr, view.hwnd);
  EXPECT_EQ(form->windowTitle().toStdString(), "代扣代缴封装窗体");
  form->show();
  EXPECT_EQ(view.Count(declview::WM_VIEW_ATTACH), 1);
  form->close();
  Flush();
  // A fatal check, because the lines below use the form.
  ASSERT_TRUE(form);  // the view refused
  EXPECT_EQ(view.Count(declview::WM_VIEW_CLOSE_QUERY), 1);

  // The view is asked for the second time and refuses again. From here on the form counts as
  // asked.
  EXPECT_EQ(win::SendMessage(form->Handle(), bridge::WM_FORM_BUSY_QUERY, 0, 0), bridge::kFormBusy);
  EXPECT_TRUE(form->Asked());
  EXPECT_EQ(view.Count(declview::WM_VIEW_CLOSE_QUERY), 2);
  form->close();  // not asked again
  Flush();
  // The view would still refuse, yet the form is gone: the count stays at 2 because the close did
  // not ask.
  EXPECT_FALSE(form);
  EXPECT_EQ(view.Count(declview::WM_VIEW_CLOSE_QUERY), 2);
  EXPECT_EQ(view.Count(declview::CM_RELEASE), 1);  // released when the host went
}

// With a willing view the busy query answers 0. The form was never closed, so the test deletes it
// itself, before the view goes out of scope.
TEST(HostForm, BusyQueryOfAWillingViewAnswersZero) {
  TRecordingView view;
  auto* form = new bridge::Tfrm_DKDJWarpedCustom(nullptr, view.hwnd);
  EXPECT_EQ(win::SendMessage(form->Handle(), bridge::WM_FORM_BUSY_QUERY, 0, 0), 0);
  delete form;
}

TEST(HostForm, HandleChangeActivationAndViewClose) {
  TRecordingView oldView, newView;
  QPointer<bridge::Tfrm_DKDJWarpedCustom> form = new bridge::Tfrm_DKDJWarpedCustom(nullptr, oldView.hwnd);
  // The new handle travels in the last parameter; the old view gets its release during this call.
  win::SendMessage(form->Handle(), declview::WM_VIEW_HANDLE_CHANGED, 0, static_cast<win::LPARAM>(newView.hwnd));
  EXPECT_EQ(oldView.Count(declview::CM_RELEASE), 1);
  EXPECT_EQ(form->ViewWindow(), newView.hwnd);

  // Sent to the form, whose base class turns it into DoFormActivated; only the current view may
  // hear of it.
  win::SendMessage(form->Handle(), corvell::WM_FORM_ACTIVATED, 0, 0);
  EXPECT_EQ(newView.Count(declview::WM_VIEW_ACTIVATED), 1);
  EXPECT_EQ(oldView.Count(declview::WM_VIEW_ACTIVATED), 0);

  form->show();
  // The new view does not refuse, so the close that follows goes through and deletes the form.
  win::SendMessage(form->Handle(), declview::WM_VIEW_CLOSED, declview::caFree, 0);
  Flush();
  EXPECT_FALSE(form);
  // The destructor releases the view that was taken over.
  EXPECT_EQ(newView.Count(declview::CM_RELEASE), 1);
}

// The view here is a plain widget that knows none of the view messages, so its size can only come
// from the form's resize handling.
TEST(HostForm, KeepsTheViewWidgetTheSizeOfTheForm) {
  QWidget viewWidget;
  const win::HWND view = win::HandleOf(&viewWidget);
  auto* form = new bridge::Tfrm_DKDJWarpedCustom(nullptr, view);
  form->resize(640, 480);
  form->show();
  form->resize(700, 500);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewWidget.size(), QSize(700, 500));
  delete form;
}

TEST(PortalPid, FindsASpawnedPortalAndNoneWithout) {
  // The test program is not the portal.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("fenbrook_pid_" + std::to_string(win::GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  // The file name is what the search compares, so a copy of a harmless program under this name
  // passes for the portal.
  const std::filesystem::path portal = dir / "Corvell";
  std::filesystem::copy_file("/bin/sleep", portal, std::filesystem::copy_options::overwrite_existing);
  // Sends the pid file into the temporary folder, away from the real common folder.
  win::SetCommonRoot((dir / "common").string());
  const std::filesystem::path pidFile = dir / "common" / "TavRin/Common/sysbinfo.ini";
  // A real portal may be running on the machine. Then the search can answer with that one, and the
  // checks on the spawned process are skipped.
  const win::DWORD before = bridge::FindPortalPid();
  if (before == 0) {
    bridge::WritePortalPid();  // no portal: no file
    EXPECT_FALSE(std::filesystem::exists(pidFile));
  }
  // The argument keeps the process alive for 60 seconds; the test ends it earlier.
  const win::DWORD pid = win::CreateProcess(portal.string(), {"60"});
  ASSERT_NE(pid, 0u);
  // Wait (widely) until the spawned program shows under its file name.
  win::DWORD found = 0;
  // A new process may not show its own program path at once, so the search is repeated up to 1,000
  // times and stops at the first hit.
  for (int i = 0; i < 1000 && found != pid; ++i) {
    found = bridge::FindPortalPid();
    if (found == before && before != 0) break;  // another portal runs on this machine
    QCoreApplication::processEvents();
  }
  if (before == 0) {
    EXPECT_EQ(found, pid);
    bridge::WritePortalPid();
    EXPECT_EQ(win::GetPrivateProfileString("info", "pid", "", pidFile.string()), std::to_string(pid));
  }
  win::TerminateProcess(pid, 0);
  int code = 0;
  // Waits for the end of the process before the folder with its program file is removed.
  EXPECT_TRUE(win::WaitForProcess(pid, win::INFINITE, code));
  // The root is process-wide, so it is set back for the tests that follow.
  win::SetCommonRoot("");
  std::filesystem::remove_all(dir);
}

TEST(Commands, TheManualCopyNeverOverwrites) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("fenbrook_copy_" + std::to_string(win::GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "manual.doc") << "manual"; }
  { std::ofstream(dir / "mine.doc") << "mine"; }
  // Both files were written through temporaries that close at the end of their statements, so
  // their contents are complete here. The target exists, so the copy is refused.
  EXPECT_FALSE(bridge::CopyManual((dir / "manual.doc").string(), (dir / "mine.doc").string()));
  std::ifstream in(dir / "mine.doc");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "mine");
  // The same source to a free name succeeds, which shows that only the existing target stood in
  // the way.
  EXPECT_TRUE(bridge::CopyManual((dir / "manual.doc").string(), (dir / "copy.doc").string()));
  EXPECT_TRUE(std::filesystem::exists(dir / "copy.doc"));
  std::filesystem::remove_all(dir);
}

TEST(Commands, WithoutTheServiceLibraryTheChannelIsHiddenAndStartFails) {
  std::string folder;
  // The output folder is not checked, only the refusal.
  EXPECT_FALSE(bridge::WithholdingClientFolder(folder));
  EXPECT_FALSE(bridge::WithholdingChannelVisible());
  // The test folder has no service library: false, and the next call tries again.
  EXPECT_FALSE(bridge::InitServiceLib());
  EXPECT_FALSE(bridge::InitServiceLib());
}

}  // namespace
