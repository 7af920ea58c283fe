/*
 * Runs a function code through ExecuteFuncA for callers that pass one text in and out, and turns
 * the bool outcome into an int. Both public calls go through Run, which works on a copy of the
 * text and hands the buffer back on success and failure alike. They differ in sizing: ExecuteFuncS
 * also enforces the caller's limit on the answer.
 */
#include "brantle/funcexec.h"

#include <algorithm>
#include <cstdint>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/moduleabi.h"
#include "brantle/params.h"

namespace brantle {
namespace {

int Run(std::string_view appCode, std::string_view funcCode, std::string& text, std::size_t size,
        const char* name) {
  std::string buffer = text;
  // The parent ExecuteFuncEx uses too (the main window's client panel).
  std::string url, webArg;
  const bool ok = ExecuteFuncA(GetFuncExecuteParent(), funcCode, url, webArg, buffer, size);
  if (!ok) {
    const std::string reason = GetFuncParamsValue(buffer, "ExecuteMsg");
    // A ResultMsgStr the function has already set wins; ExecuteMsg only fills an empty one.
    if (GetFuncParamsValue(buffer, "ResultMsgStr").empty() && !reason.empty())
      buffer = SetFuncParamsValue(buffer, "ResultMsgStr", reason);
    text = buffer;
    WriteDebugLog(std::string(name) + " AppCode:" + std::string(appCode) + ",funccode:" + std::string(funcCode) +
                  " failed");
    return 1;
  }
  text = buffer;
  return 0;
}

}  // namespace

int ExecuteFuncS(std::string_view appCode, std::string_view funcCode, std::string& text, std::size_t size) {
  const std::string before = text;
  // The request must fit with its terminator even when the caller names less: size 10 with a
  // 20-byte text gives 21.
  const std::size_t bufferSize = std::max(size, text.size() + 1);
  const int rc = Run(appCode, funcCode, text, bufferSize, "ExecuteFuncS");
  if (rc == 0 && text.size() + 1 > size) {
    WriteDebugLog("ExecuteFuncS AppCode:" + std::string(appCode) + ",funccode:" + std::string(funcCode) +
                  " answer of " + std::to_string(text.size()) + " bytes exceeds the buffer of " +
                  std::to_string(size));
    // At this point the function has already run; the caller gets its request text back rather
    // than a shortened answer.
    text = before;
    return 2;
  }
  return rc;
}

int ExecuteFuncB(std::string_view appCode, std::string_view funcCode, std::string& text) {
  return Run(appCode, funcCode, text, std::max<std::size_t>(kModuleTextBufferSize, text.size() + 1),
             "ExecuteFuncB");
}

bool AttatchToOtherAppForm(win::HWND, win::HWND, std::intptr_t) {
  WriteLog("stand-in: AttatchToOtherAppForm");
  return false;
}

}  // namespace brantle
