// "Start Update" from the window against simulated network devices on
// loopback addresses of their own (127.0.44.x): the firmware update, the
// configuration write, both together and the switch to the factory firmware,
// each asserted first on what the device holds afterwards; Cancel during a
// transfer; a No or a Cancel in the configuration step ending the command.

#include "MainFormCommandProbe.h"
#include "history/HistoryDatabase.h"
#include "net/SimulatedDevice.h"
#include "ui/ResultBanner.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMetaObject>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::IsEmpty;

namespace {

constexpr std::uint32_t Password = 0x1234ABCD;
// Features of the simulated ColdFire device: PLV with software clock.
constexpr char FittingName[] = "PLV_SWC_app.s19";

class MainFormUpdateTest : public testing::Test, public TMainFormCommandProbe {
protected:
    // A failed test prints the device's request log first, while the simulator still exists; `Sim`
    // is null if the test failed before StartOn created it. The window is then closed here because
    // `Sim` is a member of this fixture and would otherwise be destroyed before the inherited
    // `FForm`, leaving a live window without its device.
    void TearDown() override {
        if (HasFailure() && Sim)
            PrintOnFailure(Sim->Device().Requests());
        FForm.reset();
    }
    // A device at `address`, remembered and selected, its password asked at Start.
    void StartOn(TSimOptions options, const std::string& settings = "") {
        // `options` is a copy, so the password set here does not reach the caller's object. The
        // simulator has to be running before StartWindow, because the window is expected to be
        // connected as soon as that returns.
        options.Password = Password;
        Sim = std::make_unique<TRunningSim>(options);
        StartWindow(RememberedIP(options.Address) + settings);
        // A fatal assertion in a helper leaves the helper and not the test: after a failure here
        // the test body still goes on.
        ASSERT_TRUE(FForm->Connected()) << Messages();
    }
    // Counts the requests logged since this simulator was created, the connection made by StartOn
    // included. Tests therefore take a count before the command and compare it with one taken
    // afterwards.
    std::size_t Count(const std::string& prefix) const { return Sim->Requests(prefix).size(); }
    // Test applications are expected from flash offset 0x4000 on, so the bytes below it are
    // skipped. Fewer than `size` bytes come back if the flash ends earlier, and a comparison with
    // the application then fails.
    std::string Flash(std::size_t size) { return Sim->Device().Flash().substr(0x4000, size); }
    // The name bytes of the ColdFire configuration block, up to its end mark.
    std::string BlockNickName() {
        // The name stands at the very start of the block and ends at the first zero byte, so a
        // block beginning "Lab7\0" gives "Lab7". Without a zero byte `find` returns npos and the
        // whole block comes back, which fails the comparison.
        const std::string block = Sim->Device().Config().Block();
        return block.substr(0, block.find('\0'));
    }
    // After the command the device list was built anew: the device was read again.
    void ExpectListRebuilt(std::size_t connectsBefore, const std::string& entry) {
        // `connectsBefore` must be taken after StartOn and before the click on Start; taken
        // earlier, the first connection alone would satisfy this check.
        EXPECT_GT(Count("CONNECT"), connectsBefore);
        EXPECT_EQ(Selected(), entry);
        EXPECT_TRUE(FForm->Connected());
        // A finished command leaves the three update boxes unticked, so the next one has to be
        // chosen anew.
        for (const char* box : {"cbUpdateConfiguration", "cbUpdateFirmware", "cbUpdateBootloader"})
            EXPECT_FALSE(Control<QCheckBox>(box)->isChecked()) << box;
        EXPECT_FALSE(Control("CancelBtn")->isEnabled());
        EXPECT_TRUE(Usable());
    }

    // Looked up at each call and not kept, because a test may close the window and open another.
    TResultBanner* Banner() { return Control<TResultBanner>("ResultBanner"); }
    // The banner is shown and says `text`.
    void ExpectBanner(TOutcomeKind kind, const std::string& text) {
        // `isVisibleTo` asks whether the banner would show if the window did, so the result does
        // not depend on the window really being on screen.
        EXPECT_TRUE(Banner()->isVisibleTo(FForm.get()));
        EXPECT_EQ(Banner()->Kind(), kind);
        EXPECT_EQ(Banner()->Text().toStdString(), text);
    }

    // Holds the firmware files the tests write. Declared before `Sim`, it is destroyed after it.
    TTempDir Files;
    // Null until StartOn, which Count, Flash and BlockNickName therefore need first. A second
    // StartOn constructs the new simulator before the old one is released, so for a moment both
    // exist; tests that call it in a loop give each pass its own address.
    std::unique_ptr<TRunningSim> Sim;
};

// The plain path of a firmware update: the file name fits the device, so no question and no
// message box may appear, and the password is asked once.
TEST_F(MainFormUpdateTest, AColdFireApplicationLandsInFlash) {
    const TTestApplication app = MakeTestApplication(120);
    const std::string file = Files.Write(FittingName, app.Text);
    StartOn(SimAt("127.0.44.1"), RecentFile(file));
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateFirmware");
    EXPECT_TRUE(Control("StartBtn")->isEnabled());
    ClickStart();

    // Compared with == inside EXPECT_TRUE so that a mismatch does not print two long binary
    // strings, as EXPECT_EQ would.
    EXPECT_TRUE(Flash(app.Bytes.size()) == app.Bytes);
    EXPECT_EQ(Logins, 1) << "the password was asked";
    EXPECT_THAT(Boxes, IsEmpty());
    EXPECT_THAT(Questions, IsEmpty());
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    EXPECT_EQ(FForm->RecentFiles().front(), file);
    ExpectListRebuilt(connects, "IP: 127.0.44.1");
}

// A first update puts the application on the device; the same file is then started twice more,
// answered with No and then with Yes.
TEST_F(MainFormUpdateTest, AFileTheDeviceHoldsIsWrittenAgainOnlyAfterYes) {
    const TTestApplication app = MakeTestApplication(40);
    const std::string file = Files.Write(FittingName, app.Text);
    StartOn(SimAt("127.0.44.29"), RecentFile(file));
    Check("cbUpdateFirmware");
    ClickStart();
    ASSERT_TRUE(Flash(app.Bytes.size()) == app.Bytes);
    // Baselines after the first update. They stay fixed during the loop, which is why No has to
    // come before Yes: with `programmed` at 1, the No pass expects 1 and the Yes pass 2. In the
    // other order the No pass would already find 2.
    const std::size_t programmed = Count("CMD 8530");
    const std::size_t staged = Count("CMD 8520");
    ASSERT_EQ(programmed, 1u);
    // Whatever the first update asked is dropped, so that each pass of the loop can expect exactly
    // one question.
    Questions.clear();

    for (const bool yes : {false, true}) {
        Answers.Yes = yes;
        Check("cbUpdateFirmware");
        ClickStart();
        ASSERT_EQ(Questions.size(), 1u) << "write anyway: " << yes;
        EXPECT_THAT(Questions[0], HasSubstr("The device already holds this firmware"));
        Questions.clear();
        // No: nothing staged or programmed; Yes: written once more.
        EXPECT_EQ(Count("CMD 8530"), programmed + (yes ? 1u : 0u)) << "write anyway: " << yes;
        EXPECT_EQ(Count("CMD 8520") > staged, yes) << "write anyway: " << yes;
    }
    EXPECT_TRUE(Flash(app.Bytes.size()) == app.Bytes);
    EXPECT_THAT(Messages(),
                HasSubstr("The device already holds this firmware: nothing was written"));
}

// The file name does not match the device's features, which raises one question. `Answers.Yes` is
// not set here, so the test relies on the probe answering Yes by default.
TEST_F(MainFormUpdateTest, AFileForOtherFeaturesIsSentAfterYes) {
    const TTestApplication app = MakeTestApplication(16, 5);
    StartOn(SimAt("127.0.44.10"), RecentFile(Files.Write("GL60_app.s19", app.Text)));

    Check("cbUpdateFirmware");
    ClickStart();

    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_THAT(Questions[0], HasSubstr("Selected firmware may not fit device features"));
    EXPECT_TRUE(Flash(app.Bytes.size()) == app.Bytes);
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
}

TEST_F(MainFormUpdateTest, AnESPImageIsProgrammedAndTheNewVersionShown) {
    TSimOptions options = SimAt("127.0.44.2", TSimPeer::ESP);
    // The version the simulated device reports after the update. The window holds it as the number
    // 115, and the banner writes it as X-1.15.
    options.FirmwareAfter = 115;
    const std::string image = ESPTestImage(3000);
    StartOn(options, RecentFile(Files.Write("fw.bin", image)));
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateFirmware");
    ClickStart();

    EXPECT_TRUE(Sim->Device().EspProgrammed() == image);
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Update);
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    EXPECT_THAT(Boxes, IsEmpty());
    ExpectListRebuilt(connects, "IP: 127.0.44.2");
    EXPECT_EQ(FForm->Firmware().FFirmwareVersion, 115);
    // The outcome counts as a success although no versions could be compared; the text has to say
    // so and to name what the restarted device reports.
    ExpectBanner(TOutcomeKind::Success,
                 "Firmware X-1.15 2024-06-03 written; not verified: the image names no version "
                 "to compare the device's with. The device restarted and runs X-1.15 "
                 "2024-06-03.");
    auto* bar = Control<QProgressBar>("ProgressBar");
    EXPECT_EQ(bar->value(), bar->maximum()) << "the bar ends full";
}

// Checks the record twice: directly in the database file, then through the window's own history
// dialog, which must list the same single row.
TEST_F(MainFormUpdateTest, AnUpdateIsRecordedInTheHistoryThatTheMenuShows) {
    const std::string image = ESPTestImage(3000);
    StartOn(SimAt("127.0.44.28", TSimPeer::ESP), RecentFile(Files.Write("fw.bin", image)));
    Check("cbUpdateFirmware");
    ClickStart();
    ASSERT_TRUE(Sim->Device().EspProgrammed() == image);

    // Beside the executable: the test's folder is writable.
    THistoryDatabase history(FDir.File("history.sqlite"), THistoryDatabase::TAccess::Read);
    const std::vector<THistoryRow> rows = history.Rows({});
    ASSERT_EQ(rows.size(), 1u) << "one row for the update, its reset included";
    EXPECT_EQ(rows[0].FrontEnd, "window");
    EXPECT_EQ(rows[0].Outcome.Operation, TWriteOperation::Update);
    EXPECT_EQ(rows[0].State, THistoryState::Done);
    EXPECT_EQ(rows[0].Outcome.Result, 0);

    // Starts at -1 so that a dialog that did not open, or one without the table, is not mistaken
    // for an empty history.
    int shown = -1;
    // The menu action opens a modal dialog and does not return until it is closed, so the rows are
    // counted by the second function while the dialog is open.
    WithModalAnswered([&] { Control<QAction>("MenuHistory")->trigger(); },
                      [&](QWidget* modal) {
                          if (auto* table =
                                  modal->findChild<QTableWidget*>(QStringLiteral("HistoryTable")))
                              shown = table->rowCount();
                      });
    EXPECT_EQ(shown, 1);
}

// A plain file that is no ESP application image: the window asks, and only
// Yes sends it as it is.
class MainFormForcedImageTest : public MainFormUpdateTest,
                                public testing::WithParamInterface<bool> {};

// Runs once per answer. Both runs must ask; they differ in whether data blocks reach the device
// and whether the file ends up programmed.
TEST_P(MainFormForcedImageTest, AFileThatIsNoESPImageIsSentOnlyAfterYes) {
    const bool yes = GetParam();
    TSimOptions options = SimAt(yes ? "127.0.44.71" : "127.0.44.72", TSimPeer::ESP);
    const std::string other(3000, '\x33');
    StartOn(options, RecentFile(Files.Write("other.bin", other)));
    Answers.Yes = yes;
    Check("cbUpdateFirmware");
    ClickStart();
    // Compares two truth values: with Yes the programmed bytes must equal the file, with No they
    // must differ from it.
    EXPECT_EQ(Sim->Device().EspProgrammed() == other, yes);
    EXPECT_EQ(Sim->Requests("BLK").empty(), !yes);
    ASSERT_FALSE(Questions.empty());
    // Looks at the last question and requires no exact number, so an earlier question would not
    // fail the test.
    EXPECT_THAT(Questions.back(), HasSubstr("is not an ESP application image: "));
    EXPECT_THAT(Questions.back(), HasSubstr("Send it anyway?"));
}

// `Bool()` yields false and true. The function turns them into the name endings "No" and "Yes",
// where GoogleTest would otherwise number the runs 0 and 1.
INSTANTIATE_TEST_SUITE_P(Answers, MainFormForcedImageTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

// Ticks the configuration box alone, so the change must reach the device without any firmware
// being programmed. The values are checked on the device first and then in the window, which has
// read them again.
TEST_F(MainFormUpdateTest, AColdFireConfigurationChangeAloneIsWrittenAndReadBack) {
    StartOn(SimAt("127.0.44.3"));
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateConfiguration");
    Type("NickNameEdit", QStringLiteral("Lab7"));
    Type("CANRxIDEdit", QStringLiteral("123"));
    Control<QCheckBox>("cbCANRxExtended")->click();
    ClickStart();

    EXPECT_EQ(BlockNickName(), "Lab7");
    EXPECT_THAT(Boxes, IsEmpty());
    EXPECT_THAT(Messages(), HasSubstr("Firmware configuration set"));
    EXPECT_THAT(Messages(), testing::Not(HasSubstr("Firmware update was successful")));
    EXPECT_EQ(Count("CMD 8530"), 0u) << "no firmware programmed";
    ExpectListRebuilt(connects, "IP: 127.0.44.3");
    ExpectBanner(TOutcomeKind::Success,
                 "Configuration written. The device restarted and runs 120 2024-06-03.");
    // Read again from the device.
    EXPECT_EQ(EditText("NickNameEdit"), "Lab7");
    // Typed as "123" and expected with eight digits: the differing text shows that the edit was
    // filled anew and does not merely keep what was typed.
    EXPECT_EQ(EditText("CANRxIDEdit"), "00000123");
    EXPECT_TRUE(Control<QCheckBox>("cbCANRxExtended")->isChecked());
}

TEST_F(MainFormUpdateTest, AnESPConfigurationChangeAloneWritesItsItems) {
    StartOn(SimAt("127.0.44.4", TSimPeer::ESP));
    Env->Address = "127.0.44.4";
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateConfiguration");
    Type("HardFeature24_31Edit", QStringLiteral("7F"));
    // One second between pulses, the pulse 250 ms into it.
    auto* interval = Control<QComboBox>("comboPPIInterval");
    // Qt emits `activated` for a choice made by the user and not for `setCurrentIndex`, so the
    // signal is sent by hand to make this count as the user's choice.
    interval->setCurrentIndex(9);
    emit interval->activated(9);
    Type("PPIoffsetEdit", QStringLiteral("250"));
    ClickStart();

    // Item 5 holds 32 feature bits, and the edit covers the top eight. The cast to unsigned keeps
    // the shift from spreading a sign bit; 0x7F000000 >> 24 gives 0x7F. A missing item reads as 0
    // and fails the comparison.
    EXPECT_EQ(static_cast<std::uint32_t>(Sim->Device().Config().Integer(5).value_or(0)) >> 24,
              0x7Fu);
    // Both PPI settings share one integer: the interval's index in the upper half, the offset in
    // milliseconds in the lower. Index 9 and 250 ms give 9 * 65536 + 250 = 590074.
    EXPECT_EQ(Sim->Device().Config().Integer(10), (9 << 16) | 250);
    EXPECT_THAT(Boxes, IsEmpty());
    EXPECT_THAT(Messages(), HasSubstr("Firmware configuration set"));
    ExpectListRebuilt(connects, "IP: 127.0.44.4");
    EXPECT_EQ(EditText("HardFeature24_31Edit"), "7F");
    EXPECT_EQ(EditText("PPIoffsetEdit"), "250");
    EXPECT_EQ(Control<QComboBox>("comboPPIInterval")->currentIndex(), 9);
}

// Start with the box ticked but nothing edited: the command must notice that there is nothing to
// write.
TEST_F(MainFormUpdateTest, AConfigurationWithoutChangesLeavesTheDeviceListAsItWas) {
    StartOn(SimAt("127.0.44.11"));
    const std::string block = Sim->Device().Config().Block();
    // Counts requests of every kind, so even a single further query during the command would fail
    // the test. This is the opposite of what ExpectListRebuilt demands after a real change.
    const std::size_t requests = Sim->Device().Requests().size();

    Check("cbUpdateConfiguration");
    ClickStart();

    EXPECT_THAT(Messages(), HasSubstr("Firmware configuration already set; remain unchanged"));
    EXPECT_TRUE(Sim->Device().Config().Block() == block);
    EXPECT_EQ(Sim->Device().Requests().size(), requests) << "the device was not read again";
    EXPECT_FALSE(Control<QCheckBox>("cbUpdateConfiguration")->isChecked());
    EXPECT_TRUE(Usable());
}

// One Start runs both steps, configuration first and firmware second, with a single login.
TEST_F(MainFormUpdateTest, ConfigurationAndFirmwareTogether) {
    const TTestApplication app = MakeTestApplication(40, 3);
    StartOn(SimAt("127.0.44.5"), RecentFile(Files.Write(FittingName, app.Text)));
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateConfiguration");
    Check("cbUpdateFirmware");
    Type("NickNameEdit", QStringLiteral("Both"));
    ClickStart();

    EXPECT_EQ(BlockNickName(), "Both");
    EXPECT_TRUE(Flash(app.Bytes.size()) == app.Bytes);
    const std::string messages = Messages();
    const std::size_t set = messages.find("Firmware configuration set");
    ASSERT_NE(set, std::string::npos);
    // The search begins at the configuration message, so it succeeds only if the firmware message
    // comes later; finding both texts somewhere would not prove the order.
    EXPECT_NE(messages.find("Firmware update was successful", set), std::string::npos);
    EXPECT_EQ(Logins, 1) << "asked once for both steps";
    ExpectListRebuilt(connects, "IP: 127.0.44.5");
}

// Here the switch is ticked together with the firmware box, and it takes the place of a file. The
// switch without that box has a test of its own further down.
TEST_F(MainFormUpdateTest, TheFactorySwitchRunsTheFactoryFirmware) {
    StartOn(SimAt("127.0.44.6", TSimPeer::ESP));
    const std::size_t connects = Count("CONNECT");

    Check("cbUpdateFirmware");
    Check("cbSwitchFactory");
    EXPECT_FALSE(Control("FileNameComboBox")->isEnabled()) << "no file needed";
    ClickStart();

    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Factory);
    EXPECT_THAT(Messages(), HasSubstr("Firmware update was successful"));
    EXPECT_THAT(Boxes, IsEmpty());
    ExpectListRebuilt(connects, "IP: 127.0.44.6");
}

// The simulated ESP device starts with DHCP on, so the three address edits must be locked after
// connecting.
TEST_F(MainFormUpdateTest, WithADynamicAddressTheAddressEditsAreNotUsable) {
    StartOn(SimAt("127.0.44.16", TSimPeer::ESP));
    ASSERT_TRUE(Control<QRadioButton>("rbDynamicIP")->isChecked()) << "the device uses DHCP";
    EXPECT_EQ(LabelText("LabelVersionIP"), "127.0.44.16") << "dotted, not hexadecimal";
    EXPECT_THAT(Messages(), HasSubstr(" / IP: 127.0.44.16\n")) << "in the version line too";
    for (const char* edit : {"ESPIpAddressEdit", "ESPSubnetmaskEdit", "ESPGatewayEdit"})
        EXPECT_FALSE(Control(edit)->isEnabled()) << edit;

    // The choice takes effect in the window at once: the edits open without a Start and without
    // anything being written.
    Control<QRadioButton>("rbStaticIP")->click();
    for (const char* edit : {"ESPIpAddressEdit", "ESPSubnetmaskEdit", "ESPGatewayEdit"})
        EXPECT_TRUE(Control(edit)->isEnabled()) << edit;
}

// The file type follows the kind of device connected, so the dialog is opened once for each kind.
TEST_F(MainFormUpdateTest, TheFileDialogOpensOnTheFilesTheDeviceTakes) {
    const std::pair<TSimPeer, const char*> cases[] = {
        {TSimPeer::ESP, "ESP-Binary (*.bin)"}, {TSimPeer::ColdFire, "S-Record files (*.s19)"}};
    int n = 0;
    for (const auto& [peer, filter] : cases) {
        SCOPED_TRACE(filter);
        // The first pass takes the first address and raises `n`, the second takes the other.
        StartOn(SimAt(n++ == 0 ? "127.0.44.14" : "127.0.44.15", peer));
        Check("cbUpdateFirmware");
        QString shown;
        QString first;
        // The click does not return while the file dialog is open, so its filters are read by the
        // second function from inside the dialog's event loop.
        EXPECT_TRUE(WithModalAnswered([&] { Control<QPushButton>("BrowseBtn")->click(); },
                                      [&](QWidget* modal) {
                                          auto* dialog = qobject_cast<QFileDialog*>(modal);
                                          // Leaves just this function, not the test. `shown` and
                                          // `first` then stay empty, and the two comparisons below
                                          // fail as well.
                                          ASSERT_NE(dialog, nullptr);
                                          shown = dialog->selectedNameFilter();
                                          first = dialog->nameFilters().value(0);
                                          // Comes after both filters have been read; it closes the
                                          // dialog without choosing a file.
                                          dialog->reject();
                                      }));
        // The expected filter must be both preselected and first in the list.
        EXPECT_EQ(shown.toStdString(), filter);
        EXPECT_EQ(first.toStdString(), filter);
        // Closes the window while its device still runs; the next StartOn replaces the simulator
        // before it opens a new window.
        FForm.reset();
    }
}

// "Switchback to Factory" alone is the command; Start asks first, naming the device.
TEST_F(MainFormUpdateTest, TheFactorySwitchAloneAsksNamingTheDeviceAndRunsOnYes) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const std::string address = yes ? "127.0.44.12" : "127.0.44.13";
        StartOn(SimAt(address, TSimPeer::ESP));
        Answers.Yes = yes;
        // The list outlasts the window, so the question of the first pass would otherwise be
        // counted in the second.
        Questions.clear();

        Check("cbSwitchFactory");
        EXPECT_TRUE(Control("StartBtn")->isEnabled());
        ClickStart();

        // After No the partition must still be Update, which also shows that the simulator does
        // not start on Factory; the Yes pass therefore proves a real change.
        EXPECT_EQ(Sim->Device().Partition(), yes ? TSimPartition::Factory : TSimPartition::Update);
        ASSERT_EQ(Questions.size(), 1u);
        EXPECT_THAT(Questions[0], HasSubstr(address));
        EXPECT_THAT(Questions[0], HasSubstr("factory firmware"));
        FForm.reset();
    }
}

// Cancel arrives after some records have been sent but before programming. The flash must be
// unchanged, the device reset, and the result reported as canceled.
TEST_F(MainFormUpdateTest, CancelDuringTheTransferEndsWithCanceledAndTheCleanUpReset) {
    const TTestApplication app = MakeTestApplication(300, 7);
    StartOn(SimAt("127.0.44.7"), RecentFile(Files.Write(FittingName, app.Text)));
    const std::string before = Flash(app.Bytes.size());
    const std::size_t restarts = Count("RESTART");
    // The user presses Cancel while records are being sent: the click waits
    // in the window's queue until the progress display lets it through.
    auto& session = FForm->Firmware();
    // A copy of the window's own handler. It has to be taken before the replacement below, which
    // passes each call on to it so that the display keeps working.
    const auto show = session.FOnProgress;
    int advances = 0;
    // How the button looks at the first progress after the click.
    std::optional<std::pair<std::string, bool>> afterClick;
    session.FOnProgress = [&](TPramixFirmwareClass& sender, TProgressKind kind, std::int32_t value,
                              const std::string& text) {
        auto* cancel = Control<QPushButton>("CancelBtn");
        // Keeps the first sighting only: once `afterClick` is set, later progress cannot overwrite
        // it.
        if (!afterClick && session.FCancel)
            afterClick = std::make_pair(cancel->text().toStdString(), cancel->isEnabled());
        // `advances` goes up for pkAdvance alone, since && skips the increment for other kinds.
        // Comparing with == 10 queues exactly one click, well inside the transfer.
        if (kind == pkAdvance && ++advances == 10)
            QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
        // Called last, so that the click queued at the tenth advance can be handled within this
        // very call.
        show(sender, kind, value, text);
    };

    Check("cbUpdateFirmware");
    ClickStart();

    // Compared with zero and not with an earlier count, because this simulator was created for
    // this test and no update ran before.
    EXPECT_EQ(Count("CMD 8530"), 0u) << "nothing programmed";
    EXPECT_EQ(Count("CMD 8532"), 0u) << "nothing programmed";
    EXPECT_GT(Count("RESTART"), restarts) << "the clean-up reset";
    EXPECT_TRUE(Flash(app.Bytes.size()) == before);
    // Shown as canceled, never as an error.
    EXPECT_THAT(Messages(), HasSubstr("Firmware update canceled"));
    EXPECT_THAT(Messages(), testing::Not(HasSubstr("Error during firmware update")));
    EXPECT_EQ(Banner()->Kind(), TOutcomeKind::Canceled);
    EXPECT_THAT(Banner()->Text().toStdString(),
                testing::StartsWith(
                    "Canceled before programming. Nothing was written; the device was reset"));
    // Fatal because the lines below read the optional, which would be undefined if no progress had
    // followed the click.
    ASSERT_TRUE(afterClick.has_value()) << "the click reached the command";
    EXPECT_EQ(afterClick->first, "Canceling…");
    EXPECT_FALSE(afterClick->second) << "Cancel cannot be pressed twice";
    // "Canceling…" is a passing state: once the command has ended the button has its usual text
    // again, though it stays disabled until there is something to cancel.
    EXPECT_EQ(Control<QPushButton>("CancelBtn")->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(Control("CancelBtn")->isEnabled());
    EXPECT_TRUE(FForm->Connected());
}

// Cancel pressed in the first of two steps must also stop the second, even though the first one
// still completes.
TEST_F(MainFormUpdateTest, CancelDuringTheConfigurationStepEndsTheWholeCommand) {
    const TTestApplication app = MakeTestApplication(20, 9);
    StartOn(SimAt("127.0.44.8"), RecentFile(Files.Write(FittingName, app.Text)));
    const std::string before = Flash(app.Bytes.size());
    auto& session = FForm->Firmware();
    const auto show = session.FOnMessage;
    // The window handles the message first, then Cancel is clicked directly and not through the
    // queue, so the request stands from the moment the configuration step announces itself.
    session.FOnMessage = [&](TPramixFirmwareClass& sender, const std::string& text,
                             TMessageKind kind) {
        show(sender, text, kind);
        if (text == "Set firmware configuration ...")
            Control<QPushButton>("CancelBtn")->click();
    };

    Check("cbUpdateConfiguration");
    Check("cbUpdateFirmware");
    // A real change is needed: with nothing edited the configuration step would have nothing to
    // write.
    Type("NickNameEdit", QStringLiteral("Kept"));
    ClickStart();

    // The configuration was already on its way; the firmware is not sent.
    EXPECT_EQ(BlockNickName(), "Kept");
    EXPECT_TRUE(Flash(app.Bytes.size()) == before);
    EXPECT_EQ(Count("CMD 8520"), 0u) << "no firmware record staged";
    EXPECT_THAT(Messages(), HasSubstr("Firmware update canceled"));
    EXPECT_THAT(Messages(), testing::Not(HasSubstr("Firmware update was successful")));
    EXPECT_TRUE(FForm->Connected());
}

// Declining in the configuration step must leave both the block and the flash as they were,
// although the firmware box is ticked too.
TEST_F(MainFormUpdateTest, NoToTheOtherUsersQuestionOfTheConfigurationStepEndsTheCommand) {
    const TTestApplication app = MakeTestApplication(20, 11);
    StartOn(SimAt("127.0.44.9"), RecentFile(Files.Write(FittingName, app.Text)));
    const std::string before = Flash(app.Bytes.size());
    const std::string block = Sim->Device().Config().Block();
    // Done after StartOn, so the window connected while the slot was still free. The other
    // endpoint makes the device look in use by someone else, which brings up the question.
    Sim->Device().OccupySlot(3, TSimEndpoint{{127, 0, 44, 99}, 5000});
    Answers.Yes = false;

    Check("cbUpdateConfiguration");
    Check("cbUpdateFirmware");
    Type("NickNameEdit", QStringLiteral("NotMe"));
    ClickStart();

    // One question for the whole command: after No, the firmware step must not ask again.
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_THAT(Questions[0], HasSubstr("Do you want to continue?"));
    EXPECT_TRUE(Sim->Device().Config().Block() == block);
    EXPECT_TRUE(Flash(app.Bytes.size()) == before);
    EXPECT_EQ(Count("CMD 8520"), 0u) << "no firmware record staged";
    EXPECT_THAT(Messages(), HasSubstr("Firmware update canceled"));
}

} // namespace
