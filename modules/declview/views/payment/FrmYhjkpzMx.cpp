/*
 * Shows the lines of one voucher in a modal, read-only grid. ShowYhjkpzMx parses the list text and
 * supplies the name lookup; the constructor builds the grid and fills it completely, so nothing is
 * loaded later. Column widths are restored at the end of construction and saved in done, both
 * under the same key and with the same defaults.
 */
#include "views/payment/FrmYhjkpzMx.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/Graphics.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "utils/CommonUtils.h"
#include "views/payment/PaymentEnv.h"
#include "views/payment/YhjkdPrint.h"

namespace dunmere::payment {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int kColumns = 8;
// Titles, default widths and the cells built in the constructor are matched by position, so a
// column has to be added or moved in all three.
constexpr const char* kTitles[kColumns] = {"应缴费款(元)", "费款所属期起", "费款所属期止", "缴款期限",
                                           "征收项目",     "征收品目",     "应征凭证序号", "应征凭证序明细序号"};
constexpr TColumnWidthEntry kWidths[kColumns] = {
    {110, corvell::taRightJustify}, {120, corvell::taLeftJustify}, {120, corvell::taLeftJustify},
    {110, corvell::taLeftJustify},  {180, corvell::taLeftJustify}, {180, corvell::taLeftJustify},
    {150, corvell::taLeftJustify},  {150, corvell::taLeftJustify},
};

}  // namespace

TFrmYhjkpzMx::TFrmYhjkpzMx(const nlohmann::json& lines, TCbxmNames names, QWidget* owner)
    : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmYhjkpzMx"));
  resize(1000, 420);
  setWindowTitle(QString::fromUtf8(kYhjkpzMxTitle));
  lblSysTitle->setText(QString::fromUtf8(kYhjkpzMxTitle));
  pnlGrid = new QWidget(pnlBackground);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  if (auto* body = qobject_cast<QVBoxLayout*>(pnlBackground->layout())) {
    // Removes the spacers so that the grid alone takes the free height. Counting down keeps the
    // indexes still to be visited valid after takeAt, which also hands over ownership, hence the
    // delete.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    // Placed just before the bottom panel; stretch 1 lets the grid grow with the dialog.
    body->insertWidget(body->indexOf(pnl_Bottom), pnlGrid, 1);
  }
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName(QStringLiteral("grdMain"));
  grdMain->setColumnCount(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    auto* h = new QTableWidgetItem(QString::fromUtf8(kTitles[c]));
    h->setTextAlignment(Qt::AlignCenter);
    h->setBackground(corvell::ColorToQColor(15789033));
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, 40);

  // Anything but an array gives an empty grid.
  const int rows = lines.is_array() ? static_cast<int>(lines.size()) : 0;
  // The rows must exist before the cells are filled, as QTableWidget does not accept an item
  // outside its range.
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const nlohmann::json& line = lines[static_cast<size_t>(r)];
    win::Currency qfje;
    // An amount that cannot be read is set back to zero, so the line still appears.
    if (!TCommonUtils::TryStrToMoney(LineText(line, "qfje"), qfje)) qfje = win::Currency();
    const std::string item = LineZsxmDm(line), sub = LineZspmDm(line);
    // An item is looked up by a path of one code, a sub-item by the item's code followed by its
    // own. Without a lookup function both names stay empty.
    const std::string cells[kColumns] = {TCommonUtils::FormatMoney(qfje.ToDouble()),
                                         LineText(line, "skssqq"),
                                         LineText(line, "skssqz"),
                                         LineText(line, "jkqx"),
                                         names ? names({item}) : std::string(),
                                         names ? names({item, sub}) : std::string(),
                                         LineText(line, "yzpzxh"),
                                         LineText(line, "yzpzmxxh")};
    // The grid takes ownership of each item.
    for (int c = 0; c < kColumns; ++c) grdMain->setItem(r, c, new QTableWidgetItem(Q(cells[c])));
  }
  // Needs the columns to exist, so it comes after they are set up.
  LoadGridColumnWidths(grdMain, kYhjkpzMxWidths, kWidths);
}

// QDialog's accept and reject both end here, so the widths are kept whichever way the user leaves.
void TFrmYhjkpzMx::done(int result) {
  try {
    SaveGridColumnWidths(grdMain, kYhjkpzMxWidths, kWidths);
  } catch (const std::exception& e) {
    // A failure to save is logged and goes no further, so the dialog still closes through the base
    // class.
    declview::LogText(std::string("[TFrmYhjkpzMx.FormClose]异常：") + e.what());
  }
  Tfrm_CustomedDlg::done(result);
}

void ShowYhjkpzMx(const std::string& lines) {
  const nlohmann::json parsed = nlohmann::json::parse(lines, nullptr, false);
  // Declared before the form because the lookup holds a reference to it.
  TYhjkdPrintServicesEnv env;
  // Text that does not parse is replaced by an empty array, so the dialog opens without rows.
  TFrmYhjkpzMx form(parsed.is_array() ? parsed : nlohmann::json::array(),
                    [&env](const std::vector<std::string>& path) { return env.CbxmMc(path); });
  form.exec();
}

}  // namespace dunmere::payment
