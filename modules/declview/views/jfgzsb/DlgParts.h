#pragma once
// What the contribution-wage dialogs share of their frame: the client area between the
// title line and the bottom bar, the bottom bar's buttons at its right, the handler guard
// and texts at the Qt boundary. GUI thread.
#include <functional>
#include <string>
#include <string_view>

#include <QString>

class QWidget;

namespace dunmere {
class TQMXSpeedButton;
class Tfrm_CustomedDlg;
}  // namespace dunmere

namespace dunmere::jfgzsb {

class IJfgzsbDlgEnv;

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The dialog's client area: a white panel (children placed by the dialog) that takes the
// room between the title line and the bottom bar.
QWidget* InstallClientArea(Tfrm_CustomedDlg& dialog);
// A 100 x 30 button at the right of the bottom bar, after those added before.
TQMXSpeedButton* AddBottomButton(Tfrm_CustomedDlg& dialog, const char* name, const char* caption);
// Runs a handler: an escaping exception is shown as an error message.
void GuardDlg(IJfgzsbDlgEnv& env, const std::function<void()>& handler);

}  // namespace dunmere::jfgzsb
