#pragma once
// Globals and data bags of the core library's frame interface.
#include <string>
#include <string_view>

#include "brantle/datavo.h"
#include "win/window.h"

namespace brantle {

// The main-frame data bag (gsMainFrameDataVO): created on first use, lives for the run.
// The bag itself is not locked: it is used from the main thread.
TDataVO& GetMainFrameDataVO();

// The installation folder (gsAppPath) with a trailing "/".
std::string GetAppPath();

// The frame code the portal runs under (gsFrameAppCode; "A01", "A02", "A03", or empty
// before start-up has read the command line).
void SetFrameAppCode(std::string_view code);
std::string GetFrameAppCode();
// The frame code in force: for now the stored frame code.
std::string GetRealFrameCode();

// The debug flag (gsDebug). Debug log lines are written only while it is on.
bool IsDebug();
void SetDebug(bool on);

// The main window's handle (gsMainFrameHandle); 0 until the main window exists.
win::HWND GetMainFrameHandle();
void SetMainFrameHandle(win::HWND handle);

// Silent mode: the main-frame bag's "DLCS_silence" (the command line's "silence") is "1".
bool IsSilenceMode();
// The portal never runs on the USB-key device on this platform: false (the three
// generations of the device alike), unless a test switched the device on.
bool ISRunAtQelvar();
bool ISRunAtQelvar5();
// Tests only: makes ISRunAtQelvar, ISRunAtQelvar4 and ISRunAtQelvar5 answer `on`.
void SetQelvarDeviceForTests(bool on);
// The generation mode, in which the portal runs without its bulletin window: false unless
// a test switched it on.
bool ISGenerateSYT();
// Tests only: makes ISGenerateSYT answer `on`.
void SetGenerateSYTForTests(bool on);
// This system is not the e-tax edition: false.
bool isDsSystem();

}  // namespace brantle
