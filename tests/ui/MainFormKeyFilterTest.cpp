// The key filters of the configuration panel as a table: typed characters,
// Escape and pastes (Ctrl+V and the context menu), on the panel of a
// connected simulated device (loopback addresses 127.0.46.x, one for each
// test, since the test runner starts every test as a process of its own).

#include "MainFormCommandProbe.h"
#include "device/CaseName.h"
#include "net/SimulatedDevice.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The window marks a changed setting through the Text colour of the widget's palette, so one check
// serves edits, check boxes and labels alike. Only the exact Qt::red counts, not another shade.
bool Red(const QWidget* widget) {
    return widget->palette().color(QPalette::Text) == QColor(Qt::red);
}

// sendEvent delivers both events before it returns, so the edit can be read straight after the
// call. Character 22 is what a keyboard gives for Ctrl+V: 'V' is 86, and Ctrl takes off 64.
void PasteKey(QWidget* edit) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    QApplication::sendEvent(edit, &release);
}

// One row of the table. As an empty text stands for the device's value, a row cannot expect an
// edit that ends up empty.
struct TKeyCase {
    const char* name;
    TSimPeer peer;
    const char* edit;
    QString keys;      // typed after the text was selected
    QString clipboard; // pasted with Ctrl+V after the keys, when not empty
    // The edit's text afterwards; "" for the device's value.
    std::string text;
    bool red;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TKeyCase. A failure then names the case in place of dumping its bytes.
void PrintTo(const TKeyCase& c, std::ostream* out) {
    *out << c.name;
}

// The address of the running test: 127.0.46. and its place among the tests
// of this program.
std::string OwnAddress() {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    // The place runs on across the suites: with three tests in the first suite, the second test of
    // the second suite gets 5. The total counts include tests left out by a filter, so a process
    // that runs a single test still gets a number of its own.
    int place = 1;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t, ++place) {
            if (suite.GetTestInfo(t) == unit.current_test_info())
                return "127.0.46." + std::to_string(place);
        }
    }
    // ADD_FAILURE records the failure and goes on; FAIL would not compile here, as it returns
    // without a value.
    ADD_FAILURE() << "the running test is not among the tests of this program";
    return "127.0.46.254";
}

class KeyFilters : public testing::TestWithParam<TKeyCase>, public TMainFormCommandProbe {
protected:
    // The window must go before the simulated device. Without this, Sim, a member of the derived
    // class, would be destroyed ahead of the base class's FForm.
    void TearDown() override { FForm.reset(); }
    // The device has to be listening before the window starts, because the window connects to the
    // remembered address during its start. Both use the same address string.
    void StartOn(TSimPeer peer) {
        const std::string address = OwnAddress();
        Sim = std::make_unique<TRunningSim>(SimAt(address, peer));
        StartWindow(RememberedIP(address));
        ASSERT_TRUE(FForm->Connected()) << Messages();
    }
    std::unique_ptr<TRunningSim> Sim;
};

TEST_P(KeyFilters, LetInWhatTheEditAccepts) {
    const TKeyCase& c = GetParam();
    StartOn(c.peer);
    auto* edit = Control<QLineEdit>(c.edit);
    // Read before any typing: this is the value that the Escape rows expect back.
    const std::string device = edit->text().toStdString();
    // An edit that was red from the start would make the check for red at the end meaningless.
    ASSERT_FALSE(Red(edit));

    Type(c.edit, c.keys);
    if (!c.clipboard.isEmpty()) {
        QApplication::clipboard()->setText(c.clipboard);
        PasteKey(edit);
    }

    EXPECT_EQ(edit->text().toStdString(), c.text.empty() ? device : c.text);
    EXPECT_EQ(Red(edit), c.red);
}

// The paste rows type a backspace first: it deletes the selected text, so the paste lands in an
// empty edit. In "10,0;0.9" the comma turns into a dot and the semicolon is dropped, which gives
// "10.00.9"; the filter looks at characters, not at whether the address is valid. Keep \x1b at the
// end of its literal, since a hex escape swallows any hex digits after it.
INSTANTIATE_TEST_SUITE_P(
    Edits, KeyFilters,
    testing::Values(
        TKeyCase{"AddressCommaBecomesDot", TSimPeer::ColdFire, "CFIpAddressEdit", "10,0,0,7", "",
                 "10.0.0.7", true},
        TKeyCase{"AddressLetterDropped", TSimPeer::ColdFire, "CFIpAddressEdit", "1a2", "", "12",
                 true},
        TKeyCase{"EscapeRestoresTheDeviceAddress", TSimPeer::ColdFire, "CFGatewayEdit", "10,0\x1b",
                 "", "", false},
        TKeyCase{"CANIdentifierHexOnly", TSimPeer::ColdFire, "CANTxIDEdit", "1fG9", "", "1f9",
                 true},
        TKeyCase{"NickNameWithoutSeparators", TSimPeer::ColdFire, "NickNameEdit", "a.b:c,d e", "",
                 "abcd e", true},
        TKeyCase{"EscapeRestoresTheNickName", TSimPeer::ColdFire, "NickNameEdit", "new\x1b", "", "",
                 false},
        TKeyCase{"PastedAddressFiltered", TSimPeer::ColdFire, "CFIpAddressEdit", "\b", "10,0;0.9",
                 "10.00.9", true},
        TKeyCase{"HostNameLettersDigitsHyphen", TSimPeer::ESP, "HostNameEdit", "plv_2-a!", "",
                 "plv2-a", true},
        TKeyCase{"PastedHostNameFiltered", TSimPeer::ESP, "HostNameEdit", "\b", "my host_1.x",
                 "myhost1x", true},
        TKeyCase{"ModeByteHexOnly", TSimPeer::ESP, "HardFeature24_31Edit", "7Fz", "", "7F", true},
        TKeyCase{"BaudRateDigitsOnly", TSimPeer::ESP, "BaudRateEdit", "96o00", "", "9600", true},
        TKeyCase{"EscapeRestoresTheHostName", TSimPeer::ESP, "HostNameEdit", "xyz\x1b", "", "",
                 false}),
    TCaseName());

// Shares StartOn and the teardown for tests without a table row. They must not call GetParam,
// which has no value under TEST_F.
class PanelEdits : public KeyFilters {};

TEST_F(PanelEdits, EscapeRestoresTheIdentifierAndItsExtendedBox) {
    StartOn(TSimPeer::ColdFire);
    auto* extended = Control<QCheckBox>("cbCANRxExtended");
    const std::string device = EditText("CANRxIDEdit");
    const bool deviceExtended = extended->isChecked();

    Type("CANRxIDEdit", QStringLiteral("12"));
    extended->click();
    EXPECT_TRUE(Red(extended));
    // Escape goes to the edit alone, yet it has to take back the click on the box as well.
    TypeKeys(Control("CANRxIDEdit"), QStringLiteral("\x1b"));

    EXPECT_EQ(EditText("CANRxIDEdit"), device);
    EXPECT_EQ(extended->isChecked(), deviceExtended);
    EXPECT_FALSE(Red(extended));
    EXPECT_FALSE(Red(Control("CANRxIDEdit")));
}

TEST_F(PanelEdits, TheContextMenuPastesOnlyWhatTheFilterLetsIn) {
    StartOn(TSimPeer::ESP);
    auto* edit = Control<QLineEdit>("HostNameEdit");
    edit->clear();
    QApplication::clipboard()->setText(QStringLiteral("lab 7_b"));
    bool pasted = false;
    QTimer timer;
    timer.setInterval(10);
    int ticks = 0;
    // The menu runs its own event loop inside sendEvent, so only a timer can reach it. At 10 ms a
    // tick, the limit of 500 gives the menu about five seconds to appear.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            // Bounded: the menu is open while the event below runs.
            ASSERT_LT(++ticks, 500);
            return;
        }
        for (QAction* action : menu->actions()) {
            // Only the start is compared, because Qt may append the shortcut to the action's text.
            if (action->text().startsWith(QStringLiteral("&Paste"))) {
                action->trigger();
                pasted = true;
            }
        }
        // Closing the menu ends its loop and lets sendEvent return.
        menu->close();
    });
    timer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    timer.stop();

    EXPECT_TRUE(pasted);
    EXPECT_EQ(edit->text().toStdString(), "lab7b");
    EXPECT_TRUE(Red(edit));
}

TEST_F(PanelEdits, ChangesMarkTheirControlsAndCheckBoxesFollowTheRules) {
    StartOn(TSimPeer::ESP);
    // A choice of another interval marks its label.
    auto* interval = Control<QComboBox>("comboPPIInterval");
    interval->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test emits it itself.
    emit interval->activated(3);
    EXPECT_TRUE(Red(Control("LabelPPIInterval")));
    // The user flag is red only while it differs from the device.
    auto* user = Control<QCheckBox>("CbPPIuser");
    user->click();
    EXPECT_TRUE(Red(user));
    user->click();
    EXPECT_FALSE(Red(user));
    // Static addresses enable the address edits.
    Control<QRadioButton>("rbStaticIP")->click();
    EXPECT_TRUE(Control("ESPIpAddressEdit")->isEnabled());
    Control<QRadioButton>("rbDynamicIP")->click();
    EXPECT_FALSE(Control("ESPIpAddressEdit")->isEnabled());
    // Start follows the update boxes; a file is needed for a firmware update only.
    EXPECT_FALSE(Control("StartBtn")->isEnabled());
    Check("cbUpdateFirmware");
    EXPECT_TRUE(Control("StartBtn")->isEnabled());
    EXPECT_TRUE(Control("FileNameComboBox")->isEnabled());
    EXPECT_TRUE(Red(Control("FileNameComboBox")));
    // With both boxes ticked the factory switch wins: it needs no file, so the file controls are
    // disabled although the firmware update is still ticked.
    Check("cbSwitchFactory");
    EXPECT_FALSE(Control("FileNameComboBox")->isEnabled());
    EXPECT_FALSE(Control("BrowseBtn")->isEnabled());
    // The factory switch alone is a command of its own.
    Check("cbUpdateFirmware", false);
    EXPECT_TRUE(Control("StartBtn")->isEnabled());
    Check("cbSwitchFactory", false);
    EXPECT_FALSE(Control("StartBtn")->isEnabled());
}

TEST_F(PanelEdits, BrowseOffersTheFirmwareFilesAndPutsTheChoiceFirst) {
    StartOn(TSimPeer::ColdFire);
    TTempDir files;
    const std::string chosen = files.Write("PLV_SWC_new.s19", MakeTestApplication(1).Text);
    Check("cbUpdateFirmware");
    QStringList filters;
    // The click does not return while the dialog is open, so the dialog is answered from the
    // callback, and its filters are copied there for the check afterwards.
    WithModalsAnswered([&] { Control<QPushButton>("BrowseBtn")->click(); },
                       [&](QWidget* modal) {
                           auto* dialog = qobject_cast<QFileDialog*>(modal);
                           ASSERT_NE(dialog, nullptr);
                           filters = dialog->nameFilters();
                           dialog->selectFile(QString::fromStdString(chosen));
                           // Called by name because accept is protected in QFileDialog.
                           QMetaObject::invokeMethod(dialog, "accept");
                       });

    EXPECT_EQ(filters, (QStringList{QStringLiteral("S-Record files (*.s19)"),
                                    QStringLiteral("ESP-Binary (*.bin)")}));
    ASSERT_FALSE(FForm->RecentFiles().empty());
    EXPECT_EQ(FForm->RecentFiles().front(), chosen);
    EXPECT_EQ(Control<QComboBox>("FileNameComboBox")->currentText().toStdString(), chosen);
}

} // namespace
