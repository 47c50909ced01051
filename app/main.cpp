// Pramix_FirmwareUpload: the service tool for Pramix measuring devices.
// The log registry exists from the start of the process; the main window
// creates its logs, and the registry closes them after the window is gone.

#include "net/HostLookup.h"
#include "ui/AppInfo.h"
#include "ui/MainForm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationName);

    TMainForm mainForm(
        QCoreApplication::applicationDirPath() + QStringLiteral("/"),
        QCoreApplication::arguments().mid(1), GetSingleIPFromHost,
        [](const std::string& host, std::string& error) { return GetIPFromHost(host, error); });
    mainForm.show();
    mainForm.LosGehts();
    return QApplication::exec();
}
