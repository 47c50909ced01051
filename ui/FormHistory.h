#pragma once
// The history dialog: the station's write operations in a sortable table with
// the columns of `pramix-fw history`, newest first, filtered by the device
// selected in the window unless "All devices" is checked. And the window's
// part of the history: the recorder of its session's writes and the menu
// entry that opens the dialog.

#include "base/LogUnit.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QTableWidget;
class TPramixFirmwareClass;
class TPramix_BaseDevice;

class TFormHistory : public QDialog {
    Q_OBJECT
public:
    TFormHistory(QWidget* owner, std::string databasePath);

    // Reads the database and shows the rows of `devices` (serial numbers,
    // addresses or labels); with none, or with "All devices" checked, every
    // row.
    void ShowRows(const std::vector<std::string>& devices);

private:
    void Fill();

    const std::string FPath;
    std::vector<std::string> FDevices;
    QTableWidget* FTable;
    QCheckBox* FAllDevices;
    QLabel* FStatus;
};

// The texts that name `device` in the history: its address (network) or its
// serial number (USB); none without a device.
std::vector<std::string> HistoryDeviceTexts(TPramix_BaseDevice* device);

// The history database of the window whose settings and logs are in these
// folders.
std::string WindowHistoryPath(const QString& settingsFolder, const QString& logFolder);

// Records every write of `session` in the database at `databasePath`
// (problems go to `warn` and the log `log`) and adds "History..." to `menu`,
// which opens the dialog for the session's current device.
void AttachHistory(QWidget& owner, QMenu& menu, TPramixFirmwareClass& session,
                   const std::string& databasePath, TLogID log,
                   std::function<void(const std::string&)> warn);
