#pragma once
// The electronic payment vouchers' surroundings over the real services: the payment manager
// through the views' accessor, the host's progress window, questions and boxes, the common
// functions (serials, digest, amounts in capitals), the payer record, the insurance-item
// names, the report engine's PDF export, the shell's "open" and the module's log. The clock
// and the opener are replaceable for tests.
#include <functional>
#include <string>

#include "views/dzjfpz/DzjfpzPresenter.h"

namespace dunmere::dzjfpz {

// The clock of the voucher views (empty: win::Now).
using TClock = std::function<win::TDateTime()>;
void SetClock(TClock clock);
// The shell's "open" of a file (empty: the desktop's opener of the file's address).
using TShellOpener = std::function<void(const std::string& path)>;
void SetShellOpener(TShellOpener opener);
// The default: QDesktopServices::openUrl of the local file.
void OpenWithShell(const std::string& path);

class TDzjfpzServicesEnv : public IDzjfpzDyjlEnv {
 public:
  sorrel::Ref<declservice::IPaymentMgr> PaymentMgr() override;
  sorrel::Ref<sorrel::ICustomProgress> Progress() override;
  void ShowInformation(std::string_view text) override;
  void ShowError(std::string_view text) override;
  bool AskQuestion(std::string_view text) override;
  win::TDateTime Now() override;
  std::string SubAppPath() override;
  bool FileExists(const std::string& path) override;
  bool ForceDirectories(const std::string& folder) override;
  std::string NewSerial() override;
  std::string Digest(std::string_view text) override;
  std::string AmountToCapital(double amount) override;
  std::string CbxmMc(const std::vector<std::string>& path) override;
  std::string PayerCode() override;
  std::string PayerName() override;
  bool ExportToPdf(TfrxReport& report, const std::string& path) override;
  void OpenFile(const std::string& path) override;
  void Delay(uint32_t milliseconds) override;
  void Log(const std::string& text) override;
  // The records view's dialog and hidden voucher view (f_FrmDzjfpzDyjl.cpp).
  void ShowDetail(const std::vector<json>& lines) override;
  bool MakeVoucherPdf(json& voucher, sorrel::ICustomProgress* progress) override;
};

}  // namespace dunmere::dzjfpz
