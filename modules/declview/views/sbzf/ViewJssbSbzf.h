#pragma once
// TFrmJssbSbzf (view "01-09-02-00"): the void screen of the settlement declarations. The
// settlement service has no download or void, so the view has none: "申报记录下载",
// "作  废" and "获取反馈" stay disabled, the first tick downloads nothing and no service is
// called.
#include "views/sbzf/ViewSbzfBase.h"

class TFrmJssbSbzf : public TfrmSbzfBase {
  Q_OBJECT

 public:
  TFrmJssbSbzf(QWidget* owner, std::string params);
  TFrmJssbSbzf(QWidget* owner, std::string params, std::unique_ptr<dunmere::sbzf::ISbzfEnv> env);
  ~TFrmJssbSbzf() override;
};
