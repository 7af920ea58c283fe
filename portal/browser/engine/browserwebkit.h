#pragma once
// The browse control's in-process engine: local pages of the installation through the
// "tavrin" scheme, with the page bridge's "external"; other pages load as they are. Its view
// is parked (hidden, parentless, cut off) when the engine is freed, and freed by a later
// engine's creation once it was parked more than 5000 ms.
#include <QPointer>

#include <string>

#include "browser/engine/browsecore.h"
#include "browser/engine/mychromium.h"
#include "browser/tavrinbrowse.h"

namespace corvell::engine {

class TTavrinBrowserWebkit : public TTavrinBrowserBase {
 public:
  explicit TTavrinBrowserWebkit(TTavrinBrowse& owner);
  ~TTavrinBrowserWebkit() override;

  TBrowserEngineKind Kind() const override { return TBrowserEngineKind::Webkit; }
  std::uint64_t GetBrowserHandle() override;
  void Back() override;
  void Go() override {}
  void Refresh() override;
  void New() override {}
  void Open() override;
  void ExectJavaScript(const std::string& code, const std::string& url) override;
  // Runs code in the main frame when the view exists; errors ignored.
  void OnExecuteJavaScript(const std::string& code, const std::string& url);

  TMyChromium* View() const { return view_; }
  // The split of the last local page opened.
  const TLocalPageSplit& LastSplit() const { return split_; }

 private:
  QPointer<TMyChromium> view_;
  TLocalPageSplit split_;
};

// The parked views (the engine frees them; tests look at them).
TParkedList& ParkedViews();
// Frees the views parked more than kParkedViewMs before ParkTick().
void FreeParkedViews();
// Frees every parked view (the program's end, tests).
void FreeAllParkedViews();

}  // namespace corvell::engine
