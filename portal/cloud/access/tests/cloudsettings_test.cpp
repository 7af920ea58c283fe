// The user's cloud settings: where the file lies, the registration state store, the
// remembered password, the key settings, the file's mode and that no password stays in the
// clear anywhere in the installation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "access/cloudsettings.h"
#include "brantle/aes.h"
#include "brantle/keys.h"
#include "brantle/records.h"
#include "hosting/appcontainer.h"
#include "win/ini.h"
#include "win/paths.h"

namespace corvell::cloud {
namespace {

namespace fs = std::filesystem;

// Section names are built from this number, "C_", "Act_" and "DT_" followed by it, and it is
// itself the entry name under "TavrinCloudTemp" and "Nimbra".
const std::string kNsrsbh = "91440300MA5TEST01X";
// Files and stored values are searched for exactly this text, so it has to be something that would
// not turn up in a section name or a ciphertext by chance.
const std::string kPassword = "Secr3t-Pw!9";

// Binary mode keeps the bytes as they lie on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives every test an installation tree of its own under a fresh temporary folder. The
// installation folder, the current sub-application and the frame tables are process-wide, so
// whatever a test changes there has to be undone before the next one runs.
class CloudSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cloudsettings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    top_ = pattern;
    // The closing slash matters: paths are formed below by plain concatenation.
    install_ = top_ + "/inst/";
    fs::create_directories(install_ + "AppComs/Main");
    fs::create_directories(install_ + "Log");
    win::SetInstallDir(install_);
    file_ = install_ + "AppComs/Main/UserConfig.ini";
  }
  // A record for "M7" or a current sub-application left behind would send the next test's settings
  // to another folder.
  void TearDown() override {
    HostState().gsCurSubAppCode.clear();
    auto& t = brantle::FrameTables();
    t.gsSubAppInfoList.clear();
    t.gsSubInfoIndexs.clear();
    win::SetInstallDir("");
    // The error_code overload of remove_all reports a failed removal through ec, so cleaning up
    // does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(top_, ec);
  }

  std::string Value(const std::string& section, const std::string& key) {
    return win::GetPrivateProfileString(section, key, "<none>", file_);
  }
  // Writes straight to the file, past the settings class, to plant entries it would not write
  // itself. A failed ASSERT here leaves this helper but not the calling test.
  void Put(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(win::WritePrivateProfileString(section, key, value, file_));
  }

  std::string top_, install_, file_;
  // Constructed before SetUp runs, when the temporary installation is not set yet. It therefore
  // works only because a default-constructed object looks up its file on access rather than in its
  // constructor.
  TCloudSettings settings_;
};

TEST_F(CloudSettingsTest, FileIsInTheCurrentSubApplicationsUserConfigurationFolderElseTheInstallations) {
  EXPECT_EQ(CloudUserConfigFile(), file_);
  EXPECT_EQ(settings_.FileName(), file_);

  // The record uses backslashes and names a different file, M7User.ini. Of UserConfigFile only the
  // folder counts: "M7\" and "Config\" give M7/Config/, and the file name stays UserConfig.ini.
  auto rec = std::make_unique<brantle::TSubAppInfo>();
  rec->SubAppCode = "M7";
  rec->RootPath = "M7\\";
  rec->UserConfigFile = "Config\\M7User.ini";
  auto& t = brantle::FrameTables();
  // The record and its code are added as a pair, so both stand at position 0 of their lists.
  t.gsSubAppInfoList.push_back(std::move(rec));
  t.gsSubInfoIndexs.push_back("M7");
  fs::create_directories(install_ + "M7/Config");
  HostState().gsCurSubAppCode = "M7";
  EXPECT_EQ(CloudUserConfigFile(), install_ + "M7/Config/UserConfig.ini");
  // Chosen anew on every access.
  ASSERT_TRUE(StoreCloudRegState(kNsrsbh, kRegisterStateDisablePending));
  // 2 is the stored number of kRegisterStateDisablePending; the -1 would show that the entry is
  // missing from this file.
  EXPECT_EQ(win::GetPrivateProfileInt("TavrinCloudTemp", kNsrsbh, -1, install_ + "M7/Config/UserConfig.ini"), 2);
  HostState().gsCurSubAppCode = "ZZ";  // no record: the installation's folder
  EXPECT_EQ(CloudUserConfigFile(), file_);
  // The state written a moment ago lies in M7's file, so after the switch back to the
  // installation's folder the same company reads as having none.
  EXPECT_EQ(ReadCloudRegState(kNsrsbh).state, 0);
}

TEST_F(CloudSettingsTest, PendingStateKeepsTheTypedValuesWithThePasswordCiphered) {
  ASSERT_TRUE(settings_.StoreCloudRegState(kNsrsbh, kRegisterStateEnablePending, "13800000000", "001", kPassword));
  EXPECT_EQ(Value("TavrinCloudTemp", kNsrsbh), "1");
  const std::string section = "C_" + kNsrsbh;
  EXPECT_EQ(Value(section, "Mobile"), "13800000000");
  EXPECT_EQ(Value(section, "Account"), "001");
  // The stored password is checked twice: it must not contain the clear text, and it must decipher
  // with the default registration key. The second check fixes the key and the cipher, so changing
  // either would make existing files unreadable.
  const std::string stored = Value(section, "Pwd");
  EXPECT_NE(stored, kPassword);
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  EXPECT_EQ(brantle::Aes::DecryptString(stored, "CloudRegKey014", 0, 0), kPassword);

  const TCloudRegState s = settings_.ReadCloudRegState(kNsrsbh);
  EXPECT_EQ(s.state, kRegisterStateEnablePending);
  EXPECT_EQ(s.mobile, "13800000000");
  EXPECT_EQ(s.account, "001");
  EXPECT_EQ(s.password, kPassword);

  // The settled state erases the pending values.
  ASSERT_TRUE(settings_.StoreCloudRegState(kNsrsbh, kRegisterStateSettled, "x", "y", "z"));
  // A state is stored as its decimal number, 1003 for the settled one and 1 for the pending one
  // above.
  EXPECT_EQ(Value("TavrinCloudTemp", kNsrsbh), "1003");
  // The whole section has to be gone, not just emptied, and the "x", "y" and "z" passed along with
  // the settled state must not have been written.
  EXPECT_FALSE(win::TIniFile(file_).SectionExists(section));
  const TCloudRegState settled = settings_.ReadCloudRegState(kNsrsbh);
  EXPECT_EQ(settled.state, kRegisterStateSettled);
  EXPECT_EQ(settled.mobile, "");
  EXPECT_EQ(settled.password, "");
}

TEST_F(CloudSettingsTest, AbsentStateReadsZeroAndAnEmptyPasswordIsWrittenEmpty) {
  const TCloudRegState none = settings_.ReadCloudRegState(kNsrsbh);
  EXPECT_EQ(none.state, kRegisterStateNone);
  // A missing section gives empty texts rather than an error, so a caller can read before anything
  // was ever stored.
  EXPECT_EQ(none.account, "");
  EXPECT_FALSE(fs::exists(file_));  // reading creates nothing

  ASSERT_TRUE(settings_.StoreCloudRegState(kNsrsbh, kRegisterStateDisablePending, "", "", ""));
  EXPECT_EQ(Value("C_" + kNsrsbh, "Pwd"), "");
  EXPECT_EQ(settings_.ReadCloudRegState(kNsrsbh).state, kRegisterStateDisablePending);
  // Another company is untouched.
  EXPECT_EQ(settings_.ReadCloudRegState("91OTHER").state, kRegisterStateNone);
  // No taxpayer number: nothing is written.
  EXPECT_FALSE(settings_.StoreCloudRegState("", kRegisterStateEnablePending, "", "001", kPassword));
}

TEST_F(CloudSettingsTest, PasswordThatCannotBeDecipheredReadsEmpty) {
  // A well-formed ciphertext made with another key: it passes the decoding step and can fail no
  // earlier than the deciphering.
  const std::string underOtherKey = brantle::Aes::EncryptString(kPassword, "SomeOtherKey99", 0, 0);
  // The texts fail at different depths: characters outside base64, four characters that hold at
  // most three bytes and so less than an AES block, 24 characters that hold exactly one 16-byte
  // block, a foreign key, and padding alone.
  for (const std::string damaged : {std::string("not base64 !"), std::string("QUJD"), std::string("AAAAAAAAAAAAAAAAAAAAAA=="),
                                    underOtherKey, std::string("====")}) {
    SCOPED_TRACE(damaged);
    // Stored afresh in each round, so that the password entries planted next are the one thing
    // damaged. State and account must still be read correctly beside them.
    ASSERT_TRUE(settings_.StoreCloudRegState(kNsrsbh, kRegisterStateEnablePending, "13800000000", "001", kPassword));
    Put("C_" + kNsrsbh, "Pwd", damaged);
    Put(RememberedSection(kNsrsbh), "Reb", "1");
    Put(RememberedSection(kNsrsbh), "pwd", damaged);
    const TCloudRegState s = settings_.ReadCloudRegState(kNsrsbh);
    EXPECT_EQ(s.state, kRegisterStateEnablePending);
    EXPECT_EQ(s.account, "001");
    EXPECT_EQ(s.password, "");
    // Preset to a text so that the check below shows the output being cleared and not merely left
    // alone.
    std::string account, password = "left";
    // The result follows the "Reb" flag, not the password: it is true here although the password
    // comes back empty.
    EXPECT_TRUE(settings_.LoadRememberedPassword(kNsrsbh, account, password));
    EXPECT_EQ(password, "");
  }
}

TEST_F(CloudSettingsTest, RememberedPasswordRoundTripsAndForgettingStoresAnEmptyPassword) {
  std::string account = "x", password = "y";
  // With nothing stored the call returns false but still sets both outputs, the account to its
  // default "001" and the password to empty. The presets "x" and "y" must not survive.
  EXPECT_FALSE(settings_.LoadRememberedPassword(kNsrsbh, account, password));
  EXPECT_EQ(account, "001");
  EXPECT_EQ(password, "");

  ASSERT_TRUE(settings_.SaveRememberedPassword(kNsrsbh, "002", kPassword, true));
  const std::string section = "Act_" + kNsrsbh;
  EXPECT_EQ(Value(section, "Reb"), "1");
  EXPECT_EQ(Value(section, "act"), "002");
  const std::string stored = Value(section, "pwd");
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
  // The remembered password has a key of its own, different from the one used for the pending
  // registration values.
  EXPECT_EQ(brantle::Aes::DecryptString(stored, "CloudRemKey13", 0, 0), kPassword);
  EXPECT_TRUE(settings_.LoadRememberedPassword(kNsrsbh, account, password));
  EXPECT_EQ(account, "002");
  EXPECT_EQ(password, kPassword);

  // Not remembered: "Reb" false, an empty "pwd", the account left as it was.
  ASSERT_TRUE(settings_.SaveRememberedPassword(kNsrsbh, "003", kPassword, false));
  EXPECT_EQ(Value(section, "Reb"), "0");
  EXPECT_EQ(Value(section, "pwd"), "");
  // The "003" given with the forgetting call is not written; the file keeps the account of the
  // last remembered save.
  EXPECT_EQ(Value(section, "act"), "002");
  // Although "act" still holds "002", a password that is not remembered gives the default account
  // "001".
  EXPECT_FALSE(settings_.LoadRememberedPassword(kNsrsbh, account, password));
  EXPECT_EQ(account, "001");
  EXPECT_EQ(password, "");

  // Remembered without an account entry: "001".
  Put(section, "Reb", "1");
  // Passing nullopt deletes the entry, which is a different case from storing an empty account.
  ASSERT_TRUE(win::WritePrivateProfileString(section, "act", std::nullopt, file_));
  EXPECT_TRUE(settings_.LoadRememberedPassword(kNsrsbh, account, password));
  EXPECT_EQ(account, "001");
}

TEST_F(CloudSettingsTest, RememberedSectionNameHasAtMost34Characters) {
  EXPECT_EQ(RememberedSection("91X"), "Act_91X");
  // 40 digits are cut to 30, because "Act_" takes four of the 34 characters.
  const std::string longNumber(40, '9');
  EXPECT_EQ(RememberedSection(longNumber), "Act_" + std::string(30, '9'));
  // Characters, not bytes.
  std::string wide;
  // 35 characters of three UTF-8 bytes each make 105 bytes. The cut keeps 30 of them, so the name
  // is 4 + 90 = 94 bytes long; a limit counted in bytes would give 34.
  for (int i = 0; i < 35; ++i) wide += "税";
  const std::string cut = RememberedSection(wide);
  EXPECT_EQ(cut.size(), 4 + 30 * std::string("税").size());
  // Saving and loading must shorten the number in the same way, or the load would look in a
  // section that was never written.
  ASSERT_TRUE(settings_.SaveRememberedPassword(longNumber, "001", kPassword, true));
  std::string account, password;
  EXPECT_TRUE(settings_.LoadRememberedPassword(longNumber, account, password));
  EXPECT_EQ(password, kPassword);
  EXPECT_EQ(Value("Act_" + std::string(30, '9'), "Reb"), "1");
}

TEST_F(CloudSettingsTest, CipherKeysAreInstallationSettings) {
  // The defaults are read once before the overrides are written, so the test also shows that a key
  // read earlier is not kept for the rest of the process.
  EXPECT_EQ(brantle::CloudRegisterKey(), "CloudRegKey014");
  EXPECT_EQ(brantle::CloudRememberKey(), "CloudRemKey13");
  ASSERT_TRUE(win::WritePrivateProfileString("Keys", "CloudRegisterKey", "OwnRegKey12345",
                                             install_ + "AppComs/Main/ZevoStatic.cfg"));
  ASSERT_TRUE(win::WritePrivateProfileString("Keys", "CloudRememberKey", "OwnRemKey1234",
                                             install_ + "AppComs/Main/ZevoStatic.cfg"));
  ASSERT_TRUE(settings_.StoreCloudRegState(kNsrsbh, kRegisterStateEnablePending, "", "001", kPassword));
  ASSERT_TRUE(settings_.SaveRememberedPassword(kNsrsbh, "001", kPassword, true));
  EXPECT_EQ(brantle::Aes::DecryptString(Value("C_" + kNsrsbh, "Pwd"), "OwnRegKey12345", 0, 0), kPassword);
  EXPECT_EQ(brantle::Aes::DecryptString(Value("Act_" + kNsrsbh, "pwd"), "OwnRemKey1234", 0, 0), kPassword);
  // Reading back has to pick up the same overridden key as writing did.
  EXPECT_EQ(settings_.ReadCloudRegState(kNsrsbh).password, kPassword);
}

TEST_F(CloudSettingsTest, NewFileIsPrivateAndStaysSoAcrossWrites) {
  const std::string sub = install_ + "Sub/Deep/UserConfig.ini";
  // A path given to the constructor is used as it stands, in place of the sub-application's
  // folder. Sub/Deep does not exist yet.
  TCloudSettings other(sub);
  ASSERT_TRUE(other.WriteLastAnswerMonth(kNsrsbh, "202612"));  // its folder is created
  struct stat st {};
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  // The mask 07777 also covers the set-user, set-group and sticky bits, so the mode must be
  // exactly read and write for the owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(other.StoreCloudRegState(kNsrsbh, kRegisterStateEnablePending, "", "001", kPassword));
  ASSERT_TRUE(other.SaveRememberedPassword(kNsrsbh, "001", kPassword, true));
  // The mode is checked again after more writes, since a write that puts a new file in place of
  // the old one brings the new file's mode with it.
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(other.ReadLastAnswerMonth(kNsrsbh), "202612");
  EXPECT_EQ(win::GetPrivateProfileString("DT_" + kNsrsbh, "date", "", sub), "202612");
  // Nothing but the file is left in the folder (the atomic writes' temporaries are gone).
  int entries = 0;
  for (const auto& e : fs::directory_iterator(install_ + "Sub/Deep")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Three answers, not a yes or no: 0 for no entry, 1 for a stored "1" and 2 for a stored "0". A
// caller that tests the result as a boolean would take "off" for "on".
TEST_F(CloudSettingsTest, CompanyCloudSwitchIsAbsentOnOrOff) {
  EXPECT_EQ(settings_.ReadCloudSwitch(kNsrsbh), 0);
  Put("Nimbra", kNsrsbh, "1");
  EXPECT_EQ(settings_.ReadCloudSwitch(kNsrsbh), 1);
  Put("Nimbra", kNsrsbh, "0");
  EXPECT_EQ(settings_.ReadCloudSwitch(kNsrsbh), 2);
  EXPECT_EQ(settings_.ReadCloudSwitch("91OTHER"), 0);
}

TEST_F(CloudSettingsTest, NoPasswordInTheClearAnywhereInTheInstallation) {
  ASSERT_TRUE(StoreCloudRegState(kNsrsbh, kRegisterStateEnablePending, "13800000000", "001", kPassword));
  ASSERT_TRUE(SaveRememberedPassword(kNsrsbh, "001", kPassword, true));
  std::string account, password;
  ASSERT_TRUE(LoadRememberedPassword(kNsrsbh, account, password));
  ASSERT_EQ(ReadCloudRegState(kNsrsbh).password, kPassword);
  // Settling erases the pending copy, but the remembered password is still in the file, so the
  // search below has a ciphered password to look at.
  ASSERT_TRUE(StoreCloudRegState(kNsrsbh, kRegisterStateSettled));
  int files = 0;
  // The walk starts at the temporary top folder and not at the installation, so a file written
  // beside it would be found too.
  for (const auto& e : fs::recursive_directory_iterator(top_)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(ReadAll(e.path().string()).find(kPassword), std::string::npos) << e.path();
  }
  // Without this the test would pass if no file had been written at all.
  EXPECT_GE(files, 1);
}

}  // namespace
}  // namespace corvell::cloud
