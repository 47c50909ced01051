#pragma once
// The main window: start-up, menu, message list, progress display, the
// settings that persist between runs, and the device list with the display of
// the selected device. It owns the firmware session through which every device
// operation runs.

#include "base/AppSettings.h"
#include "base/LogUnit.h"
#include "base/MessageKind.h"
#include "base/ProgressMeter.h"
#include "firmware/FlashVariables.h"
#include "ui/FormIpInput.h"
#include "ui/MainFormControls.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class TBackgroundHostLookup;
class TFileInspector;
struct TFirmwareInspection;
class TThreadIdleScope;
class TFormAbout;
class TFormHardFeature;
class TFormLogin;
class TFormSelectIPFromHost;
class TFormSplash;
class TPanelKeyFilter;
class QCheckBox;
class QLineEdit;
class QMimeData;
class QDragEnterEvent;
class QDropEvent;
class TPramixFirmwareClass;
class TPramix_BaseDevice;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The one address of a host name, empty when it does not resolve to
    // exactly one. Runs on threads of the window's own, several at once, and
    // must come back soon once `stop` is requested.
    using THostResolver =
        std::function<std::string(const std::string& hostName, std::stop_token stop)>;

    // executableDirectory: where the settings file and the "Debug" log folder
    // lie; arguments: the command line without the program name;
    // resolveHost: the lookup of the remembered hosts, started at start-up;
    // lookupHost: the lookup of a host name the user types.
    TMainForm(const QString& executableDirectory, const QStringList& arguments,
              THostResolver resolveHost, TFormIpInput::THostLookup lookupHost);
    ~TMainForm() override;

    // The start routine, run once after the window is shown.
    void LosGehts();

    // Puts a message line into the list and the main log; mkErrorBox also
    // shows the text, line breaks kept, in a modal error box.
    void AddMessage(const std::string& text, TMessageKind kind);
    // Progress display: the bar, its maximum, and beside the bar the bytes
    // per second and the time left while the operation moves bytes.
    // Processes pending window events afterwards, which keeps the window
    // responsive during long operations.
    void OnProgress(TProgressKind kind, std::int32_t value, const std::string& text);

    // The monotonic milliseconds with which the progress display measures
    // bytes per second and time left; GetTickCount64 unless replaced.
    void SetProgressClock(std::function<std::uint64_t()> clock) {
        FProgressClock = std::move(clock);
    }

    // Around every long operation: only Cancel stays usable in between.
    void DisableUI();
    void EnableUI();

    void SaveSettings();

    // The device list: USB devices, "Network", remembered hosts and addresses;
    // selects an entry and connects to it.
    void ListDevices();
    // Makes the selected entry the current device and connects to it.
    void SelectDevice();
    // Reads the current device's version and configuration and shows them.
    void CheckNewDevice();
    // Reads the configuration of the current device again.
    void ReadConfig();

    // The commands of the window.
    // "Start Update": every check of the panel, the file, the features, the
    // serial number, the network access and the login, then DoUpdate.
    void StartBtnClick();
    // The configuration step, then the firmware or bootloader update or the
    // switch to the factory firmware; the result of the last step.
    std::int32_t DoUpdate();
    void CancelBtnClick();
    void BrowseBtnClick();
    // A file picked in the open dialog or dropped on the window becomes the
    // selected firmware file and the open dialog's folder.
    void ChooseFirmwareFile(const QString& file);
    // The selected file is being read for its summary (MainFormFileSummary.cpp).
    bool FileInspectionRunning() const;
    // The panel's values as a record: the items whose controls are marked
    // changed, with their bits in the changed mask; the invalid inputs joined
    // by ", " in `errorText`. The first bad control gets the focus.
    TPramix_FlashVariables GetConfig(std::string& errorText);

    TPramixFirmwareClass& Firmware() { return *FFirmware; }
    // A device is open for the user's actions: its controls are enabled.
    bool Connected() const { return FConnected; }
    // The configuration panel holds a configuration read from the device.
    bool ConfigurationValid() const { return FConfigValid; }

    // The "LowLevel Log" mark of the Help menu: byte dumps of device traffic
    // go to the log while it is set.
    bool LowLevelLog() const;

    TLogID MainLog() const { return FMainLog; }
    TLogID StreamLog() const { return FStreamLog; }
    TLogID StreamDebugLog() const { return FStreamDebugLog; }
    const QString& LogDirectory() const { return FLogDirectory; }
    // The settings file: in the settings folder, named after the application.
    QString SettingsFileName() const;
    const std::vector<std::string>& RecentFiles() const { return FRecentFiles; }
    const std::vector<std::string>& HostList() const { return FHostList; }
    // Remembered hosts whose lookup has not answered yet; their entries are
    // listed (greyed) and use the address stored for them meanwhile.
    const std::vector<std::string>& PendingHosts() const { return FPendingHosts; }
    const std::vector<std::string>& IPList() const { return FIPList; }
    const std::string& CurrentHost() const { return FCurrentHost; }
    const std::string& CurrentIP() const { return FCurrentIP; }
    // Where the firmware open dialog starts.
    const QString& FirmwareDirectory() const { return FFirmwareDirectory; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // The first show shares the height out between the panel and the messages.
    void showEvent(QShowEvent* event) override;
    // One local file dropped while a firmware file is asked for is chosen.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool TakesDroppedFile(const QMimeData* data) const;
    void FormCreate(const QString& executableDirectory, const QStringList& arguments);
    void CreateLogs();
    void PlaceOnScreen();
    void CreateDialogs(TFormIpInput::THostLookup lookupHost);
    void WireFirmware();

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

    // Remembered hosts, looked up in the background (MainFormHosts.cpp).
    void StartHostLookups();
    void StopHostLookups();
    // The answer for a host, on the window's thread: keeps or drops it.
    void HostAnswered(const std::string& host, const std::string& address);
    // The host needs no answer any more (the user gave its address).
    void EndHostLookup(const std::string& host);
    // Greys the host's entries while its lookup runs, and clears that after.
    void ShowHostEntryState(const std::string& host);

    void MenuClick(QAction* item);
    void ApplyDebugLog();
    void ApplyDebugStream();
    void ShowAbout();
    void ClearMessages();

    // Device list and selection.
    void PortNameComboBoxActivated(int index);
    void PortNameComboBoxChange();
    // The address of the "Network" entry, asked from the user; Cancel
    // changes nothing.
    void AskNetworkAddress();
    // Adds the host or address to its list and entries when it is new and
    // selects its entry.
    void SelectRemembered(std::vector<std::string>& names, const std::string& prefix,
                          const std::string& name);
    void SelectNetworkEntry(const std::string& text);
    std::shared_ptr<TPramix_BaseDevice> NetworkDeviceForCurrentAddress();
    // Missing hardware features: taken from the version, asked or reported.
    void CheckHardFeature(const char* operation, std::int32_t result, const std::string& errorText);
    // The features the user names in the hardware-feature dialog; false on Cancel.
    bool AskHardFeature(const std::string& text, std::uint16_t& features);
    // The version names hardware features (non-zero, below 8000 hexadecimal).
    bool VersionFeaturesKnown() const;
    void ReadConfigBtnClick();
    bool IsESPDevice() const;

    // The banner of the last write's outcome (MainFormResult.cpp).
    // `startedBefore`: the record's start before the command; a record that
    // did not start since is not shown.
    void ShowOutcome(std::int64_t startedBefore);

    // Commands (MainFormStart.cpp, MainFormUpdate.cpp).
    void WireCommands();
    // The line of 50 asterisks that follows a shown error in the log.
    void AsteriskLine();
    // The checks of StartBtnClick before anything is sent; false stops.
    bool CheckStartInputs(TPramix_FlashVariables& record, const std::string& configErrors);
    // Modal boxes: a Yes/No question (true for Yes) and a text to confirm.
    bool Confirm(const std::string& text);
    void Inform(const std::string& text);
    // The configuration step of DoUpdate; true when the command goes on.
    bool UpdateConfiguration(std::int32_t& result);
    void TakeNewNetworkAddress();
    std::int32_t UpdateFirmware();
    // For an ESP device: asks whether to send a file the update would refuse or
    // leave unchanged; true for Yes.
    bool ForceESPImage(const std::string& file);
    // The file box's text, the file to update with.
    std::string SelectedFile() const;
    void FillFileNameComboBox();
    // The summary of the selected file under its name: read on a thread of
    // its own whenever the file box shows another file.
    void WireFileSummary();
    void InspectSelectedFile();
    void ShowFileSummary(const QString& file, const TFirmwareInspection& inspection);
    // Moves `file` to the front of the recent files.
    void RememberFile(const std::string& file);

    // Panel (MainFormPanel.cpp).
    void CheckBoxClick(QCheckBox* box);
    void EditChange(QLineEdit* edit);
    void ComboChange(QWidget* combo);
    void CheckBoxCANClick(QCheckBox* box);
    void RaioIPClick();
    // The ESP address edits are usable exactly with a static address.
    void EnableStaticIPEdits();
    // The device's value of a filtered edit, shown again after Escape.
    void RestoreDeviceValue(QLineEdit* edit);

    // Control states.
    void SetConnectState(bool connected, bool bootloaderAllowed);
    void SetConfigValid(bool valid);
    void UpdateVersionControls();

    // Device display and configuration panel.
    void ClearDeviceLabels();
    void ShowVersionLabels();
    void ShowHardwareLabel();
    void ShowConfigPanelOf(bool esp);
    void ClearConfigPanel();
    void ShowConfiguration();

    TMainFormControls FUi{};
    TFormAbout* FAboutBox = nullptr;
    TFormSelectIPFromHost* FSelectIPFromHost = nullptr;
    TFormIpInput* FIpInput = nullptr;
    // Asks the password of a network device before an update.
    TFormLogin* FLogin = nullptr;
    TFormHardFeature* FHardFeature = nullptr;
    TFormSplash* FSplash = nullptr;
    // The window's thread processes its events while a device operation
    // sleeps or waits for a ping, so the window never freezes.
    std::unique_ptr<TThreadIdleScope> FIdleScope;
    THostResolver FResolveHost;
    std::unique_ptr<TBackgroundHostLookup> FHostLookup;
    std::vector<std::string> FPendingHosts;
    TFileInspector* FFileInspector = nullptr;

    TLogID FMainLog = -1;
    TLogID FStreamLog = -1;
    TLogID FStreamDebugLog = -1;
    std::vector<std::string> FRecentFiles;
    std::vector<std::string> FHostList;
    std::string FCurrentHost;
    std::vector<std::string> FIPList;
    std::string FCurrentIP;
    QString FLogDirectory;
    QString FSettingsDirectory;
    TAppSettings FSettings;
    // False when the settings file could not be read: it is then left as it
    // is instead of being overwritten with defaults.
    bool FSettingsLoaded = false;
    QString FFirmwareDirectory;
    // Own enabled states of gbSelectDevice, gbChangeConfig, gbFile, StartBtn
    // and CancelBtn, remembered by DisableUI.
    std::array<bool, 5> FSavedEnabled{};
    TProgressMeter FProgressMeter;
    std::function<std::uint64_t()> FProgressClock;

    std::unique_ptr<TPramixFirmwareClass> FFirmware;
    // The selected device; a USB device object is also held by its list entry.
    std::shared_ptr<TPramix_BaseDevice> FCurrentDevice;
    // The device objects of the USB entries, which come first in the list.
    std::vector<std::shared_ptr<TPramix_BaseDevice>> FUsbEntries;
    // The entry that SelectDevice last worked on.
    int FSelectedIndex = -1;
    bool FConnected = false;
    bool FBootloaderAllowed = false;
    bool FConfigValid = false;

    // The configuration taken by the last "Start Update" (Valid: taken).
    TPramix_FlashVariables FConfigCopy;
    // After a successful update the device is read again, its configuration
    // included, when the same entry is selected.
    bool FForceRead = false;
    std::string FForceReadEntry;
    // The login password of the selected network device, once asked.
    std::optional<std::uint32_t> FLoginPassword;
    // Cancel was pressed during the running command; kept across its steps,
    // which each start with the session's flag cleared.
    bool FCancelRequested = false;
    TPanelKeyFilter* FKeyFilter = nullptr;
    bool FPanelFitted = false;
};
