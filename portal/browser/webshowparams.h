#pragma once
// The parameter text of a web-show request ("ctrType=1;openMode=ie;modalSize=1024,768;...")
// read into its settings. Keys are read with brantle::GetFuncParamsValue (key case ignored);
// values are compared exactly.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvell {

struct TWebShowParams {
  bool ctrType1 = false;          // ctrType "1": the page goes into a control on the parent
  bool activeRef = false;         // activeRef "1": the web form reloads when activated
  bool showModal = false;         // showmodal "1": a modal web dialog instead of a docked form
  bool showCaption = true;        // showcaption "1" or empty: the dialog's title bar shows
  std::string online;             // raw online
  bool isLocal = true;            // online is 0 or not a number
  bool isIE = false;              // openMode "ie"
  std::string modalSize;          // raw modalSize
  int modalWidth = 800;           // from modalSize: the text before the first ","
  int modalHeight = 600;          // and the text after it (each 0 when not a number)
  std::string modalCaption;       // dialog title, caption of an "ie" page
  bool showToolBar = false;       // ShowToolBar "1"
  bool multiTab = false;          // MuliTab "1"
  std::string syncFuncs;          // syncFuncs
  std::int32_t borderColor = 9342606;  // bordercolor as a colour text (win::StringToColor)
  bool needClear = false;         // NeedClear "1"
  bool showMaxBtn = false;        // ShowMaxBtn "1"
  bool showIcon = true;           // showIcon not "0"
  bool hidePageControl = false;   // ShowPageControl "0"
  int openState = 1;              // OpenState (a TOpenState), 1 when absent or not a number
  std::int64_t hostHandle = 0;    // hosthandle: another program's window to attach to
  std::int64_t appHandle = 0;     // apphandle
};

TWebShowParams ReadWebShowParams(std::string_view funcParams);

// The integer of a text as the platform converts it (blanks at the start, an optional sign,
// decimal digits, or "$"/"0x" and hexadecimal digits); `def` for anything else or a value
// outside 64 bits.
std::int64_t WebShowIntDef(std::string_view text, std::int64_t def);

}  // namespace corvell
