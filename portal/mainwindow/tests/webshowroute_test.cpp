// Pages through the landed callers with the real web-show manager: a web-address menu
// command of the container and a page record of message 3031 both put a browse control
// into the main window's browser panel.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdint>
#include <memory>
#include <string>

#include "brantle/copydata.h"
#include "brantle/frame.h"
#include "browser/tavrinbrowse.h"
#include "browser/webshow.h"
#include "hosting/appcontainer.h"
#include "hosting/mainframeservices.h"
#include "mainwindow/funcexec.h"
#include "mainwindow/mainframe.h"
#include "qtapp.h"
#include "viewmodel/execprop.h"
#include "win/widgets.h"

namespace corvell {
namespace {

// Drives the two routes with a real frame and a real web-show manager. SetUp builds the frame,
// registers it as the main-frame services and installs the manager with a hook that yields the
// browser panel; a test then enters through the container or a window message and looks for the
// control in that panel.
class WebShowRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureQApplication(); }
  void SetUp() override {
    // Empties the service slot first, so the service that a test finds is the one put there by
    // InstallWebShowManager below.
    SetWebShowService(nullptr);
    frame_ = std::make_unique<Tfrm_MainFrame>();
    SetMainFrameServices(frame_.get());
    Tfrm_MainFrame* frame = frame_.get();
    // The hook keeps a bare frame pointer, which is valid while frame_ lives; TearDown replaces
    // the hooks.
    InstallWebShowManager({nullptr, [frame] { return frame->pnlBroswer; }, nullptr});
  }
  void TearDown() override {
    SetMainFrameServices(nullptr);
    frame_.reset();
    WebShowProcManager().SetHooks({});
    SetDefaultWebShowService(nullptr);
  }
  TTavrinBrowse* PanelBrowse() const {
    // The empty name matches any object name, and a browse control nested deeper than the panel
    // itself does not count.
    return frame_->pnlBroswer->findChild<TTavrinBrowse*>(QString(), Qt::FindDirectChildrenOnly);
  }
  std::unique_ptr<Tfrm_MainFrame> frame_;
};

TEST_F(WebShowRouteTest, MenuWebAddressWithControlTypeOneShowsABrowseControlInTheBrowserPanel) {
  ASSERT_EQ(WebShowService().get(), &WebShowProcManager());
  TExecPropModel cmd("02", kExecSwitch, "url=https://example.invalid/menu;ctrType=1", kLinkWebAddress);
  bool canSelect = true;
  GetAppContainer()->OnMenuItemSelected(&cmd, canSelect);
  TTavrinBrowse* browse = PanelBrowse();
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->Url, "https://example.invalid/menu");
  EXPECT_EQ(WebShowProcManager().FindOwnerControl(frame_->pnlBroswer), browse);
}

TEST_F(WebShowRouteTest, PageRecordOfMessage3031ShowsABrowseControlInTheBrowserPanel) {
  const char url[] = "https://example.invalid/record";
  const char page[] = "";
  TWebPageRecord rec{7, url, page, nullptr, "ctrType=1"};
  // The record travels as its address in decimal text, so rec, url and page must outlive the
  // handler's reading; as locals they last until the test ends.
  const std::string text = std::to_string(reinterpret_cast<std::uintptr_t>(&rec));
  brantle::SendCopyDataMsgStr(frame_->Handle(), 3031, text);
  TTavrinBrowse* browse = PanelBrowse();
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->Url, "https://example.invalid/record");
}

}  // namespace
}  // namespace corvell
