/*
 * Swaps an edit between its placeholder and an empty text, changing colour, font and echo along
 * with it. TogglePlaceholder decides by the trimmed text alone and keeps no state of its own.
 * Meanwhile DetachedOnChange holds the edit's handler, so these text changes reach no OnChange
 * listener.
 */
#include "controls/edit/PlaceholderUtil.h"

#include <QString>

#include <utility>

#include "controls/edit/QMXEdit.h"

namespace dunmere {
namespace {

constexpr corvell::TFontCharset kSymbolCharset = 2;

// Restores the edit's change handler when the toggle ends, also after a failure.
class DetachedOnChange {
 public:
  explicit DetachedOnChange(TQMXEdit& edit) : edit_(edit), saved_(std::move(edit.OnChange)) {
    edit_.OnChange = nullptr;
  }
  // A handler assigned to OnChange during the toggle is overwritten here.
  ~DetachedOnChange() { edit_.OnChange = std::move(saved_); }
  DetachedOnChange(const DetachedOnChange&) = delete;
  DetachedOnChange& operator=(const DetachedOnChange&) = delete;

 private:
  TQMXEdit& edit_;
  corvell::TNotifyEvent saved_;
};

// Delphi's Trim: every character up to the blank off both ends.
QString Trimmed(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= u' ') ++b;
  while (e > b && s.at(e - 1).unicode() <= u' ') --e;
  // A text of blanks only leaves b equal to e and gives an empty string.
  return s.mid(b, e - b);
}

}  // namespace

void TogglePlaceholder(TQMXEdit* edit, std::string_view placeholder) {
  if (!edit || placeholder.empty()) return;
  DetachedOnChange detached(*edit);
  const QString shown =
      QString::fromUtf8(placeholder.data(), static_cast<qsizetype>(placeholder.size()));
  const QString text = Trimmed(edit->text());
  const bool password = edit->objectName().contains(QStringLiteral("Password"), Qt::CaseSensitive);
  corvell::TFont& font = edit->Font();
  if (text.compare(shown, Qt::CaseInsensitive) == 0) {
    edit->setText(QString());
    font.SetColor(kPlaceholderTextColor);
    // The font name tells which look is on, so a look already in place is not set again.
    if (password && font.Name() != "Wingdings") {
      font.SetName("Wingdings");
      font.SetCharset(kSymbolCharset);
      edit->SetPasswordChar(u'l');
    }
  } else if (text.isEmpty()) {
    edit->setText(shown);
    font.SetColor(kPlaceholderColor);
    // A new TQMXEdit already has this font, so its first placeholder changes no font or echo.
    if (password && font.Name() != "微软雅黑") {
      font.SetName("微软雅黑");
      font.SetCharset(corvell::GB2312_CHARSET);
      edit->SetPasswordChar(0);
    }
  }
}

}  // namespace dunmere
