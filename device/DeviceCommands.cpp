/*
 * Classifies device commands by their first one or two bytes and derives the confirmation that
 * must arrive before the next command. AwaitedResponseOf tries the setting, channel and
 * stored-item tests in turn; their byte patterns do not overlap, so the order does not affect the
 * result. The functions hold no state, and the caller supplies the current kind and report header.
 */
#include "device/DeviceCommands.h"

#include "device/BaseDevice.h"

namespace {

constexpr char ToolsPrefix = '\x85';

// Setting commands, by the low 7 bits of their single byte, and the
// confirmation each awaits.
constexpr int PhaseResetCmd = 10;
constexpr int FirstIntervalCmd = 32;
constexpr int LastIntervalCmd = 47;
constexpr int FirstModeCmd = 64;
constexpr int FirstScramblerCmd = 80;
constexpr int LastScramblerCmd = 95;
// A report header with both of these bits set does not confirm a scrambler command.
constexpr std::uint16_t HeaderScramblerBits = 0x30;

// Dropping the top bit makes 0x0A and 0x8A the same command.
int Low7(char byte) {
    return static_cast<unsigned char>(byte) & 0x7F;
}

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

} // namespace

bool IsSettingCmd(const std::string& command) {
    if (command.size() != 1)
        return false;
    const int c = Low7(command[0]);
    return c == PhaseResetCmd || InRange(c, FirstIntervalCmd, LastIntervalCmd) ||
           InRange(c, FirstModeCmd, LastScramblerCmd);
}

bool IsChannelCmd(const std::string& command) {
    if (command.size() == 1)
        return InRange(Low7(command[0]), '0', ';');
    return command.size() == 2 && Low7(command[0]) == '?';
}

bool IsReadNVSCmd(const std::string& command) {
    return command.size() >= 2 && command[0] == ToolsPrefix && command[1] == 'E';
}

bool IsToolsCmd(const std::string& command) {
    if (command.size() < 2 || command[0] != ToolsPrefix)
        return false;
    const int second = static_cast<unsigned char>(command[1]);
    // 'E' is 0x45, just outside these ranges, so a read-NVS command is not a tools command.
    return InRange(second, 0x38, 0x3E) || InRange(second, 0x40, 0x42) || second == 0x44;
}

TAwaitedResponse AwaitedResponseOf(const std::string& command, TPramix_CmdKind current,
                                   std::uint16_t plvReportHeader) {
    if (IsSettingCmd(command)) {
        const int c = Low7(command[0]);
        if (c == PhaseResetCmd)
            return {TPramix_CmdKind::ckPhaseReset, false};
        // IsSettingCmd has already excluded the gaps between the ranges, so comparing with the
        // start of the next range is enough.
        if (c < FirstModeCmd)
            return {TPramix_CmdKind::ckInterval, false};
        if (c < FirstScramblerCmd)
            return {TPramix_CmdKind::ckMode, false};
        // NoReportHeader is 0xFFFF and has both scrambler bits set, so it must be excluded first.
        // A header of 0x1330 refuses the command, 0x1320 does not.
        if (plvReportHeader != TPramix_BaseDevice::NoReportHeader &&
            (plvReportHeader & HeaderScramblerBits) == HeaderScramblerBits)
            return {current, true};
        return {TPramix_CmdKind::ckScrambler, false};
    }
    if (IsChannelCmd(command))
        return {TPramix_CmdKind::ckChannel, false};
    if (IsReadNVSCmd(command))
        return {TPramix_CmdKind::ckReadNVS, false};
    return {current, false};
}
