/*
 * Routes one input by its first byte to the task table reader or to the answer decoder. Text that
 * decodes goes on to the member reader and the masking. A failed decode stops there and hands back
 * its failure text.
 */
#include <string>

#include "baseservice/envelope.h"
#include "baseservice/netcommobj.h"
#include "baseservice/tasktable.h"
#include "steps.h"

namespace fuzz {

TEnvelopeOutcome EnvelopeStep(const std::uint8_t* data, std::size_t size) {
  TEnvelopeOutcome outcome;
  // Without a first byte there is no mode to read, and size - 1 would wrap around.
  if (size == 0) return outcome;
  const std::uint8_t mode = data[0];
  const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace env = baseservice::envelope;

  // This bit outranks the other two: mode 6 parses the table and returns with decoded still false.
  if (mode & 4) {
    ashmeld::TTaskTable table;
    ashmeld::ParseTaskTable(std::string(answer), table);
    for (const auto& [id, task] : table.tasks) (void)table.Find(id);
    (void)env::MaskExchangeText(answer);
    return outcome;
  }

  const env::TClientKeys keys =
      env::ClientKeysFor("M7", [](std::string_view, std::string_view defaultValue) { return std::string(defaultValue); });
  env::TCodingWords words;
  words.acceptEncoding = (mode & 1) ? "gzip" : "";
  words.acceptEncryption = (mode & 2) ? "AES" : "";
  env::TWorkFiles files;  // no BASIC: the file cipher is the service library's
  env::TCodingFailure failure;
  std::string text;
  outcome.decoded = env::DecodeAnswer(answer, words, keys, files, text, failure, env::DefaultMaxInflatedBytes);
  if (!outcome.decoded) {
    outcome.failureText = failure.text;
    return outcome;
  }
  baseservice::TResponseFields fields;
  std::string why;
  (void)baseservice::ReadResponseFields(text, fields, why);
  (void)env::MaskExchangeText(text);
  return outcome;
}

}  // namespace fuzz
