// The wait for a USB device after its reset, against emulated devices: the
// session's clock is scripted, and the devices leave and come back on the
// emulated bus as that clock moves.

#include "UsbTestbed.h"
#include "device/CaseName.h"
#include "firmware/SessionTestKit.h"
#include "usb/UsbUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace {

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ColdfireProduct = 0x0610;
constexpr std::uint16_t ESPProduct = 0x0612;
constexpr std::uint16_t HIDProduct = 0x0611;
constexpr std::int32_t Serial = 0x00C0FFEE;

class UsbResetFixture : public UsbTestbed {
protected:
    // A session whose current device is the one with serial number `serial`.
    void Select(std::int32_t serial) {
        T.Session->SetBaseDevice(T.Session->GetNewUsbItem(serial));
        ASSERT_NE(T.Session->Device(), nullptr);
        Before = T.Session->Device().get();
    }

    // Plugs and selects the device with `Serial`, which leaves the bus at the
    // session's first sleep and does not come back by itself.
    void SelectDeviceThatLeavesAtOnce() {
        auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
        Select(Serial);
        T.Env->OnSleep = [this, device](std::uint32_t) mutable {
            if (device) {
                Unplug(device);
                device.reset();
            }
        };
    }

    // Runs `comeBack` once, when the restart pause after the device left the
    // bus begins (its countdown starts).
    void ComeBackDuringThePause(std::function<void()> comeBack) {
        T.Session->FOnProgress = [comeBack = std::move(comeBack)](TPramixFirmwareClass&,
                                                                  TProgressKind kind, std::int32_t,
                                                                  const std::string& text) mutable {
            if (kind == pkMaximum && text == "seconds" && comeBack)
                std::exchange(comeBack, nullptr)();
        };
    }

    std::string CurrentSerialNumber() const {
        const auto& device = T.Session->Device();
        if (!device)
            return "";
        return dynamic_cast<const TPramix_UsbUser&>(*device).Identity().SerialNumber;
    }

    TSessionUnderTest T;
    const TPramix_BaseDevice* Before = nullptr;
};

struct TStayCase {
    const char* name;
    std::uint16_t product;
    std::uint64_t staysMs; // time on the bus after the reset
    std::int32_t result;
};

class UsbWaitAfterReset : public UsbResetFixture, public testing::WithParamInterface<TStayCase> {};

TEST_P(UsbWaitAfterReset, ADeviceMustLeaveTheBusWithinItsLimit) {
    auto device = Plug(CDCProfile(Vendor, GetParam().product, "00C0FFEE"));
    Select(Serial);
    std::uint64_t resetAt = 0;
    T.Env->OnSleep = [&](std::uint32_t ms) {
        if (resetAt == 0)
            resetAt = T.Env->Now;
        if (ms == 10)
            T.Env->Now += 990; // one lookup per scripted second
        if (device && T.Env->Now - resetAt > GetParam().staysMs) {
            Unplug(device);
            device.reset();
        }
    };
    ComeBackDuringThePause([&] { Plug(CDCProfile(Vendor, GetParam().product, "00C0FFEE")); });

    EXPECT_EQ(T.Session->WaitDeviceReady(Serial, false), GetParam().result);

    if (GetParam().result == PramixFW::NoError) {
        EXPECT_EQ(CurrentSerialNumber(), "00C0FFEE");
        EXPECT_NE(T.Session->Device().get(), Before); // a fresh object for the device found again
        EXPECT_TRUE(T.Session->FResetDone);
    } else {
        EXPECT_FALSE(T.Session->FResetDone);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UsbWaitAfterReset,
    testing::Values(TStayCase{"ColdfireLeavesAfter3s", ColdfireProduct, 3000, PramixFW::NoError},
                    TStayCase{"ColdfireStays7s", ColdfireProduct, 7000, PramixFW::NoReset},
                    TStayCase{"ESPLeavesAfter30s", ESPProduct, 30000, PramixFW::NoError},
                    TStayCase{"ESPStays62s", ESPProduct, 62000, PramixFW::NoReset}),
    TCaseName());

TEST_F(UsbResetFixture, TheOldBootloaderIsFoundAgainUnderItsNewSerialNumberBesideAnAttachedDevice) {
    Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEF"));
    auto bootloader = Plug(HIDProfile(Vendor, HIDProduct, "V1.0_Boot", "Pramix Bootloader"));
    Select(-1); // "V1.0" has no number
    ASSERT_TRUE(T.Session->IsOldBootloader(Before));
    T.Env->OnSleep = [&](std::uint32_t) {
        if (bootloader) {
            Unplug(bootloader);
            bootloader.reset();
        }
    };
    ComeBackDuringThePause([&] { Plug(CDCProfile(Vendor, ColdfireProduct, "00ABCDEF")); });

    EXPECT_EQ(T.Session->WaitDeviceReady(Serial, false), PramixFW::NoError);

    EXPECT_EQ(CurrentSerialNumber(), "00ABCDEF");
}

// The five seconds while the device restarts are counted down through the
// progress events, as the network restart wait's pings are, and slept in
// steps short enough for the window to keep up its events.
TEST_F(UsbResetFixture, TheRestartPauseCountsDownItsSecondsInShortSleeps) {
    SelectDeviceThatLeavesAtOnce();
    struct TEvent {
        TProgressKind Kind;
        std::int32_t Value;
        std::string Text;
        std::uint64_t At;
    };
    std::vector<TEvent> events;
    T.Session->FOnProgress = [&](TPramixFirmwareClass&, TProgressKind kind, std::int32_t value,
                                 const std::string& text) {
        events.push_back({kind, value, text, T.Env->Now});
        if (kind == pkMaximum && text == "seconds")
            Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
    };
    // The sleeps while the countdown runs.
    std::vector<std::uint32_t> pauseSleeps;
    const auto leave = T.Env->OnSleep;
    T.Env->OnSleep = [&](std::uint32_t ms) {
        leave(ms);
        if (!events.empty() && events.back().Kind != pkPosition)
            pauseSleeps.push_back(ms);
    };

    ASSERT_EQ(T.Session->WaitDeviceReady(Serial, false), PramixFW::NoError);

    ASSERT_GE(events.size(), 3u);
    const auto start = std::find_if(events.begin(), events.end(), [](const TEvent& e) {
        return e.Kind == pkMaximum && e.Text == "seconds";
    });
    ASSERT_NE(start, events.end());
    EXPECT_EQ(start->Value, 5);
    // One advance a second of the session's clock, then the phase's end.
    std::vector<std::uint64_t> seconds;
    auto e = start + 1;
    for (; e != events.end() && e->Kind == pkAdvance; ++e) {
        EXPECT_EQ(e->Value, 1);
        seconds.push_back((e->At - start->At) / 1000);
    }
    EXPECT_EQ(seconds, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    ASSERT_NE(e, events.end());
    EXPECT_EQ(e->Kind, pkPosition);
    EXPECT_EQ(e->Value, 0);
    ASSERT_FALSE(pauseSleeps.empty());
    EXPECT_EQ(std::accumulate(pauseSleeps.begin(), pauseSleeps.end(), 0u), 5000u);
    EXPECT_LE(*std::max_element(pauseSleeps.begin(), pauseSleeps.end()), 50u);
    EXPECT_EQ(CurrentSerialNumber(), "00C0FFEE");
}

TEST_F(UsbResetFixture, ADeviceThatIsNotBackGetsOneMoreLookAfterTheInstallationPrompt) {
    SelectDeviceThatLeavesAtOnce();
    std::vector<std::string> prompts;
    T.Session->FOnInformation = [&](const std::string& text) {
        prompts.push_back(text);
        Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
    };

    EXPECT_EQ(T.Session->WaitDeviceReady(Serial, false), PramixFW::NoError);

    EXPECT_EQ(prompts,
              std::vector<std::string>{
                  "Device will be installed. Please confirm when installation has finished"});
    EXPECT_EQ(CurrentSerialNumber(), "00C0FFEE");
}

// Nobody to confirm the prompt: the device is looked for every 250 ms until
// it is back, for up to a minute on the session's clock.
TEST_F(UsbResetFixture, ADeviceSlowerThanThePauseIsLookedForWithoutAPrompt) {
    auto device = Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
    Select(Serial);
    const std::uint64_t start = T.Env->Now;
    bool back = false;
    T.Env->OnSleep = [&](std::uint32_t) {
        if (device) {
            Unplug(device);
            device.reset();
        }
        if (!back && T.Env->Now - start > 40000) {
            Plug(CDCProfile(Vendor, ColdfireProduct, "00C0FFEE"));
            back = true;
        }
    };

    EXPECT_EQ(T.Session->WaitDeviceReady(Serial, false), PramixFW::NoError);

    EXPECT_EQ(CurrentSerialNumber(), "00C0FFEE");
    EXPECT_TRUE(T.HasMessage("Waiting up to 60 s for the device 00C0FFEE to come back..."));
    EXPECT_TRUE(T.Session->Outcome().ResetDone);
}

TEST_F(UsbResetFixture, ADeviceThatNeverComesBackIsMissing) {
    SelectDeviceThatLeavesAtOnce();

    const std::uint64_t start = T.Env->Now;
    EXPECT_EQ(T.Session->WaitDeviceReady(Serial, false), PramixFW::DeviceMissing);
    EXPECT_EQ(T.Session->Device(), nullptr);
    // The minute of lookups after the five-second pause, on the session's clock.
    EXPECT_GE(T.Env->Now - start, 65000u);
    EXPECT_LT(T.Env->Now - start, 70000u);
}

} // namespace
