// The declaration detail query over the real services on the views' test bed, with the
// assessed items of the seed: a record declared against the peer is offered for download at
// every query until its lines are stored, then its lines are listed (for the months of its
// period only) and exported; a download whose answer holds no line keeps the dialog open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <filesystem>
#include <memory>

#include "controls/buttons/QMXSpeedButton.h"
#include "controls/combo/QMXComboBox.h"
#include "controls/dateedit/DateEdit.h"
#include "declservice/items.h"
#include "declview/testing/viewsbed.h"
#include "views/ViewPrompts.h"
#include "views/accessors.h"
#include "views/sbmxcx/SbmxcxEnv.h"
#include "views/sbmxcx/ViewDownloadSbmx.h"
#include "views/sbmxcx/ViewSbmxcx.h"
#include "win/values.h"
#include "workbook/workbook.h"

namespace {

namespace fs = std::filesystem;
using namespace dunmere::testing;
using namespace dunmere::sbmxcx;
using sim::authority::TCodeScript;
using sim::authority::TScriptKind;
using sorrel::TUIBoxKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* g_bed = AddViewsEnvironment({"declview_sbmxcx_services_tests", AssessedItems});

// What the download dialog showed, and what the hook does with it: 0 cancel, 1 download
// (then cancel when it stayed open).
struct TSeenDialog {
  int opened = 0;
  int action = 0;
  std::vector<std::vector<std::string>> rows;
  bool stayedOpen = false;
};
TSeenDialog g_dialog;

void OnDialog(TfrmDownloadSbmx& d) {
  ++g_dialog.opened;
  g_dialog.rows.clear();
  for (int r = 0; r < d.model->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < d.model->columnCount(); ++c)
      row.push_back(d.model->data(d.model->index(r, c), Qt::DisplayRole).toString().toStdString());
    g_dialog.rows.push_back(row);
  }
  if (g_dialog.action == 1) {
    d.btnDownloadClick();
    g_dialog.stayedOpen = d.result() == 0 && d.isVisible();
    if (!g_dialog.stayedOpen) return;
  }
  d.btnCancelClick();
}

struct TSavePrompts : dunmere::IViewPrompts {
  std::string file;
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view) override { return file; }
  std::optional<std::string> ChooseOpenFile(std::string_view) override { return std::nullopt; }
};

class SbmxcxServices : public TViewsTest {
 protected:
  void SetUp() override {
    TViewsTest::SetUp();
    g_dialog = {};
    SetDownloadSbmxHook(&OnDialog);
    // Declarations of an earlier case in this process are not this case's.
    for (const char* t : {"sb_rcsbryjfmxb", "sb_rcsbmxb", "sb_rcsbkzxxb", "sb_sbzb"}) Exec(std::string("delete from ") + t);
    folder_ = fs::temp_directory_path() / ("sbmxcx_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    form_.reset();
    SetDownloadSbmxHook(nullptr);
    std::error_code ec;
    fs::remove_all(folder_, ec);
    TViewsTest::TearDown();
  }
  // Declares the assessed item (HD01 or HD10: office A, March 2026, with employee lines)
  // against the peer and fetches its result: a record declared successfully whose lines
  // are not downloaded yet. The peer takes each item once per process.
  std::string Declare(const std::string& dwhdid) {
    sorrel::Ref<declservice::IHdsbMgr> mgr;
    dunmere::GetHdsbMgr(mgr);
    EXPECT_GE(mgr->HdsbxxXz(0, "00", 100, nullptr), 0) << mgr->GetErrorMsg();
    sorrel::Ref<declservice::IItems> all;
    EXPECT_TRUE(mgr->BuildHdsbList(0, "00", all));
    sorrel::Ref<declservice::IItems> lines(new declservice::TItems());
    for (int32_t i = 0; all && i < all->GetCount(); ++i) {
      sorrel::Ref<sorrel::IInterface> entry;
      all->Get(i, entry);
      auto item = sorrel::QueryAs<declservice::IRcsbMx>(entry);
      if (item && item->GetDwhdid() == dwhdid) lines->Add(item.get());
    }
    EXPECT_EQ(lines->GetCount(), 1);
    std::string record = R"({"sbms":0})";
    EXPECT_TRUE(mgr->SbSend(lines.get(), record, 100, nullptr)) << mgr->GetErrorMsg();
    EXPECT_TRUE(mgr->SbFk(record, nullptr, 100)) << mgr->GetErrorMsg();
    return nlohmann::json::parse(record).value("yzpzxh", "");
  }
  void Open() {
    StorePageSize(10);
    auto prompts = std::make_unique<TSavePrompts>();
    prompts_ = prompts.get();
    auto env = std::make_unique<TSbmxcxServicesEnv>(
        [this](const nlohmann::json& records) { return ShowDownloadSbmx(*env_, records); });
    env_ = env.get();
    form_ = std::make_unique<TfrmSbmxcx>(nullptr, "", std::move(env), std::move(prompts));
    form_->resize(1300, 700);
    form_->show();
    ASSERT_TRUE(WaitUntil([&] { return form_->CurrentPage == 1; }));
  }
  void Months(int fromMonth, int toMonth) {
    form_->dtSbyf->SetDate(win::EncodeDate(2026, fromMonth, 1));
    form_->dtSbyfEnd->SetDate(win::EncodeDate(2026, toMonth, 1));
  }
  std::unique_ptr<TfrmSbmxcx> form_;
  ISbmxcxEnv* env_ = nullptr;
  TSavePrompts* prompts_ = nullptr;
  fs::path folder_;
};

TEST_F(SbmxcxServices, ARecordIsOfferedUntilItsLinesAreStoredThenListedAndExported) {
  const std::string yzpzxh = Declare("HD01");
  ASSERT_FALSE(yzpzxh.empty());
  Open();
  // The opening query offers it; cancelled, the next one again.
  ASSERT_EQ(g_dialog.opened, 1);
  ASSERT_EQ(g_dialog.rows.size(), 1u);
  EXPECT_EQ(g_dialog.rows[0][1].substr(0, 7), "2026-03");
  EXPECT_FALSE(g_dialog.rows[0][0].empty());
  EXPECT_GE(form_->cbbSbjbjg->count(), 2);
  EXPECT_FALSE(form_->cbbDwsbbm->isEnabled());
  Months(3, 3);
  form_->btnSearchClick();
  EXPECT_EQ(g_dialog.opened, 2);
  EXPECT_EQ(form_->RecordCount, 0);
  EXPECT_FALSE(form_->btnExport->isEnabled());

  g_dialog.action = 1;
  form_->btnSearchClick();
  EXPECT_EQ(g_dialog.opened, 3);
  EXPECT_FALSE(g_dialog.stayedOpen);
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information), ElementsAre("下载成功"));
  const int lines = form_->RecordCount;
  // E1 … E25 pay the item in March.
  EXPECT_EQ(lines, kInsured);
  EXPECT_TRUE(form_->btnExport->isEnabled());
  EXPECT_EQ(form_->Presenter().CellText(0, 0), "1");
  EXPECT_EQ(form_->Presenter().CellText(0, 6), "16%");
  EXPECT_EQ(form_->Presenter().CellText(0, 12).substr(0, 7), "2026-03");

  // Stored now: no offer any more. The period's months only.
  form_->btnSearchClick();
  EXPECT_EQ(g_dialog.opened, 3);
  EXPECT_EQ(form_->RecordCount, lines);
  for (auto [from, to, expected] : {std::tuple{4, 4, 0}, std::tuple{2, 2, 0}, std::tuple{2, 3, lines},
                                    std::tuple{3, 4, lines}}) {
    Months(from, to);
    form_->btnSearchClick();
    EXPECT_EQ(form_->RecordCount, expected) << from << ".." << to;
  }

  // The export writes every line after the template's header, as texts.
  Months(3, 3);
  form_->btnSearchClick();
  prompts_->file = (folder_ / "明细.xlsx").string();
  form_->btnExportClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information).back(), "导出成功。");
  workbook::TWorkbook book;
  book.Open(prompts_->file);
  workbook::TWorksheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.CellText(0, 0), "序号");
  EXPECT_EQ(sheet.CellText(19, 0), "社保流水号");
  EXPECT_EQ(sheet.RowCount(), lines + 1);
  EXPECT_EQ(sheet.CellText(0, 1), "1");
  EXPECT_EQ(sheet.CellText(6, 1), "16.00%");
  EXPECT_EQ(sheet.CellText(1, 1), form_->Presenter().CellText(0, 1));
  EXPECT_EQ(sheet.CellText(4, 1), form_->Presenter().CellText(0, 4));
  // The same name again is refused.
  form_->btnExportClick();
  EXPECT_EQ(BoxTexts(TUIBoxKind::Information).back(), "[" + prompts_->file + "]已经存在，请选择其他文件名。");
}

TEST_F(SbmxcxServices, AnAnswerWithoutLinesKeepsTheDialogOpen) {
  ASSERT_FALSE(Declare("HD10").empty());
  Peer().AddScript("0022", TCodeScript{TScriptKind::Data, 0, "SUCCESS", "",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><cljgcode>00000</cljgcode>"
                                       "<message>成功</message><sbfRysbMxList/></taxML>"});
  g_dialog.action = 1;
  Open();
  ASSERT_EQ(g_dialog.opened, 1);
  EXPECT_TRUE(g_dialog.stayedOpen);
  EXPECT_THAT(BoxTexts(TUIBoxKind::Information),
              ElementsAre("下载失败，错误原因为：数据正在处理中，请稍后重试。"));
  // Still without lines: offered again.
  g_dialog.action = 0;
  form_->btnSearchClick();
  EXPECT_EQ(g_dialog.opened, 2);
}

TEST_F(SbmxcxServices, WithoutDeclarationsNothingIsOffered) {
  Open();
  EXPECT_EQ(g_dialog.opened, 0);
  EXPECT_EQ(form_->RecordCount, 0);
  EXPECT_FALSE(form_->btnExport->isEnabled());
  EXPECT_EQ(form_->vtMain->header()->count(), kColumnCount);
}

}  // namespace
