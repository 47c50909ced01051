// Pramix_FirmwareUpload: the service tool for Pramix measuring devices.
// The log registry exists from the start of the process; the main window
// creates its logs, and the registry closes them after the window is gone.
// --help and --version are answered before Qt starts, without a display.

#include "base/AppFolders.h"
#include "net/HostLookup.h"
#include "ui/AppInfo.h"
#include "ui/MainForm.h"
#include "ui/Translation.h"
#include "ui/WindowCommandLine.h"

#include <QApplication>

#include <iostream>

int main(int argc, char* argv[]) {
    const std::string executableDirectory = ExecutableDirectory();
    if (const std::optional<int> status = AnswerWindowSwitches(
            std::vector<std::string>(argv + 1, argv + argc),
            FindAppFolders(executableDirectory, ProcessEnvironment), std::cout)) {
        return *status;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationName);
    // The language of the system; without a translation the window stays English.
    InstallTranslation(QLocale::system(),
                       TranslationFolders(QString::fromStdString(executableDirectory)));

    TMainForm mainForm(
        QString::fromStdString(executableDirectory), QCoreApplication::arguments().mid(1),
        GetSingleIPFromHost,
        [](const std::string& host, std::string& error) { return GetIPFromHost(host, error); });
    mainForm.show();
    mainForm.LosGehts();
    return QApplication::exec();
}
