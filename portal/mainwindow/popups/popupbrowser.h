#pragma once
// The popup browser: a modal dialog around one page control that follows the page's title
// and can run a script of its parameters in the loaded page, once per dialog.
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <string_view>

namespace corvell {

class TVuskBrowser;

// ---- Qt-free rules ----
inline constexpr int kPopupBrowserWidth = 939;
inline constexpr int kPopupBrowserHeight = 581;
// "width" and "height" of the parameter text (escaped reader); below 1 (or not a number)
// the defaults.
struct TPopupSize {
  int width = kPopupBrowserWidth;
  int height = kPopupBrowserHeight;
};
TPopupSize PopupBrowserSize(std::string_view params);
// The parameter "Script" with the two-character sequences "\r" and "\n" turned into
// carriage return and line feed.
std::string PopupBrowserScript(std::string_view params);
// The parameter "language", "JavaScript" when empty.
std::string PopupBrowserScriptLanguage(std::string_view params);

class Tfrm_PopupBrowser : public QDialog {
 public:
  explicit Tfrm_PopupBrowser(QWidget* owner = nullptr);
  ~Tfrm_PopupBrowser() override;

  // Fields.
  std::string CaptionText;
  std::string Address;
  std::string ParamText;
  bool ScriptDone = false;
  TVuskBrowser* Browser() const { return browser_; }
  QTimer* Timer() const { return timer_; }

  // The timer's first tick: the caption, then the navigation (asynchronous: the document
  // complete event reports the end).
  void TimerTick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void DocumentComplete();
  void TitleToCaption();
  TVuskBrowser* browser_ = nullptr;
  QTimer* timer_ = nullptr;
};

// Creates a popup browser (owner the application), sized by the parameters, keeps caption,
// address and parameters, shows it modally and frees it.
void ShowPopupBrowser(const std::string& address, const std::string& caption, const std::string& params);
// The modal showing (tests put something in place of exec(); nullptr restores it).
void SetPopupBrowserRunner(std::function<void(Tfrm_PopupBrowser&)> runner);

}  // namespace corvell
