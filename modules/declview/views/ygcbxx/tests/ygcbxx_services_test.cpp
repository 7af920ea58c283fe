// The update popup and the employees' view over the real services on the views' test bed:
// a full reload reported by mode, the automatic mode of a company whose data have no update
// time, the wait's end with a service that never reports, and the view's first load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <chrono>
#include <memory>
#include <variant>

#include "declservice/getters.h"
#include "declservice/sysparam.h"
#include "declview/testing/viewsbed.h"
#include "fake_ygcbxx.h"
#include "views/UpdateYgcbxx.h"
#include "views/accessors.h"
#include "views/ygcbxx/ViewYgcbxx.h"

namespace {

using namespace dunmere::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const auto* g_bed = AddViewsEnvironment({"declview_ygcbxx_services_tests"});

class YgcbxxServices : public TViewsTest {
 protected:
  static sorrel::Ref<declservice::ISysParamIntf> Params() {
    sorrel::Ref<declservice::ISysParamIntf> p;
    declservice::GetSysParamIntf(p);
    return p;
  }
  static int64_t StoredHandle() {
    sorrel::Ref<baseservice::IDataVO> bag;
    Params()->GetGlobalParams(bag);
    const baseservice::TVariant v = bag->GetVariant("ygcbxx_handle");
    const auto* h = std::get_if<int64_t>(&v);
    return h ? *h : 0;
  }
  size_t infos_before_ = 0;
  void TearDown() override {
    dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(0));
    TViewsTest::TearDown();
  }
};

// The bed's company has no incremental marker, so each download is a full reload of the
// 26 employees, which user mode counts.
TEST_F(YgcbxxServices, AFullReloadIsReportedByMode) {
  struct Case {
    int mode;
    const char* text;
  };
  // The stored parameters are read for the current company.
  Params()->SetDjxh(kUnit);
  for (const Case& c : {Case{1, "更新成功，本次操作新增 26条职工参保信息。"}}) {
    infos_before_ = BoxTexts(sorrel::TUIBoxKind::Information).size();
    waits.clear();
    std::string gxsj;
    Params()->GetValue("ygcbxx_gxsj", gxsj);
    ASSERT_FALSE(gxsj.empty()) << c.mode;
    EXPECT_TRUE(dunmere::ShowUpdateYgcbxx(c.mode, "参保登记信息更新中")) << c.mode;
    const auto infos = BoxTexts(sorrel::TUIBoxKind::Information);
    ASSERT_EQ(infos.size(), infos_before_ + 1) << c.mode;
    EXPECT_EQ(infos.back(), c.text);
    EXPECT_THAT(waits, ElementsAre("show:参保登记信息更新中", "close"));
    EXPECT_EQ(StoredHandle(), 0);
  }
}

TEST_F(YgcbxxServices, AutomaticUpdateWithoutUpdateTimeSendsNothing) {
  std::string before;
  Params()->GetValue("ygcbxx_gxsj", before);
  Params()->SetValue("ygcbxx_gxsj", "");
  Peer().ClearReceived();
  EXPECT_FALSE(dunmere::ShowUpdateYgcbxx(0, "w"));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Information), IsEmpty());
  EXPECT_THAT(waits, IsEmpty());
  EXPECT_THAT(Peer().Received(), IsEmpty());
  EXPECT_EQ(StoredHandle(), 0);
  Params()->SetValue("ygcbxx_gxsj", before);
}

TEST_F(YgcbxxServices, AServiceThatNeverReportsEndsInTheTimeOut) {
  sorrel::Ref<ygcbxx_test::FakeEmployeeService> fake(new ygcbxx_test::FakeEmployeeService);
  sorrel::Ref<sorrel::IServiceFactory> factory = Bed().sandbox->Factory();
  ASSERT_TRUE(factory);
  sorrel::Ref<declservice::IEmployeeService> real;
  declservice::GetEmployeeService(real);
  factory->RegisterSingleton(declservice::IEmployeeService::IID, fake.get());
  declservice::ResetDeclServiceGetters();
  dunmere::SetStaffUpdateTimeout(std::chrono::milliseconds(300));

  EXPECT_FALSE(dunmere::ShowUpdateYgcbxx(1, "参保登记信息更新中"));
  EXPECT_THAT(fake->calls, ElementsAre("start:" + std::string(kUnit)));
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Information), ElementsAre("更新失败： 等待更新结果超时。"));
  EXPECT_THAT(waits, ElementsAre("show:参保登记信息更新中", "close"));
  EXPECT_EQ(StoredHandle(), 0);

  factory->RegisterSingleton(declservice::IEmployeeService::IID, real.get());
  declservice::ResetDeclServiceGetters();
}

TEST_F(YgcbxxServices, TheViewListsTheStaffWithoutAsking) {
  StorePageSize(10);
  auto form = std::make_unique<TfrmYgcbxx>(nullptr, "");
  form->resize(1200, 700);
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !waits.empty() && waits.back() == "close"; }));
  EXPECT_EQ(form->model->rowCount(), 10);
  EXPECT_EQ(form->RecordCount, 26);
  EXPECT_EQ(form->lblTotal->text().toStdString(), "26");
  EXPECT_EQ(form->lblStop->text().toStdString(), "1");
  // The question's timer has run by now (100 ms after the load).
  QTest::qWait(300);
  EXPECT_THAT(BoxTexts(sorrel::TUIBoxKind::Question), IsEmpty());
  form.reset();
}

}  // namespace
