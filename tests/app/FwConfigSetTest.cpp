// pramix-fw config --set against simulated network devices on loopback, run
// in this process with a session environment whose pings follow a script:
// what the device stores afterwards (first), the items it was not asked to
// write, the values refused before anything is sent, and the answer.

#include "app/FwInProcess.h"
#include "common/TempDir.h"
#include "device/CaseName.h"
#include "firmware/SessionTestKit.h"
#include "net/SimulatedDevice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

// Runs the command in this process, which lets a test hand in the environment that answers the
// pings. The default argument is evaluated anew at each call, so no two runs share an environment;
// one that is passed in is moved and gone for the caller afterwards.
TFwRun RunFw(std::vector<std::string> arguments,
             std::unique_ptr<TQuickEnvironment> environment = RestartingDevices()) {
    return RunFwJson(std::move(arguments), std::move(environment));
}

// Builds the command line, one --set for each setting: Set("D", {"a=1", "b=2"}, {"--yes"}) gives
// config D --set a=1 --set b=2 --yes. With no settings there is no --set at all, which the tests
// of --clear-all and --password-file use.
std::vector<std::string> Set(const std::string& device, const std::vector<std::string>& settings,
                             const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments{"config", device};
    for (const std::string& setting : settings) {
        arguments.push_back("--set");
        arguments.push_back(setting);
    }
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// Builds the string byte by byte, so zero bytes stay in it: Bytes({10, 0, 0, 1}) has four bytes,
// where a string made from a literal would end at the first zero. The parameters are int because
// values above 127 may not fit a char and would not compile in a braced list of them.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// Each test gets a new fixture and with it a folder of its own for the password files.
class FwConfigSet : public testing::Test {
protected:
    // A file holding the login password of the simulated devices.
    std::vector<std::string> Login() {
        // The text stands for a hexadecimal number: it must match the password 0x1234ABCD of the
        // first test below, in lower case and with a line break at its end.
        return {"--login-file", Files.Write("login", "1234abcd\n")};
    }

    // Member of the fixture, so the files exist until the test body has ended; the command reads
    // them during the run.
    TTempDir Files;
};

// Goes through the stored block field by field. The ranges compared together cover it from byte 0
// to its end, so a byte changed by mistake shows up somewhere.
TEST_F(FwConfigSet, ColdFireBlockHoldsTheNamedItemsAndKeepsEveryOtherByte) {
    TSimOptions options = SimAt("127.0.31.1");
    options.Password = 0x1234ABCD;
    TRunningSim sim(options);
    // Taken before the run, as the reference for the bytes that no setting names.
    const std::string before = sim.Device().Config().Block();

    // The two CAN ids are given in different notations, one hexadecimal and one decimal; both have
    // to be accepted.
    const TFwRun run = RunFw(Set("127.0.31.1",
                                 {"nick_name=Line 3", "subnet_mask=255.255.0.0",
                                  "gateway=127.0.31.254", "can_rx_id=0x80000123", "can_tx_id=2047"},
                                 Login()));

    const std::string block = sim.Device().Config().Block();
    // The name field has 40 bytes: 6 of text, one zero as the end mark and 33 filled with 0xFF.
    // Nothing of the longer or shorter name stored before may remain.
    EXPECT_EQ(block.substr(0, 40), "Line 3" + std::string(1, '\0') + std::string(33, '\xFF'));
    EXPECT_EQ(block.substr(40, 16), before.substr(40, 16)); // bytes 40-47, serial, IP
    EXPECT_EQ(block.substr(56, 4), Bytes({255, 255, 0, 0}));
    EXPECT_EQ(block.substr(60, 4), Bytes({127, 0, 31, 254}));
    EXPECT_EQ(block.substr(64, 4), before.substr(64, 4)); // port, hardware feature
    // The ids are stored with the high byte first: 0x80000123 becomes 80 00 01 23, and 2047, which
    // is 0x7FF, becomes 00 00 07 FF below.
    EXPECT_EQ(block.substr(68, 4), Bytes({0x80, 0x00, 0x01, 0x23}));
    EXPECT_EQ(block.substr(72, 4), Bytes({0x00, 0x00, 0x07, 0xFF}));
    EXPECT_EQ(block.substr(76), before.substr(76)); // the password, not reachable here
    // Five settings, one write: they are gathered into the block first and sent together.
    EXPECT_EQ(sim.Device().Config().Writes(), 1u);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["result"], PramixFW::NoError);
    EXPECT_EQ(run.Answer["config"], "set");
}

TEST_F(FwConfigSet, AWrongLoginWritesNothing) {
    TSimOptions options = SimAt("127.0.31.2");
    // Differs from the number in the login file, so the login has to fail.
    options.Password = 0x0BADF00D;
    TRunningSim sim(options);
    const std::string before = sim.Device().Config().Block();
    const TFwRun run = RunFw(Set("127.0.31.2", {"nick_name=Line 3"}, Login()));
    EXPECT_EQ(sim.Device().Config().Block(), before);
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
    // Leaves open which error status a failed login gives; the point of the test is that the store
    // did not change.
    EXPECT_NE(run.ExitCode, FwExitSuccess);
    // Null tells a caller that nothing was set; a successful run has "set" or "already set" here.
    EXPECT_EQ(run.Answer["config"], nullptr);
}

// An ESP device stores separate numbered items, not one block, so each named setting is checked at
// its item and the others by the absence of a write request.
TEST_F(FwConfigSet, ESPItemsNamedAreWrittenAndNoOther) {
    TRunningSim sim(SimAt("127.0.31.3", TSimPeer::ESP));
    const TSimConfigStore& store = sim.Device().Config();
    const TFwRun run =
        RunFw(Set("127.0.31.3",
                  {"host_name=plv-line3", "baud_rate=9600", "ppi_interval_index=9",
                   "ppi_offset_ms=250", "ppi_user_dependent=1", "hardware_feature32=0x7F004045"},
                  Login()));

    EXPECT_EQ(store.String(0), "plv-line3");
    // The baud rate is stored in hundreds: 9600 becomes 96.
    EXPECT_EQ(store.Integer(9), 96);
    // Three settings share this item: the interval index sits above bit 15, the user dependent
    // flag is 0x8000 and the offset fills the low bits. With 9, 1 and 250 that is 589824 + 32768 +
    // 250 = 622842.
    EXPECT_EQ(store.Integer(10), 9 << 16 | 0x8000 | 250);
    EXPECT_EQ(store.Integer(5), 0x7F004045);
    // The two digits complete the request with the item number. 05 is not in the list because
    // hardware_feature32 was set and is written there.
    for (const char* item : {"00", "02", "03", "04", "06", "07", "08"})
        EXPECT_TRUE(sim.Requests(std::string("CMD 852569") + item).empty()) << item;
    EXPECT_TRUE(sim.Requests("CMD 85257301").empty());
    // Two items that were not named still hold the values the simulator started with.
    EXPECT_EQ(store.Integer(0), 0x1A2B3C4D);
    EXPECT_EQ(store.Integer(8), 42);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    EXPECT_EQ(run.Answer["config"], "set");
    // Static IP now: the device is looked for at its address.
    EXPECT_EQ(run.Answer["address"], "127.0.31.3");
}

TEST_F(FwConfigSet, ESPFeaturesNotKnownAreNotWrittenBack) {
    TRunningSim sim(SimAt("127.0.31.4", TSimPeer::ESP));
    // All bits set stands for features that are not known. It must be put in before the run, since
    // the program reads the device first.
    sim.Device().Config().SetInteger(5, -1);
    const TFwRun run = RunFw(Set("127.0.31.4", {"baud_rate=9600"}, Login()));
    EXPECT_EQ(sim.Device().Config().Integer(9), 96);
    // Setting the baud rate must not carry the feature item along: writing back a value that is
    // not known would store it as if it were real.
    EXPECT_TRUE(sim.Requests("CMD 85256905").empty());
    EXPECT_EQ(sim.Device().Config().Integer(5), -1);
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
}

TEST_F(FwConfigSet, ValuesTheDeviceHoldsAlreadyAreNotWritten) {
    TRunningSim sim(SimAt("127.0.31.5", TSimPeer::ESP));
    // Both values are the ones the simulated device starts with.
    const TFwRun run = RunFw(Set("127.0.31.5", {"baud_rate=115200", "host_name=plv-sim"}, Login()));
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
    EXPECT_TRUE(sim.Requests("CMD 8525").empty());
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // FlashUnchanged still exits with success, so a script can repeat the same command; "already
    // set" is what tells this run from one that wrote.
    EXPECT_EQ(run.Answer["result"], PramixFW::FlashUnchanged);
    EXPECT_EQ(run.Answer["config"], "already set");
}

// The counterpart of the refused case gateway_outside_the_subnet below: the same gateway, written
// this time because --yes answers the question.
TEST_F(FwConfigSet, SettingsThatMayCutTheDeviceOffAreWrittenWithYes) {
    TRunningSim sim(SimAt("127.0.31.34"));
    std::vector<std::string> options = Login();
    options.push_back("--yes");
    const TFwRun run = RunFw(Set("127.0.31.34", {"gateway=10.0.0.1"}, options));
    EXPECT_EQ(sim.Device().Config().Block().substr(60, 4), Bytes({10, 0, 0, 1}));
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // The question is still printed together with its answer, so the output shows what was agreed
    // to.
    EXPECT_THAT(run.Errors, HasSubstr("Continue? -> yes"));
}

TEST_F(FwConfigSet, ClearAllErasesTheItemsAndLooksForTheDeviceAtItsFactoryAddress) {
    TRunningSim sim(SimAt("127.0.31.6", TSimPeer::ESP));
    // The pings are the script's; none goes on the wire.
    auto environment = std::make_unique<TQuickEnvironment>();
    // Only the factory address answers a ping. The program can therefore report it only by looking
    // there after the clear, and not by keeping the address it was started with.
    environment->Answer = [](const std::string& address, int) {
        return address == "192.168.178.98";
    };
    // No settings: the command line has only the login, and the two options are added below.
    // Without --yes the clear is refused, as the case clear_all_unconfirmed shows.
    std::vector<std::string> arguments = Set("127.0.31.6", {}, Login());
    arguments.push_back("--clear-all");
    arguments.push_back("--yes");
    const TFwRun run = RunFw(arguments, std::move(environment));
    // One clear command has to do the work, with no writes of single items beside it.
    EXPECT_EQ(sim.Requests("CMD 8524").size(), 1u);
    EXPECT_TRUE(sim.Requests("CMD 8525").empty());
    // Items that were cleared have no value at all, which is different from a stored zero or an
    // empty text.
    EXPECT_FALSE(sim.Device().Config().Integer(0).has_value());
    EXPECT_FALSE(sim.Device().Config().String(0).has_value());
    EXPECT_EQ(run.ExitCode, FwExitSuccess) << run.Errors;
    // The answer names the address where the device was found again, not the one on the command
    // line.
    EXPECT_EQ(run.Answer["address"], "192.168.178.98");
}

TEST_F(FwConfigSet, ThePasswordIsNotSetOverTheNetwork) {
    TRunningSim sim(SimAt("127.0.31.7", TSimPeer::ESP));
    std::vector<std::string> arguments = Set("127.0.31.7", {}, Login());
    arguments.push_back("--password-file");
    // The new password goes into a second file beside the login file, so the login itself is in
    // order and cannot be the cause of the refusal.
    arguments.push_back(Files.Write("new", "C0DE1234"));
    const TFwRun run = RunFw(arguments);
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_THAT(run.Errors, HasSubstr("error: the password can be set over USB only"));
    // The message must not repeat the password, as it may end up in a log or on a screen.
    EXPECT_THAT(run.Errors, testing::Not(HasSubstr("C0DE1234")));
}

// The expected error is a part of the text on standard error. Where it starts with "pramix-fw: "
// or "error: " it also fixes whether the value is refused before the device is opened or by the
// session.
struct TRefusedCase {
    std::string name;
    std::string address;
    TSimPeer peer;
    std::vector<std::string> arguments; // after "config ADDRESS"
    std::string error;
};

// Values that cannot be written name their key on standard error and the
// device gets no write; a value checked without the device gets no request
// at all.
class FwConfigSetRefused : public testing::TestWithParam<TRefusedCase> {};

// A device is running in each case, also where none should be needed: only then can the test show
// that no request was sent.
TEST_P(FwConfigSetRefused, NamesTheKeyAndWritesNothing) {
    const TRefusedCase& c = GetParam();
    TRunningSim sim(SimAt(c.address, c.peer));
    const TSimConfigStore& store = sim.Device().Config();
    // Compared after the run together with the write counter and the requests, so a change is
    // noticed whichever way it was made.
    const std::string block = store.Block();
    TTempDir files;
    std::vector<std::string> arguments{"config", c.address, "--login-file",
                                       files.Write("login", "1")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const TFwRun run = RunFw(arguments);
    EXPECT_EQ(store.Writes(), 0u);
    EXPECT_EQ(store.Block(), block);
    EXPECT_TRUE(sim.Requests("CMD 8525").empty());
    EXPECT_TRUE(sim.Requests("CMD 8522").empty());
    EXPECT_EQ(run.ExitCode, FwExitUserError);
    EXPECT_THAT(run.Errors, HasSubstr(c.error));
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // "pramix-fw: ", the mark of a refusal made before the device is opened. Such a run has to
    // leave the device without a single request; the others have talked to it and must give
    // InvalidParameter in their answer.
    const bool checkedWithoutDevice = run.Errors.rfind("pramix-fw: ", 0) == 0;
    if (checkedWithoutDevice) {
        EXPECT_TRUE(sim.Device().Requests().empty());
    } else {
        EXPECT_EQ(run.Answer["result"], PramixFW::InvalidParameter);
    }
}

const TSimPeer CF = TSimPeer::ColdFire;
const TSimPeer ESP = TSimPeer::ESP;

// The PPI offset is checked in stages: 19999 fits no interval and 1000 does not fit index 9 given
// beside it (250 does, in the ESP test above), both without the device, while 5 is refused only
// against the interval read from the device. The CAN id 0x100000000 needs 33 bits. In mode_byte
// the message names just the top byte, 60. The last case gives --yes and is refused even so: it
// answers a question but does not make --clear-all available on a ColdFire device.
INSTANTIATE_TEST_SUITE_P(
    Values, FwConfigSetRefused,
    testing::Values(
        TRefusedCase{"invalid_ip",
                     "127.0.31.10",
                     CF,
                     {"--set", "ip_address=1.2.3"},
                     "pramix-fw: ip_address: Invalid input IP address: 1.2.3"},
        TRefusedCase{"two_keys_named",
                     "127.0.31.11",
                     ESP,
                     {"--set", "baud_rate=9650", "--set", "host_name=plv_1"},
                     "pramix-fw: baud_rate: Invalid input baud rate: 9650; host_name: Invalid "
                     "input PLV2 host name: plv_1"},
        TRefusedCase{"nick_name_colon",
                     "127.0.31.12",
                     CF,
                     {"--set", "nick_name=a:b"},
                     "nick_name: Invalid input nickname: a:b"},
        TRefusedCase{"can_id_above_32_bits",
                     "127.0.31.13",
                     CF,
                     {"--set", "can_rx_id=0x100000000"},
                     "can_rx_id: not a number: 0x100000000"},
        TRefusedCase{"mode_byte",
                     "127.0.31.14",
                     ESP,
                     {"--set", "hardware_feature32=0x60000000"},
                     "hardware_feature32: Invalid input PLV Mode/Interval: 60"},
        TRefusedCase{"ppi_offset_beyond_any_interval",
                     "127.0.31.15",
                     ESP,
                     {"--set", "ppi_offset_ms=19999"},
                     "ppi_offset_ms: PPI offset too large"},
        TRefusedCase{"ppi_offset_against_interval_set",
                     "127.0.31.16",
                     ESP,
                     {"--set", "ppi_interval_index=9", "--set", "ppi_offset_ms=1000"},
                     "ppi_offset_ms: PPI offset too large"},
        TRefusedCase{"read_only_key",
                     "127.0.31.17",
                     CF,
                     {"--set", "serial_number=7"},
                     "serial_number: cannot be set"},
        TRefusedCase{
            "unknown_key", "127.0.31.18", CF, {"--set", "colour=red"}, "colour: unknown key"},
        TRefusedCase{"key_twice",
                     "127.0.31.19",
                     CF,
                     {"--set", "gateway=10.0.0.1", "--set", "gateway=10.0.0.2"},
                     "gateway: given twice"},
        TRefusedCase{"both_families",
                     "127.0.31.20",
                     CF,
                     {"--set", "nick_name=a", "--set", "baud_rate=9600"},
                     "nick_name is set on ColdFire devices"},
        TRefusedCase{
            "clear_all_unconfirmed", "127.0.31.21", ESP, {"--clear-all"}, "confirm with --yes"},
        TRefusedCase{"ppi_offset_against_device_interval",
                     "127.0.31.22",
                     ESP,
                     {"--set", "ppi_offset_ms=5"},
                     "error: ppi_offset_ms: PPI offset too large"},
        TRefusedCase{"nick_name_on_esp",
                     "127.0.31.23",
                     ESP,
                     {"--set", "nick_name=a"},
                     "error: nick_name: not a setting of an ESP device"},
        TRefusedCase{"host_name_on_coldfire",
                     "127.0.31.24",
                     CF,
                     {"--set", "host_name=a"},
                     "error: host_name: not a setting of a ColdFire device"},
        TRefusedCase{"feature_bits_of_the_maker",
                     "127.0.31.25",
                     ESP,
                     {"--set", "hardware_feature32=0x00004006"},
                     "error: hardware_feature32: only bit 6"},
        // The window's edits take no more; checked before the device is opened.
        TRefusedCase{"host_name_longer_than_the_edit",
                     "127.0.31.28",
                     ESP,
                     {"--set", "host_name=" + std::string(41, 'h')},
                     "pramix-fw: host_name: Invalid input PLV2 host name: " + std::string(41, 'h')},
        TRefusedCase{"ip_address_longer_than_the_edit",
                     "127.0.31.29",
                     CF,
                     {"--set", "ip_address=00000192.168.0.1"},
                     "pramix-fw: ip_address: Invalid input IP address: 00000192.168.0.1"},
        // Settings that would cut the device off the network, refused
        // unless --yes answers the question.
        TRefusedCase{"ip_address_zero",
                     "127.0.31.30",
                     CF,
                     {"--set", "ip_address=0.0.0.0"},
                     "IP address 0.0.0.0 is no address of a device"},
        TRefusedCase{"ip_address_of_the_subnet",
                     "127.0.31.31",
                     CF,
                     {"--set", "ip_address=127.0.31.0"},
                     "IP address 127.0.31.0 is the network address of its subnet"},
        TRefusedCase{"subnet_mask_not_contiguous",
                     "127.0.31.32",
                     CF,
                     {"--set", "subnet_mask=255.255.0.255"},
                     "Subnet mask 255.255.0.255 is not contiguous"},
        TRefusedCase{"gateway_outside_the_subnet",
                     "127.0.31.33",
                     CF,
                     {"--set", "gateway=10.0.0.1"},
                     "Standard gateway 10.0.0.1 is outside the subnet of 127.0.31.33"},
        TRefusedCase{"clear_all_of_a_coldfire",
                     "127.0.31.27",
                     CF,
                     {"--clear-all", "--yes"},
                     "error: --clear-all: only ESP devices"}),
    TCaseName());

} // namespace
