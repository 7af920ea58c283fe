// The rule-file page on the real road: the dictionary manager through the staged service
// library and the real network component against the authority peer, the system
// parameters on the sandbox's keyed database, and the user-interface service's boxes
// answered by its seam (offscreen).
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "authority/peer.h"
#include "baseservice/dictionaries.h"
#include "baseservice/kjywrimpl.h"
#include "baseservice/netcommobj.h"
#include "baseservice/services.h"
#include "baseservice/sysdiffer.h"
#include "declservice/dictmgrimpl.h"
#include "declservice/getters.h"
#include "declservice/iids.h"
#include "declservice/sysparamimpl.h"
#include "declservice/testing/authoritybed.h"
#include "declview/frame.h"
#include "pages/TaxInfoMgr.h"
#include "win/values.h"

namespace {

namespace fs = std::filesystem;
using bridge::pages::Tfrm_TaxInfoMgr;

// The time the dictionary manager sees. The test moves it by hand so that the stamps can be
// compared exactly; SetDictClock takes a function, hence TestNow.
win::TDateTime g_now = 0;
win::TDateTime TestNow() { return g_now; }

struct TRow {
  const sorrel::TGUID* iid;
  const sorrel::ServiceClass* serviceClass;
};
// The real service classes the bed is set up with, each under its interface's id. The
// user-interface service is not among them; the test gets it through the frame's getter.
const TRow kServices[] = {
    {&baseservice::ISysDiffer::IID, &baseservice::SysDifferServiceClass},
    {&baseservice::IMessageConvert::IID, &baseservice::MessageConvertServiceClass},
    {&baseservice::IKjywrInfo::IID, &baseservice::KjywrInfoServiceClass},
    {&baseservice::INetCommIntf::IID, &baseservice::NetCommServiceClass},
    {&declservice::iid::ISysParamIntf, &declservice::SysParamServiceClass},
    {&declservice::iid::ISysParamDao, &declservice::SysParamDaoServiceClass},
    {&declservice::iid::IDictMgr, &declservice::DictMgrServiceClass},
};
const char* kMessages = R"({"xjxx":[],"hxxx":[]})";
const char* kOffice = "13201000000";

std::vector<std::string> g_boxes;
// Answers a box at once with 1 and notes its text, since nobody is there to close it in an
// offscreen run.
int32_t Answer(void*, const sorrel::TUIBox& box) {
  g_boxes.emplace_back(box.text);
  return 1;
}

std::vector<std::string> Column(const Tfrm_TaxInfoMgr& page, int column) {
  std::vector<std::string> cells;
  const QAbstractItemModel* m = page.Model();
  for (int row = 0; row < m->rowCount(); ++row) cells.push_back(m->index(row, column).data().toString().toStdString());
  return cells;
}

TEST(TaxInfoRoad, UpdatesWriteTheRuleFileAndThePageShowsTheStamps) {
  // Qt picks its platform when the application object is built, so this has to come first. A value
  // already set from outside is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "taxinfo_road_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  declservice::testing::TAuthorityBed bed;
  std::string error;
  ASSERT_TRUE(bed.SetUp("fenbrook_taxinfo", declservice::testing::ServiceRows(kServices), kMessages, {}, error)) << error;
  declservice::SetDictClock(&TestNow);
  {
    // The references live in this inner block, so they are released before the getters are reset
    // and the bed is taken down.
    sorrel::Ref<sorrel::IUIService> ui;
    declview::GetUIService(ui);
    sorrel::Ref<sorrel::IUIServiceSeam> seam = sorrel::QueryAs<sorrel::IUIServiceSeam>(ui);
    ASSERT_TRUE(seam);
    seam->SetAnswerer(&Answer, nullptr);
    sorrel::Ref<declservice::IDictMgr> dict;
    declservice::GetDictMgr(dict);
    dict->LoadGzwj(kOffice);
    const fs::path ruleFile = bed.m7 / "Dictionary" / (std::string(kOffice) + "_规则文件.dat");
    // Removed after the rules are loaded, so the file found later can come from nothing but the
    // update.
    fs::remove(ruleFile);

    {
      Tfrm_TaxInfoMgr page;
      // Nothing has been updated yet, so the stamp is missing and the cells are empty.
      EXPECT_EQ(Column(page, 2), std::vector<std::string>(11, ""));
      g_now = win::EncodeDateTime(2024, 8, 15, 9, 30, 5, 0);
      page.btnDownLoadClick();
      EXPECT_EQ(g_boxes, std::vector<std::string>{"更新成功！"});
      EXPECT_TRUE(fs::exists(ruleFile));
      EXPECT_EQ(Column(page, 2), std::vector<std::string>(11, "2024-08-15 09:30:05"));

      // A rule changed at the authority: the second update keeps the first stamp as the last.
      ASSERT_TRUE(bed.peer->SetRule(
          "hyGz", R"({"md5":"b2000000000000000000000000000009","gzLb":[{"dm":"6510","mc":"应用软件开发"}]})"));
      g_now = win::EncodeDateTime(2024, 8, 15, 10, 0, 0, 0);
      page.btnDownLoadClick();
      // The list is not cleared between the updates, so it holds both answers.
      EXPECT_EQ(g_boxes, (std::vector<std::string>{"更新成功！", "更新成功！"}));
      // The stamps move up by one: 09:30:05, the latest after the first update, is now the last,
      // and 10:00:00 takes its place.
      EXPECT_EQ(Column(page, 1), std::vector<std::string>(11, "2024-08-15 09:30:05"));
      EXPECT_EQ(Column(page, 2), std::vector<std::string>(11, "2024-08-15 10:00:00"));
    }
    // The answerer and the clock are functions of this test, so both are taken out again before
    // the bed goes.
    seam->SetAnswerer(nullptr, nullptr);
  }
  declservice::SetDictClock(nullptr);
  declview::ResetFrameGetters();
  bed.TearDown();
}

}  // namespace
