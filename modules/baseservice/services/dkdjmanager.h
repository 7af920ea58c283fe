#pragma once
// The reader of the withholding client's local database: for one call it unpacks the
// client's database configuration, opens the database through the client's
// database-manager library (for reading only) and lists the client's active units with
// their latest monthly declaration. Nothing of the client's installation is written.
// Configuration and result are JSON texts. No Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sorrel/interfaces.h"
#include "win/values.h"

namespace baseservice {

// The configuration JSON text in ({"dkdjPath": "<folder>"} or {"dkdjPath": {"path":
// "<folder>"}}, optionally "areaCode", "filterAreaCode", "monthCount"), the result JSON
// text out: "{}" when the database could not be opened, else {"companyList": [...]}.
// Creates a manager, loads and frees it. An exception while the units are read leaves
// through here after the connection was closed.
std::string LoadDKDJData(const std::string& configJson);

// The current date of the reader's month windows (tests pin it); an empty function
// restores the clock.
void SetDKDJToday(std::function<win::TDateTime()> today);

class TDKDJManager {
 public:
  TDKDJManager();
  ~TDKDJManager();
  TDKDJManager(const TDKDJManager&) = delete;
  TDKDJManager& operator=(const TDKDJManager&) = delete;

  // Keeps the configuration, opens the database and lists the units; closes afterwards.
  void Load(const std::string& configJson, std::string& resultJson);
  // 0 when the connection is open, -1 on any failure (logged as the steps say).
  int32_t InitSqlite();
  // Disconnects a connection: 0, or -1 when that raised.
  int32_t Close();
  // Whether the unit declared within the month count (1 when it is not a number).
  bool IsDeclare(std::string_view monthCount, int64_t unitId);
  // The count and amount of the unit's latest monthly declaration of the last twelve
  // months; the texts keep what they had when there is none or it fails.
  void GetLastSalaryStatus(int64_t unitId, std::string& count, std::string& amount);

 private:
  struct TConfig;
  std::string CompanyList();

  std::string folder_;  // the client's installation folder, ending in "/"
  sorrel::Ref<sorrel::IDBService> service_;
  sorrel::Ref<sorrel::IDBMechanism> connection_;
  std::unique_ptr<TConfig> config_;
};

}  // namespace baseservice
