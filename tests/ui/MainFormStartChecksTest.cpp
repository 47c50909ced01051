// Every check of "Start Update" that stops the command before anything is
// sent: a table of cases against simulated network devices on loopback
// addresses of their own (127.0.45.x), each asserting the box or question
// and that the device's request journal did not grow.

#include "MainFormCommandProbe.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <QComboBox>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Features of the simulated ColdFire device: PLV with software clock.
constexpr char FittingName[] = "PLV_SWC_app.s19";

// One row of the table. Case() fills in what all rows need and leaves the rest empty or null, so a
// row states just what sets it apart from a plain connected device.
struct TStopCase {
    const char* name;
    TSimPeer peer;
    // Changes the simulator's options before it starts. An empty function keeps what SimAt gave.
    std::function<void(TSimOptions&)> device;
    // The firmware file: none, one that exists under this name, or one that is missing.
    const char* file;
    bool fileExists;
    std::string content; // the file's; empty for a ColdFire application
    // Whether to tick "cbUpdateConfiguration" before `enter` runs.
    bool configuration;
    // Runs on the connected window after the check boxes are ticked, so it can type into controls
    // or alter the session.
    std::function<void(TMainFormCommandProbe&)> enter;
    TUserAnswers answers;
    // The box shown, or the question asked (answered No); "" for none.
    std::string box;
    std::string question;
    std::string address; // one of its own per case
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of a
// dump of the struct's bytes.
void PrintTo(const TStopCase& c, std::ostream* out) {
    *out << c.name;
}

class StartChecks : public testing::TestWithParam<TStopCase>, public TMainFormCommandProbe {
protected:
    // The window has to go first. Sim is a member of this class and would be destroyed before the
    // base class that holds FForm, leaving a live window without its device.
    void TearDown() override {
        // Sim is still null when a failure comes before the simulator was made.
        if (HasFailure() && Sim)
            PrintOnFailure(Sim->Device().Requests());
        FForm.reset();
    }
    TTempDir Files;
    std::unique_ptr<TRunningSim> Sim;
};

TEST_P(StartChecks, StopBeforeAnythingIsSent) {
    const TStopCase& c = GetParam();
    TSimOptions options = SimAt(c.address, c.peer);
    if (c.device)
        c.device(options);
    // The device has to answer before the window starts, because the test goes on only once the
    // window is connected.
    Sim = std::make_unique<TRunningSim>(options);
    std::string settings = RememberedIP(options.Address);
    std::string file;
    if (c.file != nullptr) {
        const std::string content = c.content.empty() ? MakeTestApplication(4).Text : c.content;
        // For a missing file the path is composed but nothing is written, so the settings name a
        // file that is not there.
        file = c.fileExists ? Files.Write(c.file, content) : Files.Path() + "/" + c.file;
        settings += RecentFile(file);
    }
    StartWindow(settings);
    ASSERT_TRUE(FForm->Connected()) << Messages();

    // Boxes shown during start-up do not count; the expectations below are about the click on
    // Start.
    Boxes.clear();
    if (c.configuration)
        Check("cbUpdateConfiguration");
    if (c.file != nullptr)
        Check("cbUpdateFirmware");
    if (c.enter)
        c.enter(*this);
    // The assignment replaces all answers, so Yes has to be cleared after it: a row may change the
    // password, but its question is still answered No.
    Answers = c.answers;
    Answers.Yes = false;
    // Taken after connecting and after `enter`, so the requests made up to here are not mistaken
    // for ones caused by the command.
    const std::vector<std::string> journal = Sim->Device().Requests();
    const std::string before = Messages();

    ClickStart();

    EXPECT_EQ(Sim->Device().Requests(), journal) << "nothing was sent";
    std::string box = c.box;
    for (const auto& [marker, text] : {std::pair<std::string, std::string>{"<file>", file},
                                       {"<version>", FForm->Firmware().FVersionString}}) {
        if (box.find(marker) != std::string::npos)
            box.replace(box.find(marker), marker.size(), text);
    }
    if (box.empty())
        EXPECT_THAT(Boxes, IsEmpty());
    else
        EXPECT_THAT(Boxes, ElementsAre(box));
    if (c.question.empty())
        EXPECT_THAT(Questions, IsEmpty());
    else
        EXPECT_THAT(Questions, ElementsAre(c.question));
    // The text from before the click is cut off, so a "Connected" from the start-up cannot fail
    // this check.
    EXPECT_THAT(Messages().substr(before.size()), testing::Not(testing::HasSubstr("Connected")));
    EXPECT_FALSE(Control("CancelBtn")->isEnabled());
    EXPECT_TRUE(Usable());
}

// The braces value-initialise the row: no file, both flags false and empty functions. The helpers
// below add to a copy and return it, so calls can be nested.
TStopCase Case(const char* name, TSimPeer peer, std::string box) {
    TStopCase c{};
    c.name = name;
    c.peer = peer;
    c.box = std::move(box);
    return c;
}

TStopCase WithFile(TStopCase c, const char* file, bool exists = true) {
    c.file = file;
    c.fileExists = exists;
    return c;
}

TStopCase WithConfiguration(TStopCase c, std::function<void(TMainFormCommandProbe&)> enter) {
    c.configuration = true;
    c.enter = std::move(enter);
    return c;
}

std::vector<TStopCase> Cases() {
    std::vector<TStopCase> cases;
    cases.push_back(WithConfiguration(
        Case("InvalidInputsJoined", TSimPeer::ColdFire,
             "Invalid input IP address: 1.2.3, Invalid input Subnetmask: 255.255"),
        [](TMainFormCommandProbe& t) {
            t.Type("CFIpAddressEdit", QStringLiteral("1.2.3"));
            t.Type("CFSubnetmaskEdit", QStringLiteral("255.255"));
        }));
    cases.push_back(WithConfiguration(
        Case("PPIOffsetAsLargeAsTheInterval", TSimPeer::ESP, "PPI offset too large"),
        [](TMainFormCommandProbe& t) {
            // setCurrentIndex alone does not emit activated, which Qt sends for a user's choice,
            // so the signal is emitted by hand.
            auto* interval = t.Control<QComboBox>("comboPPIInterval");
            interval->setCurrentIndex(9);
            emit interval->activated(9);
            t.Type("PPIoffsetEdit", QStringLiteral("1000"));
        }));
    TStopCase clear =
        WithConfiguration(Case("ClearedNickNameNotConfirmed", TSimPeer::ColdFire, ""),
                          [](TMainFormCommandProbe& t) { t.Type("NickNameEdit", "\b"); });
    clear.question = "Do you really want to clear the nickname?";
    cases.push_back(clear);
    TStopCase cutOff = WithConfiguration(
        Case("AddressThatCutsTheDeviceOffNotConfirmed", TSimPeer::ColdFire, ""),
        [](TMainFormCommandProbe& t) { t.Type("CFIpAddressEdit", QStringLiteral("0.0.0.0")); });
    cutOff.question = "IP address 0.0.0.0 is no address of a device\r\n"
                      "The device may not be reachable over the network with these settings.\r\n"
                      "Continue?";
    cases.push_back(cutOff);
    cases.push_back(WithFile(Case("MissingFile", TSimPeer::ColdFire, "File <file> not found"),
                             "gone.s19", false));
    // The content is the same default application as in the rows with FittingName. Just the name
    // differs: it lacks the SWC part, and that is enough to raise the question.
    TStopCase fit =
        WithFile(Case("FeaturesThatDoNotFitNotConfirmed", TSimPeer::ColdFire, ""), "PLV_app.s19");
    fit.question = "Selected firmware may not fit device features PLV, S!\r\nContinue?";
    cases.push_back(fit);
    TStopCase serial = WithFile(Case("NoUniqueSerialNumber", TSimPeer::ColdFire,
                                     "Can't continue without unique serial number (FFFFFFFF)."),
                                FittingName);
    serial.device = [](TSimOptions& o) { o.SerialNumber = 0xFFFFFFFF; };
    cases.push_back(serial);
    // The device named no features and the user did not choose any.
    TStopCase features =
        WithFile(Case("DeviceFeaturesMissing", TSimPeer::ColdFire,
                      "Device Feature missing!\r\nDevice Version String: <version>\r\n"
                      "Please contact Pramix"),
                 "app.s19");
    // `enter` runs after the connection, so this overwrites what the session learned from the
    // device.
    features.enter = [](TMainFormCommandProbe& t) {
        t.FForm->Firmware().FlashVariables().HardFeature = PramixHardFeatureNotSet;
    };
    cases.push_back(features);
    // A file of the other family's kind.
    TStopCase espImage = WithFile(Case("ESPImageForAColdFireDevice", TSimPeer::ColdFire,
                                       "This is not an S-record file (it looks like an ESP image)"),
                                  "PLV_SWC_app.bin");
    // Content has to be given here, since an empty one would be replaced by the S-record
    // application and the row would test nothing.
    espImage.content = std::string("\xE9\x03\x02\x20", 4) + std::string(60, '\x01');
    cases.push_back(espImage);
    cases.push_back(WithFile(Case("SRecordFileForAnESPDevice", TSimPeer::ESP,
                                  "This is not an ESP image (it looks like an S-record file)"),
                             "PLV_app.s19"));
    TStopCase password =
        WithFile(Case("PasswordMissing", TSimPeer::ColdFire, "Password missing"), FittingName);
    // FittingName avoids the question about the features, so the missing password is what stops
    // the command.
    password.answers.Password.clear();
    cases.push_back(password);
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i].address = "127.0.45." + std::to_string(i + 1);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, StartChecks, testing::ValuesIn(Cases()), TCaseName());

} // namespace
