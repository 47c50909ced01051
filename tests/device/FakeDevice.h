#pragma once
// A device object without a transport for the tests of the base device and the
// report device: the transport operations are mocks, DeviceWrite records what
// was written, and the clock of the command delay and the flash read is set by
// the test. The log of the device goes into a temporary file.

#include "base/LogFiles.h"
#include "base/LogUnit.h"
#include "device/BaseDevice.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

// A log written into a file of its own folder, closed when the test ends.
class TTestLog {
public:
    TTestLog() { LogOpen(FID, FFolder.File("device.log"), false); }
    ~TTestLog() { LogOpen(FID, "", false); }
    TTestLog(const TTestLog&) = delete;
    TTestLog& operator=(const TTestLog&) = delete;

    TLogID ID() const { return FID; }
    std::vector<std::string> Texts() const { return LogTexts(FFolder.File("device.log")); }
    // Number of entries that contain `part`.
    std::size_t Count(const std::string& part) const {
        const std::vector<std::string> texts = Texts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(),
                          [&](const auto& t) { return t.find(part) != std::string::npos; }));
    }
    bool Has(const std::string& part) const { return Count(part) > 0; }

private:
    TTempDir FFolder;
    TLogID FID = LogCreate();
};

class TFakeDevice : public TPramix_BaseDevice {
public:
    TFakeDevice(TLogID log, TPramix_InterfaceKind kind, TPramix_PeerType peer,
                TPramix_Event* event = nullptr)
        : TPramix_BaseDevice(log, 7, event, true) {
        SetInterfaceKind(kind);
        SetPeerType(peer);
        ON_CALL(*this, DeviceWrite).WillByDefault([this](const std::string& bytes) {
            Written.push_back(bytes);
            return true;
        });
    }

    MOCK_METHOD(bool, DeviceWrite, (const std::string& bytes), (override));
    MOCK_METHOD(void, CheckReceiveState, (), (override));
    MOCK_METHOD(bool, ClosePort, (), (override));
    MOCK_METHOD(bool, OpenPort, (std::string & message), (override));
    MOCK_METHOD(void, ClearPendingBlockCount, (), (override));

    std::string ToString() const override { return "FakeDevice"; }
    std::uint64_t TickNow() const override { return Now; }

    using TPramix_BaseDevice::SetDirectSend;
    using TPramix_BaseDevice::SetInterfaceKind;
    using TPramix_BaseDevice::SetPeerType;
    using TPramix_BaseDevice::SetPortOpen;
    using TPramix_BaseDevice::SetSaveStream;

    std::vector<std::string> Written;
    std::atomic<std::uint64_t> Now = 1000;
};

using TNiceFakeDevice = testing::NiceMock<TFakeDevice>;

// Raw bytes from a list of values.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}
