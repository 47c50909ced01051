// The progress display of the main window during a transfer: beside the bar
// the bytes per second and the time left, fed by the session's progress
// events and its byte count. An ESP image goes to a simulated network device
// on 127.0.14.72; the display's clock is the test's own, one second per event.
// A restart wait, which moves no bytes, counts down beside the bar instead.

#include "MainFormProbe.h"
#include "base/NumberFormat.h"
#include "firmware/ESPUpdateTestKit.h"
#include "firmware/FirmwareClass.h"
#include "net/SimulatedDevice.h"

#include <QProgressBar>
#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class MainFormProgressTest : public testing::Test, public TMainFormProbe {};

// What the window showed after one progress event.
struct TShown {
    TProgressKind Kind;
    int Bar;
    int Maximum;
    std::uint32_t Bytes;
    std::string Rate;
    std::string Left;
};

std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + 3);
    }
    return bytes;
}

} // namespace

TEST_F(MainFormProgressTest, ATransferShowsBytesPerSecondAndTimeLeftBesideTheBar) {
    TRunningSim sim(SimAt("127.0.14.72", TSimPeer::ESP));
    Create();
    std::uint64_t now = 0;
    FForm->SetProgressClock([&now] { return now += 1000; });
    TPramixFirmwareClass& session = FForm->Firmware();
    std::vector<TShown> shown;
    AfterEachProgress([&](TProgressKind kind) {
        shown.push_back({kind, Control<QProgressBar>("ProgressBar")->value(),
                         Control<QProgressBar>("ProgressBar")->maximum(),
                         session.BytesTransmitted(), LabelText("LabelProgressRate"),
                         LabelText("LabelProgressLeft")});
    });
    const std::string image = Image(6000);
    const std::string path = FDir.Write("fw.bin", image);
    auto device = std::make_shared<TPramix_NetworkDevice>(FForm->MainLog(), 1, "127.0.14.72", "");
    session.SetBaseDevice(device);

    std::int32_t result = -1;
    Answering([&] { result = session.TransmitESPCode(*device, path); });

    ASSERT_EQ(result, 0) << Messages();
    EXPECT_TRUE(sim.Device().EspImage() == image);
    // The phase: its maximum, the advances, position 0 at its end.
    const auto start = std::find_if(shown.begin(), shown.end(),
                                    [](const TShown& s) { return s.Kind == pkMaximum; });
    ASSERT_NE(start, shown.end());
    EXPECT_EQ(start->Rate, "");
    EXPECT_EQ(start->Left, "");
    const auto last = std::find_if(start, shown.end(), [&](const TShown& s) {
        return s.Kind == pkAdvance && s.Bytes == image.size();
    });
    ASSERT_NE(last, shown.end());
    ASSERT_GT(last - start, 1) << "the image went in one piece: no time left to show";
    for (auto s = start + 1; s < last; ++s) {
        SCOPED_TRACE(std::to_string(s->Bytes) + " bytes");
        EXPECT_LT(s->Bar, s->Maximum);
        EXPECT_THAT(s->Rate, testing::EndsWith("/s"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d\\d left$"))
                        .match(QString::fromStdString(s->Left))
                        .hasMatch())
            << s->Left;
        EXPECT_NE(s->Left, "0:00 left");
    }
    // One second per event since the maximum: the whole image in that time.
    const auto seconds = static_cast<std::int64_t>(last - start);
    EXPECT_EQ(last->Bar, last->Maximum);
    EXPECT_EQ(last->Rate,
              FormatByteSize(static_cast<std::int64_t>(image.size()) / seconds, {".", ","}) + "/s");
    EXPECT_EQ(last->Left, "0:00 left");
    EXPECT_EQ(shown.back().Kind, pkPosition);
    EXPECT_EQ(shown.back().Rate, "");
    EXPECT_EQ(shown.back().Left, "");
}

TEST_F(MainFormProgressTest, ARestartWaitCountsDownBesideTheBar) {
    TRunningSim sim(SimAt("127.0.14.91", TSimPeer::ESP));
    Create();
    std::uint64_t now = 0;
    FForm->SetProgressClock([&now] { return now += 1000; });
    TPramixFirmwareClass& session = FForm->Firmware();
    auto environment = std::make_unique<TWaitEnvironment>();
    std::vector<std::string> pinged;
    // Gone at the first ping, back at the fourth.
    environment->Answer = [&pinged](const std::string& address, int n) {
        pinged.push_back(address);
        return n >= 4;
    };
    session.SetEnvironment(std::move(environment));
    std::vector<std::string> left;
    std::vector<std::string> rates;
    AfterEachProgress([&](TProgressKind) {
        left.push_back(LabelText("LabelProgressLeft"));
        rates.push_back(LabelText("LabelProgressRate"));
    });
    auto device = std::make_shared<TPramix_NetworkDevice>(FForm->MainLog(), 1, "127.0.14.91", "");
    session.SetBaseDevice(device);

    std::int32_t result = -1;
    Answering([&] { result = session.WaitDeviceReady(0, false); });

    ASSERT_EQ(result, 0) << Messages();
    EXPECT_EQ(pinged, std::vector<std::string>(4, "127.0.14.91"));
    // Down at once: the first phase ends after one ping. Back: 30 pings at
    // most, one a second so far.
    EXPECT_THAT(left, testing::IsSupersetOf({"0:29 left", "0:28 left"}));
    EXPECT_THAT(rates, testing::Each(""));
    EXPECT_EQ(left.back(), "");
}
