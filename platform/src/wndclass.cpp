#include "win/wndclass.h"

#include <map>
#include <mutex>

#include "win/text.h"

namespace win {
namespace {

struct Entry {
  WNDCLASS wndClass;
  ATOM atom;
};

struct ClassTable {
  std::mutex mutex;
  std::map<std::string, Entry> entries;  // key: ASCII upper-case class name
  ATOM nextAtom = 0xC000;                // Windows gives registered classes atoms from here
};

ClassTable& Table() {
  // Never destroyed, so libraries that unregister at process exit find it still there.
  static ClassTable* table = new ClassTable();
  return *table;
}

}  // namespace

ATOM RegisterClass(const WNDCLASS& wndClass) {
  if (wndClass.lpszClassName.empty() || wndClass.cbClsExtra < 0 || wndClass.cbWndExtra < 0)
    return 0;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.entries.size() >= 0x4000) return 0;  // every atom of the range is in use
  auto [it, added] = table.entries.try_emplace(AsciiUpper(wndClass.lpszClassName), Entry{wndClass, 0});
  if (!added) return 0;
  ATOM atom = table.nextAtom;
  // Atoms are never 0; after 0xFFFF they start again at 0xC000, skipping those in use.
  for (;;) {
    bool used = false;
    for (const auto& [key, e] : table.entries) used = used || e.atom == atom;
    if (!used) break;
    atom = atom == 0xFFFF ? ATOM(0xC000) : ATOM(atom + 1);
  }
  table.nextAtom = atom == 0xFFFF ? ATOM(0xC000) : ATOM(atom + 1);
  it->second.atom = atom;
  return atom;
}

bool UnregisterClass(std::string_view className, HINSTANCE instance) {
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(AsciiUpper(className));
  if (it == table.entries.end() || it->second.wndClass.hInstance != instance) return false;
  table.entries.erase(it);
  return true;
}

bool GetClassInfo(HINSTANCE instance, std::string_view className, WNDCLASS* wndClass) {
  (void)instance;
  ClassTable& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.entries.find(AsciiUpper(className));
  if (it == table.entries.end()) return false;
  if (wndClass) *wndClass = it->second.wndClass;
  return true;
}

}  // namespace win
