#pragma once
// The readers of the authority's answer to a wage-declaration result query ("0005"): the
// data part of the answer, and the result document it holds with the outcome of every
// declared employee and item. No database, no Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace declservice {

// The data part of an answer. It is read when it undoes (Base64, one gzip member, the UTF-8
// kept) to an XML document with a root element; code and message are then the texts of the
// root's children of those names ("" when absent). Anything else is not read.
struct TWageReply {
  bool read = false;
  std::string code;
  std::string message;
  std::string document;  // the undone XML, when read
};
TWageReply ReadWageReply(std::string_view data) noexcept;

struct TWageResultItem {
  std::string cbxzId;
  int64_t cljg = 0;  // 1 is success
  std::string sbyy;  // the authority's reason
};
struct TWageResultEmployee {
  std::string ygdjxh;
  bool hasItems = false;  // the employee has an item list
  std::vector<TWageResultItem> items;
};
struct TWageResult {
  bool hasList = false;  // the root has an employee list
  std::vector<TWageResultEmployee> employees;
};

// The result document: the employees are the element children of the root's
// sbfYgsbjgCxList (whatever their names), the items those of an employee's
// sbfYgCbxzsbjgCxList. An empty cljg, or one that is not a whole number, reads 0. hasList is
// false for a document without a root or without the list. Throws std::runtime_error
// "缺少节点" + name when an employee has no ygdjxh or an item no cbxzId, cljg or sbyy.
TWageResult ReadWageResult(std::string_view document);

}  // namespace declservice
