/*
 * Shows the lines of one declaration as a read-only grid in a dialog. The constructor builds the
 * grid from kDetailColumns and loads the stored column widths, ShowMx() then fills the rows with
 * texts from DetailCellText(), and the destructor stores the widths again. The caller's ISbzfEnv
 * is kept by reference, for cell texts and logging, and must outlive the dialog.
 */
#include "views/sbzf/f_FrmSbmxxx.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <exception>

#include "common/Graphics.h"
#include "controls/buttons/QMXSpeedButton.h"
#include "forms/ViewUtils.h"

namespace dunmere::sbzf {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

Qt::Alignment AlignOf(int align) {
  const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
  return h | Qt::AlignVCenter;
}

// Converts kDetailColumns to the form the width helpers take. The static is built on the first
// call and then shared, so loading and saving work from the same defaults.
const std::array<TColumnWidthEntry, kDetailColumnCount>& Widths() {
  static const auto table = [] {
    std::array<TColumnWidthEntry, kDetailColumnCount> t{};
    for (int c = 0; c < kDetailColumnCount; ++c) {
      t[c].DefaultWidth = kDetailColumns[c].width;
      t[c].Alignment = kDetailColumns[c].align == 1   ? corvell::taCenter
                       : kDetailColumns[c].align == 2 ? corvell::taRightJustify
                                                      : corvell::taLeftJustify;
    }
    return t;
  }();
  return table;
}

}  // namespace

TFrmSbmxxx::TFrmSbmxxx(ISbzfEnv& env, QWidget* owner) : Tfrm_CustomedDlg(owner), env_(env) {
  setObjectName(QStringLiteral("FrmSbmxxx"));
  resize(1100, 500);
  setWindowTitle(Q("明细信息"));
  lblSysTitle->setText(Q("明细信息"));
  if (btn_Max) btn_Max->setVisible(true);
  pnlGrid = new QWidget(pnlBackground);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Runs backwards because takeAt() shifts the later items down. With spacer, widget, spacer the
    // indices 2 and 0 are removed and 1 stays; a forward loop would skip the item after each
    // removal. The layout gives up ownership of a taken item, hence the delete.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    // Placed just above the button row, with stretch 1 so that the grid takes the spare height
    // when the dialog grows.
    body->insertWidget(body->indexOf(pnl_Bottom), pnlGrid, 1);
  }
  grid = new QTableWidget(pnlGrid);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setColumnCount(kDetailColumnCount);
  for (int c = 0; c < kDetailColumnCount; ++c) {
    auto* h = new QTableWidgetItem(Q(kDetailColumns[c].title));
    h->setTextAlignment(Qt::AlignCenter);
    h->setBackground(corvell::ColorToQColor(kHeaderColor));
    grid->setHorizontalHeaderItem(c, h);
  }
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grid, pnlGrid, 40);
  LoadGridColumnWidths(grid, kDetailWidthSection, Widths());

  auto* buttons = new QHBoxLayout(pnl_Bottom);
  buttons->setContentsMargins(20, 9, 20, 9);
  buttons->addStretch(1);
  btnOK = new TQMXSpeedButton(pnl_Bottom);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->SetCaption("确定");
  btnOK->setFixedSize(90, 32);
  btnOK->OnClick = [this](corvell::TObject*) { accept(); };
  buttons->addWidget(btnOK);
}

TFrmSbmxxx::~TFrmSbmxxx() {
  // An exception that leaves a destructor ends the program, so a failure to store the widths is
  // dropped. The grid is still alive here, since child widgets are deleted later by the base
  // destructors.
  try {
    SaveGridColumnWidths(grid, kDetailWidthSection, Widths());
  } catch (...) {
  }
}

void TFrmSbmxxx::ShowMx(const std::string& swjgdm, const nlohmann::json& lines) {
  try {
    // Clears the rows of an earlier call first, so input that is not an array leaves an empty grid
    // instead of old lines.
    grid->setRowCount(0);
    if (!lines.is_array()) return;
    grid->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r)
      for (int c = 0; c < kDetailColumnCount; ++c) {
        auto* item = new QTableWidgetItem(Q(DetailCellText(env_, lines[static_cast<size_t>(r)], swjgdm, c)));
        item->setTextAlignment(AlignOf(kDetailColumns[c].align));
        item->setBackground(Qt::white);
        item->setToolTip(item->text());
        // The grid takes ownership of the item and deletes it when its row is removed.
        grid->setItem(r, c, item);
      }
  } catch (const std::exception& e) {
    // Rows filled before the failure stay visible. The row count was set up front, so the
    // remaining rows show as blank.
    env_.Log(std::string(kDetailLog) + e.what());
  } catch (...) {
    env_.Log(std::string(kDetailLog) + "unknown failure");
  }
}

}  // namespace dunmere::sbzf
