/*
 * Connects the voucher presenters to the running program by forwarding each request to a service,
 * a Windows helper or the desktop. The class keeps no state of its own: services are fetched again
 * for each call, and the only shared state is the replaceable clock and file opener. Both are
 * looked up at the time of use, so replacing one affects environments that already exist.
 */
#include "views/dzjfpz/DzjfpzEnv.h"

#include <QDesktopServices>
#include <QUrl>

#include "baseservice/kjywrinfo.h"
#include "baseservice/services.h"
#include "declview/frame.h"
#include "report/ReportView.h"
#include "utils/CommonUtils.h"
#include "views/accessors.h"
#include "views/jfgzsb/JfgzsbEnv.h"
#include "win/paths.h"

namespace dunmere::dzjfpz {
namespace {

// A function-local static is built on first use, so SetClock works however early it is called.
TClock& Clock() {
  static TClock clock;
  return clock;
}

TShellOpener& Opener() {
  static TShellOpener opener;
  return opener;
}

// These helpers return a reference by value; the temporary keeps the service alive until the end
// of the calling statement.
sorrel::Ref<sorrel::IUIService> UI() { return Fetched(declview::GetUIService); }

sorrel::Ref<sorrel::IBaseFuncs> Funcs() { return Fetched(baseservice::GetBaseFuncs); }

sorrel::Ref<baseservice::IKjywrInfo> Payer() { return Fetched(baseservice::GetKjywrInfo); }

}  // namespace

void SetClock(TClock clock) { Clock() = std::move(clock); }
void SetShellOpener(TShellOpener opener) { Opener() = std::move(opener); }

void OpenWithShell(const std::string& path) {
  // A file that cannot be opened is only logged; the caller gets no result to test.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
    declview::LogText("打开文件失败：" + path);
}

sorrel::Ref<declservice::IPaymentMgr> TDzjfpzServicesEnv::PaymentMgr() { return Fetched(GetPaymentMgr); }

sorrel::Ref<sorrel::ICustomProgress> TDzjfpzServicesEnv::Progress() {
  sorrel::Ref<sorrel::ICustomProgress> progress;
  // The reference may be left null, and the presenters test it before showing progress.
  UI()->GetProgress(progress);
  return progress;
}

void TDzjfpzServicesEnv::ShowInformation(std::string_view text) { UI()->ShowInformation(text, 0); }
void TDzjfpzServicesEnv::ShowError(std::string_view text) { UI()->ShowError(text, 0); }
bool TDzjfpzServicesEnv::AskQuestion(std::string_view text) { return UI()->AskQuestion(text, 0); }
win::TDateTime TDzjfpzServicesEnv::Now() { return Clock() ? Clock()() : win::Now(); }

std::string TDzjfpzServicesEnv::SubAppPath() {
  sorrel::Ref<sorrel::IPlatformManager> pm;
  baseservice::GetPlatformManager(pm);
  return pm->GetSubAppPath("");
}

bool TDzjfpzServicesEnv::FileExists(const std::string& path) { return win::FileExists(path); }
bool TDzjfpzServicesEnv::ForceDirectories(const std::string& folder) { return win::ForceDirectories(folder); }
std::string TDzjfpzServicesEnv::NewSerial() { return Funcs()->NewSerial(); }
std::string TDzjfpzServicesEnv::Digest(std::string_view text) { return Funcs()->Digest(text); }
std::string TDzjfpzServicesEnv::AmountToCapital(double amount) { return Funcs()->AmountToCapital(amount); }
std::string TDzjfpzServicesEnv::CbxmMc(const std::vector<std::string>& path) {
  // A temporary environment of the contribution-wage views is borrowed just for its name lookup.
  return jfgzsb::TJfgzsbServicesEnv("").CbxmMc(path);
}
std::string TDzjfpzServicesEnv::PayerCode() { return Payer()->GetKJYWRBM(); }
std::string TDzjfpzServicesEnv::PayerName() { return Payer()->GetKJYWRMC(); }
bool TDzjfpzServicesEnv::ExportToPdf(TfrxReport& report, const std::string& path) {
  // The qualification is needed: inside the class the plain name finds this member, not the report
  // function.
  return dunmere::ExportToPdf(report, path);
}

void TDzjfpzServicesEnv::OpenFile(const std::string& path) {
  if (Opener())
    Opener()(path);
  else
    OpenWithShell(path);
}

void TDzjfpzServicesEnv::Delay(uint32_t milliseconds) { TCommonUtils::Delay(milliseconds); }
void TDzjfpzServicesEnv::Log(const std::string& text) { declview::LogText(text); }

}  // namespace dunmere::dzjfpz
