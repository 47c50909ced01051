// The device list and the display of the selected device, against simulated
// network devices on loopback addresses of their own (127.0.14.x). Remembered
// host names resolve only through the test's resolver.

#include "MainFormProbe.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Joins the gtest fixture with the window probe, whose helpers the tests below use. Where a test
// needs them, the order is fixed: start the simulated device, write the settings, create the
// window, then call LosGehts(). That call runs inside a helper that answers dialogs, since a modal
// box would otherwise block the test.
class MainFormDevicesTest : public testing::Test, public TMainFormProbe {};

// The two group names are swapped between the cases, so each kind of device must show its own
// address panel and hide the other one.
struct TPeerCase {
    const char* name;
    TSimPeer peer;
    const char* address;
    const char* ipGroup;      // shown
    const char* otherIpGroup; // hidden
};

class StartOnSimulatedDevice : public MainFormDevicesTest,
                               public testing::WithParamInterface<TPeerCase> {};

TEST_P(StartOnSimulatedDevice, ListsTheEntriesAndShowsTheRememberedAddress) {
    const std::string address = GetParam().address;
    TSimOptions options = SimAt(address, GetParam().peer);
    // The leading zeros matter: the label has to show eight digits, 00C0FFEE and not C0FFEE.
    options.SerialNumber = 0x00C0FFEE;
    TRunningSim sim(options);
    // The numbered keys fill the list, while the plain IP key names the entry to select at the
    // start.
    WriteSettings("HostCount=1\nHost_0=plv-sim\nIPCount=2\nIP_0=" + address +
                  "\nIP_1=127.0.14.99\nIP=" + address + "\n");
    // The host resolves to an address without a device, so a start that followed the host entry
    // instead of the remembered address would not connect.
    Create({{"plv-sim", "127.0.14.98"}});

    const auto boxes = Answering([&] { FForm->LosGehts(); });

    // The order is part of the check: "Network" first, then the hosts, then the addresses as they
    // were remembered.
    EXPECT_THAT(NetworkEntries(),
                ElementsAre("Network", "Host: plv-sim", "IP: " + address, "IP: 127.0.14.99"));
    EXPECT_EQ(Selected(), "IP: " + address);
    // The hardware features come from the version: nothing to ask or report.
    EXPECT_THAT(boxes, IsEmpty());
    // Still true although the link is closed again by now, as the message and the DISCONN count
    // below show. It tells that the selected device was reached, not that a connection is open.
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), "00C0FFEE");
    EXPECT_EQ(LabelText("LabelVersionIP"), address);
    EXPECT_NE(LabelText("LabelFirmware"), "-");
    EXPECT_NE(LabelText("LabelHWString"), "-");
    EXPECT_TRUE(Control("gbChangeConfig")->isEnabled());
    EXPECT_TRUE(Control("gbFile")->isEnabled());
    // isHidden() looks at the widget's own state, so the result does not depend on whether its
    // parents are on the screen.
    EXPECT_FALSE(Control(GetParam().ipGroup)->isHidden());
    EXPECT_TRUE(Control(GetParam().otherIpGroup)->isHidden());
    EXPECT_THAT(Messages(), HasSubstr("Disconnected from IP: " + address));
    // Only the selected device was contacted, and it was closed again.
    EXPECT_EQ(sim.Requests("CONNECT").size(), 1u);
    EXPECT_EQ(sim.Requests("DISCONN").size(), 1u);
    EXPECT_TRUE(Usable());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, StartOnSimulatedDevice,
    testing::Values(TPeerCase{"ColdFire", TSimPeer::ColdFire, "127.0.14.1", "CFgbIP", "ESPgbIP"},
                    TPeerCase{"ESP", TSimPeer::ESP, "127.0.14.2", "ESPgbIP", "CFgbIP"}),
    TCaseName());

TEST_F(MainFormDevicesTest, HostEntryConnectsToTheAddressRememberedForTheHost) {
    TRunningSim sim(SimAt("127.0.14.3"));
    // A host is listed but no IP key is given, so the device is first contacted when the entry is
    // chosen below.
    WriteSettings("HostCount=1\nHost_0=plv-sim\n");
    Create({{"plv-sim", "127.0.14.3"}});
    Answering([&] { FForm->LosGehts(); });

    Choose("Host: plv-sim");

    EXPECT_EQ(FForm->CurrentHost(), "plv-sim");
    EXPECT_EQ(FForm->CurrentIP(), "127.0.14.3");
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelVersionIP"), "127.0.14.3");
    EXPECT_THAT(Messages(), HasSubstr("Connected to Host: plv-sim"));
    // One request in total shows that the start did not contact this device.
    EXPECT_EQ(sim.Requests("CONNECT").size(), 1u);
}

TEST_F(MainFormDevicesTest, DeviceThatDoesNotAnswerLeavesTheWindowUsable) {
    TRunningSim sim(SimAt("127.0.14.4"));
    // Nothing listens on 127.0.14.5.
    WriteSettings("IPCount=2\nIP_0=127.0.14.4\nIP_1=127.0.14.5\nIP=127.0.14.4\n");
    Create();
    Answering([&] { FForm->LosGehts(); });
    ASSERT_TRUE(FForm->Connected());

    const std::vector<std::string> boxes = Choose("IP: 127.0.14.5");

    EXPECT_EQ(Selected(), "IP: 127.0.14.5");
    EXPECT_FALSE(FForm->Connected());
    ASSERT_EQ(boxes.size(), 1u) << Messages();
    EXPECT_THAT(Messages(), HasSubstr(boxes[0]));
    // In words that say what to do, not the socket's error.
    EXPECT_THAT(boxes[0], HasSubstr("No device answers at 127.0.14.5, port 1024. Check the "
                                    "address and that the device is switched on and connected."));
    EXPECT_THAT(Messages(), testing::Not(HasSubstr("SocketError")));
    for (const char* label :
         {"LabelSerialNumber", "LabelFirmware", "LabelVersionIP", "LabelHWString"}) {
        EXPECT_EQ(LabelText(label), "-") << label;
    }
    for (const char* group : {"gbChangeConfig", "gbFile", "gbUpdate"}) {
        EXPECT_FALSE(Control(group)->isEnabled()) << group;
    }
    EXPECT_TRUE(Usable());

    // Back to the device that answers.
    Choose("IP: 127.0.14.4");
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelVersionIP"), "127.0.14.4");
}

TEST_F(MainFormDevicesTest, RefreshKeepsTheSelectionAndReadsTheDeviceAgain) {
    TRunningSim sim(SimAt("127.0.14.6"));
    // The silent address is both the first entry and the remembered one, so a refresh that fell
    // back to the top of the list would end on 127.0.14.7.
    WriteSettings("IPCount=2\nIP_0=127.0.14.7\nIP_1=127.0.14.6\nIP=127.0.14.7\n");
    Create();
    // 127.0.14.7 does not answer; the user picks the other address.
    Answering([&] { FForm->LosGehts(); });
    Choose("IP: 127.0.14.6");
    ASSERT_TRUE(FForm->Connected());

    Answering([&] { Control<QPushButton>("EnumerateBtn")->click(); });

    EXPECT_EQ(Selected(), "IP: 127.0.14.6");
    EXPECT_TRUE(FForm->Connected());
    // One connection comes from choosing the entry and one from the refresh. The start went to the
    // other address and adds none here.
    EXPECT_EQ(sim.Requests("CONNECT").size(), 2u);
    EXPECT_EQ(sim.Requests("DISCONN").size(), 2u);
}

TEST_F(MainFormDevicesTest, DeviceWithoutAFreeUserSlot) {
    TSimOptions options = SimAt("127.0.14.40");
    // Unlike a silent address, this device does answer, and its reason for refusing must reach the
    // user.
    options.TooManyUsers = true;
    TRunningSim sim(options);
    WriteSettings("IPCount=1\nIP_0=127.0.14.40\nIP=127.0.14.40\n");
    Create();
    const auto boxes = Answering([&] { FForm->LosGehts(); });

    // The device refuses the connection: one box, nothing connected.
    ASSERT_EQ(boxes.size(), 1u) << Messages();
    EXPECT_THAT(boxes[0], HasSubstr("Too many users"));
    EXPECT_FALSE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), "-");
    EXPECT_FALSE(Control("gbChangeConfig")->isEnabled());
    EXPECT_TRUE(Usable());
}

// One row covers both ways to name a device: a typed address is its own target, while a typed host
// name goes through the resolver, which also decides which kind of entry is added.
struct TTypedCase {
    const char* name;
    const char* typed;
    const char* address; // where the simulated device listens
    const char* entry;   // the entry that is added and selected
    const char* host;    // the remembered host, empty for a plain address
};

class TypedAddress : public MainFormDevicesTest, public testing::WithParamInterface<TTypedCase> {};

TEST_P(TypedAddress, NetworkEntryAsksConnectsAndRemembersIt) {
    const TTypedCase& c = GetParam();
    TRunningSim sim(SimAt(c.address));
    // No settings are written, so whatever the second window offers must have been saved by the
    // first.
    Create({{"plv-typed", "127.0.14.21"}});

    // Nothing remembered: the start selects "Network", which asks.
    Typing(c.typed, [&] { FForm->LosGehts(); });

    // The user is asked just once; the typed text is then used without a second question.
    EXPECT_EQ(FAddressAsked, 1);
    EXPECT_EQ(Selected(), c.entry);
    EXPECT_THAT(NetworkEntries(), ElementsAre("Network", c.entry));
    EXPECT_EQ(FForm->CurrentHost(), c.host);
    EXPECT_EQ(FForm->CurrentIP(), c.address);
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelVersionIP"), c.address);
    FForm->close();

    // The next start offers it and connects without asking.
    Create({{"plv-typed", "127.0.14.21"}});
    // An empty text cancels the question, so a start that asked after all could not connect by way
    // of the answer.
    Typing("", [&] { FForm->LosGehts(); });
    EXPECT_EQ(FAddressAsked, 0);
    EXPECT_EQ(Selected(), c.entry);
    EXPECT_TRUE(FForm->Connected());
    // The same simulated device serves both windows, with one connection for each start.
    EXPECT_EQ(sim.Requests("CONNECT").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Texts, TypedAddress,
                         testing::Values(TTypedCase{"Address", "127.0.14.20", "127.0.14.20",
                                                    "IP: 127.0.14.20", ""},
                                         TTypedCase{"HostName", "plv-typed", "127.0.14.21",
                                                    "Host: plv-typed", "plv-typed"}),
                         TCaseName());

TEST_F(MainFormDevicesTest, CancelledAddressLeavesNoDevice) {
    Create();
    Typing("", [&] { FForm->LosGehts(); });
    EXPECT_EQ(FAddressAsked, 1);
    // Cancelling adds no entry and leaves the selection on "Network".
    EXPECT_EQ(Selected(), "Network");
    EXPECT_FALSE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelSerialNumber"), "-");
    EXPECT_TRUE(Usable());

    // Choosing the lone entry again asks again.
    Typing("", [&] { emit Control<QComboBox>("PortNameComboBox")->activated(0); });
    // The value is one again and not two, so the count covers the last Typing call only. The
    // signal is emitted by hand because setting a combo box to the index it already has changes
    // nothing.
    EXPECT_EQ(FAddressAsked, 1);
}

// The configuration panel against the configuration memory of the simulated
// devices (nick name "SIMDEV" or host name "plv-sim", mask 255.255.255.0, no
// gateway, CAN receive 0x100, CAN transmit 0x200 extended).
struct TPanelCase {
    const char* name;
    TSimPeer peer;
    const char* address;
    // Object name of an edit field and the text expected in it.
    std::vector<std::pair<const char*, const char*>> edits;
    // Object names of groups and single check boxes alike, such as gbCAN and cbUpdateBootloader.
    std::vector<const char*> shown;
    std::vector<const char*> hidden;
};

class ConfigurationPanel : public MainFormDevicesTest,
                           public testing::WithParamInterface<TPanelCase> {};

TEST_P(ConfigurationPanel, ShowsTheRecordOfTheDevice) {
    const TPanelCase& c = GetParam();
    TRunningSim sim(SimAt(c.address, c.peer));
    WriteSettings(std::string("IPCount=1\nIP_0=") + c.address + "\nIP=" + c.address + "\n");
    Create();
    const auto boxes = Answering([&] { FForm->LosGehts(); });

    EXPECT_THAT(boxes, IsEmpty());
    // The fields mean nothing unless the record was read, so the test stops here with the messages
    // as explanation.
    ASSERT_TRUE(FForm->ConfigurationValid()) << Messages();
    for (const auto& [edit, text] : c.edits) {
        EXPECT_EQ(EditText(edit), text) << edit;
    }
    for (const char* group : c.shown) {
        EXPECT_TRUE(ShownIn(group)) << group;
    }
    for (const char* group : c.hidden) {
        EXPECT_FALSE(ShownIn(group)) << group;
    }
    // The two boxes are expected to differ, so a mix-up of the receive and transmit flags would
    // show.
    EXPECT_FALSE(Control<QCheckBox>("cbCANRxExtended")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>("cbCANTxExtended")->isChecked());
    EXPECT_THAT(LabelText("LabelHWString"), testing::StartsWith("PLV, S"));
    // A record that was read may be written back.
    EXPECT_TRUE(Control("cbUpdateConfiguration")->isEnabled());
    // The update is possible but not preselected, because this record needs no correction. The
    // test with unset values below expects the box to be checked.
    EXPECT_FALSE(Control<QCheckBox>("cbUpdateConfiguration")->isChecked());
    // Reading changed nothing on the device.
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
}

// CAN identifiers are shown with eight hex digits, so 0x100 reads 00000100. In the ESP case the
// CAN fields hold their text although gbCAN is hidden: fields are filled whether or not their
// group is shown. An empty gateway field means that none is set.
INSTANTIATE_TEST_SUITE_P(
    Peers, ConfigurationPanel,
    testing::Values(
        TPanelCase{"ColdFire",
                   TSimPeer::ColdFire,
                   "127.0.14.30",
                   {{"NickNameEdit", "SIMDEV"},
                    {"CFIpAddressEdit", "127.0.14.30"},
                    {"CFSubnetmaskEdit", "255.255.255.0"},
                    {"CFGatewayEdit", ""},
                    {"CANRxIDEdit", "00000100"},
                    {"CANTxIDEdit", "00000200"}},
                   {"CFgbIP", "CFgbNickName", "gbCAN", "cbUpdateBootloader"},
                   {"ESPgbIP", "ESPgbSerial", "ESPgbHard", "ESPgbPPI", "cbSwitchFactory"}},
        TPanelCase{"ESP",
                   TSimPeer::ESP,
                   "127.0.14.31",
                   {{"HostNameEdit", "plv-sim"},
                    {"ESPIpAddressEdit", "127.0.14.31"},
                    {"ESPSubnetmaskEdit", "255.255.255.0"},
                    {"ESPGatewayEdit", ""},
                    {"CANRxIDEdit", "00000100"},
                    {"CANTxIDEdit", "00000200"},
                    {"HardFeature24_31Edit", "00"},
                    {"PPIoffsetEdit", "0"}},
                   {"ESPgbIP", "ESPgbHard", "ESPgbPPI", "cbSwitchFactory"},
                   {"CFgbIP", "CFgbNickName", "gbCAN", "ESPgbSerial", "cbUpdateBootloader"}}),
    TCaseName());

TEST_F(MainFormDevicesTest, UnsetESPHostNameAndBaudRateAreOfferedForUpdate) {
    TRunningSim sim(SimAt("127.0.14.32", TSimPeer::ESP));
    // A string of one zero byte, not an empty one: the entry exists but holds no name.
    sim.Device().Config().SetString(0, std::string(1, '\0'));
    // PLV with serial interface and CAN; baud rate never set.
    sim.Device().Config().SetInteger(5, 0x29);
    sim.Device().Config().SetInteger(9, 0);
    WriteSettings("IPCount=1\nIP_0=127.0.14.32\nIP=127.0.14.32\n");
    Create();
    Answering([&] { FForm->LosGehts(); });

    ASSERT_TRUE(FForm->ConfigurationValid()) << Messages();
    // Values that the device lacks are replaced by defaults, which the user can see and change
    // before anything is written.
    EXPECT_EQ(EditText("HostNameEdit"), "Pramix-PLV2");
    EXPECT_EQ(EditText("BaudRateEdit"), "115200");
    // Red text marks the host name that was filled in.
    EXPECT_EQ(Control("HostNameEdit")->palette().color(QPalette::Text), QColor(Qt::red));
    // Both groups are hidden for the ESP device in the panel test above; the features set here
    // bring them up.
    EXPECT_TRUE(ShownIn("ESPgbSerial"));
    EXPECT_TRUE(ShownIn("gbCAN"));
    // The panel now differs from the device, so the update is already ticked. The write count of
    // zero below shows that this is an offer only, and nothing is stored yet.
    EXPECT_TRUE(Control<QCheckBox>("cbUpdateConfiguration")->isChecked());
    EXPECT_TRUE(Control("cbUpdateConfiguration")->isEnabled());
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
}

// An ESP device whose record and version name no hardware features: the
// user is asked with the hardware-feature dialog.
struct THardFeatureCase {
    const char* name;
    const char* address;
    const char* choice; // radio button chosen with "Ok"; null: Cancel
    const char* label;  // LabelHWString afterwards
};

class MissingHardFeature : public MainFormDevicesTest,
                           public testing::WithParamInterface<THardFeatureCase> {};

TEST_P(MissingHardFeature, IsAskedFromTheUser) {
    const THardFeatureCase& c = GetParam();
    TRunningSim sim(SimAt(c.address, TSimPeer::ESP));
    // The test above sets the same entry to 0x29 to switch features on. Here it must yield none,
    // or the dialog would not come up.
    sim.Device().Config().SetInteger(5, 0xFFFF);
    WriteSettings(std::string("IPCount=1\nIP_0=") + c.address + "\nIP=" + c.address + "\n");
    Create();
    // Stays empty when the dialog never appears, and the check for the warning text then fails.
    std::string question;
    WithModalsAnswered(
        [&] { FForm->LosGehts(); },
        [&](QWidget* modal) {
            // Other boxes may come up during the start; only the feature dialog is handled here.
            if (modal->objectName() != QStringLiteral("FormHardFeature")) {
                return;
            }
            // Copied while the dialog is open, because its label may be gone once LosGehts()
            // returns.
            question =
                modal->findChild<QLabel*>(QStringLiteral("LabelVersion"))->text().toStdString();
            // Without a choice the callback returns and does not accept, which counts as Cancel.
            if (c.choice != nullptr) {
                // The button is set before accept(), since the dialog's answer is read once it has
                // closed.
                modal->findChild<QRadioButton*>(QString::fromLatin1(c.choice))->setChecked(true);
                qobject_cast<QDialog*>(modal)->accept();
            }
        });

    EXPECT_THAT(question, HasSubstr("WARNING: Device Feature missing!\r\nDevice Version String: "));
    EXPECT_EQ(LabelText("LabelHWString"), c.label);
    if (c.choice == nullptr) {
        EXPECT_THAT(Messages(), HasSubstr("Please contact Pramix"));
    }
    // Holds for Cancel too: unknown features do not make the connection fail, and the label then
    // reads "unknown".
    EXPECT_TRUE(FForm->Connected());
    // The user's answer is used in the window only and is not written to the device.
    EXPECT_EQ(sim.Device().Config().Writes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MissingHardFeature,
    testing::Values(THardFeatureCase{"Dkt", "127.0.14.50", "rbDKT", "DKT, DKT"},
                    THardFeatureCase{"Cancel", "127.0.14.51", nullptr, "unknown"}),
    TCaseName());

} // namespace
