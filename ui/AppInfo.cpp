/*
 * Composes the tool's title, caption, version and log texts from the build constants and the
 * executable's path, and tests the first argument for a switch.
 */
#include "ui/AppInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace AppInfo {

QString ApplicationTitle() {
    // Cuts at the last dot: "Tool.v5.exe" gives "Tool.v5".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString WindowCaption(const QString& title) {
    return title + QStringLiteral("  - ") + VersionText + QStringLiteral(" ") + DateText;
}

QString AboutVersionLine() {
    return QString(VersionText) + QStringLiteral(",   Date: ") + DateText;
}

QString VersionLogEntry(const QString& executablePath) {
    return executablePath + QStringLiteral(" Version: ") + VersionText + QStringLiteral(" Date: ") +
           DateText;
}

bool HasRefErrorSwitch(const QStringList& arguments) {
    // The emptiness test must stay in front, since first() needs a non-empty list.
    return !arguments.isEmpty() && arguments.first().toLower() == QStringLiteral("-referror");
}

} // namespace AppInfo
