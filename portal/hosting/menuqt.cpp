// The Qt side of the menu commands: the portal's own drop-down items (QAction, whose
// status tip is the command) and the system's default web browser.
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "brantle/log.h"
#include "hosting/appcontainer.h"
#include "hosting/menucommand.h"
#include "hosting/subappview.h"

namespace corvell {
namespace {

std::function<void(const std::string&)>& BrowserOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

}  // namespace

void SetDefaultBrowserOpener(std::function<void(const std::string& url)> opener) {
  BrowserOpener() = std::move(opener);
}

void OpenInDefaultBrowser(const std::string& url) {
  if (BrowserOpener()) {
    BrowserOpener()(url);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url))))
    brantle::WriteLog("默认浏览器打开失败: " + url);
}

void TAppContainer::MainMenuItemClick(QObject* sender) noexcept {
  auto* action = qobject_cast<QAction*>(sender);
  if (!action) return;
  const std::string hint = action->statusTip().toStdString();
  try {
    MainMenuCommand(hint);
  } catch (...) {
    try {
      brantle::WriteLog("执行功能点[" + hint + "],出错[err:" + ExceptionText(std::current_exception()) + "]");
    } catch (...) {
    }
  }
}

void TMainAppViewMenuLayout::Apply(QMenu* menu, TAppContainer* container) {
  if (!menu || !container) return;
  const std::pair<const char*, const char*> items[] = {
      {"切换企业", "AppChangeCompany"}, {"切换用户", "AppLogout"}, {"退出", "AppExit"}};
  for (const auto& [caption, hint] : items) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setStatusTip(QString::fromUtf8(hint));
    QObject::connect(action, &QAction::triggered, action,
                     [container, action] { container->MainMenuItemClick(action); });
  }
}

}  // namespace corvell
