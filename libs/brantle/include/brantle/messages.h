#pragma once
// Numbered messages. A message table file is a UTF-8 INI-like text:
//
//   ; comment
//   [Messages]
//   101008=[%s]%s：业务组件文件[%s]不存在！
//
// Lines "number=text" in section "Messages" (other sections are ignored); blanks around
// number and text are dropped; in the text "\n", "\r", "\t" and "\\" stand for a line
// break, a carriage return, a tab and a backslash. "%s" marks the places of the fields.
#include <initializer_list>
#include <string>
#include <string_view>

namespace brantle {

// Separator of the fields passed to GetMsg.
inline constexpr char kMsgFieldSeparator = '\x01';

// Loads the message table of an application. A second load for the same application code
// replaces its table. False with msg set when the file is missing or malformed (nothing
// of a malformed file is taken).
bool InitMsgList(std::string_view appCode, std::string_view file, std::string& msg);
// Forgets every loaded table.
void FreeMsgList();

// The text of message number with its "%s" filled from fields (separated by the character
// 0x01) in order; missing fields give "", extra fields are dropped. The tables are searched
// in the order they were loaded. An unknown number gives "未定义的提示信息[<number>]"
// followed by each field after a blank. Before any InitMsgList, the first call loads
// "<installation>/ErrorMsg.erm". flag is accepted for the callers; it changes nothing.
std::string GetMsg(int number, std::string_view fields = {}, int flag = 1);

// Joins fields with the separator: JoinMsgFields({"70017001", label, path}).
std::string JoinMsgFields(std::initializer_list<std::string_view> fields);

}  // namespace brantle
