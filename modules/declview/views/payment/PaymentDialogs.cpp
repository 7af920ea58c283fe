/*
 * Builds three modal payment dialogs from a few shared helpers. AddContentPanel() places a body
 * above the bottom panel of the base form, and BottomBar() with Button() fills that bottom panel.
 * Button handlers run through Guard(), so a failing one ends in a message or a log line and not in
 * Qt's event loop. The free functions at the end keep a form on the stack, run exec() and turn
 * accept or reject into a bool where the caller needs an answer. The detail dialog also looks up
 * item names in a dictionary and stores its column widths as it closes.
 */
#include "views/payment/PaymentDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <stdexcept>

#include "controls/buttons/QMXSpeedButton.h"
#include "declservice/dictmgr.h"
#include "declservice/getters.h"
#include "declview/frame.h"
#include "forms/ViewUtils.h"
#include "utils/CodeTexts.h"
#include "utils/CommonUtils.h"

// Stands outside the namespaces because Q_INIT_RESOURCE declares the generated init function where
// it is used; inside dunmere it would name a function of that namespace and fail to link.
static void InitPaymentResources() { Q_INIT_RESOURCE(Payment); }

namespace dunmere {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// An escaping exception of a handler is shown as an error message (logged when even that
// cannot be shown).
void Guard(const char* where, const std::function<void()>& handler) {
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    // Showing the message can throw as well. The inner catch swallows that second exception, and
    // control falls through to the log line, where e still refers to the handler's own exception.
    try {
      sorrel::Ref<sorrel::IUIService> ui;
      declview::GetUIService(ui);
      ui->ShowError(e.what(), 0);
      return;
    } catch (...) {
    }
    declview::LogText(std::string("[") + where + "]异常：" + e.what());
  } catch (...) {
    declview::LogText(std::string("[") + where + "]异常：未知错误");
  }
}

// The dialog's body between title and bottom panel (absolute positions inside).
QWidget* AddContentPanel(Tfrm_CustomedDlg* dlg) {
  auto* content = new QWidget(dlg->pnlBackground);
  content->setObjectName(QStringLiteral("pnlContent"));
  if (auto* body = qobject_cast<QVBoxLayout*>(dlg->pnlBackground->layout())) {
    // Runs backwards because takeAt() shifts the later items down. The taken spacer belongs to the
    // caller, hence the delete; left in place, it would compete with the content for the free
    // height.
    for (int i = body->count() - 1; i >= 0; --i)
      if (body->itemAt(i)->spacerItem()) delete body->takeAt(i);
    // Takes the bottom panel's index, so the content lands directly above it, and stretch 1 gives
    // it the spare height.
    body->insertWidget(body->indexOf(dlg->pnl_Bottom), content, 1);
  }
  return content;
}

// The bottom panel's buttons, right-aligned, 100 x 32 each.
QHBoxLayout* BottomBar(Tfrm_CustomedDlg* dlg) {
  auto* bar = new QHBoxLayout(dlg->pnl_Bottom);
  bar->setContentsMargins(20, 9, 20, 9);
  bar->setSpacing(12);
  // The stretch comes before the buttons, so they gather at the right edge in the order of the
  // Button() calls.
  bar->addStretch(1);
  return bar;
}

TQMXSpeedButton* Button(QWidget* parent, QHBoxLayout* bar, const char* name, const char* caption,
                        std::function<void()> onClick, const char* where) {
  auto* b = new TQMXSpeedButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->SetCaption(caption);
  b->setFixedSize(100, 32);
  // The closure keeps the bare pointer `where`, not a copy of its text, so it must outlive the
  // button; the callers here pass string literals.
  b->OnClick = [where, onClick = std::move(onClick)](corvell::TObject*) { Guard(where, onClick); };
  bar->addWidget(b);
  return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A member of a line as text: strings as they are, numbers as JSON writes them.
std::string Member(const nlohmann::json& line, const char* key) {
  // A line that is no object, a missing key and a JSON null all give "". Strings are returned
  // before dump() because dump() would put quotes around them; the number 12.5 becomes "12.5".
  if (!line.is_object()) return "";
  const auto it = line.find(key);
  if (it == line.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// The frame panel of the confirmation.
class TFramePanel : public QWidget {
 public:
  // Holds a function and not a rectangle: it is asked again at each paint, so the frame follows
  // the current sizes of the labels.
  TFramePanel(QWidget* parent, std::function<payment::TRect()> rect) : QWidget(parent), rect_(std::move(rect)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter g(this);
    const payment::TRect r = rect_();
    DrawRoundRectGP(g, 15262947, QRect(r.Left, r.Top, r.Width, r.Height), 3, 3);
  }

 private:
  std::function<payment::TRect()> rect_;
};

// Ties the widths, the titles and the cells array of FillGrid() together: the same index means the
// same column in all three, so a column is added or moved in each of them.
constexpr int kJksbColumns = 9;
// Passed with the same section name to both the loading and the saving of the widths. The defaults
// add up to 1300, more than the dialog's 1024.
const std::array<TColumnWidthEntry, kJksbColumns> kJksbWidths = {{{180, corvell::taLeftJustify},
                                                                  {110, corvell::taRightJustify},
                                                                  {120, corvell::taLeftJustify},
                                                                  {120, corvell::taLeftJustify},
                                                                  {110, corvell::taLeftJustify},
                                                                  {180, corvell::taLeftJustify},
                                                                  {180, corvell::taLeftJustify},
                                                                  {150, corvell::taLeftJustify},
                                                                  {150, corvell::taLeftJustify}}};
const char* const kJksbTitles[kJksbColumns] = {"失败原因", "应缴费款(元)", "费款所属期起", "费款所属期止", "缴款期限",
                                               "征收项目", "征收品目", "应征凭证序号", "应征凭证明细序号"};
constexpr char kJksbSection[] = "view_JksbDetail";

}  // namespace

QPixmap PaymentMethodIcon(int method) {
  // Registers the pictures before a ":/Payment" path is used; if this code is linked from a static
  // library, the paths could otherwise find nothing and give null pictures.
  InitPaymentResources();
  switch (method) {
    case 1:
      return QPixmap(QStringLiteral(":/Payment/Sfxy.png"));
    case 2:
      return QPixmap(QStringLiteral(":/Payment/Ylzf.png"));
    case 3:
      return QPixmap(QStringLiteral(":/Payment/Jkpz.png"));
    default:
      return QPixmap();
  }
}

// ---------------------------------------------------------------- TFrmJkqr

TFrmJkqr::TFrmJkqr(int method, const std::string& amount, const QPixmap& icon, const nlohmann::json* agreement,
                   QWidget* owner)
    : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmJkqr"));
  resize(700, 351);
  setWindowTitle(Q("确认缴款"));
  lblSysTitle->setText(Q("确认缴款"));
  QWidget* content = AddContentPanel(this);

  pnlZje = new QWidget(content);
  pnlZje->setObjectName(QStringLiteral("pnlZje"));
  pnlZje->setGeometry(0, 10, 700, 50);
  auto* band = new QHBoxLayout(pnlZje);
  band->setContentsMargins(0, 0, 0, 0);
  band->setSpacing(0);
  // The leading blanks of the text are its left indent, since the band's margins are 0.
  lblZjeTitle = Label(pnlZje, "lblZjeTitle", Q("            缴款金额："));
  lblZje = Label(pnlZje, "lblZje", Q(amount));
  QFont bold = lblZje->font();
  bold.setBold(true);
  bold.setPixelSize(20);
  lblZje->setFont(bold);
  lblZje->setStyleSheet(QStringLiteral("color: #E8561E;"));
  lblYuan = Label(pnlZje, "lblYuan", Q(" 元"));
  band->addWidget(lblZjeTitle);
  band->addWidget(lblZje);
  band->addWidget(lblYuan);
  band->addStretch(1);

  lblJkfsTitle = Label(content, "lblJkfsTitle", Q("缴款方式："));
  // FrameRect() reads the icon and two labels that are created further down. That works because
  // the panel is painted after the constructor, not during it.
  pnlJkfs = new TFramePanel(content, [this] { return FrameRect(); });
  pnlJkfs->setObjectName(QStringLiteral("pnlJkfs"));
  pnlJkfs->setGeometry(110, 60, 580, 140);
  // Panel top 60 plus icon top 40 plus 14, which is (48 - 20) / 2, centres this 20 high label on
  // the 48 high icon, at y 114 of the content.
  lblJkfsTitle->setGeometry(36, 60 + 40 + 14, 74, 20);
  imgIcon = new QLabel(pnlJkfs);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(20, 40, 48, 48);
  imgIcon->setScaledContents(true);
  imgIcon->setPixmap(icon);
  lblJkfs = Label(pnlJkfs, "lblJkfs", Q(PaymentMethodText(method)));
  lblJkfs->adjustSize();
  // Needs the adjustSize() before it, because the label's own height centres it on the icon. Its
  // left edge is 20 + 48 + 10 = 78.
  lblJkfs->move(imgIcon->x() + imgIcon->width() + 10, imgIcon->y() + (imgIcon->height() - lblJkfs->height()) / 2);
  lblSfxyyhxx = Label(pnlJkfs, "lblSfxyyhxx", QString());
  // The agreement is read here and its pointer is not kept, so it need not outlive the
  // constructor. Bank name and grouped account become two lines of one label.
  if (method == 1 && agreement) {
    lblSfxyyhxx->setText(Q(Member(*agreement, "yhyywdMc")) + QLatin1Char('\n') +
                         Q(payment::GroupAccount(Member(*agreement, "jkzh"))));
    lblSfxyyhxx->adjustSize();
    lblSfxyyhxx->move(lblJkfs->x() + lblJkfs->width() + 16,
                      imgIcon->y() + (imgIcon->height() - lblSfxyyhxx->height()) / 2);
  } else {
    // The hidden state is also the signal by which FrameRect() leaves the bank text out of the
    // frame's width.
    lblSfxyyhxx->hide();
  }

  QHBoxLayout* bar = BottomBar(this);
  btnOk = Button(pnl_Bottom, bar, "btnOk", "确认缴款", [this] { btnOkClick(); }, "TFrmJkqr.btnOkClick");
  btnCancel = Button(pnl_Bottom, bar, "btnCancel", "取消", [this] { btnCancelClick(); }, "TFrmJkqr.btnCancelClick");
}

payment::TRect TFrmJkqr::FrameRect() const {
  const payment::TRect icon{imgIcon->x(), imgIcon->y(), imgIcon->width(), imgIcon->height()};
  std::optional<int> bank;
  // isHidden() reports the explicit hide() of the constructor. isVisible() would also be false
  // while the dialog itself is not yet shown.
  if (!lblSfxyyhxx->isHidden()) bank = lblSfxyyhxx->width();
  return payment::JkqrFrameRect(icon, lblJkfs->width(), bank);
}

void TFrmJkqr::btnOkClick() { accept(); }
void TFrmJkqr::btnCancelClick() { reject(); }

// ---------------------------------------------------------------- TFrmYljkcgqr

TFrmYljkcgqr::TFrmYljkcgqr(const std::string& text, bool question, QWidget* owner) : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmYljkcgqr"));
  resize(497, 160);
  setWindowTitle(Q("提示"));
  lblSysTitle->setText(Q("提示"));
  QWidget* content = AddContentPanel(this);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(20, 6, 20, 0);
  lblText = Label(content, "lblText", Q(text));
  lblText->setWordWrap(true);
  lblText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  body->addWidget(lblText);

  QHBoxLayout* bar = BottomBar(this);
  // Either btnSuccess and btnFail or btnOk gets created; the pointers of the other form stay null.
  if (question) {
    btnSuccess = Button(pnl_Bottom, bar, "btnSuccess", "缴款成功", [this] { accept(); }, "TFrmYljkcgqr.btnSuccessClick");
    btnFail = Button(pnl_Bottom, bar, "btnFail", "缴款失败", [this] { reject(); }, "TFrmYljkcgqr.btnFailClick");
  } else {
    btnOk = Button(pnl_Bottom, bar, "btnOk", "确定", [this] { accept(); }, "TFrmYljkcgqr.btnOkClick");
  }
}

// ---------------------------------------------------------------- TFrmJksbDetail

TFrmJksbDetail::TFrmJksbDetail(int total, const nlohmann::json& failedLines, QWidget* owner)
    : Tfrm_CustomedDlg(owner) {
  setObjectName(QStringLiteral("FrmJksbDetail"));
  resize(1024, 454);
  setWindowTitle(Q("提示信息"));
  lblSysTitle->setText(Q("提示信息"));
  QWidget* content = AddContentPanel(this);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(20, 10, 20, 0);
  body->setSpacing(10);
  // Anything but an array counts as no failed lines, as in FillGrid(), so the summary and the
  // number of rows agree.
  const int failed = failedLines.is_array() ? static_cast<int>(failedLines.size()) : 0;
  lblInfo = Label(content, "lblInfo", Q(payment::JksbSummary(total, failed)));
  body->addWidget(lblInfo);
  pnlGrid = new QWidget(content);
  pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
  body->addWidget(pnlGrid, 1);
  grdMain = new QTableWidget(pnlGrid);
  grdMain->setObjectName(QStringLiteral("grdMain"));
  grdMain->setColumnCount(kJksbColumns);
  for (int c = 0; c < kJksbColumns; ++c) {
    auto* h = new QTableWidgetItem(Q(kJksbTitles[c]));
    h->setTextAlignment(Qt::AlignCenter);
    grdMain->setHorizontalHeaderItem(c, h);
  }
  grdMain->verticalHeader()->hide();
  grdMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApplyGridStyle(grdMain, pnlGrid, 40);
  FillGrid(failedLines);
  LoadGridColumnWidths(grdMain, kJksbSection, kJksbWidths);

  QHBoxLayout* bar = BottomBar(this);
  btnOk = Button(pnl_Bottom, bar, "btnOk", "确定", [this] { accept(); }, "TFrmJksbDetail.btnOkClick");
}

// Fills one row per line. Failing to get the dictionary is logged and does not stop the grid:
// while `items` is null the two name columns stay blank and the other cells are still filled.
void TFrmJksbDetail::FillGrid(const nlohmann::json& lines) {
  sorrel::Ref<declservice::ICbxmIntf> items;
  try {
    declservice::GetXzGzDictionary(items);
  } catch (const std::exception& e) {
    declview::LogText(std::string("[TFrmJksbDetail.FillGrid]异常：") + e.what());
  }
  // Looks a name up by its path of codes: one code for the item, item and sub-item together for
  // the second name column.
  const auto name = [&](std::vector<std::string> path) {
    std::string text;
    if (items) items->GetCbxmMc(path, text);
    return text;
  };
  const int rows = lines.is_array() ? static_cast<int>(lines.size()) : 0;
  // The rows must exist first, as setItem() ignores a row outside the table.
  grdMain->setRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    const nlohmann::json& line = lines[static_cast<size_t>(r)];
    win::Currency qfje;
    // An amount that cannot be read is set back to zero, whatever the attempt left in qfje, so the
    // row is still shown.
    if (!TCommonUtils::TryStrToMoney(Member(line, "qfje"), qfje)) qfje = win::Currency();
    const std::string zsxm = Member(line, "zsxmDm"), zspm = Member(line, "zspmDm");
    // The order here must match kJksbTitles.
    const std::string cells[kJksbColumns] = {Member(line, "kkfhmc"),
                                             TCommonUtils::FormatMoney(qfje.ToDouble()),
                                             Member(line, "skssqq"),
                                             Member(line, "skssqz"),
                                             Member(line, "jkqx"),
                                             name({zsxm}),
                                             name({zsxm, zspm}),
                                             Member(line, "yzpzxh"),
                                             Member(line, "yzpzmxxh")};
    for (int c = 0; c < kJksbColumns; ++c) grdMain->setItem(r, c, new QTableWidgetItem(Q(cells[c])));
  }
}

// accept(), reject() and the window's close all pass through QDialog's done(), so one override
// covers each way out. Guard() keeps a failed save from stopping the close, since the base's
// done() runs afterwards in either case.
void TFrmJksbDetail::done(int result) {
  Guard("TFrmJksbDetail.FormClose", [this] { SaveGridColumnWidths(grdMain, kJksbSection, kJksbWidths); });
  Tfrm_CustomedDlg::done(result);
}

// ---------------------------------------------------------------- the functions

bool ShowJkqr(int method, const std::string& amount, const QPixmap& icon, const nlohmann::json* agreement) {
  // exec() blocks until the form closes; the form then goes with the scope.
  TFrmJkqr form(method, amount, icon, agreement);
  return form.exec() == QDialog::Accepted;
}

void ShowYljkTip(const std::string& text) {
  TFrmYljkcgqr form(text, false);
  form.exec();
}

bool AskYljkResult(const std::string& text) {
  TFrmYljkcgqr form(text, true);
  return form.exec() == QDialog::Accepted;
}

void ShowJksbDetail(int total, const nlohmann::json& failedLines) {
  TFrmJksbDetail form(total, failedLines);
  form.exec();
}

}  // namespace dunmere
