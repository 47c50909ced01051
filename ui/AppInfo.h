#pragma once
// Build constants of the tool and the texts derived from them.

#include <QString>
#include <QStringList>

namespace AppInfo {

// Base name of the settings file and of the log files.
inline constexpr char ApplicationName[] = "Pramix_FirmwareUpload";
inline constexpr char VersionText[] = "5.0.9";
inline constexpr char DateText[] = "2024-06-03";

// The executable's file name without directory and extension.
QString ApplicationTitle();

// Main window caption: title + "  - 5.0.9 2024-06-03".
QString WindowCaption(const QString& title);

// Version line of the About box: "5.0.9,   Date: 2024-06-03".
QString AboutVersionLine();

// First entry of every debug log: the executable path and the version.
QString VersionLogEntry(const QString& executablePath);

// True when the first command-line argument (program name excluded) is
// "-referror" in any letter case.
bool HasRefErrorSwitch(const QStringList& arguments);

} // namespace AppInfo
