// The database configuration documents: the reader, the typed wrappers and the writer on
// arbitrary text (first byte's bit 0 clear), or the change service on an enciphered file
// of that text (bit 0 set). The writer's text of a document that read must read again.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "brantle/cfgcipher.h"
#include "brantle/keys.h"
#include "installation.h"
#include "split.h"
#include "startup/dbcchange.h"
#include "startup/dbconfig.h"
#include "win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& install = fuzz::Installation();
  const std::uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if (mode & 1) {
    const std::string file =
        fuzz::WriteInstallationFile("DB.dbc", brantle::GetEncryptCfgMemToMem(rest, brantle::FileCipherKey()));
    corvell::TDBCChangeService s;
    s.SetDBCFileName(file);
    s.SetDestRootPath(install + "dest");
    s.SetSourceRootPath(install + "src");
    (void)s.ChangeDBC();
    return 0;
  }

  corvell::TDBConfigDocument d;
  try {
    d = corvell::LoadDBCONFIGBYXML(rest);
  } catch (const std::exception&) {
    return 0;
  }
  if (d.root) {
    auto dbs = d.root.DATABASES();
    for (int i = 0; i < dbs.Count() && i < 64; ++i) {
      auto db = dbs.Item(i);
      (void)db.LOCALDB();
      if (db.HasChildNode("DETAILS")) (void)db.DETAILS().DATASOURCE();
      (void)corvell::TDBCChangeService::ExtractRelativeDBPath(db.LOCALDB());
    }
  }
  std::string text = corvell::GetFormatXmlData(*d.doc, "");
  // Back to the encoding the declaration names, as the change service saves it.
  const std::string enc = corvell::DeclaredXmlEncoding(text);
  if (enc == "GBK" || enc == "GB2312") {
    // A text with no GBK form (bytes the reader took as they were, when the declaration did
    // not open the text) is where the change service's save refuses, leaving the file as it
    // was.
    auto gbk = win::Utf8ToGbk(text);
    if (!gbk) return 0;
    text = std::move(*gbk);
  }
  bool reads = true;
  try {
    auto again = corvell::LoadDBCONFIGBYXML(text);
    FUZZ_CHECK(static_cast<bool>(again.root) == static_cast<bool>(d.root));
  } catch (const std::exception&) {
    reads = false;
  }
  FUZZ_CHECK(reads);
  return 0;
}
