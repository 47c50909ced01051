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
    // The firmware session's own messages.
    QT_TRANSLATE_NOOP(
        "Messages", "Firmware update canceled: the configuration block was not to be overwritten"),
    QT_TRANSLATE_NOOP("Messages", "Start programming..."),
    QT_TRANSLATE_NOOP("Messages", "Clearing RAM..."),
    QT_TRANSLATE_NOOP("Messages", "Clearing RAM finished"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting system code..."),
    QT_TRANSLATE_NOOP("Messages", "Transmitting bootloader code..."),
    QT_TRANSLATE_NOOP("Messages", "Initializing system code..."),
    QT_TRANSLATE_NOOP("Messages", "Initializing finished"),
    QT_TRANSLATE_NOOP("Messages", "Check programming status..."),
    QT_TRANSLATE_NOOP("Messages", "Comparing the device's flash with the file..."),
    QT_TRANSLATE_NOOP("Messages", "Reading nick name failed"),
    QT_TRANSLATE_NOOP("Messages", "Reading ReservedString1 failed"),
    QT_TRANSLATE_NOOP("Messages", "Clear all failed"),
    QT_TRANSLATE_NOOP("Messages", "Disconnecting from Pramix device..."),
    QT_TRANSLATE_NOOP("Messages", "Firmware configuration transmitted"),
    QT_TRANSLATE_NOOP("Messages",
                      "Set firmware configuration: read the configuration of the device first"),
    QT_TRANSLATE_NOOP("Messages", "Set firmware configuration ..."),
    QT_TRANSLATE_NOOP("Messages", "Set firmware configuration denied: other users connected!"),
    QT_TRANSLATE_NOOP("Messages", "Programming failed: No response"),
    QT_TRANSLATE_NOOP("Messages", "Decrypting user code..."),
    QT_TRANSLATE_NOOP("Messages", "Switch Partition failed"),
    QT_TRANSLATE_NOOP("Messages",
                      "Switch back to Factory Partition denied: other users connected: "),
    QT_TRANSLATE_NOOP("Messages", "Switch back to factory partition..."),
    QT_TRANSLATE_NOOP("Messages", "Reset failed: the device is not on the bus"),
    QT_TRANSLATE_NOOP("Messages", "The reset command was not confirmed, but the device left the "
                                  "bus: the reset counts as sent"),
    QT_TRANSLATE_NOOP("Messages", "...resetted"),
    QT_TRANSLATE_NOOP(
        "Messages", "No reset: the reset command was not confirmed and the device kept answering"),
    QT_TRANSLATE_NOOP("Messages", "The reset command was not confirmed, but the device dropped off "
                                  "the network: the reset counts as sent"),
    QT_TRANSLATE_NOOP("Messages", "The device is gone: its reset waits for it to come back"),
    QT_TRANSLATE_NOOP("Messages", "Clean-up reset done: the device was reset and is running"),
    QT_TRANSLATE_NOOP(
        "Messages",
        "Clean-up reset done after the device came back: the device was reset and is running"),
    QT_TRANSLATE_NOOP("Messages", "Sending command timed out, repeat it once"),
    QT_TRANSLATE_NOOP("Messages", "Firmware update denied: other users connected: "),
    QT_TRANSLATE_NOOP("Messages", "Connected users: "),
    QT_TRANSLATE_NOOP("Messages",
                      "Dry run: every check passed. Nothing was written to the device."),
    QT_TRANSLATE_NOOP("Messages", "No reset, send command"),
    QT_TRANSLATE_NOOP("Messages", "Firmware download failed: Pramix device is in BOOT LOADER mode"),
    QT_TRANSLATE_NOOP("Messages",
                      "Bootloader downloaded: Pramix device is now in BOOT LOADER mode"),
    QT_TRANSLATE_NOOP("Messages", "The programming status could not be read and the flash was not "
                                  "verified: the update is not confirmed"),
    QT_TRANSLATE_NOOP("Messages", "Switch to Pramix application..."),
    QT_TRANSLATE_NOOP("Messages", "Reading configuration NOT possible"),
    QT_TRANSLATE_NOOP("Messages", "No connection to Pramix device: Too many user"),
    QT_TRANSLATE_NOOP("Messages", "Timeout while reading firmware version"),
    QT_TRANSLATE_NOOP("Messages", "Reading connected user..."),
    QT_TRANSLATE_NOOP("Messages", "Hardware fault: Reading firmware version NOT possible"),
    QT_TRANSLATE_NOOP(
        "Messages",
        "The image is encrypted: its contents cannot be inspected, only its size is checked"),
    QT_TRANSLATE_NOOP("Messages", "Error reading programming status: nothing received"),
    QT_TRANSLATE_NOOP("Messages", "Erase Block0 failed as flash is protected"),
    QT_TRANSLATE_NOOP("Messages", "Erase Block0 failed due to a bad erase sequence"),
    QT_TRANSLATE_NOOP("Messages", "Erase All Blocks failed as flash is protected"),
    QT_TRANSLATE_NOOP("Messages", "Erase All Blocks failed due to a bad erase sequence"),
    QT_TRANSLATE_NOOP("Messages", "Write All Blocks failed as flash is protected"),
    QT_TRANSLATE_NOOP("Messages", "Write All Blocks failed due to a bad erase sequence"),
    QT_TRANSLATE_NOOP("Messages", "Verify failed"),
    QT_TRANSLATE_NOOP("Messages", "Checksum write failed"),
    QT_TRANSLATE_NOOP("Messages", "Programming successful"),
    // What a failed write of an ESP configuration item says.
    QT_TRANSLATE_NOOP("Messages", "Writing SerialNumber failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing Password failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing IP configuration failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing hardware features failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing CAN ID failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing nick name failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing Customer ID failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing ReservedInt9 failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing ReservedString1 failed"),
    QT_TRANSLATE_NOOP("Messages", "Writing PPI failed"),
    QT_TRANSLATE_NOOP("Messages", "No configuration item was written"),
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
    QT_TRANSLATE_NOOP("Messages", "Connected to %1 in BOOT LOADER mode"),
    QT_TRANSLATE_NOOP("Messages", "Connected to %1"),
    QT_TRANSLATE_NOOP("Messages",
                      "No device answers at %1, port %2. Check the address and that the device "
                      "is switched on and connected."),
    QT_TRANSLATE_NOOP("Messages", "This computer has no network route to %1. Check its network "
                                  "connection and the address."),
    QT_TRANSLATE_NOOP("Messages",
                      "The connection to %1, port %2 failed (%3). Check the address and the "
                      "network."),
    // The firmware session's own messages (the more special form first).
    QT_TRANSLATE_NOOP(
        "Messages",
        "This build holds only a placeholder of the flash-programming routine, which must never "
        "reach a device. Build the tool with the CMake option PRAMIX_SYSTEM_CODE_FILE naming the "
        "routine's S-record file. (A simulated device takes the placeholder when %1=1 is set.)"),
    QT_TRANSLATE_NOOP("Messages", "Flash-programming routine of this build: %1"),
    QT_TRANSLATE_NOOP("Messages", "Programming canceled: %1"),
    QT_TRANSLATE_NOOP("Messages", "Programming failed: the device came back with its old firmware "
                                  "%1 instead of the image's %2"),
    QT_TRANSLATE_NOOP("Messages", "Programming failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Transmit canceled: %1 (at %2)"),
    QT_TRANSLATE_NOOP("Messages", "Transmit canceled: %1"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting user code finished: 0x%1 (%2) Bytes"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting system code finished: 0x%1 (%2) Bytes"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting bootloader code finished: 0x%1 (%2) Bytes"),
    QT_TRANSLATE_NOOP("Messages", "Transmitting user code finished: 0x%1 (%2)"),
    QT_TRANSLATE_NOOP("Messages", "Transmit user code failed at 0=(0x0): %1"),
    QT_TRANSLATE_NOOP("Messages", "Transmit user code failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Initializing system code: %1"),
    QT_TRANSLATE_NOOP("Messages",
                      "Verify successful: %1 bytes equal the file (the password bytes %2 ... %3 "
                      "cannot be read over the network and were not compared)"),
    QT_TRANSLATE_NOOP("Messages", "Verify successful: %1 bytes equal the file"),
    QT_TRANSLATE_NOOP("Messages", "Verify failed at %1: device 0x%2, file 0x%3"),
    QT_TRANSLATE_NOOP("Messages", "Verify: reading %1 bytes at %2 failed: %3"),
    QT_TRANSLATE_NOOP("Messages", "Error reading configuration: %1, requested=%2, received=%3"),
    QT_TRANSLATE_NOOP("Messages", "Error reading connected user: %1, requested=16, received=%2"),
    QT_TRANSLATE_NOOP("Messages", "Connected users:   1: %1  2: %2  3: %3  4: %4"),
    QT_TRANSLATE_NOOP("Messages", "Switch back to Factory Partition failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "No reset: the device refused the reset command (answer \"%1\")"),
    QT_TRANSLATE_NOOP("Messages", "Reset failed: %1"),
    QT_TRANSLATE_NOOP("Messages", "Waiting for device IP %1..."),
    QT_TRANSLATE_NOOP("Messages", "Waiting up to %1 s for the device %2 to come back..."),
    QT_TRANSLATE_NOOP("Messages", "The file gives the device the address %1: waiting for it there"),
    QT_TRANSLATE_NOOP("Messages",
                      "Clean-up reset not sent: the device did not come back within %1 s"),
    QT_TRANSLATE_NOOP("Messages", "Clean-up reset not sent: %1"),
    QT_TRANSLATE_NOOP("Messages", "Clean-up reset failed after the device came back: %1"),
    QT_TRANSLATE_NOOP("Messages", "Clean-up reset failed: %1"),
    QT_TRANSLATE_NOOP("Messages",
                      "Dry run: every check passed. The file stages %1 bytes of %2 records for "
                      "0x%3 ... 0x%4 in %5 write commands, and %6 bytes between the records as "
                      "erased flash (0xFF). Nothing was written to the device."),
    QT_TRANSLATE_NOOP("Messages",
                      "Dry run: every check passed. The file stages %1 bytes of %2 records for "
                      "0x%3 ... 0x%4 in %5 write commands. Nothing was written to the device."),
    QT_TRANSLATE_NOOP("Messages", "Firmware %1: Disable Timer Interrupt"),
    QT_TRANSLATE_NOOP("Messages", "Programmed, not verified: %1"),
    QT_TRANSLATE_NOOP("Messages", "Reading firmware version failed: %1"),
    QT_TRANSLATE_NOOP(
        "Messages",
        "The device already runs firmware %1, the version of this image (%2): nothing was written"),
    QT_TRANSLATE_NOOP("Messages",
                      "The file writes into the configuration block %1 ... %2, which holds the "
                      "serial number, the network settings and the password of the device."),
    QT_TRANSLATE_NOOP("Messages",
                      "Not an ESP application image: %1: %2. Forced: it is sent as it is."),
    QT_TRANSLATE_NOOP("Messages",
                      "Not an ESP application image: %1: %2. It is sent only when forced."),
    QT_TRANSLATE_NOOP(
        "Messages",
        "Not a firmware image for a network device: %1 is larger than one block transfer (%2)"),
    QT_TRANSLATE_NOOP(
        "Messages",
        "Firmware image %1: %2 bytes, plain, one block transfer in %3 pieces of up to %4 bytes"),
    QT_TRANSLATE_NOOP("Messages", "Firmware image %1: %2 bytes, encrypted, one block transfer in "
                                  "%3 pieces of up to %4 bytes"),
    QT_TRANSLATE_NOOP("Messages",
                      "Firmware image %1: %2 bytes, plain, %3 pieces of up to %4 bytes"),
    QT_TRANSLATE_NOOP("Messages",
                      "Firmware image %1: %2 bytes, encrypted, %3 pieces of up to %4 bytes"),
    QT_TRANSLATE_NOOP("Messages", "ESP application image for the %1, %2 segments, SHA-256 "
                                  "appended, no application description"),
    QT_TRANSLATE_NOOP("Messages",
                      "ESP application image for the %1, %2 segments, no application description"),
    QT_TRANSLATE_NOOP("Messages", "ESP application image for the %1, %2 segments, SHA-256 "
                                  "appended: project \"%3\", version \"%4\", built %5"),
    QT_TRANSLATE_NOOP(
        "Messages",
        "ESP application image for the %1, %2 segments: project \"%3\", version \"%4\", built %5"),
    QT_TRANSLATE_NOOP("Messages", "Error reading programming status: %1 read=%2"),
    QT_TRANSLATE_NOOP("Messages", "Error reading programming status: %1"),
    QT_TRANSLATE_NOOP("Messages", "Configuration items written before the failure: %1"),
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
