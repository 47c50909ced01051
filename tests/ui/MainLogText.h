#pragma once
// The main log of a window's run (Debug_Log set) in its folder.

#include <QDir>
#include <QFile>
#include <string>

// The text of the one main log below `folder`/Debug; empty without one.
inline std::string MainLogText(const std::string& folder) {
    const QDir debug(QString::fromStdString(folder + "/Debug"));
    const QStringList files =
        debug.entryList({QStringLiteral("Pramix_FirmwareUpload_*.txt")}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(debug.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}
