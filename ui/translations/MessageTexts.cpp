// The messages of the message list that the translations cover. lupdate
// takes them from the QT_TRANSLATE_NOOP marks into the .ts files of this
// folder; a message built from a device's own text (an error answer, a
// version string) is shown in English apart from its fixed part.

#include "ui/MessageTexts.h"
#include "ui/MessagePattern.h"

#include <QCoreApplication>

namespace {

// Fixed texts: only for lupdate; the lookup is by the text itself.
[[maybe_unused]] constexpr const char* FixedMessages[] = {
    QT_TRANSLATE_NOOP("Messages",
                      "Device reset failed. Please re-power Pramix device and then click ok."),
    QT_TRANSLATE_NOOP("Messages", "Firmware update canceled"),
    QT_TRANSLATE_NOOP("Messages", "Firmware update was successful"),
    QT_TRANSLATE_NOOP("Messages", "Host name missing"),
    QT_TRANSLATE_NOOP("Messages", "Please retry: click refresh button"),
    QT_TRANSLATE_NOOP("Messages", "Reading configuration via network not supported"),
    QT_TRANSLATE_NOOP("Messages", "Switch back to factory firmware canceled"),
    QT_TRANSLATE_NOOP("Messages", "Firmware configuration set"),
    QT_TRANSLATE_NOOP("Messages", "Firmware configuration already set; remain unchanged"),
    QT_TRANSLATE_NOOP("Messages", "Canceled by user"),
    QT_TRANSLATE_NOOP("Messages", "Reading configuration..."),
    QT_TRANSLATE_NOOP("Messages", "Reading configuration failed"),
    QT_TRANSLATE_NOOP("Messages", "Reading firmware version..."),
    QT_TRANSLATE_NOOP("Messages", "Reading successful"),
    QT_TRANSLATE_NOOP("Messages", "Writing configuration..."),
    QT_TRANSLATE_NOOP("Messages", "Writing successful"),
    QT_TRANSLATE_NOOP("Messages", "Update Firmware..."),
    QT_TRANSLATE_NOOP("Messages", "Verifying flash..."),
    QT_TRANSLATE_NOOP("Messages", "Programming finished"),
    QT_TRANSLATE_NOOP("Messages", "Waiting for device reset..."),
    QT_TRANSLATE_NOOP("Messages", "Reset Pramix device..."),
    QT_TRANSLATE_NOOP("Messages", "Pramix application ready"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting user code..."),
    QT_TRANSLATE_NOOP("Messages", "The device already holds this firmware"),
    QT_TRANSLATE_NOOP("Messages", "Switched back to factory partition"),
    QT_TRANSLATE_NOOP("Messages", "Please re-power Pramix Device and click Refresh button"),
    QT_TRANSLATE_NOOP("Messages", "Please re-power Pramix Devices and click Refresh button"),
    QT_TRANSLATE_NOOP("Messages", "Can not write to device!"),
    QT_TRANSLATE_NOOP("Messages", "Unknown hardware configuration!"),
    QT_TRANSLATE_NOOP("Messages", "Please read configuration from device."),
    QT_TRANSLATE_NOOP("Messages", "Please contact Pramix"),
    QT_TRANSLATE_NOOP("Messages", "WARNING: Device Feature missing!"),
    QT_TRANSLATE_NOOP("Messages", "invalid IP"),
    QT_TRANSLATE_NOOP("Messages", "IP not selected"),
    QT_TRANSLATE_NOOP("Messages", "Password input missing"),
    QT_TRANSLATE_NOOP("Messages", "Do you really want to clear the nickname?"),
    QT_TRANSLATE_NOOP("Messages", "The device already holds this firmware. Write it anyway?"),
    QT_TRANSLATE_NOOP("Messages", "The device already holds this firmware: nothing was written"),
    QT_TRANSLATE_NOOP("Messages", "This is not an ESP image (it looks like an S-record file)"),
    QT_TRANSLATE_NOOP("Messages", "This is not an S-record file (it looks like an ESP image)"),
};

// Patterns: the parts in their places stay as they are (file names,
// addresses, and the device's or the system's own error texts).
constexpr const char* Patterns[] = {
    QT_TRANSLATE_NOOP("Messages", "Update failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Reading the device failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Reading the configuration failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "USB devices cannot be listed: %1"),
    QT_TRANSLATE_NOOP("Messages", "USB state of Pramix Device %1 is invalid."),
    QT_TRANSLATE_NOOP("Messages", "Error during firmware update: %1"),
    QT_TRANSLATE_NOOP("Messages", "Error during setting firmware configuration: %1"),
    QT_TRANSLATE_NOOP("Messages", "Firmware version: %1"),
    QT_TRANSLATE_NOOP("Messages", "Device Version String: %1"),
    QT_TRANSLATE_NOOP("Messages", "Host %1 not found"),
    QT_TRANSLATE_NOOP("Messages", "\"$%1\" is an invalid integer"),
    QT_TRANSLATE_NOOP("Messages", "Disconnected from %1"),
    QT_TRANSLATE_NOOP("Messages", "Connected to %1"),
    QT_TRANSLATE_NOOP("Messages",
                      "No device answers at %1, port %2. Check the address and that the device "
                      "is switched on and connected."),
    QT_TRANSLATE_NOOP("Messages", "This computer has no network route to %1. Check its network "
                                  "connection and the address."),
    QT_TRANSLATE_NOOP("Messages",
                      "The connection to %1, port %2 failed (%3). Check the address and the "
                      "network."),
    // Why a picked file is refused (the summary under the file's name).
    QT_TRANSLATE_NOOP("Messages", "Neither an S-record file nor an ESP application image: %1"),
    QT_TRANSLATE_NOOP("Messages", "Not a firmware file: %1 is empty"),
    QT_TRANSLATE_NOOP("Messages", "Not a firmware file: %1 is larger than any %2 can be (%3)"),
    QT_TRANSLATE_NOOP("Messages", "Error on opening file: %1"),
    // The result banner.
    QT_TRANSLATE_NOOP("Messages",
                      "Firmware %1 written and verified. The device restarted and runs %2."),
    QT_TRANSLATE_NOOP("Messages", "Configuration written. The device restarted and runs %1."),
    QT_TRANSLATE_NOOP("Messages", "Nothing to change: the device already holds this and runs %1."),
    QT_TRANSLATE_NOOP("Messages", "Canceled before programming. Nothing was written; the device "
                                  "was reset and runs %1."),
    QT_TRANSLATE_NOOP("Messages", "Failed: %1 The device was not reset."),
    QT_TRANSLATE_NOOP("Messages", "Failed: %1 The device was reset and runs %2."),
};

} // namespace

const std::vector<std::string>& MessagePatterns() {
    static const std::vector<std::string> patterns(std::begin(Patterns), std::end(Patterns));
    return patterns;
}

QString TranslatedMessage(const std::string& line) {
    const QString english = QString::fromStdString(line);
    const QString exact = QCoreApplication::translate("Messages", line.c_str());
    if (exact != english)
        return exact;
    if (const std::optional<TMessageMatch> match = MatchMessage(line, MessagePatterns())) {
        const QString pattern = QCoreApplication::translate("Messages", match->Pattern.c_str());
        return QString::fromStdString(FillPattern(pattern.toStdString(), match->Parts));
    }
    return english;
}

QString TranslatedLines(const std::string& text) {
    QString translated;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", from);
        translated += TranslatedMessage(text.substr(from, end - from));
        if (end == std::string::npos)
            return translated;
        translated += QLatin1Char(text[end]);
        from = end + 1;
    }
}
