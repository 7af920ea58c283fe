// The plug-in loader of the application framework (the list's reader is pluginlist.cpp).
#include <exception>
#include <stdexcept>
#include <optional>
#include <string>

#include "brantle/log.h"
#include "startup/asynccalls.h"
#include "startup/framework.h"
#include "startup/mainblock.h"
#include "startup/pluginlist.h"
#include "startup/wholefile.h"
#include "win/errors.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {

// Goes through the list in array order. An entry with sync set finishes before the next one is
// looked at, while the others are handed to the async helper and may still be running when the
// closing log line is written. The entry is parsed here just for its sync flag; DoExcutePlugin
// parses the same text again.
void TAppFrameWork::PluginLoader() {
  brantle::WriteLog("begin TAppFrameWork.PluginLoader ");
  const std::string file = win::InstallDir() + "plugin.dat";
  try {
    if (!win::FileExists(file)) {
      brantle::WriteLog("未找到待加载的插件配置文件[" + file + "],当前操作将取消!");
    } else {
      std::string text;
      ReadWholeFile(file, text);
      const std::optional<std::vector<std::string>> list = ReadPluginList(text);
      if (!list) {
        brantle::WriteLog("插件配置文件[" + file + "],格式非法,当前操作将取消!");
      } else {
        for (const std::string& one : *list) {
          if (ReadPluginEntry(one).sync) {
            DoExcutePlugin(one);
          } else {
            // The text is copied into the task because the list ends with this block. The object
            // itself is captured as a bare pointer, so it must outlive the task.
            GetAsyncCallsHelper().Run([this, one] { DoExcutePlugin(one); });
          }
        }
      }
    }
  } catch (const std::exception& e) {
    // An exception ends the loop, so entries after the failing one are not started, but it does
    // not reach the caller.
    brantle::WriteLog(std::string("TAppFrameWork.PluginLoader err :") + e.what());
  }
  brantle::WriteLog("end TAppFrameWork.PluginLoader");
}

// Returns 0 only when the plug-in's procedure was called and came back normally; each failure is
// logged and leaves the result at -1.
int TAppFrameWork::DoExcutePlugin(const std::string& pluginJson) {
  brantle::WriteLog("begin TAppFrameWork.DoExcutePlugin ");
  int result = -1;
  try {
    const TPluginEntry entry = ReadPluginEntry(pluginJson);
    const std::string path = win::InstallDir() + entry.path;
    const std::string& handler = entry.handler;
    // Only a library inside the installation is loaded (no "..", links resolved).
    const std::optional<std::string> inside = PluginLibraryInInstallation(path);
    const std::string file = inside ? win::LibraryFileName(*inside) : std::string();
    // This only logs. For a path inside the installation the load is still tried, so that its
    // error code gets into the log as well.
    if (!inside || !win::FileExists(file)) brantle::WriteLog("未找到待加载的plugin 处理文件,请检查[" + path + "]");
    win::HMODULE h = nullptr;
    if (inside) {
      h = win::LoadLibrary(file);
    } else {
      // Nothing was loaded on this branch, so the code is set by hand; otherwise the failure line
      // below would report whatever an earlier call left behind.
      win::SetLastError(win::ERROR_ACCESS_DENIED);
    }
    if (!h) {
      brantle::WriteLog(" load Library Fail:[" + path + "],lastError:[" + std::to_string(win::GetLastError()) + "]");
    } else if (handler.empty()) {
      brantle::WriteLog("配置文件中发现 handler 参数为空,请检查!");
    } else if (auto proc = reinterpret_cast<void (*)()>(win::GetProcAddress(h, handler.c_str())); !proc) {
      brantle::WriteLog("未找到dll[" + path + "]相关的导出方法[" + handler + "],请检查");
    } else {
      brantle::WriteLog("开始执行plugin dll[" + path + "]导出方法[" + handler + "]");
      try {
        proc();
        brantle::WriteLog("结束执行plugin dll[" + path + "]导出方法[" + handler + "]");
        result = 0;
      } catch (...) {
        // The procedure may throw a type not derived from std::exception, which the outer handler
        // would let through to the caller.
        brantle::WriteLog("执行dll[" + path + "]导出方法[" + handler + "]出现异常,请检查");
      }
    }
  } catch (const std::exception& e) {
    brantle::WriteLog(std::string("TAppFrameWork.DoExcutePlugin err :") + e.what());
  }
  brantle::WriteLog("end TAppFrameWork.DoExcutePlugin");
  return result;
}

}  // namespace corvell
