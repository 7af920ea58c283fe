#pragma once
// TFrmRcsbSbzf (view "01-09-01-00"): voids of the daily and assessed declarations, served by
// the assessed declaration manager; the state in column 6.
#include "views/sbzf/ViewSbzfBase.h"

class TFrmRcsbSbzf : public TfrmSbzfBase {
  Q_OBJECT

 public:
  TFrmRcsbSbzf(QWidget* owner, std::string params);
  TFrmRcsbSbzf(QWidget* owner, std::string params, std::unique_ptr<dunmere::sbzf::ISbzfEnv> env);
  ~TFrmRcsbSbzf() override;

  int GetStateColumn() override { return dunmere::sbzf::kRcsbStateColumn; }
  void GetService(sorrel::Ref<declservice::IHdsbMgr>& service) override;
  int GetDateKind() override { return 1; }
  bool FetchPendingResults(sorrel::ICustomProgress* progress, int32_t percent) override;
};
