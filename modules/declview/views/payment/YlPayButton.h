#pragma once
// The preview's pay button and the process's voucher printer, over the real services:
// btnSdyljkClick runs the online payment (YlPay.h) and closes the preview when the page
// was opened; InstallPaymentHooks gives it to the previews (module start). GUI thread.
#include <string>

namespace dunmere {
class TfrxPreviewForm;
}

namespace dunmere::payment {

class TYhjkdPrint;

// The default opener: only "http" and "https" addresses, handed to the desktop's browser
// (no shell); its answer.
bool OpenInBrowser(const std::string& url);

// The pay button's handler.
void btnSdyljkClick(TfrxPreviewForm& form);

// Sets the previews' pay handler and the default opener (module start).
void InstallPaymentHooks();
// Drops the merchant keys and the printer (module end; tests).
void ReleasePaymentObjects() noexcept;

// The process's voucher printer over the real services, showing in the print preview.
TYhjkdPrint& GetYhjkdPrint();

}  // namespace dunmere::payment
