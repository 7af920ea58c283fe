#pragma once
// The core package's message centre (outside this system): the portal hands it the login
// values and the main window, registers two callbacks, asks for the unread count and for a
// page of unread messages, marks messages read and opens them. There is none unless one is
// installed (tests install a fake).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brantle {

// One message of a new-messages notice.
struct TCenterMessage {
  std::string id;
  std::string title;
};

// Called by the centre: (two texts, a number, the message list) -> 0.
using TNewMessagesCallback =
    std::function<int(const std::string& a, const std::string& b, int n, const std::vector<TCenterMessage>& messages)>;
// Called by the centre when a message was read: (its id, two numbers, a text).
using TMessageReadCallback = std::function<void(std::int64_t id, int a, int b, const std::string& text)>;

// One message of a page of messages.
struct TCenterPageItem {
  std::string id;       // decimal
  std::string type;     // the type text ("通知")
  std::string title;
  double time = 0;      // TDateTime
  std::string bizCode;  // "tcfk", "xtbg", ...
  std::string link;     // for "xtbg": the Base64 of the function code to run
};
struct TCenterPage {
  int total = 0;  // all unread messages, not only this page's
  std::vector<TCenterPageItem> items;
};

// The operations the portal calls, named by their numbers in the centre's interface.
class IMessageCenter {
 public:
  virtual ~IMessageCenter() = default;
  // 5: a wide JSON text of message states: marks messages read (an array of {"ID",
  // "BizCode","State","StateType"}; after a company switch
  // "[{ID:-1,BizCode:0,State:0,StateType:0}]"). 0 when done.
  virtual int Op5(const std::u16string& text) = 0;
  // 8: the login text (parameter text: taxpayerNo, user, Password, areaCode).
  virtual void Op8SetLogin(const std::string& loginText) = 0;
  // 9: the portal's parameters with "mainWnd" (the main window's handle in decimal).
  virtual void Op9SetParams(const std::string& params) = 0;
  // 17 and 18: register and unregister the new-messages callback.
  virtual void Op17RegisterNewMessages(TNewMessagesCallback callback) = 0;
  virtual void Op18UnregisterNewMessages() = 0;
  // 19 and 20: register and unregister the message-read callback.
  virtual void Op19RegisterMessageRead(TMessageReadCallback callback) = 0;
  virtual void Op20UnregisterMessageRead() = 0;
  // 21: the unread count for a wide parameter text ("readState=0;needRemind=1").
  virtual int Op21UnreadCount(const std::u16string& params) = 0;
  // The page the wide parameter text asks for ("readState=0;pageNo=1;needRemind=1;
  // pageSize=5;"): false with the centre's error text when it cannot answer.
  virtual bool QueryPage(const std::u16string& params, TCenterPage& page, std::string& errorText) = 0;
  // Opens a message (parameter text "msgID", "bizCode").
  virtual void OpenMessage(const std::string& params) = 0;
};

// The centre: none unless SetMessageCenter installed one (the caller keeps ownership).
IMessageCenter* GetMessageCenter();
void SetMessageCenter(IMessageCenter* center);

// The core's current main company (its taxpayer number); "" until the core supplies it.
// Replaceable (nullptr restores the default).
std::string GetCurMainCompany();
void SetCurMainCompanyProvider(std::function<std::string()> provider);

// Only in the e-tax edition: false here.
bool IsOnlyDsSystem();

}  // namespace brantle
