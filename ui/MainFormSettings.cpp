// The main window's settings: read at start-up, written when the window closes.

#include "ui/MainForm.h"

#include "ui/AppInfo.h"

#include <QAction>
#include <QComboBox>
#include <exception>

void TMainForm::ReportSettingsError(const std::string& what, TMessageKind kind) {
    AddMessage("Settings file " + FSettings.FileName() + ": " + what, kind);
}

void TMainForm::LoadSettingsFile() {
    const std::string fileName =
        (FExecutableDirectory + AppInfo::ApplicationName + QStringLiteral(".ini")).toStdString();
    try {
        FSettings.LoadFromFile(fileName);
        FSettingsLoaded = true;
    } catch (const std::exception& e) {
        AddMessage("Settings file " + fileName + " could not be read (" + e.what() +
                       "); default settings are used and the file is left unchanged",
                   mkError);
    }
}

std::int32_t TMainForm::ReadSettingsInteger(const std::string& key, std::int32_t def) {
    try {
        return FSettings.ReadInteger(key, def);
    } catch (const std::exception& e) {
        ReportSettingsError(key + ": " + e.what() + ", " + std::to_string(def) + " used instead",
                            mkError);
        return def;
    }
}

std::vector<std::string> TMainForm::ReadList(const std::string& countKey,
                                             const std::string& prefix) {
    std::int32_t count = ReadSettingsInteger(countKey, 0);
    // A list of n entries takes n lines; a larger count cannot be backed by
    // the file, and reading it all would record an empty entry for each index.
    const auto lines = static_cast<std::int64_t>(FSettings.Lines().size());
    if (count > lines) {
        ReportSettingsError(countKey + "=" + std::to_string(count) + " exceeds the " +
                                std::to_string(lines) + " lines of the file; only " +
                                std::to_string(lines) + " entries are read",
                            mkWarning);
        count = static_cast<std::int32_t>(lines);
    }
    std::vector<std::string> values;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string value = FSettings.ReadString(prefix + std::to_string(i), "");
        if (!value.empty()) {
            values.push_back(std::move(value));
        }
    }
    return values;
}

void TMainForm::ReadMenuMarks() {
    FUi.MenuDebugLog->setChecked(FSettings.ReadBool("Debug_Log", false));
    FUi.MenuDebugStream->setChecked(FSettings.ReadBool("Debug_Stream", false));
    FUi.MenuLowLevelLog->setChecked(FSettings.ReadBool("LowLevelLog", true));
    if (FUi.MenuDebugLog->isChecked()) {
        ApplyDebugLog();
    }
    if (FUi.MenuDebugStream->isChecked()) {
        ApplyDebugStream();
    }
}

void TMainForm::ReadRecentFiles() {
    FRecentFiles = ReadList("FileCount", "File_");
    FUi.FileNameComboBox->clear();
    for (const std::string& file : FRecentFiles) {
        Log(FMainLog, "TMainForm.FormCreate add file " + file);
        FUi.FileNameComboBox->addItem(QString::fromStdString(file));
    }
    FUi.FileNameComboBox->setCurrentIndex(FRecentFiles.empty() ? -1 : 0);
}

void TMainForm::ReadHosts() {
    const std::vector<std::string> hosts = ReadList("HostCount", "Host_");
    const std::vector<std::string> addresses = FResolveHosts(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const std::string& host = hosts[i];
        const std::string address = i < addresses.size() ? addresses[i] : std::string();
        if (address.empty()) {
            // Forget the address stored for a host that no longer resolves. Only
            // its own key goes: a prefix match would also take the addresses of
            // longer host names ("plv-1" that of "plv-11") and the window's own
            // keys that start with the name ("I": "IP", "IPCount", "IP_0" ...).
            FSettings.DeleteKey(host);
            continue;
        }
        FSettings.WriteString(host, address);
        FHostList.push_back(host);
        Log(FMainLog, "TMainForm.FormCreate add Host=" + host + ", IP=" + address);
    }
    FCurrentHost = FSettings.ReadString("Host", "");
    Log(FMainLog, "TMainForm.FormCreate FHost=" + FCurrentHost);
}

void TMainForm::ReadIPAddresses() {
    FIPList = ReadList("IPCount", "IP_");
    for (const std::string& address : FIPList) {
        Log(FMainLog, "TMainForm.FormCreate add IP " + address);
    }
    FCurrentIP = FSettings.ReadString("IP", "");
    Log(FMainLog, "TMainForm.FormCreate FIP=" + FCurrentIP);
}

void TMainForm::WriteList(const std::string& countKey, const std::string& prefix,
                          const std::vector<std::string>& values) {
    FSettings.WriteInteger(countKey, static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        FSettings.WriteString(prefix + std::to_string(i), values[i]);
    }
}

void TMainForm::SaveSettings() {
    Log(FMainLog, "TMainForm.SaveSettings");
    FSettings.WriteBool("Debug_Log", FUi.MenuDebugLog->isChecked());
    FSettings.WriteBool("Debug_Stream", FUi.MenuDebugStream->isChecked());
    FSettings.WriteBool("LowLevelLog", FUi.MenuLowLevelLog->isChecked());
    WriteList("FileCount", "File_", FRecentFiles);
    WriteList("HostCount", "Host_", FHostList);
    FSettings.WriteString("Host", FCurrentHost);
    WriteList("IPCount", "IP_", FIPList);
    FSettings.WriteString("IP", FCurrentIP);
    FSettings.WriteInteger("Main_Left", x());
    FSettings.WriteInteger("Main_Top", y());
    if (!FSettingsLoaded) {
        Log(FMainLog, "TMainForm.SaveSettings: file not written, it could not be read at start");
        return;
    }
    try {
        FSettings.Save();
    } catch (const std::exception& e) {
        ReportSettingsError(std::string("could not be written (") + e.what() + ")", mkErrorBox);
    }
}
