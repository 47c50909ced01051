// The IP-input dialog as a user drives it. Host names are looked up with the
// system resolver inside network and mount namespaces of the test's own,
// from a hosts file that the test writes there; nothing leaves the machine.

#include "ui/FormIpInput.h"
#include "ui/FormSelectIPFromHost.h"

#include "KeyTyping.h"
#include "QtTestEnvironment.h"
#include "device/FakeDevice.h"
#include "net/HostLookup.h"
#include "net/IsolatedNetwork.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const std::string TestDomain = "plv-test.example";

// The system resolver in namespaces of its own whose hosts file knows these
// hosts.
std::optional<std::vector<std::string>> IsolatedLookup(const std::string& host,
                                                       std::string& error) {
    std::optional<std::vector<std::string>> ips;
    TIsolatedNetworkSetup setup;
    setup.Hosts = {"10.0.0.5 one." + TestDomain, "10.0.0.6 multi." + TestDomain,
                   "10.0.0.7 multi." + TestDomain};
    const std::string failure =
        RunInIsolatedNetwork(setup, [&] { ips = GetIPFromHost(host, error); });
    if (!failure.empty())
        error = failure;
    return ips;
}

// Hands the modal window named `objectName` to `answer` once it is the
// active one. Polls while events are processed, at most five seconds' worth.
void AnswerModal(const QString& objectName, std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    // Shared because the lambda holds its captures as constant copies. It counts timer ticks, not
    // elapsed time: 500 ticks of 10 ms. A lookup that blocks the event loop before the dialog
    // appears therefore hardly uses up the limit.
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->objectName() == objectName) {
            // The timer is retired before `answer` runs, so events processed while the dialog is
            // being answered cannot call it a second time. Deletion has to be deferred because
            // this code runs in the timer's own signal.
            timer->deleteLater();
            timer->stop();
            answer(modal);
        } else if (++*polls >= 500) {
            timer->deleteLater();
            timer->stop();
        }
    });
    timer->start(10);
}

// Types and clicks into the dialog without showing it, except where a test calls exec. The members
// are built in the order of declaration and FForm takes the log, the selection dialog and the
// lookup, so it has to stay last.
class FormIpInputTest : public testing::Test {
protected:
    QLineEdit* RemoteIP() { return FForm.findChild<QLineEdit*>(QStringLiteral("RemoteIP")); }
    QString ErrorShown() {
        return FForm.findChild<QLabel*>(QStringLiteral("LabelRemoteIPError"))->text();
    }
    void Click(const char* button) {
        FForm.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    // A new QDialog already has the result Rejected (0), so false means "not accepted" and does
    // not tell a cancelled dialog from an undecided one.
    bool Accepted() const { return FForm.result() == QDialog::Accepted; }
    QColor TextColor() { return RemoteIP()->palette().color(QPalette::Text); }

    TTestLog FLog;
    TFormSelectIPFromHost FSelectIP{nullptr};
    // Checks of addresses look nothing up unless a test says otherwise.
    TFormIpInput::THostLookup FLookup = [](const std::string& host, std::string&) {
        // Turns an unexpected lookup into a test failure. Tests that keep this default thereby
        // also prove that their input was judged without asking a name server.
        ADD_FAILURE() << "looked up " << host;
        return std::optional<std::vector<std::string>>();
    };
    // The form gets a wrapper that reads FLookup at each call, not a copy of it, so a test can
    // replace FLookup after the form was built.
    TFormIpInput FForm{
        nullptr, FLog.ID(), FSelectIP,
        [this](const std::string& host, std::string& error) { return FLookup(host, error); }};
};

class FormIpInputLookupTest : public FormIpInputTest {
protected:
    // Tries an empty action in a namespace first. Where the system does not permit that, the tests
    // are skipped instead of failing for a reason outside the dialog.
    void SetUp() override {
        const std::string error = RunInIsolatedNetwork(TIsolatedNetworkSetup{}, [] {});
        if (!error.empty())
            GTEST_SKIP() << "network namespaces are not available here: " << error;
        FLookup = IsolatedLookup;
    }
};

struct TTypingCase {
    const char* Name;
    const char* Keys;
    const char* Shown;
};

class FormIpInputTypingTest : public FormIpInputTest,
                              public testing::WithParamInterface<TTypingCase> {};

struct TRefusedCase {
    const char* Name;
    const char* Text;
    const char* Error;
};

class FormIpInputRefusedTest : public FormIpInputTest,
                               public testing::WithParamInterface<TRefusedCase> {};

} // namespace

TEST_F(FormIpInputTest, ShowsItsTexts) {
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Connect to Remote Device"));
    EXPECT_EQ(FForm.findChild<QLabel*>(QStringLiteral("LabelRemoteIP"))->text(),
              QStringLiteral("Device IP:"));
    EXPECT_EQ(FForm.findChild<QPushButton*>(QStringLiteral("OkBtn"))->text(), QStringLiteral("Ok"));
    EXPECT_EQ(FForm.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->text(),
              QStringLiteral("Cancel"));
}

// Keys are sent one by one because the filter works on key presses; the text is therefore checked
// after replacement and dropping, and typing alone must not accept the dialog.
TEST_P(FormIpInputTypingTest, TypedKeysBecomeTheText) {
    FForm.SetIpInput(QString());
    TypeKeys(RemoteIP(), QString::fromUtf8(GetParam().Keys));
    EXPECT_EQ(RemoteIP()->text(), QString::fromUtf8(GetParam().Shown));
    EXPECT_FALSE(Accepted());
}

// In the fourth case the space, "!", "/", the two-byte UTF-8 character and ":" all vanish, which
// leaves "plv0815".
INSTANTIATE_TEST_SUITE_P(
    Keys, FormIpInputTypingTest,
    testing::Values(TTypingCase{"CommasBecomeDots", "192,168,1,5", "192.168.1.5"},
                    TTypingCase{"UnderscoreBecomesDash", "plv_0815", "plv-0815"},
                    TTypingCase{"LettersDigitsDashDotPass", "Plv-11.Lab", "Plv-11.Lab"},
                    TTypingCase{"OtherCharactersAreDropped", "plv 08!15/\xc3\xa4:", "plv0815"},
                    TTypingCase{"BackspaceRemoves", "10.0.0.77\b", "10.0.0.7"}),
    [](const testing::TestParamInfo<TTypingCase>& info) { return std::string(info.param.Name); });

TEST_F(FormIpInputTest, RefusedCharacterIsLoggedAsWarning) {
    TypeKeys(RemoteIP(), QStringLiteral("1!"));
    EXPECT_EQ(RemoteIP()->text(), QStringLiteral("1"));
    EXPECT_TRUE(FLog.Has("WARN:  RemoteIPKeyPress: ungültiges Zeichen=!"));
}

// The commas become dots before Enter checks the text. DeviceHost stays empty because the user
// gave an address and no name was resolved.
TEST_F(FormIpInputTest, ValidAddressFollowedByEnterIsAcceptedAtOnce) {
    FForm.SetIpInput(QString());
    TypeKeys(RemoteIP(), QStringLiteral("10,0,0,7\r"));
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(FForm.DeviceIP(), "10.0.0.7");
    EXPECT_EQ(FForm.DeviceHost(), "");
    EXPECT_EQ(ErrorShown(), QString());
    EXPECT_EQ(TextColor(), QColor(Qt::black));
    EXPECT_TRUE(FLog.Has("RemoteIPKeyPress.Enter: FDeviceHost= FDeviceIP=10.0.0.7"));
}

// Enter and the Ok button are separate ways into the same check, so each refused text goes through
// both. The text itself must stay as entered so that the user can correct it.
TEST_P(FormIpInputRefusedTest, EnterAndOkKeepTheDialogOpen) {
    const TRefusedCase& c = GetParam();
    FForm.SetIpInput(QString::fromUtf8(c.Text));
    TypeKeys(RemoteIP(), QStringLiteral("\r"));
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ErrorShown(), QString::fromUtf8(c.Error));
    EXPECT_EQ(TextColor(), QColor(Qt::red));
    EXPECT_EQ(RemoteIP()->text(), QString::fromUtf8(c.Text));
    EXPECT_TRUE(FLog.Has(std::string("RemoteIPKeyPress.Enter: ungültigeEingabe=") + c.Text));

    Click("OkBtn");
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ErrorShown(), QString::fromUtf8(c.Error));
    EXPECT_EQ(FForm.DeviceIP(), "");
}

// The empty text is refused without a message, only by the colour and the open dialog. The others
// consist of digits and dots and count as malformed addresses, not as host names to look up.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FormIpInputRefusedTest,
    testing::Values(TRefusedCase{"Empty", "", ""},
                    TRefusedCase{"ThreeNumbers", "192.168.1", "invalid IP"},
                    TRefusedCase{"FiveNumbers", "10.0.0.7.1", "invalid IP"},
                    TRefusedCase{"NumberAbove255", "10.0.0.256", "invalid IP"}),
    [](const testing::TestParamInfo<TRefusedCase>& info) { return std::string(info.param.Name); });

// Cancel and Escape both return to the text given to SetIpInput. The second half does not set it
// again, so the remembered text has to survive the first Cancel.
TEST_F(FormIpInputTest, CancelAndEscapeRestoreTheTextOfTheOpening) {
    FForm.SetIpInput(QStringLiteral("plv-11"));
    TypeKeys(RemoteIP(), QStringLiteral("x!"));
    Click("CancelBtn");
    EXPECT_EQ(RemoteIP()->text(), QStringLiteral("plv-11"));
    EXPECT_EQ(FForm.result(), QDialog::Rejected);

    TypeKeys(RemoteIP(), QStringLiteral("\b\b12"));
    // The edit has turned the text red; without this check, black after Escape would not show that
    // the colour is restored too.
    ASSERT_EQ(TextColor(), QColor(Qt::red));
    TypeKeys(RemoteIP(), QStringLiteral("\x1b"));
    EXPECT_EQ(RemoteIP()->text(), QStringLiteral("plv-11"));
    EXPECT_EQ(TextColor(), QColor(Qt::black));
    EXPECT_EQ(FForm.result(), QDialog::Rejected);
}

TEST_F(FormIpInputTest, OkKeepsTheAcceptedTextForTheNextCancel) {
    FForm.SetIpInput(QStringLiteral("10.0.0.1"));
    // With everything selected the typed address replaces the old one instead of being added to
    // it.
    RemoteIP()->selectAll();
    TypeKeys(RemoteIP(), QStringLiteral("10.0.0.2"));
    Click("OkBtn");
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(FForm.DeviceIP(), "10.0.0.2");

    TypeKeys(RemoteIP(), QStringLiteral("5"));
    Click("CancelBtn");
    EXPECT_EQ(RemoteIP()->text(), QStringLiteral("10.0.0.2"));
}

TEST_F(FormIpInputTest, ModalRunEndsWithOkOrCancel) {
    FForm.SetIpInput(QStringLiteral("127.0.0.1"));
    // Should a key not end the dialog, this ends it after five seconds.
    QTimer::singleShot(5000, &FForm, [this] { FForm.done(-1); });
    // Queued before exec, whose event loop delivers the key. The guard's result -1 is neither
    // Accepted nor Rejected, so a dialog that hangs fails the comparison.
    QTimer::singleShot(0, &FForm, [this] { TypeKeys(RemoteIP(), QStringLiteral("\r")); });
    EXPECT_EQ(FForm.exec(), QDialog::Accepted);
    EXPECT_EQ(FForm.DeviceIP(), "127.0.0.1");

    QTimer::singleShot(0, &FForm, [this] { TypeKeys(RemoteIP(), QStringLiteral("9\x1b")); });
    EXPECT_EQ(FForm.exec(), QDialog::Rejected);
    EXPECT_EQ(RemoteIP()->text(), QStringLiteral("127.0.0.1"));
}

TEST_F(FormIpInputTest, LookupThatCannotRunShowsItsError) {
    FLookup = [](const std::string&, std::string& error) {
        error = "Error: no answer to the lookup of plv-11 within 30 s";
        return std::optional<std::vector<std::string>>();
    };
    FForm.SetIpInput(QStringLiteral("plv-11"));
    Click("OkBtn");
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ErrorShown(), QStringLiteral("Error: no answer to the lookup of plv-11 within 30 s"));
    EXPECT_TRUE(FLog.Has("TFormIpInput.CheckRemoteIP plv-11 failed: Error: no answer to the "
                         "lookup of plv-11 within 30 s"));
}

// A single address needs no choice, so Enter accepts at once and both the name and its address are
// kept.
TEST_F(FormIpInputLookupTest, HostWithOneAddressGivesHostAndAddress) {
    const QString host = QString::fromStdString("one." + TestDomain);
    FForm.SetIpInput(host);
    TypeKeys(RemoteIP(), QStringLiteral("\r"));
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(FForm.DeviceHost(), "one." + TestDomain);
    EXPECT_EQ(FForm.DeviceIP(), "10.0.0.5");
    EXPECT_TRUE(FLog.Has("TFormIpInput.CheckRemoteIP one." + TestDomain + " -> 10.0.0.5"));
}

TEST_F(FormIpInputLookupTest, HostWithTwoAddressesLetsTheUserChooseOne) {
    QStringList offered;
    // Must be set up before the click on Ok, which does not return until the selection dialog has
    // closed. For the same reason the lambda may refer to the local `offered`.
    AnswerModal(QStringLiteral("FormSelectIPFromHost"), [&](QWidget* select) {
        for (QRadioButton* choice : select->findChildren<QRadioButton*>()) {
            offered << choice->text();
            if (choice->text() == QStringLiteral("10.0.0.7"))
                choice->click();
        }
        select->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    });
    FForm.SetIpInput(QString::fromStdString("multi." + TestDomain));
    Click("OkBtn");
    // Sorted because the order of the addresses in a name server's answer is not part of what is
    // tested.
    offered.sort();
    EXPECT_EQ(offered, QStringList({QStringLiteral("10.0.0.6"), QStringLiteral("10.0.0.7")}));
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(FForm.DeviceIP(), "10.0.0.7");
    // Unlike a host with one address, the chosen address stands alone and the name is not kept.
    EXPECT_EQ(FForm.DeviceHost(), "");
}

// Cancelling the selection must not fall back to one of the found addresses: the input dialog
// stays open and DeviceIP stays empty.
TEST_F(FormIpInputLookupTest, NoAddressChosenKeepsTheDialogOpen) {
    AnswerModal(QStringLiteral("FormSelectIPFromHost"), [](QWidget* select) {
        select->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    FForm.SetIpInput(QString::fromStdString("multi." + TestDomain));
    Click("OkBtn");
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ErrorShown(), QStringLiteral("IP not selected"));
    EXPECT_EQ(FForm.DeviceIP(), "");
}

// The server runs and answers, but has no entry for this name. The message names the host, and
// neither result field may keep a part of the failed attempt.
TEST_F(FormIpInputLookupTest, UnknownHostIsReportedInTheDialog) {
    FForm.SetIpInput(QString::fromStdString("missing." + TestDomain));
    Click("OkBtn");
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ErrorShown(), QString::fromStdString("Host missing." + TestDomain + " not found"));
    EXPECT_EQ(FForm.DeviceIP(), "");
    EXPECT_EQ(FForm.DeviceHost(), "");
}
