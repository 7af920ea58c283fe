/*
 * Shows the records that lack their lines in a modal list and starts their download. The model
 * holds no data and reads each cell from the presenter, which owns the records, so the presenter
 * has to be made before the model and outlive the list. Both buttons run under Guard, and the
 * dialog ends as accepted only after a download without errors.
 */
#include "views/sbmxcx/ViewDownloadSbmx.h"

#include <atomic>

#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/buttons/QMXSpeedButton.h"
#include "views/jfgzsb/DlgParts.h"
#include "views/jfgzsbjl/ViewJfgzsbjl.h"

using namespace dunmere;
using namespace dunmere::sbmxcx;
using dunmere::jfgzsb::Q;

namespace {
// Read once for each dialog, so a new hook takes effect from the next dialog on.
std::atomic<void (*)(TfrmDownloadSbmx&)> g_hook{nullptr};
}

TDownloadSbmxModel::TDownloadSbmxModel(TDownloadSbmxPresenter& presenter, QObject* parent)
    : QAbstractTableModel(parent), presenter_(presenter) {}

// A table has no child rows, so a valid parent gets 0.
int TDownloadSbmxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : presenter_.RowCount();
}
int TDownloadSbmxModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kDownloadColumnCount;
}

QVariant TDownloadSbmxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // The tooltip repeats the cell's text, which helps where a narrow column cuts it off.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Q(presenter_.CellText(index.row(), index.column()));
  return {};
}

QVariant TDownloadSbmxModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kDownloadColumnCount) return {};
  if (role == Qt::DisplayRole) return Q(kDownloadColumns[section].title);
  return {};
}

TfrmDownloadSbmx::TfrmDownloadSbmx(QWidget* owner, ISbmxcxEnv& env, nlohmann::json records)
    : Tfrm_CustomedDlg(owner), env_(env) {
  setObjectName(QStringLiteral("frmDownloadSbmx"));
  setWindowTitle(Q(kDownloadTitle));
  lblSysTitle->setText(Q(kDownloadTitle));
  setModal(true);
  resize(560, 400);
  presenter_ = std::make_unique<TDownloadSbmxPresenter>(env_, std::move(records));
  QWidget* client = jfgzsb::InstallClientArea(*this);
  model = new TDownloadSbmxModel(*presenter_, this);
  vtMain = jfgzsbjl::NewListTree(client, model);
  for (int c = 0; c < kDownloadColumnCount; ++c) vtMain->header()->resizeSection(c, kDownloadColumns[c].width);
  auto* body = new QVBoxLayout(client);
  body->setContentsMargins(20, 10, 20, 10);
  body->addWidget(vtMain);
  btnDownload = jfgzsb::AddBottomButton(*this, "btnDownload", "下载");
  btnCancel = jfgzsb::AddBottomButton(*this, "btnCancel", "取消");
  // An exception thrown by the download is shown as a message, and the dialog stays open.
  btnDownload->OnClick = [this](corvell::TObject*) { Guard(env_, [this] { btnDownloadClick(); }); };
  btnCancel->OnClick = [this](corvell::TObject*) { Guard(env_, [this] { btnCancelClick(); }); };
}

TfrmDownloadSbmx::~TfrmDownloadSbmx() {
  // The list reads the presenter's records: it goes before the presenter does.
  delete vtMain;
  vtMain = nullptr;
  model = nullptr;
}

void TfrmDownloadSbmx::btnDownloadClick() {
  // After a failure the dialog stays, so the user can try again or cancel.
  if (presenter_->Download()) accept();
}

void TfrmDownloadSbmx::btnCancelClick() { reject(); }

namespace dunmere::sbmxcx {

void SetDownloadSbmxHook(void (*hook)(TfrmDownloadSbmx& dialog)) { g_hook = hook; }

bool ShowDownloadSbmx(ISbmxcxEnv& env, const nlohmann::json& records, QWidget* owner) {
  TfrmDownloadSbmx dialog(owner, env, records);
  // The zero timer fires once exec has started its event loop, so the hook can end the dialog.
  // With the dialog as context, the call is dropped if the dialog is destroyed first.
  if (auto hook = g_hook.load()) QTimer::singleShot(0, &dialog, [&dialog, hook] { hook(dialog); });
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace dunmere::sbmxcx
