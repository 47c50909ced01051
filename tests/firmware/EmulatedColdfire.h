#pragma once
// An emulated ColdFire USB device that answers as the simulated network
// device does: its version report for the version command and its
// configuration block for a memory read, both on the stream of user 1. The
// configuration holds the address 10.0.0.7, which nothing contacts.

#include "UsbThreadTestKit.h"
#include "sim/SimConfigStore.h"
#include "sim/SimDevice.h"
#include "sim/SimFrames.h"
#include "sim/usb/SimStreams.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// `versionRequests`, when given, counts the version commands.
inline void AnswerAsColdfire(TSimUsbDevice& device, std::uint32_t serialNumber,
                             std::atomic<int>* versionRequests = nullptr) {
    TSimOptions options;
    options.SerialNumber = serialNumber;
    const std::string report = "\x70\x01" + TSimDevice(options).VersionText(1);
    auto config = std::make_shared<TSimConfigStore>(false, serialNumber, "10.0.0.7", 0);
    auto stream = std::make_shared<TSimColdfireStream>();
    device.SetResponder([stream, config, report, versionRequests](const std::string& out) {
        if (out == Cmd({0x01, 0x81})) {
            if (versionRequests != nullptr)
                ++*versionRequests;
            return TSimColdfireStream::Packets(stream->Block(1, sim::FrameColdFireReport(report)));
        }
        // Every command comes with its count byte in front.
        const auto answer = out.empty() ? std::nullopt : config->Command(out.substr(1));
        if (!answer || answer->Data.empty())
            return std::vector<std::string>{};
        return TSimColdfireStream::Packets(stream->Block(1, answer->Data, 0, true));
    });
}
