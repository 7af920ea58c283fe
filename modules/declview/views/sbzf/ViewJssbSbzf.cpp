/*
 * Sets up a TfrmSbzfBase view with its own columns and caption and overrides none of the virtual
 * operations, so Build() gets an empty service reference and disables the buttons that need one.
 */
#include "views/sbzf/ViewJssbSbzf.h"

#include "views/sbzf/SbzfEnv.h"

using namespace dunmere::sbzf;

TFrmJssbSbzf::TFrmJssbSbzf(QWidget* owner, std::string params)
    : TFrmJssbSbzf(owner, std::move(params), std::make_unique<TSbzfServicesEnv>(nullptr)) {}

TFrmJssbSbzf::TFrmJssbSbzf(QWidget* owner, std::string params, std::unique_ptr<ISbzfEnv> env)
    : TfrmSbzfBase(owner, std::move(params), std::move(env), kJssbColumns, kJssbColumnCount, "结算年份：",
                   kJssbWidthSection) {
  setWindowTitle(QString::fromUtf8(kJssbCaption));
  // No service and no cell texts.
  Build(nullptr);
}

TFrmJssbSbzf::~TFrmJssbSbzf() = default;
