#pragma once
// Function configuration of a sub-application: the function file (enciphered XML), its
// records in the sub-application's list, the nodes of the core library's function table,
// and the ".pf" cache kept next to the source while the source is unchanged.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brantle/records.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace corvell {

using TFuncConfigList = std::vector<std::unique_ptr<brantle::TFuncConfig>>;

// The reader of enciphered files (LoadEncryptConfig's signature). Tests install a spy;
// nullptr restores the default.
using TEncryptConfigReader = std::function<int(std::string_view file, std::string& text, std::string& msg,
                                               int* readerCode)>;
void SetEncryptConfigReader(TEncryptConfigReader reader);
int ReadEncryptConfig(std::string_view file, std::string& text, std::string& msg, int* readerCode);

// Deciphers an enciphered XML configuration file (one retry) and parses it. A file that
// cannot be deciphered gives message 101040 ("70017021") and is recorded as a decipher
// failure; one that is no XML document gives 101024 ("70017017"); both are logged.
bool ReadEncipheredXmlConfig(const std::string& path, std::unique_ptr<pugi::xml_document>& doc,
                             pugi::xml_node& root, std::string& msg);

// 32 upper-case hexadecimal digits of the file's MD5 ("" when it cannot be read).
std::string GetFileMD5Text(std::string_view file);
// The file's last-write time in local time as "yyyymmddhhnnss" ("" when it cannot be read).
std::string GetFileTimeText(std::string_view file);
// The cache file of a source: its extension replaced by ".pf".
std::string GetFuncCacheFileName(std::string_view file);
// Key of the cache body ("FuncCacheKey").
std::string FuncCacheKey();

// Reads a function file: from the cache while it matches, else from the source (rewriting
// the cache). Records go into `list`, nodes into the function table under CODE.
bool LoadFuncConfig(std::string_view appCode, std::string_view file, std::string& msg, TFuncConfigList& list,
                    std::string_view subAppName, std::string_view configuredFile);
bool ParseFuncConfigFile(std::string_view appCode, std::string_view file, std::string_view fingerprint,
                         std::string_view timeText, std::string_view configuredFile, std::string& msg,
                         TFuncConfigList& list, std::string_view subAppName);
bool LoadFuncConfigCache(std::string_view appCode, std::string_view cacheFile, std::string& msg,
                         TFuncConfigList& list, std::string_view configuredFile, std::string_view body);

}  // namespace corvell
