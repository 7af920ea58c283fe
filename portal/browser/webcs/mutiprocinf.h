#pragma once
// The interfaces of the multi-process web library "Halvane.so" (program folder) as the
// portal uses them, in their operation order: each operation the portal does not call keeps
// its slot as an empty operation. Texts are UTF-8. The library's export:
//   extern "C" bool GetMutiProcCefInf(IMutiProcCefInf** out);   // one reference for the caller
// A library function a page calls through CallDllFun is an export of the form
//   extern "C" bool <export>(IAppContext* context);
// that reads the context's parameters and sets its result text.
#include <cstdint>
#include <string>

#include "sorrel/intf.h"

class QWidget;

namespace corvell::webcs {

using sorrel::IInterface;
using sorrel::TGUID;

// The page event the library calls: the context of the event, its data text (the "lib.export"
// name of a call) and its type (1 title, 3 loaded, 8 close request, 9 asynchronous
// call, 10 synchronous call). Called on the GUI thread.
class IAppContext;
using TWebEventProc = void (*)(void* data, IAppContext* context, const char* dataText, int eventType) noexcept;
struct TWebEvent {
  TWebEventProc proc = nullptr;
  void* data = nullptr;
};

// The values of one page event: operation 7 the value of a key as text (key "Text" holds the
// page's text argument, key "Url" the page address), operation 14 all parameters as text
// (a JSON object); the result of the event: operation 17 sets the result text, operation 18
// gives it. Thread-safe.
class IAppValues : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{0F962271-161F-48FD-8D28-5EAA19BC849B}");
  virtual void Reserved1() noexcept {}
  virtual void Reserved2() noexcept {}
  virtual void Reserved3() noexcept {}
  virtual void Reserved4() noexcept {}
  virtual void Reserved5() noexcept {}
  virtual void Reserved6() noexcept {}
  virtual std::string GetValue(const std::string& key) noexcept = 0;  // 7
  virtual void Reserved8() noexcept {}
  virtual void Reserved9() noexcept {}
  virtual void Reserved10() noexcept {}
  virtual void Reserved11() noexcept {}
  virtual void Reserved12() noexcept {}
  virtual void Reserved13() noexcept {}
  virtual std::string AllText() noexcept = 0;  // 14
  virtual void Reserved15() noexcept {}
  virtual void Reserved16() noexcept {}
  virtual void SetResultText(const std::string& text) noexcept = 0;  // 17
  virtual std::string ResultText() noexcept = 0;                     // 18

 protected:
  ~IAppValues() = default;
};

// The context of one page event (9 operations).
class IAppContext : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{77BDC84C-5B83-4844-9E98-A7F8A4FBCEA5}");
  virtual void Reserved1() noexcept {}
  virtual int32_t FirstId() noexcept = 0;                    // 2: the call's number within its page
  virtual int32_t SecondId() noexcept = 0;                   // 3: the web control's number
  virtual sorrel::Ref<IAppValues> Params() noexcept = 0;     // 4
  virtual sorrel::Ref<IAppValues> Result() noexcept = 0;     // 5
  virtual void Reserved6() noexcept {}
  virtual std::string Name() noexcept = 0;                   // 7: the event's name
  virtual void Reserved8() noexcept {}
  virtual void Reserved9() noexcept {}

 protected:
  ~IAppContext() = default;
};

// Sends the result of an asynchronous call back to its page (operation 2). Any thread.
class IWebCSResultSender : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{70F30B20-90F9-4200-91E9-0582902192DF}");
  virtual void Reserved1() noexcept {}
  virtual void SendResult(int32_t secondId, int32_t firstId, const std::string& text) noexcept = 0;  // 2

 protected:
  ~IWebCSResultSender() = default;
};

// The web control's address (operation 1).
class IMutiProcWebControl : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{D115610B-FD2E-4A24-96F4-06AB45136A5F}");
  virtual void SetUrl(const std::string& url) noexcept = 0;  // 1

 protected:
  ~IMutiProcWebControl() = default;
};

// The library's entry (11 operations). GUI thread, except GetResultSender.
class IMutiProcCefInf : public IInterface {
 public:
  static constexpr TGUID IID = sorrel::GUIDFromText("{A9D2744B-184E-402D-944F-F2F59D604537}");
  virtual void Reserved1() noexcept {}
  // 2: starts the browser child with the start configuration (a JSON object text).
  virtual void StartChild(void* application, const char* name, const char* config) noexcept = 0;
  virtual bool IsStarted() noexcept = 0;  // 3
  virtual void Reserved4() noexcept {}
  // 5: a web control (a child widget of class "TMutiProcCef" of parent) whose page events
  // go to event; one reference for the caller, nullptr on failure.
  virtual IInterface* IncWebControl(QWidget* parent, void* owner, intptr_t reserved1, intptr_t reserved2,
                                    TWebEvent event, intptr_t reserved3) noexcept = 0;
  virtual void Reserved6() noexcept {}
  virtual sorrel::Ref<IWebCSResultSender> GetResultSender() noexcept = 0;  // 7
  virtual void Reserved8() noexcept {}
  virtual void Reserved9() noexcept {}
  virtual void Reserved10() noexcept {}
  virtual void Reserved11() noexcept {}

 protected:
  ~IMutiProcCefInf() = default;
};

// The library's export.
using TGetMutiProcCefInfProc = bool (*)(IMutiProcCefInf** out) noexcept;
inline constexpr const char* kGetMutiProcCefInfExport = "GetMutiProcCefInf";

// The class name of the library's web controls.
inline constexpr const char* kWebControlClassName = "TMutiProcCef";

}  // namespace corvell::webcs
