/*
 * Stands in for the device side when the connection thread is tested. The owner double counts the
 * events it is told of and leaves its port methods without effect, while the reader moves bytes
 * from the channel, in chunks of up to 64, into the owner's receive buffer. RawReaders supplies
 * the factory that builds such readers, and WaitFor lets a test poll a counter or another state
 * until it is reached.
 */
#pragma once
// Test doubles for the connection thread: a device object that uses it (the
// USB device object is not part of this layer) and a stream reader that hands
// whatever the channel delivers to the owner's receive buffer.

#include "usb/UsbThread.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TTestUser : public TPramix_UsbUser {
public:
    TTestUser(TLogID logID, std::uint16_t vendorID, std::uint16_t productID,
              const std::string& serialNumber)
        : TPramix_UsbUser(logID, MakeIdentity(vendorID, productID, serialNumber)) {}

    void CheckReceiveState() override {}
    bool ClosePort() override { return true; }
    bool OpenPort(std::string&) override { return true; }
    bool DeviceWrite(const std::string&) override { return false; }
    void PortOpened() override { ++Opened; }
    void SetDeviceResetted() override { ++Resets; }
    void SetReconnectFailed(bool, bool) override { ++ReconnectsFailed; }

    // Atomic, so that a test can poll the counters while another thread raises them.
    std::atomic<int> Opened = 0;
    std::atomic<int> Resets = 0;
    std::atomic<int> ReconnectsFailed = 0;

private:
    static TPramix_UsbIdentity MakeIdentity(std::uint16_t vendorID, std::uint16_t productID,
                                            const std::string& serialNumber) {
        TPramix_UsbIdentity identity;
        identity.VendorID = vendorID;
        identity.ProductID = productID;
        identity.SerialNumber = serialNumber;
        return identity;
    }
};

class TRawReader : public TPramix_UsbStreamReader {
public:
    static constexpr const char* TerminationText = "RawReader: no data";

    explicit TRawReader(TPramix_UsbThread& thread) : FThread(thread) {}

    // Returns true after a delivery. A failed read terminates the thread with the system error; a
    // read that succeeds with 0 bytes is reported through NothingReceived instead.
    bool ReadStep() override {
        std::uint8_t buffer[64];
        std::uint32_t received = 0;
        std::uint32_t systemError = 0;
        if (!FThread.ReadChannel(buffer, sizeof buffer, received, systemError)) {
            FThread.Terminate(systemError, "RawReader: read failed");
            return false;
        }
        if (received == 0) {
            FThread.NothingReceived("RawReader", TerminationText);
            return false;
        }
        // The explicit length keeps zero bytes inside the data, at which a plain C string would
        // end.
        FThread.Owner()->ReceiveBuffer().WriteAnsiString(
            std::string(reinterpret_cast<char*>(buffer), received));
        FThread.DataDelivered();
        return true;
    }

private:
    TPramix_UsbThread& FThread;
};

inline TPramix_UsbReaderFactory RawReaders() {
    return [](TPramix_UsbThread& thread, TPramix_PeerType) {
        return std::make_unique<TRawReader>(thread);
    };
}

// Waits up to 10 s for `condition`.
template <typename TCondition> bool WaitFor(TCondition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Tests once more, so that a change during the last sleep still counts.
    return condition();
}

// Raw bytes from a list of values.
inline std::string Cmd(std::initializer_list<int> values) {
    std::string bytes;
    // Each value is cut to one char: 0x41 gives "A".
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}
