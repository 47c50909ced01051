// The checks before a write as one plain result, as a table: a session on a
// network device object that is never opened (nothing is sent), the record
// and the file, and the steps the check gives and what walking them returns.

#include "firmware/UpdatePreflight.h"

#include "common/TempDir.h"
#include "device/CaseName.h"
#include "firmware/HardFeature.h"
#include "net/NetworkDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A network device of a known family that is never opened.
class TFamilyDevice : public TPramix_NetworkDevice {
public:
    // Only the peer type is set by hand, because without opening the device no connection can tell
    // the session which family it talks to.
    TFamilyDevice(TPramix_PeerType peer) : TPramix_NetworkDevice(-1, 1, "127.0.61.250", "") {
        SetPeerType(peer);
    }
};

// The defaults describe a request that passes: a ColdFire device with firmware 120, fitting
// features and a serial number of its own. A row names just what it changes. Designated
// initializers must follow the order of declaration, so moving a field here breaks the rows that
// name it.
struct TPreflightCase {
    const char* name;
    TPramix_PeerType peer = TPramix_PeerType::ptColdfire;
    std::int32_t firmware = 120;
    std::uint16_t features = 0x0005;         // the record's
    // Unsigned so that a row can write 0xFFFFFFFF as it stands; the test casts it to the record's
    // signed field, where it becomes -1.
    std::uint32_t recordSerial = 0x1A2B3C4D; // the record's
    // Matters when the record's number is 0xFFFFFFFF: with the default here the check goes on to
    // the login, with -1 here too it refuses.
    std::int32_t deviceSerial = 0x1A2B3C4D;  // the device's own
    // Null leaves the request without a file, as in the rows about serial numbers, logins and
    // addresses.
    const char* file = nullptr;              // written into the folder
    // A single valid S9 record: count 03 and address 0000 add up to 03, whose complement is the
    // checksum FC. That is enough for the content to be taken for an S-record file.
    std::string content = "S9030000FC\n";    // the file's
    // When false, the path is still built inside the folder but nothing is written there.
    bool fileExists = true;
    bool writesConfiguration = false;
    std::string address = "192.168.1.20"; // the record's, marked changed
    // One answer serves every question of the row.
    bool answerYes = false;
    bool passwordGiven = true;
    // The kinds of the steps, the texts of questions and refusals, the result.
    std::vector<EPreflightStep> steps = {};
    std::vector<std::string> texts = {};
    // What walking the steps returns, not the check itself; a row without steps keeps NoError.
    std::int32_t result = PramixFW::NoError;
    // Read from the record the check hands back, which can differ from the one passed in when the
    // features come from the file's name.
    std::uint16_t featuresAfter = 0x0005;
};

// GoogleTest finds this overload by the argument's type and shows the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TPreflightCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdatePreflight : public testing::TestWithParam<TPreflightCase> {};

// Works in two halves: first the check's steps are compared as data, then the same steps are
// walked with callbacks that record what they are asked. A failure therefore shows whether the
// list or the walk is off.
TEST_P(UpdatePreflight, GivesTheStepsInOrderAndStopsAtTheFirstNo) {
    const TPreflightCase& c = GetParam();
    TPramixFirmwareClass session(-1);
    session.SetBaseDevice(std::make_shared<TFamilyDevice>(c.peer));
    // These fields are filled by hand because nothing is read from a device here. The version
    // string turns up in the text of the refusal for missing features.
    session.FFirmwareVersion = c.firmware;
    session.FSerialNumber = c.deviceSerial;
    session.FVersionString = "SIM 120";
    TPramix_FlashVariables record;
    record.HardFeature = c.features;
    record.SerialNumber = static_cast<std::int32_t>(c.recordSerial);
    record.IPAddress = c.address;
    record.SubnetMask = "255.255.255.0";
    record.Gateway = "0.0.0.0";
    record.Changed = PramixChanged::IPAddress;
    TTempDir folder;
    TPreflightRequest request;
    request.WritesConfiguration = c.writesConfiguration;
    if (c.file != nullptr)
        request.File = c.fileExists ? folder.Write(c.file, c.content) : folder.File(c.file);

    const TUpdatePreflight preflight = CheckUpdatePreflight(session, record, request);

    std::vector<EPreflightStep> steps;
    std::vector<std::string> texts;
    for (const TPreflightStep& step : preflight.Steps) {
        steps.push_back(step.Kind);
        if (!step.Text.empty())
            texts.push_back(step.Text);
    }
    EXPECT_EQ(steps, c.steps);
    std::vector<std::string> expected = c.texts;
    // Reads the optional file name, so the placeholder may stand only in rows that set a file.
    for (std::string& text : expected)
        if (text == "<file not found>")
            text = "File " + *request.File + " not found";
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(preflight.Record.HardFeature, c.featuresAfter);

    std::vector<std::string> asked;
    std::vector<std::string> refused;
    int passwords = 0;
    TPreflightAnswers answers;
    answers.Ask = [&](const TPreflightStep& step) {
        // Recorded before answering, so the question that ends the walk is counted as well.
        asked.push_back(step.Text);
        return c.answerYes;
    };
    answers.Refuse = [&](const TPreflightStep& step) { refused.push_back(step.Text); };
    answers.Password = [&]() -> std::optional<std::uint32_t> {
        ++passwords;
        // No expectation looks at the number; what counts is whether a password is given. Without
        // one the walk ends with InvalidParameter.
        if (c.passwordGiven)
            return 0x1234ABCD;
        return std::nullopt;
    };
    EXPECT_EQ(RunUpdatePreflight(session, preflight, answers), c.result);
    // A No ends the walk: nothing after it is asked or refused.
    const bool stoppedAtNo = !c.answerYes && !asked.empty();
    // After a No exactly one question may have been put. Without a No the size is compared with
    // itself, and the steps checked above tell how many questions there are.
    EXPECT_EQ(asked.size(), stoppedAtNo ? 1U : asked.size());
    if (stoppedAtNo) {
        // The rows answered No have a LogIn after their Ask, so a walk that went on would show up
        // as one password request.
        EXPECT_THAT(refused, testing::IsEmpty());
        EXPECT_EQ(passwords, 0);
    }
}

using K = EPreflightStep;
using P = TPramix_PeerType;
const std::string Network = "Action via network not supported";
// The header of an ESP application image: magic, 3 segments, flash mode and
// size, entry point, extended header.
const std::string ESPImage =
    std::string("\xE9\x03\x02\x20\x10\x00\x08\x40", 8) + std::string(16, '\0') + "\x20\x00\x00\x3f";
// The address in the first line is the one its row puts into the record. The whole text is
// compared, line breaks included.
const std::string Cut = "IP address 0.0.0.0 is no address of a device\r\n"
                        "The device may not be reachable over the network with these settings.\r\n"
                        "Continue?";

// Several neighbouring rows differ in one point that decides the outcome. PLV_SWC_app.s19 supplies
// the missing features 0x0005 while app.s19 supplies none and is refused; an ESP device needs no
// login with firmware 100 but does with 114.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatePreflight,
    testing::Values(
        TPreflightCase{.name = "FittingFileLogsIn", .file = "PLV_SWC_app.s19", .steps = {K::LogIn}},
        TPreflightCase{.name = "FeaturesThatDoNotFitAnsweredNo",
                       .file = "PLV_app.s19",
                       .steps = {K::Ask, K::LogIn},
                       .texts = {"Selected firmware may not fit device features PLV, S!\r\n"
                                 "Continue?"},
                       .result = PramixFW::InvalidParameter},
        TPreflightCase{.name = "FeaturesThatDoNotFitAnsweredYes",
                       .file = "PLV_app.s19",
                       .answerYes = true,
                       .steps = {K::Ask, K::LogIn},
                       .texts = {"Selected firmware may not fit device features PLV, S!\r\n"
                                 "Continue?"}},
        TPreflightCase{
            .name = "FamilyFileFitsEveryDevice", .file = "PLV11_app.s19", .steps = {K::LogIn}},
        TPreflightCase{.name = "FeaturesTakenFromTheFileName",
                       .features = PramixHardFeatureNotSet,
                       .file = "PLV_SWC_app.s19",
                       .steps = {K::LogIn},
                       .featuresAfter = 0x0005},
        TPreflightCase{.name = "FeaturesMissing",
                       .features = PramixHardFeatureNotSet,
                       .file = "app.s19",
                       .steps = {K::Refuse},
                       .texts = {"Device Feature missing!\r\nDevice Version String: SIM 120\r\n"
                                 "Please contact Pramix"},
                       .result = PramixFW::InvalidParameter,
                       .featuresAfter = PramixHardFeatureNotSet},
        TPreflightCase{.name = "ESPImageForAColdFireDevice",
                       .file = "PLV_SWC_app.bin",
                       .content = ESPImage,
                       .steps = {K::Refuse},
                       .texts = {"This is not an S-record file (it looks like an ESP image)"},
                       .result = PramixFW::NotAFirmwareFile},
        TPreflightCase{.name = "SRecordFileForAnESPDevice",
                       .peer = P::ptESP,
                       .firmware = 100,
                       .file = "PLV_app.s19",
                       .steps = {K::Refuse},
                       .texts = {"This is not an ESP image (it looks like an S-record file)"},
                       .result = PramixFW::NotAFirmwareFile},
        TPreflightCase{.name = "ESPImageForAnESPDevice",
                       .peer = P::ptESP,
                       .firmware = 100,
                       .file = "PLV_app.bin",
                       .content = ESPImage,
                       .steps = {}},
        // Neither kind: the file's own checks refuse it later.
        TPreflightCase{.name = "TextOfNeitherKindForAColdFireDevice",
                       .file = "PLV_SWC_notes.s19",
                       .content = "Release notes\n",
                       .steps = {K::LogIn}},
        TPreflightCase{.name = "FileMissing",
                       .file = "gone.s19",
                       .fileExists = false,
                       .steps = {K::Refuse},
                       .texts = {"<file not found>"},
                       .result = PramixFW::FileNotFound},
        TPreflightCase{.name = "SerialNumberIgnoredForTheDevicesOwn",
                       .recordSerial = 0xFFFFFFFF,
                       .steps = {K::LogIn}},
        TPreflightCase{.name = "SerialNumberRefused",
                       .recordSerial = 0xFFFFFFFF,
                       .deviceSerial = -1,
                       .steps = {K::Refuse},
                       .texts = {"Can't continue without unique serial number (FFFFFFFF)."},
                       .result = PramixFW::InvalidParameter},
        TPreflightCase{.name = "OldColdFireFirmwareOverTheNetwork",
                       .firmware = 18,
                       .steps = {K::Refuse},
                       .texts = {Network},
                       .result = PramixFW::NetworkNotSupported},
        TPreflightCase{.name = "ESPWithoutLogin", .peer = P::ptESP, .firmware = 100, .steps = {}},
        TPreflightCase{
            .name = "ESPWithLogin", .peer = P::ptESP, .firmware = 114, .steps = {K::LogIn}},
        TPreflightCase{.name = "PasswordMissing",
                       .passwordGiven = false,
                       .steps = {K::LogIn},
                       .result = PramixFW::InvalidParameter},
        TPreflightCase{.name = "AddressThatCutsTheDeviceOff",
                       .writesConfiguration = true,
                       .address = "0.0.0.0",
                       .steps = {K::Ask, K::LogIn},
                       .texts = {Cut},
                       .result = PramixFW::InvalidParameter},
        TPreflightCase{
            .name = "AddressNotWrittenIsNotAsked", .address = "0.0.0.0", .steps = {K::LogIn}}),
    TCaseName());

} // namespace
