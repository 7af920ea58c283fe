/*
 * Lets dialog code run in tests without a server, window or clock: a test fills the public fields,
 * hands the object to the code under test, then reads back what was recorded. Wages per office
 * come from offices while insurance items come from the in-memory service, so an employee has to
 * be seeded in both under the same office code. Wage and name lookups with no entry give an empty
 * result. Failures have to be switched on, here for the employee list or through the service's own
 * flags.
 */
#pragma once
// Surroundings of the contribution-wage dialogs over the in-memory declaration service:
// fixed employees, tax-office wages, registrations and period rules, and recorded
// messages ("info:", "error:", "wait:", "close").
#include <map>
#include <string>
#include <vector>

#include "fake_jfgzsb.h"
#include "views/jfgzsb/DialogLogic.h"

namespace jfgzsb_test {

class FakeDlgEnv : public dunmere::jfgzsb::IJfgzsbDlgEnv {
 public:
  sorrel::Ref<FakeJfgzsbService> service{new FakeJfgzsbService()};
  std::string djxh = "D1";
  declservice::TYgcbxxList employees;
  std::map<std::string, std::vector<declservice::TSwjgJfgzEntity>> offices;  // by rydjxh
  declservice::TDwcbxxList registrations;
  bool employeesFail = false;
  // Offices whose annual period is closed, with its first and last month.
  std::map<std::string, std::pair<std::string, std::string>> closedPeriods;
  std::string month = "2024-05";
  std::vector<std::string> events;
  std::vector<std::string> employeeCalls;  // the djxh of each employee list call

  // The standard company: 张三 (E1) at offices A and B, 李四 (E2) and 王五 (E3) at A only.
  void SeedCompany() {
    // Assigning employees and offices replaces them, but AddItem appends, so a second call on the
    // same object would double the items. The items at A all carry 3000, whatever wage offices
    // holds for that employee (E2 has 3500.5 there).
    employees = {Employee("E1", "张三", "110101199001011234"), Employee("E2", "李四", "110101199202022345"),
                 Employee("E3", "王五", "110101199303033456")};
    offices["E1"] = {Office("A", "3000"), Office("B", "4000")};
    offices["E2"] = {Office("A", "3500.5")};
    offices["E3"] = {Office("A", "-1")};
    for (const char* ry : {"E1", "E2", "E3"}) {
      service->AddItem(ry, "A", "10210", "102100100", "3000", "x1", "1021001001");
      service->AddItem(ry, "A", "10310", "103100100", "3000", "x2", "1031001001");
    }
    service->AddItem("E1", "B", "10210", "102100100", "4000", "x3", "1021001001");
  }
  static declservice::TYgcbxxEntity Employee(std::string rydjxh, std::string xm, std::string zjhm) {
    declservice::TYgcbxxEntity e;
    e.rydjxh = std::move(rydjxh);
    e.xm = std::move(xm);
    e.zjhm = std::move(zjhm);
    e.zjlx = "201";
    e.jfzt = 1;
    return e;
  }
  static declservice::TSwjgJfgzEntity Office(std::string swjgdm, std::string_view jfgz) {
    declservice::TSwjgJfgzEntity o;
    o.swjgdm = std::move(swjgdm);
    o.jfgz = *win::Currency::Parse(jfgz);
    return o;
  }

  std::string Djxh() override { return djxh; }
  sorrel::Ref<declservice::IJfgzsbService> JfgzsbService() override { return service; }
  bool Employees(std::string_view d, declservice::TYgcbxxList& list, std::string& error) override {
    // Recorded before the failure check, so a refused load counts as a call too; list is then left
    // as the caller passed it.
    employeeCalls.emplace_back(d);
    if (employeesFail) {
      error = "读取职工失败";
      return false;
    }
    list = employees;
    return true;
  }
  bool SwjgJfgz(std::string_view, std::string_view rydjxh, std::vector<declservice::TSwjgJfgzEntity>& list,
                std::string&) override {
    // Using find instead of [] keeps a lookup from adding an empty entry for an unknown employee.
    auto it = offices.find(std::string(rydjxh));
    list = it == offices.end() ? std::vector<declservice::TSwjgJfgzEntity>{} : it->second;
    return true;
  }
  bool Registrations(std::string_view, declservice::TDwcbxxList& list, std::string&) override {
    list = registrations;
    return true;
  }
  bool IsInPeriod(std::string_view swjgdm, std::string& first, std::string& last) override {
    // An office missing from closedPeriods is open, and first and last stay untouched. With
    // closedPeriods["B"] = {"2024-01", "2024-03"} the call for "B" returns false and fills in
    // those two months.
    auto it = closedPeriods.find(std::string(swjgdm));
    if (it == closedPeriods.end()) return true;
    first = it->second.first;
    last = it->second.second;
    return false;
  }
  std::string DictName(std::string_view kind, std::string_view code) override {
    if (kind == "swjg" && code == "A") return "甲区税务局";
    if (kind == "swjg" && code == "B") return "乙区税务局";
    return "";
  }
  std::string CbxmMc(const std::vector<std::string>& path) override {
    if (path == std::vector<std::string>{"10210"}) return "企业职工基本养老保险";
    if (path == std::vector<std::string>{"10210", "102100100"}) return "养老保险单位缴纳";
    if (path == std::vector<std::string>{"10310"}) return "失业保险";
    if (path == std::vector<std::string>{"10310", "103100100"}) return "失业保险单位缴纳";
    return "";
  }
  // Messages and the wait box share one list, so a test can also check their order, such as
  // "close" coming before "error:".
  void ShowInformation(std::string_view text) override { events.push_back("info:" + std::string(text)); }
  void ShowError(std::string_view text) override { events.push_back("error:" + std::string(text)); }
  void ShowWaitBox(std::string_view text) override { events.push_back("wait:" + std::string(text)); }
  void CloseWaitBox() override { events.push_back("close"); }
  void Delay(uint32_t) override {}
  std::string CurrentMonth() override { return month; }
};

}  // namespace jfgzsb_test
