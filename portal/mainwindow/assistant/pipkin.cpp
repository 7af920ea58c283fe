// The wrapper of the assistant library.
#include "mainwindow/assistant/pipkin.h"

#include <cstring>
#include <stdexcept>

#include "brantle/funcctrl.h"
#include "brantle/log.h"
#include "brantle/paramstr.h"
#include "win/bstr.h"
#include "win/library.h"
#include "win/paths.h"

namespace corvell {

// Looks at the first byte that would be dropped. For "a微" (4 bytes) and a limit of 2, that byte is
// a continuation byte, so end steps back to 1 and the result is "a". If it starts a character, the
// cut already lies on a boundary and the full limit is used.
std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

// A zeroed buffer of a fixed size holding a text (cut to fit, zero byte included).
class TBuffer {
 public:
  // size must be at least 1. The text takes at most size - 1 bytes of the zeroed storage, so a
  // terminating zero always remains. ptr_ is declared after data_ because it is initialised from
  // it.
  TBuffer(std::size_t size, const std::string& text) : data_(size, '\0'), ptr_(data_.data()) {
    const std::string cut = CutUtf8(text, size - 1);
    std::memcpy(data_.data(), cut.data(), cut.size());
  }
  char* Data() { return data_.data(); }
  // The address of the buffer's address, for exports that may replace it.
  char** Ref() { return &ptr_; }
  // The zero-terminated contents after the call, never more than the buffer's size.
  std::string Back() const {
    // ptr_ may by now point to memory of the library instead of data_, or be null, which reads as
    // empty. The length limit holds in either case, so a longer result is cut at the buffer's
    // size.
    if (!ptr_) return {};
    return std::string(ptr_, strnlen(ptr_, data_.size()));
  }

 private:
  std::vector<char> data_;
  char* ptr_;
};

// The out error text of one call.
class TLibError {
 public:
  // One object serves one call: Out() takes the library's error text and the destructor frees it,
  // also when Raise throws. Copying is forbidden because two objects would free the same text. Any
  // non-null text counts as a failure, even an empty one.
  TLibError() = default;
  TLibError(const TLibError&) = delete;
  TLibError& operator=(const TLibError&) = delete;
  ~TLibError() { win::SysFreeString(text_); }
  char** Out() { return &text_; }
  bool Failed() const { return text_ != nullptr; }
  std::string Text() const { return win::BstrToString(text_); }

 private:
  char* text_ = nullptr;
};

// The message goes into the caller's own in/out text, which is how operations that do not throw
// tell the caller what went wrong.
void ReportMissing(std::string& text, const char* name) {
  text = brantle::SetParamValue(text, "ResultStrMsg", std::string("未找到导出方法 ") + name);
}

// text is still the caller's input here, because callers copy the library's buffer back only after
// success.
void ReportFailure(std::string& text, const char* name, const TLibError& error) {
  text = brantle::SetParamValue(text, "ResultStrMsg", std::string(name) + " 执行异常 " + error.Text());
}

// The failure of an operation without a result text.
void Raise(const char* name, const TLibError& error) {
  if (error.Failed()) throw std::runtime_error(std::string(name) + "  执行异常 " + error.Text());
}

// For the operations whose callers get the library's text without the export's name in front.
void RaiseUnchanged(const TLibError& error) {
  if (error.Failed()) throw std::runtime_error(error.Text());
}

// F is deduced from the member, so the cast always matches the type declared for that entry. A
// null entry is what the operations test to recognise a missing export.
template <typename F>
void Bind(void* handle, const char* name, F& entry) {
  entry = reinterpret_cast<F>(win::GetProcAddress(handle, name));
}

}  // namespace

// Only notes a missing library in the log; loading waits for LoadDLL. Until then every entry is
// null and the operations act as if their exports were missing.
TPipkin::TPipkin() : path_(win::InstallDir() + "Pipkin\\Pipkin.dll") {
  ClearEntries();
  if (!win::FileExists(win::LibraryFileName(path_)))
    brantle::WriteLog("TPipkin.Create Err Can not Find Path: " + path_);
}

TPipkin::~TPipkin() { Unload(); }

// Must name every entry. One left out would survive Unload as a pointer into the freed library and
// still pass the null test, so a new export needs a line here as well as in LoadDLL.
void TPipkin::ClearEntries() {
  startAppMonitor_ = nullptr;
  stopAppMonitor_ = nullptr;
  hidePipkin_ = nullptr;
  getAppRegListInfo_ = nullptr;
  execAppRegFunc_ = nullptr;
  execAppRegFuncByCode_ = nullptr;
  getAppRegProductList_ = nullptr;
  checkFuncDisplay_ = nullptr;
  execFuncode_ = nullptr;
  getItemIDByCode_ = nullptr;
  initMonitor_ = nullptr;
  setApplicationHandle_ = nullptr;
  clearFixedOptions_ = nullptr;
  addFixedOptions_ = nullptr;
  showPipkinDialog_ = nullptr;
  showPipkinDialogEx_ = nullptr;
  showPipkin_ = nullptr;
  refreshPipkin_ = nullptr;
  closePipkin_ = nullptr;
  movePipkin_ = nullptr;
  setCustomPipkin_ = nullptr;
  showPipkinCG_ = nullptr;
  setApplicationHandleEx_ = nullptr;
  notifyAppRegItemClickInfo_ = nullptr;
  changePipkinStyle_ = nullptr;
}

void TPipkin::LoadDLL(intptr_t mainForm) {
  // A second call does nothing, even with another mainForm. After a failed load handle_ is still
  // null, so a later call tries again.
  if (handle_) return;
  void* h = win::LoadLibrary(path_);
  if (!h) {
    brantle::WriteLog("warning  TPipkin.LoadDLL Err handle: 0,LastErr:" + win::GetLastErrorText());
    return;
  }
  handle_ = h;
  Bind(h, "StartAppMonitor", startAppMonitor_);
  Bind(h, "StopAppMonitor", stopAppMonitor_);
  Bind(h, "HidePipkin", hidePipkin_);
  Bind(h, "GetAppRegListInfo", getAppRegListInfo_);
  Bind(h, "ExecAppRegFunc", execAppRegFunc_);
  Bind(h, "ExecAppRegFuncByCode", execAppRegFuncByCode_);
  Bind(h, "GetAppRegProductList", getAppRegProductList_);
  Bind(h, "CheckFuncDisplay", checkFuncDisplay_);
  Bind(h, "ExecFuncode", execFuncode_);
  Bind(h, "GetItemIDByCode", getItemIDByCode_);
  Bind(h, "InitMonitor", initMonitor_);
  Bind(h, "SetApplicationHandle", setApplicationHandle_);
  Bind(h, "ClearFixedOptions", clearFixedOptions_);
  Bind(h, "AddFixedOptions", addFixedOptions_);
  Bind(h, "ShowPipkinDialog", showPipkinDialog_);
  Bind(h, "ShowPipkinDialogEx", showPipkinDialogEx_);
  Bind(h, "ShowPipkin", showPipkin_);
  Bind(h, "RefreshPipkin", refreshPipkin_);
  Bind(h, "ClosePipkin", closePipkin_);
  Bind(h, "MovePipkin", movePipkin_);
  Bind(h, "SetCustomPipkin", setCustomPipkin_);
  Bind(h, "ShowPipkinCG", showPipkinCG_);
  Bind(h, "SetApplicationHandleEx", setApplicationHandleEx_);
  Bind(h, "NotifyAppRegItemClickInfo", notifyAppRegItemClickInfo_);
  Bind(h, "ChangePipkinStyle", changePipkinStyle_);
  // Comes after the binding because it calls one of the bound exports. A failure reported by the
  // library leaves LoadDLL as an exception, with the library loaded and its entries bound.
  if (setApplicationHandleEx_) {
    // The buffer lives only until the end of this block.
    TBuffer value(kPipkinAppHandleSize, "ImpMode=local");
    SetApplicationHandleEx(brantle::GetModuleAppHandle(), mainForm, value.Data());
  }
}

// The entries are cleared before the library is freed, so none is left pointing into unloaded
// code. Calling it again is harmless, and LoadDLL may follow to load the library anew.
void TPipkin::Unload() {
  ClearEntries();
  if (handle_) {
    win::FreeLibrary(handle_);
    handle_ = nullptr;
  }
}

// The pattern of the operations without a result text: return if the export is missing, call it
// with a fresh TLibError, then turn a reported error into an exception.
void TPipkin::StartAppMonitor(int32_t a, int32_t b) {
  if (!startAppMonitor_) return;
  TLibError error;
  startAppMonitor_(a, b, error.Out());
  Raise("StartAppMonitor", error);
}

void TPipkin::StopAppMonitor() {
  if (!stopAppMonitor_) return;
  TLibError error;
  stopAppMonitor_(error.Out());
  Raise("StopAppMonitor", error);
}

void TPipkin::HidePipkin() {
  if (!hidePipkin_) return;
  TLibError error;
  hidePipkin_(error.Out());
  Raise("HidePipkin", error);
}

// reply is both input and output: its old text is put in the buffer the library sees. The request
// may take up to 1048575 bytes, while at most 10240 bytes of the reply are copied back.
void TPipkin::GetAppRegListInfo(int32_t a, const std::string& request, std::string& reply) {
  if (!getAppRegListInfo_) return ReportMissing(reply, "GetAppRegListInfo");
  TBuffer req(kPipkinLargeSize, request);
  TBuffer rep(kPipkinTextSize, reply);
  TLibError error;
  getAppRegListInfo_(a, req.Ref(), rep.Ref(), error.Out());
  if (error.Failed()) return ReportFailure(reply, "GetAppRegListInfo", error);
  reply = rep.Back();
}

namespace {
// Shared by the two operations that differ only in the export they call. The result is -1 for a
// missing export but 0 for a failure the library reports, so a 0 is clear only together with
// "ResultStrMsg" in params.
template <typename F>
int32_t ExecRegFunc(F entry, const char* name, int32_t a, int32_t b, const std::string& code, std::string& params) {
  if (!entry) {
    ReportMissing(params, name);
    return -1;
  }
  TBuffer codeBuf(kPipkinCodeSize, code);
  TBuffer paramBuf(kPipkinTextSize, params);
  TLibError error;
  // The code is passed as a plain buffer, but the parameters by the address of their pointer, so
  // the library may answer with a buffer of its own.
  const int32_t result = entry(a, b, codeBuf.Data(), paramBuf.Ref(), error.Out());
  if (error.Failed()) {
    ReportFailure(params, name, error);
    return 0;
  }
  params = paramBuf.Back();
  return result;
}
}  // namespace

int32_t TPipkin::ExecAppRegFunc(int32_t a, int32_t b, const std::string& code, std::string& params) {
  return ExecRegFunc(execAppRegFunc_, "ExecAppRegFunc", a, b, code, params);
}

int32_t TPipkin::ExecAppRegFuncByCode(int32_t a, int32_t b, const std::string& code, std::string& params) {
  return ExecRegFunc(execAppRegFuncByCode_, "ExecAppRegFuncByCode", a, b, code, params);
}

// list is assigned only after Raise has let the call pass, so an exception leaves the caller's
// text as it was.
void TPipkin::GetAppRegProductList(std::string& list) {
  if (!getAppRegProductList_) return;
  TBuffer buf(kPipkinTextSize, list);
  TLibError error;
  getAppRegProductList_(buf.Ref(), error.Out());
  Raise("GetAppRegProductList", error);
  list = buf.Back();
}

// False can mean the library's own answer, a missing export or a failure; "ResultStrMsg" in reply
// marks the last two.
bool TPipkin::CheckFuncDisplay(const std::string& code, std::string& reply) {
  if (!checkFuncDisplay_) {
    ReportMissing(reply, "CheckFuncDisplay");
    return false;
  }
  TBuffer codeBuf(kPipkinCodeSize, code);
  TBuffer rep(kPipkinTextSize, reply);
  TLibError error;
  const bool result = checkFuncDisplay_(codeBuf.Data(), rep.Ref(), error.Out()) != 0;
  if (error.Failed()) {
    ReportFailure(reply, "CheckFuncDisplay", error);
    return false;
  }
  reply = rep.Back();
  return result;
}

// Unlike ExecRegFunc, a reported failure gives -1 here, the same as a missing export.
int32_t TPipkin::ExecFuncode(int32_t a, const std::string& code, std::string& reply) {
  if (!execFuncode_) {
    ReportMissing(reply, "ExecFuncode");
    return -1;
  }
  TBuffer codeBuf(kPipkinLongCodeSize, code);
  TBuffer rep(kPipkinTextSize, reply);
  TLibError error;
  const int32_t result = execFuncode_(a, codeBuf.Data(), rep.Ref(), error.Out());
  if (error.Failed()) {
    ReportFailure(reply, "ExecFuncode", error);
    return -1;
  }
  reply = rep.Back();
  return result;
}

// The old itemId is passed in, so it comes back, cut to 1023 bytes, if the library writes nothing.
// It stays untouched when the export is missing or the call throws.
void TPipkin::GetItemIDByCode(const std::string& code, std::string& itemId) {
  if (!getItemIDByCode_) return;
  TBuffer codeBuf(kPipkinLongCodeSize, code);
  TBuffer idBuf(kPipkinLongCodeSize, itemId);
  TLibError error;
  getItemIDByCode_(codeBuf.Data(), idBuf.Ref(), error.Out());
  Raise("GetItemIDByCode", error);
  itemId = idBuf.Back();
}

// The library gets the address of the caller's callbacks, and no copy is kept here. params is
// input and output, like the reply of GetAppRegListInfo.
void TPipkin::InitMonitor(intptr_t window, std::string& params, const PipkinCallbacks& callbacks) {
  if (!initMonitor_) return ReportMissing(params, "InitMonitor");
  TBuffer buf(kPipkinTextSize, params);
  TLibError error;
  initMonitor_(window, buf.Ref(), &callbacks, error.Out());
  if (error.Failed()) return ReportFailure(params, "InitMonitor", error);
  params = buf.Back();
}

// A missing export gives 0, which the caller cannot tell from a 0 returned by the library.
int32_t TPipkin::SetApplicationHandle(intptr_t a, intptr_t b) {
  if (!setApplicationHandle_) return 0;
  TLibError error;
  const int32_t result = setApplicationHandle_(a, b, error.Out());
  RaiseUnchanged(error);
  return result;
}

// The topic is cut to 254 bytes, here and in AddFixedOptions, so a longer one is shortened in the
// same way for both.
void TPipkin::ClearFixedOptions(const std::string& topic) {
  if (!clearFixedOptions_) return;
  TBuffer t(kPipkinCodeSize, topic);
  TLibError error;
  clearFixedOptions_(t.Data(), error.Out());
  Raise("ClearFixedOptions", error);
}

// Options beyond 1048575 bytes are cut, which would leave a JSON list without its end. Both
// buffers are input only, and nothing is read back.
void TPipkin::AddFixedOptions(const std::string& topic, const std::string& options) {
  if (!addFixedOptions_) return;
  TBuffer t(kPipkinCodeSize, topic);
  TBuffer o(kPipkinLargeSize, options);
  TLibError error;
  addFixedOptions_(t.Data(), o.Data(), error.Out());
  Raise("AddFixedOptions", error);
}

void TPipkin::ShowPipkinDialog(const std::string& a, const std::string& b, const std::string& c) {
  if (!showPipkinDialog_) return;
  TBuffer ba(kPipkinTextSize, a), bb(kPipkinTextSize, b), bc(kPipkinTextSize, c);
  TLibError error;
  showPipkinDialog_(ba.Data(), bb.Data(), bc.Data(), error.Out());
  Raise("ShowPipkinDialog", error);
}

// These texts are passed directly instead of through TBuffer, so they are not cut to a fixed size.
// The pointers refer to the strings in texts and hold only as long as those are unchanged.
int32_t TPipkin::ShowPipkinDialogEx(bool flag, const std::string& text, const std::vector<std::string>& texts) {
  if (!showPipkinDialogEx_) return 0;
  std::vector<const char*> pointers;
  pointers.reserve(texts.size());
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  TLibError error;
  // The argument after the pointers is the last index, not the count: three texts give 2, and an
  // empty list gives -1.
  const int32_t result = showPipkinDialogEx_(flag ? 1 : 0, text.c_str(), pointers.data(),
                                             static_cast<int32_t>(texts.size()) - 1, error.Out());
  Raise("ShowPipkinDialogEx", error);
  return result;
}

void TPipkin::ShowPipkin(int32_t flag) {
  if (!showPipkin_) return;
  TLibError error;
  showPipkin_(flag, error.Out());
  Raise("ShowPipkin", error);
}

void TPipkin::RefreshPipkin() {
  if (!refreshPipkin_) return;
  TLibError error;
  refreshPipkin_(error.Out());
  RaiseUnchanged(error);
}

void TPipkin::ClosePipkin() {
  if (!closePipkin_) return;
  TLibError error;
  closePipkin_(error.Out());
  RaiseUnchanged(error);
}

void TPipkin::MovePipkin(int32_t x, int32_t y, uint8_t flag) {
  if (!movePipkin_) return;
  TLibError error;
  movePipkin_(x, y, flag, error.Out());
  Raise("MovePipkin", error);
}

// The two texts have different limits: b keeps at most 254 bytes and c at most 10239.
void TPipkin::SetCustomPipkin(int32_t a, const std::string& b, const std::string& c) {
  if (!setCustomPipkin_) return;
  TBuffer bb(kPipkinCodeSize, b), bc(kPipkinTextSize, c);
  TLibError error;
  setCustomPipkin_(a, bb.Data(), bc.Data(), error.Out());
  Raise("SetCustomPipkin", error);
}

void TPipkin::ShowPipkinCG(int32_t flag) {
  if (!showPipkinCG_) return;
  TLibError error;
  showPipkinCG_(flag, error.Out());
  Raise("ShowPipkinCG", error);
}

// value is handed on as it is, neither copied nor measured, so the caller must provide memory of
// the size the library expects; LoadDLL uses kPipkinAppHandleSize bytes.
int32_t TPipkin::SetApplicationHandleEx(intptr_t a, intptr_t b, void* value) {
  if (!setApplicationHandleEx_) return 0;
  TLibError error;
  const int32_t result = setApplicationHandleEx_(a, b, value, error.Out());
  RaiseUnchanged(error);
  return result;
}

void TPipkin::NotifyAppRegItemClickInfo(intptr_t a, intptr_t b) {
  if (!notifyAppRegItemClickInfo_) return;
  TLibError error;
  notifyAppRegItemClickInfo_(a, b, error.Out());
  RaiseUnchanged(error);
}

// params gets the large buffer, as the options of AddFixedOptions do, while the topic has the same
// 254-byte limit as there.
void TPipkin::ChangePipkinStyle(const std::string& topic, const std::string& params) {
  if (!changePipkinStyle_) return;
  TBuffer t(kPipkinCodeSize, topic), p(kPipkinLargeSize, params);
  TLibError error;
  changePipkinStyle_(t.Data(), p.Data(), error.Out());
  Raise("ChangePipkinStyle", error);
}

}  // namespace corvell
