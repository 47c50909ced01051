// The panel's values taken by ReadConfigInput and written with
// SetFlashVariables, as the window does, against simulated ESP devices on
// loopback: the hardware-feature item reaches the device only when its value
// is known or the user set a part of it.

#include "firmware/ConfigInput.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class PanelWriteToESP : public testing::Test {
protected:
    // Starts the device with `item5` as its hardware-feature word and reads
    // its record.
    void Start(const std::string& address, std::int32_t item5) {
        Sim = std::make_unique<TRunningSim>(SimAt(address, TSimPeer::ESP));
        Sim->Device().Config().SetInteger(5, item5);
        T.Env->OnSleep = [](std::uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        T.Session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, address, ""));
        std::string error;
        ASSERT_EQ(T.Session->GetDeviceFirmwareVersionAndFlash(false, error), PramixFW::NoError)
            << error;
    }
    // The panel with `change` applied, checked and written without a reset.
    std::int32_t Write(const std::function<void(TConfigInput&)>& change) {
        const TPramix_FlashVariables& read = T.Session->FlashVariables();
        TConfigInput input = ConfigInputOf(read);
        change(input);
        const TConfigInputResult checked = ReadConfigInput(read, input, true, 0);
        EXPECT_TRUE(checked.Ok()) << checked.Error;
        return T.Session->SetFlashVariables(false, checked.Record);
    }
    std::size_t Item5Writes() const { return Sim->Requests("CMD 85256905").size(); }

    TSessionUnderTest T;
    std::unique_ptr<TRunningSim> Sim;
};

TEST_F(PanelWriteToESP, UnknownFeaturesStayUnwrittenWhenAnotherItemChanges) {
    Start("127.0.31.40", -1);
    EXPECT_EQ(Write([](TConfigInput& i) { i.BaudRate = {"19200", true}; }), PramixFW::NoError);
    EXPECT_EQ(Sim->Device().Config().Integer(9), 192);
    EXPECT_EQ(Item5Writes(), 0u);
    EXPECT_EQ(Sim->Device().Config().Integer(5), -1);
}

TEST_F(PanelWriteToESP, UnknownFeaturesTakeAModeTheUserSet) {
    Start("127.0.31.41", -1);
    EXPECT_EQ(Write([](TConfigInput& i) { i.PLVModeInterval = {"7F", true}; }), PramixFW::NoError);
    EXPECT_EQ(Item5Writes(), 1u);
    EXPECT_EQ(Sim->Device().Config().Integer(5), 0x7FFFFFFF);
}

TEST_F(PanelWriteToESP, KnownFeaturesAreWrittenWithTheIPModeOfThePanel) {
    Start("127.0.31.42", 0x00000061);
    EXPECT_EQ(Write([](TConfigInput& i) { i.IPDynamic = {true, true}; }), PramixFW::NoError);
    EXPECT_EQ(Item5Writes(), 1u);
    EXPECT_EQ(Sim->Device().Config().Integer(5), 0x00000021);
}

} // namespace
