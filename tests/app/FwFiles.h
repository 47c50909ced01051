#pragma once
// Firmware files for the tests of pramix-fw: ColdFire applications of 16-byte
// records and ESP images, with the bytes they hold.

#include "base/HexText.h"
#include "common/TempDir.h"
#include "firmware/SRecordLines.h"

#include <algorithm>
#include <string>
#include <vector>

// Bytes that differ from record to record and from erased flash.
inline std::string Pattern(std::size_t n, int seed) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += static_cast<char>((seed * 31 + static_cast<int>(i) * 7 + 1) & 0x7F);
    return bytes;
}

inline std::string Hex(const std::string& bytes) {
    std::string hex;
    for (const char c : bytes)
        hex += IntToHex(static_cast<std::uint8_t>(c), 2);
    return hex;
}

// A file name that fits the features of the simulated ColdFire device (PLV,
// software clock), so that pramix-fw does not ask whether it fits.
constexpr char FittingApplicationName[] = "PLV_SWC_app.s19";

// An S-record file of 16-byte records from `first`, and the bytes it holds.
struct TApplication {
    std::string file;
    std::string bytes;
};

inline TApplication WriteApplication(const TTempDir& folder, std::size_t records,
                                     std::uint32_t first = 0x4000,
                                     const std::string& name = FittingApplicationName) {
    TApplication app;
    std::string text = MakeSRecord(0, 0, "41505000") + "\n";
    for (std::size_t i = 0; i < records; ++i) {
        const std::string data = Pattern(16, static_cast<int>(i));
        text += MakeSRecord(3, first + static_cast<std::uint32_t>(i) * 16, Hex(data)) + "\n";
        app.bytes += data;
    }
    text += MakeSRecord(7, first) + "\n";
    app.file = folder.Write(name, text);
    return app;
}

// `arguments` of a writing command (update, factory, reset) with a login
// password file: network devices ask for a login before they take a
// changing command (the simulated device takes any password unless told
// otherwise). Other commands are returned as they are.
inline std::vector<std::string> WithLogin(std::vector<std::string> arguments) {
    static const TTempDir folder;
    static const std::string file = folder.Write("login", "1234abcd\n");
    const bool writes = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return a == "update" || a == "factory" || a == "reset";
    });
    if (writes &&
        std::find(arguments.begin(), arguments.end(), "--login-file") == arguments.end()) {
        arguments.push_back("--login-file");
        arguments.push_back(file);
    }
    return arguments;
}
