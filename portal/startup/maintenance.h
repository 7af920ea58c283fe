#pragma once
// Maintenance around start-up and the close: the automatic backup of the local databases,
// the USB key's mirror repair, the sub-applications' recorded versions and the temporary
// folders of the common root.
#include <functional>
#include <string>

namespace corvell {

// Whether a sub-application (in list order, the base application last) asks for the
// automatic local backup: the first whose "UseAutoBackupLocalDB" is "1" or "2" decides
// from the user's "AutoDBBackup". Never in silent mode.
bool NeedAutoBackupLocalDB();
// The close's backup: 0 after the key device's own backup (frames "A02", "A03", or "A01"
// on the key with its panel), the answer of the portal-modules library's
// "BackupAppDBOnAuto" when the program lies on a fixed drive and a backup is asked for,
// else -1. Never raises.
int AutoBackupLocalDB();
// On the key device, runs the key's repair tool. Never raises.
void BackUpMirrorToPrivate();
// On the key device, records each checked sub-application's descriptor version as its
// [upgradeinfo] "Version" unless the recorded one is as high. Never raises.
void WriteSubAppVerInfo();
// Deletes the common root's "Tavrin/ZevoPortalTemp/" and "Tavrin/LQMHTemp/" (those that
// exist) with their contents.
void ClearTavrinTempDir();

// Whether the folder lies on a fixed (not removable) drive: the block device of its file
// system is not marked removable in /sys; unknown counts as fixed.
bool IsOnFixedDrive(const std::string& path);
// Replaces the probe (tests); nullptr restores IsOnFixedDrive.
void SetFixedDriveProbe(std::function<bool(const std::string& path)> probe);

}  // namespace corvell
