#pragma once
// TDataVO: a bag of named, typed values. Names are found without regard to ASCII case
// and keep the spelling of their first setting; a missing name reads as the default.
// Values read as text convert from their type: integers in decimal, booleans "1"/"0",
// floats in their shortest round-trip form, date-times as "yyyy-mm-dd hh:nn:ss" (with
// ".zzz" when there are milliseconds). Texts read as numbers or booleans are parsed
// (blanks at both ends ignored; booleans take "true"/"false" in any case or an integer,
// non-zero meaning true; date-times also take the text form above); a text that does not
// parse reads as the default. Setting an existing name with another type replaces the
// value in place.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brantle {

class TDataVO {
 public:
  using Value = std::variant<std::string, int64_t, bool, double>;

  void setStringParameter(std::string_view name, std::string_view value);
  void setIntegerParameter(std::string_view name, int64_t value);
  void setBooleanParameter(std::string_view name, bool value);
  void setFloatParameter(std::string_view name, double value);
  void setDateTimeParameter(std::string_view name, double value);  // TDateTime

  std::string getStringParameter(std::string_view name, std::string_view defaultValue = {}) const;
  int64_t getIntegerParameter(std::string_view name, int64_t defaultValue = 0) const;
  bool getBooleanParameter(std::string_view name, bool defaultValue = false) const;
  double getFloatParameter(std::string_view name, double defaultValue = 0) const;
  double getDateTimeParameter(std::string_view name, double defaultValue = 0) const;

  bool exists(std::string_view name) const;
  bool deleteParameter(std::string_view name);  // true when it was there
  void clear();
  int count() const;
  // Name and value by position (insertion order); index out of range gives "".
  std::string nameAt(int index) const;
  std::string valueAt(int index) const;

 private:
  struct Item {
    std::string name;
    Value value;
    bool isDateTime = false;
  };
  int indexOf(std::string_view name) const;
  Item& slot(std::string_view name);
  std::vector<Item> items_;
};

}  // namespace brantle
