#pragma once
// The browse plug-in contract shared by the program and the plug-in libraries: named values
// (IWebValue), lists of them (IWebValues) and the plug-in (IBrowsePlugin) through which pages
// call functions. The operation order of each interface is part of the contract: new
// operations are only ever appended. Wide texts are UTF-8 std::string; zero-terminated texts
// are const char*. No operation throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "sorrel/intf.h"
#include "win/values.h"
#include "win/window.h"

class QWidget;

namespace corvell {

// A date value (days since 1899-12-30) kept apart from the doubles.
struct TWebDate {
  win::TDateTime value = 0;
  friend bool operator==(const TWebDate&, const TWebDate&) = default;
};
// What GetValue gives: undefined, null, bool, int32, uint32, double, date or text.
using TWebVariant =
    std::variant<std::monostate, std::nullptr_t, bool, std::int32_t, std::uint32_t, double, TWebDate, std::string>;

// The kinds of a value (TWebVariant's alternatives in the same order).
enum TWebValueKind : int {
  wvkUndefined = 0,
  wvkNull = 1,
  wvkBool = 2,
  wvkInt = 3,
  wvkUInt = 4,
  wvkDouble = 5,
  wvkDate = 6,
  wvkString = 7,
};

class IWebValue : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{26310151-715B-4F99-8756-93A3D22262F5}");
  virtual bool IsUndefined() noexcept = 0;
  virtual bool IsNull() noexcept = 0;
  virtual bool IsBool() noexcept = 0;
  virtual bool IsInt() noexcept = 0;
  virtual bool IsUInt() noexcept = 0;
  virtual bool IsDouble() noexcept = 0;
  virtual bool IsDate() noexcept = 0;
  virtual bool IsString() noexcept = 0;
  virtual bool GetBoolValue() noexcept = 0;
  virtual std::int32_t GetIntValue() noexcept = 0;
  // The value as a 64-bit integer, its low 32 bits.
  virtual std::uint32_t GetUIntValue() noexcept = 0;
  virtual double GetDoubleValue() noexcept = 0;
  virtual std::string GetStringValue() noexcept = 0;
  virtual TWebVariant GetValue() noexcept = 0;
  virtual void SetNull() noexcept = 0;
  virtual void SetBoolValue(bool value) noexcept = 0;
  virtual void SetIntValue(std::int32_t value) noexcept = 0;
  virtual void SetUIntValue(std::uint32_t value) noexcept = 0;
  virtual void SetDoubleValue(double value) noexcept = 0;
  virtual void SetStringValue(const std::string& value) noexcept = 0;
  virtual std::string GetName() noexcept = 0;
  virtual void SetName(const std::string& name) noexcept = 0;

 protected:
  ~IWebValue() = default;
};

class IWebValues : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{52319B8D-75A8-422C-BD4B-16FA08CC7F42}");
  virtual int Count() noexcept = 0;
  // Null for an index out of range.
  virtual sorrel::Ref<IWebValue> GetItem(int index) noexcept = 0;
  // The first value whose name equals name, ASCII case ignored; null when none.
  virtual sorrel::Ref<IWebValue> FindByName(const std::string& name) noexcept = 0;
  virtual sorrel::Ref<IWebValue> Add(const std::string& name) noexcept = 0;
  virtual void Clear() noexcept = 0;
  virtual void Delete(int index) noexcept = 0;
  // An index out of range appends.
  virtual sorrel::Ref<IWebValue> Insert(int index, const std::string& name) noexcept = 0;
  virtual int IndexOfName(const std::string& name) noexcept = 0;
  virtual int IndexOf(IWebValue* value) noexcept = 0;

 protected:
  ~IWebValues() = default;
};

// Runs script code in the main frame of the page that made a call.
using TRunScriptProc = void (*)(void* runScriptData, const char* code, const char* url);

class IBrowsePlugin : public sorrel::IInterface {
 public:
  static constexpr sorrel::TGUID IID = sorrel::GUIDFromText("{257A06C0-CF86-481D-9D95-074F86848547}");
  virtual int RefCount() noexcept = 0;
  virtual bool Initialized() noexcept = 0;
  // params: a zero-terminated text in a buffer of 256 bytes, which the plug-in may rewrite.
  // 0 on success, -1 on failure.
  virtual int Initialize(win::HWND appHandle, char* params) noexcept = 0;
  virtual void Finalize() noexcept = 0;
  virtual const char* ModuleName() noexcept = 0;
  // -1 on failure, else 0; on the calling thread.
  virtual int InvokFunc(const char* funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                        void* runScriptData) noexcept = 0;
  // The same on a pool thread while the caller waits.
  virtual int InvokFuncAsync(const char* funcName, IWebValues* args, IWebValue* result, TRunScriptProc runScript,
                             void* runScriptData) noexcept = 0;
  virtual const char* LastError() noexcept = 0;

 protected:
  ~IBrowsePlugin() = default;
};

// The signature of the export NewBrowsePlugin_94063DD1392A: stores a new plug-in with one
// reference held for the caller.
using TNewBrowsePluginProc = void (*)(IBrowsePlugin** plugin);
inline constexpr const char* kNewBrowsePluginExport = "NewBrowsePlugin_94063DD1392A";

// Events of web windows: (sender, event type, event name, parameters to read and rewrite).
using TProcWebBrowserEvent = std::function<void(QWidget* sender, int eventType, const std::string& eventName,
                                                std::string& params)>;
// The same across a library boundary: the function, its data and a bounded parameter buffer
// (params holds a zero-terminated text in paramsSize bytes and may be rewritten within them).
struct TProcWebBrowserEventC {
  void (*proc)(void* data, void* sender, int eventType, const char* eventName, char* params,
               std::size_t paramsSize) = nullptr;
  void* data = nullptr;
};

// Where a web window opens a page.
enum TOpenState : int { OSInSelf = 0, OSNewWindow = 1, OSInTAB = 2, OSAuto = 3 };

}  // namespace corvell
