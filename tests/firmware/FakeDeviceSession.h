/*
 * Builds a session around a fake device, so that a test can drive the session without hardware and
 * read its messages. A test calls Select() with a peer type first, because Device, Env and Session
 * are null until then. The session owns its environment and shares the device; Env is only a
 * borrowed pointer for scripting and is good as long as Session lives.
 */
#pragma once
// A session with a log of its own on a device object without a transport: it
// opens, closes and records what is written (TFakeDevice), and the session's
// clock is scripted.

#include "device/FakeDevice.h"
#include "firmware/SessionTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FakeDeviceSession : public testing::Test {
public:
    static constexpr std::int32_t SerialNumber = 0x00C0FFEE;

protected:
    void Select(TPramix_PeerType peer) {
        Device = std::make_shared<testing::NiceMock<TFakeDevice>>(
            Log.ID(), TPramix_InterfaceKind::Pramix_CDC, peer);
        // The action captures the fixture and not the shared_ptr, since a mock that holds itself
        // would not be freed.
        ON_CALL(*Device, OpenPort(testing::_)).WillByDefault([this](std::string&) {
            Device->SetPortOpen(true);
            return true;
        });
        ON_CALL(*Device, ClosePort()).WillByDefault([this] {
            Device->SetPortOpen(false);
            return true;
        });
        Device->SetSerialNumberValue(SerialNumber);
        auto environment = std::make_unique<TScriptedEnvironment>();
        // Taken before the move, which leaves the unique_ptr empty.
        Env = environment.get();
        Session = std::make_unique<TPramixFirmwareClass>(Log.ID(), std::move(environment));
        Session->FOnMessage = [this](TPramixFirmwareClass&, const std::string& text, TMessageKind) {
            Messages.push_back(text);
        };
        Session->SetBaseDevice(Device);
    }
    bool HasMessage(const std::string& part) const {
        for (const std::string& text : Messages)
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Declared first and so destroyed last, because the device and the session are built with its
    // ID.
    TTestLog Log;
    TScriptedEnvironment* Env = nullptr;
    std::shared_ptr<testing::NiceMock<TFakeDevice>> Device;
    std::unique_ptr<TPramixFirmwareClass> Session;
    std::vector<std::string> Messages;
};
