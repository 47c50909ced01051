// The headings of the history table in the window's language. The history
// names its columns in English for both front ends; the marks below give
// lupdate the same texts.

#include "ui/HistoryTitles.h"

#include <QCoreApplication>

namespace {

[[maybe_unused]] constexpr const char* Titles[] = {
    QT_TRANSLATE_NOOP("History", "No."),
    QT_TRANSLATE_NOOP("History", "State"),
    QT_TRANSLATE_NOOP("History", "Start"),
    QT_TRANSLATE_NOOP("History", "End"),
    QT_TRANSLATE_NOOP("History", "Duration (ms)"),
    QT_TRANSLATE_NOOP("History", "Operation"),
    QT_TRANSLATE_NOOP("History", "Station"),
    QT_TRANSLATE_NOOP("History", "Operator"),
    QT_TRANSLATE_NOOP("History", "Front end"),
    QT_TRANSLATE_NOOP("History", "Process"),
    QT_TRANSLATE_NOOP("History", "Kind"),
    QT_TRANSLATE_NOOP("History", "Family"),
    QT_TRANSLATE_NOOP("History", "Serial number"),
    QT_TRANSLATE_NOOP("History", "Address"),
    QT_TRANSLATE_NOOP("History", "Label"),
    QT_TRANSLATE_NOOP("History", "Firmware before"),
    QT_TRANSLATE_NOOP("History", "Firmware after"),
    QT_TRANSLATE_NOOP("History", "File"),
    QT_TRANSLATE_NOOP("History", "File size"),
    QT_TRANSLATE_NOOP("History", "SHA-256"),
    QT_TRANSLATE_NOOP("History", "Configuration items"),
    QT_TRANSLATE_NOOP("History", "Result"),
    QT_TRANSLATE_NOOP("History", "Result text"),
    QT_TRANSLATE_NOOP("History", "Verification"),
    QT_TRANSLATE_NOOP("History", "Verification note"),
    QT_TRANSLATE_NOOP("History", "Changed"),
    QT_TRANSLATE_NOOP("History", "Device state"),
};

} // namespace

QString HistoryTitle(const char* english) {
    return QCoreApplication::translate("History", english);
}
