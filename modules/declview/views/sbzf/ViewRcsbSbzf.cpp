/*
 * Supplies TfrmSbzfBase with the cell texts and the service of one kind of declaration. Build() is
 * called from the constructor body because its lambda reads rows through Presenter(), which the
 * base constructor has created by then.
 */
#include "views/sbzf/ViewRcsbSbzf.h"

#include "views/accessors.h"
#include "views/sbzf/SbzfEnv.h"

using namespace dunmere::sbzf;

TFrmRcsbSbzf::TFrmRcsbSbzf(QWidget* owner, std::string params)
    : TFrmRcsbSbzf(owner, std::move(params), std::make_unique<TSbzfServicesEnv>(nullptr)) {}

TFrmRcsbSbzf::TFrmRcsbSbzf(QWidget* owner, std::string params, std::unique_ptr<ISbzfEnv> env)
    : TfrmSbzfBase(owner, std::move(params), std::move(env), kRcsbColumns, kRcsbColumnCount, "申报月份：",
                   kRcsbWidthSection) {
  setWindowTitle(QString::fromUtf8(kRcsbCaption));
  Build([this](int row, int column) { return Presenter().RcsbCellText(row, column); });
}

TFrmRcsbSbzf::~TFrmRcsbSbzf() = default;

void TFrmRcsbSbzf::GetService(sorrel::Ref<declservice::IHdsbMgr>& service) { dunmere::GetHdsbMgr(service); }

// Returns false when GetService() leaves the reference empty; the fetch itself runs only on a
// service that exists.
bool TFrmRcsbSbzf::FetchPendingResults(sorrel::ICustomProgress* progress, int32_t percent) {
  sorrel::Ref<declservice::IHdsbMgr> service;
  GetService(service);
  return service && FetchPendingDeclarationResults(*service, progress, percent);
}
