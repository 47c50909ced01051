// pramix-fw reset of a device hosted on the emulated USB bus, run in this
// process: nobody confirms the installation prompt on the command line, so a
// device that is slower than the restart pause is looked for until it is
// back, within a bound. The session's long sleeps are shortened, so the
// bound is reached by its count of lookups, not by a minute of waiting.

#include "UsbTestbed.h"
#include "app/FwCommandLine.h"
#include "device/CaseName.h"
#include "firmware/SessionTestKit.h"
#include "sim/SimUsbHost.h"
#include "sim/SimUsbPort.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace {

// Shortened sleeps whose requests outlive the run that owns the environment.
class TRecordedSleeps : public TQuickEnvironment {
public:
    explicit TRecordedSleeps(std::shared_ptr<std::vector<std::uint32_t>> requested)
        : FRequested(std::move(requested)) {
        LongSleepMs = 5;
    }
    void Sleep(std::uint32_t ms) override {
        FRequested->push_back(ms);
        TQuickEnvironment::Sleep(ms);
    }

private:
    std::shared_ptr<std::vector<std::uint32_t>> FRequested;
};

struct TReturnCase {
    const char* name;
    std::uint32_t restartMs;      // off the bus after the reset (real time)
    const char* serialAfterReset; // "" comes back as it was
    std::int32_t result;
    int exitCode;
};

class FwUsbReturn : public UsbTestbed, public testing::WithParamInterface<TReturnCase> {
protected:
    void TearDown() override {
        if (Port)
            Port->Stop();
        UsbTestbed::TearDown();
    }
    TSimDevice Sim{[] {
        TSimOptions options;
        options.SerialNumber = 0x00C0FFEE;
        return options;
    }()};
    std::unique_ptr<TSimUsbPort> Port;
};

TEST_P(FwUsbReturn, LooksForTheDeviceUntilItIsBack) {
    TSimUsbPort::TSettings settings;
    settings.Profile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, "00C0FFEE");
    settings.RestartMs = GetParam().restartMs;
    settings.SerialAfterReset = GetParam().serialAfterReset;
    Port = std::make_unique<TSimUsbPort>(Sim, TSimUsbBus::Instance(), settings);
    StartListed(*Port, settings.Profile);
    ASSERT_FALSE(HasFatalFailure());

    // The restart pause and each look for the device take 5 ms instead.
    auto requested = std::make_shared<std::vector<std::uint32_t>>();
    std::ostringstream out;
    std::ostringstream err;
    const int exitCode = RunFwCommandLine({"--json", "reset", "00C0FFEE"}, out, err, false,
                                          std::make_unique<TRecordedSleeps>(requested));

    EXPECT_EQ(Port->Restarts(), 1);
    const nlohmann::json reset = nlohmann::json::parse(out.str(), nullptr, false);
    EXPECT_EQ(reset["result"], GetParam().result) << err.str();
    EXPECT_EQ(exitCode, GetParam().exitCode);
    EXPECT_NE(err.str().find("Waiting up to 60 s for the device 00C0FFEE to come back..."),
              std::string::npos)
        << err.str();
    // Every look after the pause waited a quarter of a second; never more
    // than 60 seconds' worth.
    const auto looks = std::count(requested->begin(), requested->end(), 250u);
    EXPECT_GE(looks, 1);
    EXPECT_LE(looks, 240);
    if (GetParam().result != PramixFW::NoError) {
        EXPECT_EQ(looks, 240);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FwUsbReturn,
    testing::Values(TReturnCase{"BackAfterThePause", 400, "", PramixFW::NoError, FwExitSuccess},
                    // Only the old bootloader is looked for under a new serial number.
                    TReturnCase{"ColdFireBackUnderAnotherSerialNumber", 100, "00C0FFEF",
                                PramixFW::DeviceMissing, FwExitDeviceError}),
    TCaseName());

} // namespace
