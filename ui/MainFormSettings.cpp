// The main window's settings: read at start-up, written when the window closes.

#include "ui/MainForm.h"

#include "base/AppFolders.h"
#include "base/SettingsLists.h"
#include "firmware/FirmwareClass.h"
#include "ui/AppInfo.h"

#include <QAction>
#include <QComboBox>
#include <exception>
#include <stdexcept>

// Puts the file name in front of each message; the kind passed in decides how AddMessage presents
// it.
void TMainForm::ReportSettingsError(const std::string& what, TMessageKind kind) {
    AddMessage("Settings file " + FSettings.FileName() + ": " + what, kind);
}

// The parts are joined without a separator, so FSettingsDirectory has to end with one.
QString TMainForm::SettingsFileName() const {
    return FSettingsDirectory + AppInfo::ApplicationName + QStringLiteral(".ini");
}

// Creates the folder if needed and reads the file. A failure of either step is reported and
// start-up goes on with default settings.
void TMainForm::LoadSettingsFile() {
    const std::string fileName = SettingsFileName().toStdString();
    try {
        std::string folderError;
        if (!MakeAppFolder(FSettingsDirectory.toStdString(), folderError)) {
            // Thrown so that a missing folder is reported by the same handler as an unreadable
            // file.
            throw std::runtime_error(folderError);
        }
        FSettings.LoadFromFile(fileName);
        // Set only after the whole file was read. SaveSettings writes nothing while it is false,
        // which keeps a file that could not be read from being replaced by defaults.
        FSettingsLoaded = true;
    } catch (const std::exception& e) {
        AddMessage("Settings file " + fileName + " could not be read (" + e.what() +
                       "); default settings are used and the file is left unchanged",
                   mkError);
    }
}

// A value that cannot be read costs only this one setting: it is reported and the default takes
// its place.
std::int32_t TMainForm::ReadSettingsInteger(const std::string& key, std::int32_t def) {
    try {
        return FSettings.ReadInteger(key, def);
    } catch (const std::exception& e) {
        ReportSettingsError(key + ": " + e.what() + ", " + std::to_string(def) + " used instead",
                            mkError);
        return def;
    }
}

// The count is read first and falls back to 0 if it is missing or unreadable.
std::vector<std::string> TMainForm::ReadList(const std::string& countKey,
                                             const std::string& prefix) {
    return ReadSettingsList(FSettings, prefix, ReadSettingsInteger(countKey, 0));
}

void TMainForm::ReadMenuMarks() {
    FUi.MenuDebugLog->setChecked(FSettings.ReadBool("Debug_Log", false));
    FUi.MenuDebugStream->setChecked(FSettings.ReadBool("Debug_Stream", false));
    FUi.MenuLowLevelLog->setChecked(FSettings.ReadBool("LowLevelLog", true));
    // The marks are set first, and the debug outputs are applied only if their mark is on.
    if (FUi.MenuDebugLog->isChecked()) {
        ApplyDebugLog();
    }
    if (FUi.MenuDebugStream->isChecked()) {
        ApplyDebugStream();
    }
    FFirmware->FLowLevelLog = LowLevelLog();
}

void TMainForm::ReadRecentFiles() {
    FRecentFiles = ReadList("FileCount", "File_");
    for (const std::string& file : FRecentFiles) {
        Log(FMainLog, "TMainForm.FormCreate add file " + file);
    }
    FillFileNameComboBox();
}

void TMainForm::ReadIPAddresses() {
    FIPList = ReadList("IPCount", "IP_");
    for (const std::string& address : FIPList) {
        Log(FMainLog, "TMainForm.FormCreate add IP " + address);
    }
    // The address used last. ListDevices selects its entry when neither the former selection, a
    // USB device nor the current host has been chosen.
    FCurrentIP = FSettings.ReadString("IP", "");
    Log(FMainLog, "TMainForm.FormCreate FIP=" + FCurrentIP);
}

// Collects the current state in FSettings first and writes the file in one step at the end. Hosts
// dropped by a failed lookup are no longer in FHostList and so disappear from the saved list.
void TMainForm::SaveSettings() {
    Log(FMainLog, "TMainForm.SaveSettings");
    FSettings.WriteBool("Debug_Log", FUi.MenuDebugLog->isChecked());
    FSettings.WriteBool("Debug_Stream", FUi.MenuDebugStream->isChecked());
    FSettings.WriteBool("LowLevelLog", FUi.MenuLowLevelLog->isChecked());
    WriteSettingsList(FSettings, "FileCount", "File_", FRecentFiles);
    WriteSettingsList(FSettings, "HostCount", "Host_", FHostList);
    FSettings.WriteString("Host", FCurrentHost);
    WriteSettingsList(FSettings, "IPCount", "IP_", FIPList);
    FSettings.WriteString("IP", FCurrentIP);
    FSettings.WriteInteger("Main_Left", x());
    FSettings.WriteInteger("Main_Top", y());
    if (!FSettingsLoaded) {
        Log(FMainLog, "TMainForm.SaveSettings: file not written, it could not be read at start");
        return;
    }
    try {
        // A failed write is reported in a message box and does not leave this method as an
        // exception.
        FSettings.Save();
    } catch (const std::exception& e) {
        ReportSettingsError(std::string("could not be written (") + e.what() + ")", mkErrorBox);
    }
}
