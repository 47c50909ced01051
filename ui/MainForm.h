#pragma once
// The main window: start-up, menu, message list, progress display and the
// settings that persist between runs.

#include "base/AppSettings.h"
#include "base/LogUnit.h"
#include "base/MessageKind.h"
#include "ui/MainFormControls.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TFormAbout;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Looks up every host name at once; per host its one address, or empty
    // when it does not resolve to exactly one.
    using THostResolver =
        std::function<std::vector<std::string>(const std::vector<std::string>& hostNames)>;

    // executableDirectory: where the settings file and the "Debug" log folder
    // lie; arguments: the command line without the program name.
    TMainForm(const QString& executableDirectory, const QStringList& arguments,
              THostResolver resolveHosts);
    ~TMainForm() override;

    // The start routine, run once after the window is shown.
    void LosGehts();

    // Puts a message line into the list and the main log; mkErrorBox also
    // shows the text, line breaks kept, in a modal error box.
    void AddMessage(const std::string& text, TMessageKind kind);
    // Progress display; processes pending window events afterwards, which
    // keeps the window responsive during long operations.
    void OnProgress(TProgressKind kind, std::int32_t value, const std::string& text);

    // Around every long operation: only Cancel stays usable in between.
    void DisableUI();
    void EnableUI();

    void SaveSettings();

    // The "LowLevel Log" mark of the Help menu: byte dumps of device traffic
    // go to the log while it is set.
    bool LowLevelLog() const;

    TLogID MainLog() const { return FMainLog; }
    TLogID StreamLog() const { return FStreamLog; }
    TLogID StreamDebugLog() const { return FStreamDebugLog; }
    const QString& LogDirectory() const { return FLogDirectory; }
    const std::vector<std::string>& RecentFiles() const { return FRecentFiles; }
    const std::vector<std::string>& HostList() const { return FHostList; }
    const std::vector<std::string>& IPList() const { return FIPList; }
    const std::string& CurrentHost() const { return FCurrentHost; }
    const std::string& CurrentIP() const { return FCurrentIP; }
    // Where the firmware open dialog starts.
    const QString& FirmwareDirectory() const { return FFirmwareDirectory; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QString& executableDirectory, const QStringList& arguments);
    void CreateLogs();
    void PlaceOnScreen();
    void SetNotConnected();

    // Settings, read at start-up.
    void LoadSettingsFile();
    void ReadMenuMarks();
    void ReadRecentFiles();
    void ReadHosts();
    void ReadIPAddresses();
    // The entries "<prefix>0" .. of a list whose length is stored under countKey.
    std::vector<std::string> ReadList(const std::string& countKey, const std::string& prefix);
    std::int32_t ReadSettingsInteger(const std::string& key, std::int32_t def);
    void ReportSettingsError(const std::string& what, TMessageKind kind);

    void MenuClick(QAction* item);
    void ApplyDebugLog();
    void ApplyDebugStream();
    void ShowAbout();
    void ClearMessages();

    TMainFormControls FUi{};
    TFormAbout* FAboutBox = nullptr;
    THostResolver FResolveHosts;

    TLogID FMainLog = -1;
    TLogID FStreamLog = -1;
    TLogID FStreamDebugLog = -1;
    std::vector<std::string> FRecentFiles;
    std::vector<std::string> FHostList;
    std::string FCurrentHost;
    std::vector<std::string> FIPList;
    std::string FCurrentIP;
    QString FLogDirectory;
    QString FExecutableDirectory;
    TAppSettings FSettings;
    // False when the settings file could not be read: it is then left as it
    // is instead of being overwritten with defaults.
    bool FSettingsLoaded = false;
    QString FFirmwareDirectory;
    // Own enabled states of gbSelectDevice, gbChangeConfig, gbFile, StartBtn
    // and CancelBtn, remembered by DisableUI.
    std::array<bool, 5> FSavedEnabled{};
};
