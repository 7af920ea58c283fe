/*
 * Ties the previews' pay button to the payment run and keeps the process's voucher printer. A
 * click reaches btnSdyljkClick through the handler that InstallPaymentHooks sets, and RunYlPay's
 * answer decides whether the preview closes. OpenInBrowser is the opener used when no other was
 * set before. The printer is made at the first GetYhjkdPrint and lives until
 * ReleasePaymentObjects.
 */
#include "views/payment/YlPayButton.h"

#include <memory>

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "report/ReportView.h"
#include "views/payment/MerKey.h"
#include "views/payment/PaymentEnv.h"
#include "views/payment/YhjkdPrint.h"

namespace dunmere::payment {
namespace {

std::unique_ptr<TYhjkdPrint>& Printer() {
  static std::unique_ptr<TYhjkdPrint> printer;
  return printer;
}

}  // namespace

bool OpenInBrowser(const std::string& url) {
  // The payment address carries its values unencoded, and tolerant parsing still accepts one that
  // holds a space, for example; strict parsing would make it invalid.
  const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != "http" && scheme != "https") || address.host().isEmpty()) return false;
  return QDesktopServices::openUrl(address);
}

void btnSdyljkClick(TfrxPreviewForm& form) {
  TYlPayServicesEnv env;
  if (RunYlPay(env)) form.close();
}

void InstallPaymentHooks() {
  // An opener set earlier, by a test for instance, stays in place.
  if (!YlPayOpener()) SetYlPayOpener(&OpenInBrowser);
  SetPreviewPayHandler(&btnSdyljkClick);
}

void ReleasePaymentObjects() noexcept {
  ResetMerKey();
  // References handed out by GetYhjkdPrint end here; the next call makes a new printer.
  Printer().reset();
}

TYhjkdPrint& GetYhjkdPrint() {
  std::unique_ptr<TYhjkdPrint>& printer = Printer();
  if (!printer)
    printer = std::make_unique<TYhjkdPrint>(std::make_shared<TYhjkdPrintServicesEnv>(),
                                            [](TfrxReport& report) { return ShowReport(report); });
  return *printer;
}

}  // namespace dunmere::payment
