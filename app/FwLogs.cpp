#include "app/FwLogs.h"

#include "base/AppSettings.h"

#include <cctype>
#include <filesystem>

namespace {

const char* const ProgramName = "pramix-fw";

} // namespace

TFwLogSwitches ReadLogSwitches(const std::string& settingsFile, std::optional<bool> log) {
    TFwLogSwitches switches;
    std::error_code error;
    if (std::filesystem::is_regular_file(settingsFile, error)) {
        TAppSettings settings;
        try {
            settings.LoadFromFile(settingsFile);
            switches.Main = settings.ReadBool("Debug_Log", false);
            switches.Stream = settings.ReadBool("Debug_Stream", false);
            switches.LowLevel = settings.ReadBool("LowLevelLog", true);
        } catch (const std::exception&) {
            // An unreadable settings file: the defaults.
        }
    }
    // An explicit choice, on or off, overrides both switches from the settings file; LowLevel is
    // left alone.
    if (log) {
        switches.Main = *log;
        switches.Stream = *log;
    }
    return switches;
}

// Path separators are replaced too, so the result stays a single file name: lab/probe 1 becomes
// lab_probe_1.
std::string LogNameOfDevice(const std::string& device) {
    std::string name = device;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can have for non-ASCII
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '.' && c != '-')
            c = '_';
    }
    return name;
}

TFwDeviceLogs::TFwDeviceLogs() : FMain(LogCreateSeveral(3)) {
    for (const TLogID id : {FMain, FMain + 1, FMain + 2})
        LogSetMode(id, TLogMode::logCreateNew, 0);
}

TFwDeviceLogs::~TFwDeviceLogs() {
    LogSetMirror(FMain, nullptr);
    for (const TLogID id : {FMain, FMain + 1, FMain + 2})
        LogOpen(id, "", false);
}

void TFwDeviceLogs::Mirror(std::function<void(std::string_view entry)> mirror) {
    LogSetMirror(FMain, std::move(mirror));
}

void TFwDeviceLogs::Open(const std::string& folder, const std::string& device,
                         const TFwLogSwitches& switches, const std::string& firstEntry) {
    // The folder is later joined without a separator, so it must already end with one.
    const std::string name = std::string(ProgramName) + "_" + LogNameOfDevice(device) + ".txt";
    if (switches.Main) {
        LogOpen(FMain, folder + name, false);
        Log(FMain, firstEntry);
    }
    if (switches.Stream) {
        LogOpen(FMain + 1, folder + "Stream_" + name, false);
        Log(FMain + 1, firstEntry);
        Log(FMain + 1, "Magic    t  c  FPGA  Flags   Chk U S Ptr   Values");
        LogOpen(FMain + 2, folder + "StreamDbg_" + name, false);
        Log(FMain + 2, firstEntry);
    }
}
