#pragma once
// What the simulated authority knows and keeps: the seeded employer, its staff and items,
// and what was declared, voided and paid through the peer. One state per peer object; a
// new one starts from the seed. Not thread-safe: the peer calls it under its own lock.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "authority/peer.h"

namespace sim::authority {

// What the transport does with an answer besides sending it.
enum class TAnswerAction { Send, Unauthorized, Close, Stall };

class TAuthorityState {
 public:
  // Throws std::runtime_error when the seed is not a JSON object with a unit.
  explicit TAuthorityState(const std::string& seedJson);

  // The codes the state answers and whether each is a polled task.
  static const std::vector<std::pair<std::string, bool>>& Codes();
  static bool IsPolled(const std::string& code);
  static bool IsServed(const std::string& code);

  // The UTF-8 envelope answered to a request of the code (isPoll: on its polling URL)
  // with the undone UTF-8 body; action tells the transport how to answer.
  std::string Answer(const std::string& code, bool isPoll, const std::string& body, TAnswerAction& action);

  void AddScript(const std::string& code, TCodeScript step);
  void ClearScripts();
  void SetPollsBeforeReady(int n) { pollsBeforeReady_ = n < 0 ? 0 : n; }
  void SetPageSize(int n) { pageSize_ = n < 1 ? 1 : n; }
  void SetProcessingQueries(int n) { processingQueries_ = n < 0 ? 0 : n; }
  bool SetEmployeeWage(const std::string& rydjxh, const std::string& wage);
  bool SetRule(const std::string& name, const std::string& ruleJson);
  std::vector<std::string> Submissions() const;
  const nlohmann::json& Unit() const { return seed_["unit"]; }

 private:
  struct TPolled {
    std::string code;
    std::string body;   // the first body, as received
    std::string final;  // the answer once ready
    int notReady = 0;   // polls still answered "10042"
  };
  struct TSubmission {
    std::string code;
    nlohmann::json employees;  // [{ygdjxh, items:[{cbxzId, xjfgz, sxny}]}]
    int queries = 0;
  };
  struct TDeclaration {  // a daily declaration kept under its voucher number
    std::string yblsh, yzpzxh, sbrq, ssqq, ssqz;
    nlohmann::json lines;  // the declared lines
    bool voided = false;
  };
  struct TBatch {  // a payment or voucher request kept under its serial
    std::string code;
    nlohmann::json answer;  // the data of the reply
    int queries = 0;
  };

  std::string Process(const std::string& code, const nlohmann::json& body);
  std::string BusinessData(const std::string& code, const TCodeScript& step) const;
  std::string ScriptedData(const std::string& code, const TCodeScript& step) const;
  nlohmann::json& Employee(const std::string& rydjxh);
  nlohmann::json* FindEmployee(const std::string& rydjxh);
  nlohmann::json* FindItem(nlohmann::json& employee, const std::string& cbxzId);
  void CheckUnit(const nlohmann::json& body, const char* key) const;
  void Touch(nlohmann::json& employee);
  nlohmann::json* FindAssessed(const std::string& dwhdid);
  nlohmann::json* FindArrear(const std::string& yzpzxh, const std::string& yzpzmxxh, const std::string& zsuuid);
  std::string NewNumber(const std::string& prefix);

  std::string Registration(const nlohmann::json& body);
  std::string Rules(const nlohmann::json& body);
  std::string EmployeePage(const std::string& code, const nlohmann::json& body);
  std::string WageDeclaration(const std::string& code, const nlohmann::json& body);
  std::string WageResult(const nlohmann::json& body);
  std::string Assessed(const nlohmann::json& body);
  std::string DailyDeclaration(const nlohmann::json& body);
  std::string DailyResult(const nlohmann::json& body);
  std::string EmployeeLines(const std::string& code, const nlohmann::json& body);
  std::string Void(const nlohmann::json& body);
  std::string VoidResult(const nlohmann::json& body);
  std::string Declared(const nlohmann::json& body);
  std::string Calculated(const nlohmann::json& body);
  std::string Agreements(const nlohmann::json& body);
  std::string Pay(const nlohmann::json& body);
  std::string BatchResult(const std::string& code, const nlohmann::json& body);
  std::string Arrears(const nlohmann::json& body);
  std::string VoidVoucher(const nlohmann::json& body);
  std::string IssueVouchers(const nlohmann::json& body);
  std::string Deduction(const nlohmann::json& body);
  std::string Certificates(const nlohmann::json& body);
  std::string Seal(const nlohmann::json& body);
  std::string Payer(const std::string& code, const nlohmann::json& body);

  nlohmann::json seed_;
  long version_ = 0;
  std::map<std::string, std::deque<TCodeScript>> scripts_;
  std::map<std::string, TPolled> polled_;  // by yblsh
  std::map<std::string, TSubmission> submissions_;
  std::map<std::string, TDeclaration> declarations_;  // by yzpzxh
  std::map<std::string, std::string> dailyByYblsh_;   // yblsh -> yzpzxh
  std::map<std::string, std::string> voids_;          // yblsh -> yzpzxh
  std::map<std::string, TBatch> batches_;             // by yblsh
  std::vector<nlohmann::json> vouchers_;              // issued bank-side vouchers
  long serial_ = 0;
  int pollsBeforeReady_ = 0;
  int pageSize_ = 2;
  int processingQueries_ = 0;
};

}  // namespace sim::authority
