#pragma once
// The download engine's texts and formats: the numbered string table with its built-in
// texts, placeholders, byte counts, rates and durations.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

// Replaces "%k" by the k-th value (from 1), for k from the number of values down to 1, so
// "%1" never eats the start of "%10".
std::string ReplacePlaceholders(std::string_view text, const std::vector<std::string>& values);

// The decimal separator of the user's number format (the environment's locale; "." when it
// names none or one that is not installed).
std::string SystemDecimalSeparator();

class TITDStrings {
 public:
  // The stored texts: the section "Strings", each text under its id in decimal. Created
  // holding the built-in texts.
  TITDStrings();

  // The stored text of the id unless it is "<default>", else the built-in text, else "".
  std::string GetString(int id) const;
  // Stores a text under the id ("<default>" falls back to the built-in text).
  void SetString(int id, std::string_view text);
  // The built-in text of an id ("" for an unknown id), and the built-in ids in table order.
  static std::string BuiltInString(int id);
  static std::vector<int> BuiltInIds();

  // The number text and unit text of a byte count: bytes below 1024; whole kibibytes (cut
  // off) below 1 MiB; mebibytes and, from 1 GiB on, gibibytes with two decimals.
  void FormatSize(std::uint32_t bytes, std::string& number, std::string& unit) const;
  // "<done> <unit> of <total> <unit>" (text 459), or text 460 when the total is missing.
  std::string FormatProgress(std::uint32_t done, std::uint32_t total, bool totalMissing) const;
  // "<number> <unit>/s" (text 458).
  std::string FormatSpeed(std::uint32_t bytesPerSecond) const;
  // A duration given as a fraction of a day: its two largest parts ("1 时, 1 分"), the
  // system's time text when text 461 is "Yes", text 400 when it cannot be shown.
  std::string FormatTime(double days) const;

  // The separator FormatSize writes (the system's; tests set another).
  const std::string& DecimalSeparator() const { return decimalSeparator_; }
  void SetDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }

 private:
  std::string Amount(std::uint32_t n, int one, int other) const;

  std::map<std::string, std::string> strings_;
  std::string decimalSeparator_;
};

}  // namespace corvell
