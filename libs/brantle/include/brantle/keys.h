#pragma once
// The keys the system's ciphers use are settings, read here and nowhere else: section
// [Keys] of "AppComs\Main\ZevoStatic.cfg" in the installation folder. Each key has the
// value of the delivered configuration as its default.
#include <string>
#include <string_view>

namespace brantle {

// The section the keys are read from.
inline constexpr std::string_view kKeysSection = "Keys";

// The value of [Keys] name, or the default when the file, the section or the key is
// missing or the value is empty. The file is that of the installation folder given
// (ending in "/"), else of the running installation (win::InstallDir()).
std::string GetKeySetting(std::string_view name, std::string_view defaultValue,
                          std::string_view installDir = {});

// Key of the parameter text handed to the portal in plug-in mode ("data=").
std::string PluginParamKey();

// Key of the installation's enciphered configuration files ("ConfigFileKey"); it also
// keys the checked containers of the declaration client's database configuration.
std::string ConfigFileKey(std::string_view installDir = {});
// Key of FileEncrypt/FileDecrypt ("FileCipherKey").
std::string FileCipherKey();
// Key of the login token another program hands the portal ("TokenKey", 8 characters).
std::string TokenKey();
// Key of the e-tax password of the command line ("EtaxPasswordKey", 16 characters).
std::string EtaxPasswordKey();
// Key of the proxy password in the common network settings ("ProxyPasswordKey", 16
// characters).
std::string ProxyPasswordKey();
// Key of the short-text cipher EncryptStr/DecryptStr ("ShortTextKey", 16 characters).
std::string ShortTextKey();

// Key of the cloud backup's pack cipher (Blowfish) ("PackCipherKey", 17 characters).
std::string PackCipherKey();

// Key of the local databases ("DatabaseKey"; the default is a demonstration value an
// installation replaces). Never logged.
std::string DatabaseKey(std::string_view installDir = {});
// Key of the declaration client's schema upgrade file "DBUpgrade.dat" ("DBUpgradeKey", 8
// letters; the default is a demonstration value an installation replaces). Never logged.
std::string DBUpgradeKey(std::string_view installDir = {});
// Pass phrase of the per-area merchant-key files "merKey.dat" of the online voucher
// payment ("MerKeyPassPhrase", 8 letters; the default is a demonstration value an
// installation replaces). Never logged.
std::string MerKeyPassPhrase(std::string_view installDir = {});

// The cloud client library and the program agree on these three (defaults chosen once for
// this system; an installation sets its own). None is ever logged.
// The fixed text every call's signature carries ("CloudSignText").
std::string CloudSignText(std::string_view installDir = {});
// The key of the signature's scrambler ("CloudSignKey").
std::string CloudSignKey(std::string_view installDir = {});
// The AES key under which the storage key travels to the library ("CloudStorageKeyKey").
std::string CloudStorageKeyKey(std::string_view installDir = {});

// Product key of the multi-process web library's start configuration ("WebCSProductKey",
// 48 characters; the default is 48 "0" until an installation sets its own). Never logged.
std::string WebCSProductKey(std::string_view installDir = {});

// The keys of the cloud workflow's ciphered passwords in the user's settings (AES): the
// password typed at registration while enabling is pending ("CloudRegisterKey", 14
// characters) and the remembered password ("CloudRememberKey", 13 characters). Never logged.
std::string CloudRegisterKey(std::string_view installDir = {});
std::string CloudRememberKey(std::string_view installDir = {});

// The database file of a connection name, read in one place for every reader of the
// local databases: [Config] "DBFile_<name>" of the service library's settings file
// (sorrelIni; default the installation's "AppModules/DUNLIN/Common/Sorrel.ini"), a
// relative value taken below the installation folder. "DunlinMainCon" defaults to the
// installation folder + "AppModules/DUNLIN/Data/data.db"; another name without a
// setting answers "".
inline constexpr std::string_view kMainConnectionName = "DunlinMainCon";
std::string DatabaseFileOf(std::string_view name, std::string_view sorrelIni = {},
                           std::string_view installDir = {});

}  // namespace brantle
