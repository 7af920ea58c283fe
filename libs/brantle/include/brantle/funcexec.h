#pragma once
// Function codes run for callers that hand over a text of their own size (pages, other
// libraries), over the function controller (brantle/funcctrl.h); main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win/window.h"

namespace brantle {

// Runs the function code with `text` as its parameter text in a buffer of `size` bytes (at
// least the text's length + 1), the main window's client panel as parent. 0 with the
// module's answer in `text`; nonzero with "ResultMsgStr" set on failure. An answer that does
// not fit the size with its terminator fails too, the text then left as it was.
int ExecuteFuncS(std::string_view appCode, std::string_view funcCode, std::string& text, std::size_t size);
// The same with no limit on the answer's length (the application code may be empty).
int ExecuteFuncB(std::string_view appCode, std::string_view funcCode, std::string& text);

// Another program's window cannot be re-parented into one of this program here: logs
// "stand-in: AttatchToOtherAppForm" and answers false.
bool AttatchToOtherAppForm(win::HWND window, win::HWND hostWindow, std::intptr_t appHandle);

}  // namespace brantle
