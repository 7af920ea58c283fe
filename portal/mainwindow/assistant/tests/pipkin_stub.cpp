// A stand-in for the assistant library: it records every call with its arguments, reports
// an error from the export a test names, and calls the callbacks it was given when the test
// asks. HidePipkin, GetItemIDByCode and ShowPipkinCG are left out on purpose.
#include <cstring>
#include <string>
#include <vector>

#include "mainwindow/assistant/pipkinabi.h"
#include "win/bstr.h"

// C linkage keeps the export names unmangled, so a lookup by plain name such as "PipkinStubCalls"
// finds them. The visibility attribute keeps them exported even in a build that hides symbols by
// default.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One entry per recorded call, in call order. These globals live as long as the library stays
// loaded, so state carries over from one test to the next unless PipkinStubClear runs.
std::vector<std::string> g_calls;
// Owns the text returned by PipkinStubCalls. The returned pointer is good only until the next such
// call rebuilds the string.
std::string g_joined;
// Stays armed until another name replaces it or PipkinStubClear empties it, so a repeated call to
// the named export fails again.
std::string g_failName;
std::string g_failText;
std::string g_reply;
// A copy of the struct given to InitMonitor. PipkinStubClear does not reset it.
PipkinCallbacks g_callbacks{};
std::string g_out;

// The call is stored before the failure test, so a failing call appears in the list too. Without
// arguments the entry is the bare name, "StopAppMonitor"; with them it reads like "MovePipkin 3 4
// 1". On success *error is left untouched, so the caller has to set it to null beforehand to tell
// the two outcomes apart.
bool Record(const std::string& name, const std::string& args, char** error) {
  g_calls.push_back(args.empty() ? name : name + " " + args);
  if (name == g_failName) {
    *error = win::SysAllocString(g_failText.c_str());
    return false;
  }
  return true;
}

// Writes the reply (when one is set) into an in/out buffer of the given size.
void Answer(char** buffer, std::size_t size) {
  // With no reply set the buffer keeps the caller's own text, which is how an export that changes
  // nothing looks to the wrapper.
  if (g_reply.empty() || !buffer || !*buffer) return;
  // One byte is kept for the terminating zero: a 10240-byte buffer takes at most 10239 bytes of
  // the reply, and the rest is dropped.
  const std::size_t n = std::min(g_reply.size(), size - 1);
  std::memcpy(*buffer, g_reply.data(), n);
  (*buffer)[n] = 0;
}

// Building a std::string from a null pointer is undefined, so null is recorded as a visible marker
// instead.
std::string Str(const char* text) { return text ? text : "(null)"; }

}  // namespace

// --- test controls ---
STUB_EXPORT const char* PipkinStubCalls() {
  g_joined.clear();
  for (const std::string& c : g_calls) g_joined += c + "\n";
  return g_joined.c_str();
}
// Drops the calls, the armed failure and the reply together, which puts every export back to plain
// success.
STUB_EXPORT void PipkinStubClear() {
  g_calls.clear();
  g_failName.clear();
  g_failText.clear();
  g_reply.clear();
}
// Both texts are assigned to std::string and must not be null.
STUB_EXPORT void PipkinStubFailOn(const char* name, const char* text) {
  g_failName = name;
  g_failText = text;
}
STUB_EXPORT void PipkinStubSetReply(const char* text) { g_reply = text; }
// Calls the callbacks of InitMonitor; the answers are the texts returned.
STUB_EXPORT const char* PipkinStubNotify(int32_t kind, const char* text, const char* params) {
  // The buffer starts as zeros and strncpy fills at most 10239 bytes, so the last byte still ends
  // the text however long params is.
  std::vector<char> buf(10240, 0);
  std::strncpy(buf.data(), params, buf.size() - 1);
  // The callback edits the buffer in place. Without one, params comes back as it was sent.
  if (g_callbacks.notify) g_callbacks.notify(g_callbacks.notifyData, kind, text, buf.data(), buf.size());
  g_out = buf.data();
  return g_out.c_str();
}
// The callback's return value goes out through result, and its edited buffer is the returned text.
// With no callback stored, result is -100.
STUB_EXPORT const char* PipkinStubExecFunc(int32_t a, const char* id, const char* params, int32_t* result) {
  std::vector<char> buf(10240, 0);
  std::strncpy(buf.data(), params, buf.size() - 1);
  *result = g_callbacks.execFunc ? g_callbacks.execFunc(g_callbacks.execFuncData, a, id, buf.data(), buf.size()) : -100;
  g_out = buf.data();
  return g_out.c_str();
}
// The buffer starts empty here, as the callback is asked for the parameters. Without a callback
// the text is empty and *window is not written.
STUB_EXPORT const char* PipkinStubRequestParams(intptr_t* window) {
  std::vector<char> buf(10240, 0);
  if (g_callbacks.params) g_callbacks.params(g_callbacks.paramsData, window, buf.data(), buf.size());
  g_out = buf.data();
  return g_out.c_str();
}

// --- the library's exports ---
STUB_EXPORT void StartAppMonitor(int32_t a, int32_t b, char** e) {
  // The result of Record is ignored because no reply follows; a failure still reaches the caller
  // through e.
  Record("StartAppMonitor", std::to_string(a) + " " + std::to_string(b), e);
}
STUB_EXPORT void StopAppMonitor(char** e) { Record("StopAppMonitor", "", e); }
STUB_EXPORT void GetAppRegListInfo(int32_t a, char** request, char** reply, char** e) {
  if (Record("GetAppRegListInfo", std::to_string(a) + " " + Str(*request) + " " + Str(*reply), e))
    Answer(reply, 10240);
}
// Gives 7 on success and 9 on a reported error. The wrapper's tests expect 0 after a failure, so a
// 9 there would show that the library's result had been passed through.
STUB_EXPORT int32_t ExecAppRegFunc(int32_t a, int32_t b, const char* code, char** params, char** e) {
  if (!Record("ExecAppRegFunc", std::to_string(a) + " " + std::to_string(b) + " " + Str(code) + " " + Str(*params), e))
    return 9;
  Answer(params, 10240);
  return 7;
}
STUB_EXPORT int32_t ExecAppRegFuncByCode(int32_t a, int32_t b, const char* code, char** params, char** e) {
  // The byte count shows how much of the code arrived, without the test having to compare the long
  // text itself.
  if (!Record("ExecAppRegFuncByCode", std::to_string(a) + " " + std::to_string(b) + " " + Str(code) + " " +
                                          Str(*params) + " codebytes=" + std::to_string(std::strlen(code)),
              e))
    return 9;
  Answer(params, 10240);
  return 7;
}
STUB_EXPORT void GetAppRegProductList(char** list, char** e) {
  if (Record("GetAppRegProductList", Str(*list), e)) Answer(list, 10240);
}
// The result is 1 even on failure, so the false that the tests expect then has to come from the
// wrapper's handling of the error text.
STUB_EXPORT uint8_t CheckFuncDisplay(const char* code, char** reply, char** e) {
  if (!Record("CheckFuncDisplay", Str(code), e)) return 1;
  Answer(reply, 10240);
  return 1;
}
STUB_EXPORT int32_t ExecFuncode(int32_t a, const char* code, char** reply, char** e) {
  if (!Record("ExecFuncode", std::to_string(a) + " " + Str(code), e)) return 9;
  Answer(reply, 10240);
  return 3;
}
STUB_EXPORT void InitMonitor(intptr_t window, char** params, const PipkinCallbacks* callbacks, char** e) {
  // Copied before Record runs, so the callbacks are in place even when this export is told to
  // fail. A null pointer leaves the earlier set as it was.
  if (callbacks) g_callbacks = *callbacks;
  Record("InitMonitor", std::to_string(window) + " " + Str(*params), e);
}
STUB_EXPORT int32_t SetApplicationHandle(intptr_t a, intptr_t b, char** e) {
  Record("SetApplicationHandle", std::to_string(a) + " " + std::to_string(b), e);
  return 1;
}
STUB_EXPORT void ClearFixedOptions(const char* topic, char** e) { Record("ClearFixedOptions", Str(topic), e); }
STUB_EXPORT void AddFixedOptions(const char* topic, const char* options, char** e) {
  Record("AddFixedOptions", Str(topic) + " " + Str(options), e);
}
STUB_EXPORT void ShowPipkinDialog(const char* a, const char* b, const char* c, char** e) {
  // The bars keep the three texts apart in the record even when one of them contains spaces.
  Record("ShowPipkinDialog", Str(a) + "|" + Str(b) + "|" + Str(c), e);
}
// high is the last valid index, not the count: {"x", "y", "z"} arrives with high 2, is recorded as
// "2|x|y|z" and returns 3. With high -1 the loop does not run and the result is 0.
STUB_EXPORT int32_t ShowPipkinDialogEx(uint8_t flag, const char* text, const char* const* texts, int32_t high,
                                       char** e) {
  std::string args = std::to_string(flag) + " " + Str(text) + " " + std::to_string(high);
  for (int32_t i = 0; i <= high; ++i) args += "|" + Str(texts[i]);
  Record("ShowPipkinDialogEx", args, e);
  return high + 1;
}
STUB_EXPORT void ShowPipkin(int32_t flag, char** e) { Record("ShowPipkin", std::to_string(flag), e); }
STUB_EXPORT void RefreshPipkin(char** e) { Record("RefreshPipkin", "", e); }
STUB_EXPORT void ClosePipkin(char** e) { Record("ClosePipkin", "", e); }
STUB_EXPORT void MovePipkin(int32_t x, int32_t y, uint8_t f, char** e) {
  // f is a uint8_t, but std::to_string takes it as an integer, so 1 is recorded as "1" and not as
  // a control character.
  Record("MovePipkin", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(f), e);
}
STUB_EXPORT void SetCustomPipkin(int32_t a, const char* b, const char* c, char** e) {
  Record("SetCustomPipkin", std::to_string(a) + " " + Str(b) + " " + Str(c), e);
}
STUB_EXPORT int32_t SetApplicationHandleEx(intptr_t a, intptr_t b, void* value, char** e) {
  const char* text = static_cast<const char*>(value);
  // The value is a zeroed 500-byte buffer: its last byte must be reachable and zero.
  const bool zeroed = text && text[499] == 0;
  // A null value is recorded as "(null) dirty", because the test above stops before it reads byte
  // 499.
  Record("SetApplicationHandleEx", std::to_string(a) + " " + std::to_string(b) + " " + Str(text) +
                                       (zeroed ? " zeroed" : " dirty"),
         e);
  return 1;
}
STUB_EXPORT void NotifyAppRegItemClickInfo(intptr_t a, intptr_t b, char** e) {
  Record("NotifyAppRegItemClickInfo", std::to_string(a) + " " + std::to_string(b), e);
}
STUB_EXPORT void ChangePipkinStyle(const char* topic, const char* params, char** e) {
  Record("ChangePipkinStyle", Str(topic) + " " + Str(params), e);
}
