/*
 * Drives a real main window in a temporary folder of its own and checks what it shows, logs and
 * saves. A test usually writes a settings file, creates the window, works its controls or calls it
 * directly, closes it and reads the file back. The settings must be written before the window is
 * made, since it reads them while being constructed, and closing is what saves them. Dialogs run
 * modally, so an action that opens one is wrapped in a helper that answers it. Both name lookups
 * fail the test by default, and tests with remembered hosts pass in a controlled one.
 */
#include "ui/MainForm.h"
#include "firmware/FirmwareClass.h"
#include "ui/AppInfo.h"

#include "QtTestEnvironment.h"
#include "common/TempDir.h"
#include "net/ControlledHostLookup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// Has to equal the name the window uses, or the settings written by a test would go unread.
constexpr char SettingsName[] = "Pramix_FirmwareUpload.ini";

// A resolver for tests without remembered hosts: nothing may be looked up.
std::string NoLookup(const std::string& host, std::stop_token) {
    // The empty result stands for a host that did not resolve, so the window can carry on after
    // the failure is recorded.
    ADD_FAILURE() << "remembered host looked up: " << host;
    return "";
}

// A lookup of a typed host name: none is typed in these tests.
std::optional<std::vector<std::string>> NoHostLookup(const std::string& host, std::string& error) {
    ADD_FAILURE() << "host looked up: " << host;
    error = "no lookup in this test";
    return std::nullopt;
}

// The widget's own setting, apart from its parents'. isEnabled() is false for everything inside a
// disabled group box, while Qt sets this attribute just on the widget that was itself disabled. A
// check box left enabled in a disabled box therefore gives true here.
bool OwnEnabled(const QWidget* widget) {
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

// The folder belongs to the fixture and the window to the test body, so the window is destroyed
// before its folder is removed.
class MainFormTest : public testing::Test {
protected:
    QString Dir() const { return QString::fromStdString(FDir.Path()) + QStringLiteral("/"); }
    QString SettingsPath() const { return Dir() + SettingsName; }

    void WriteSettings(const std::string& text) const {
        QFile file(SettingsPath());
        // ASSERT leaves this function but not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    // The lines of the settings file.
    std::vector<std::string> SettingsLines() const {
        std::vector<std::string> lines;
        for (const QString& line : QString::fromStdString(ReadFile(SettingsPath().toStdString()))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Trimming also takes off the carriage return of a CR LF line end, so the values
            // compare the same with either kind of line end.
            lines.push_back(line.trimmed().toStdString());
        }
        return lines;
    }

    // Key -> value of the first line of each key in the settings file.
    std::map<std::string, std::string> SettingsValues() const {
        std::map<std::string, std::string> values;
        for (const std::string& line : SettingsLines()) {
            // The split is at the first '=', so a value may hold further ones. A line without '='
            // is skipped.
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                // emplace leaves an existing key alone, which is what makes the first of several
                // equal keys win.
                values.emplace(line.substr(0, eq), line.substr(eq + 1));
            }
        }
        return values;
    }

    std::unique_ptr<TMainForm> Create(const QStringList& arguments = {},
                                      TMainForm::THostResolver resolver = NoLookup) const {
        return std::make_unique<TMainForm>(Dir(), arguments, std::move(resolver), NoHostLookup);
    }

    // The time-stamped files of one log in the Debug folder.
    QStringList LogFiles(const QString& baseName) const {
        // The pattern has to match the whole name, so "Pramix_FirmwareUpload" does not pick up
        // files that begin with "Stream_" or "StreamDbg_". A missing folder gives an empty list.
        return QDir(Dir() + QStringLiteral("Debug"))
            .entryList({baseName + QStringLiteral("_*.txt")}, QDir::Files);
    }

    std::string LogText(const QString& baseName) const {
        const QStringList files = LogFiles(baseName);
        // With no file or more than one the text is empty, so a log that was opened twice makes
        // the searches in it fail instead of one file being picked at random.
        return files.size() == 1
                   ? ReadFile((Dir() + QStringLiteral("Debug/") + files.first()).toStdString())
                   : std::string();
    }

    static QStringList MessageLines(TMainForm& form) {
        QStringList lines;
        auto* list = form.findChild<QListWidget*>(QStringLiteral("ListBox"));
        for (int i = 0; i < list->count(); ++i) {
            lines << list->item(i)->text();
        }
        return lines;
    }

    template <class W = QWidget> static W* Control(TMainForm& form, const char* name) {
        W* widget = MainWindowControl<W>(form, name);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The caller
        // gets the null pointer after the failure is recorded.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    TTempDir FDir;
};

TEST_F(MainFormTest, StartWithoutSettingsFileSavesEveryKeyOnClose) {
    auto form = Create();
    // The file is there as soon as the window is made, before anything is closed.
    EXPECT_TRUE(QFile::exists(SettingsPath()));
    EXPECT_TRUE(QDir(Dir() + QStringLiteral("Debug")).exists());
    EXPECT_FALSE(LogIsOpen(form->MainLog()));
    EXPECT_FALSE(LogIsOpen(form->StreamLog()));
    EXPECT_FALSE(LogIsOpen(form->StreamDebugLog()));
    EXPECT_TRUE(form->LowLevelLog());
    EXPECT_TRUE(Control<QAction>(*form, "MenuLowLevelLog")->isChecked());
    EXPECT_THAT(form->RecentFiles(), IsEmpty());
    EXPECT_THAT(form->HostList(), IsEmpty());
    EXPECT_THAT(form->IPList(), IsEmpty());
    // Without a remembered address the start asks for one: cancelled.
    WithModalsAnswered([&] { form->LosGehts(); }, [](QWidget*) {});
    // Read before closing, so that the saved position is compared with where the window stood.
    const QPoint position(form->x(), form->y());
    form->close();

    const auto values = SettingsValues();
    // Values are compared as text, exactly as they stand in the file. Keys beyond these are not
    // checked.
    const std::map<std::string, std::string> expected = {
        {"Debug_Log", "False"},
        {"Debug_Stream", "False"},
        {"LowLevelLog", "True"},
        {"FileCount", "0"},
        {"HostCount", "0"},
        {"Host", ""},
        {"IPCount", "0"},
        {"IP", ""},
        {"INI_Version", "0"},
        {"Main_Left", std::to_string(position.x())},
        {"Main_Top", std::to_string(position.y())}};
    for (const auto& [key, value] : expected) {
        // Checked first because at() would throw on a missing key and hide which one it was.
        ASSERT_TRUE(values.count(key)) << key;
        EXPECT_EQ(values.at(key), value) << key;
    }
}

TEST_F(MainFormTest, RememberedListsAreReadAndWrittenBack) {
    // Three files are counted but the middle one is empty. Host stands without a HostCount, so
    // there is a current host but no list to resolve.
    WriteSettings("FileCount=3\nFile_0=/fw/new.s19\nFile_1=\nFile_2=/old/PLV2.bin\n"
                  "IPCount=2\nIP_0=192.0.2.1\nIP_1=192.0.2.2\nIP=192.0.2.2\nHost=plv-11\n"
                  "Main_Left=40\nMain_Top=30\n");
    auto form = Create();
    // The empty File_1 is dropped and File_2 moves up to the second place.
    EXPECT_THAT(form->RecentFiles(), ElementsAre("/fw/new.s19", "/old/PLV2.bin"));
    auto* files = Control<QComboBox>(*form, "FileNameComboBox");
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->currentText(), QStringLiteral("/fw/new.s19"));
    // The folder comes from the newest entry, /fw/new.s19, not from the last one.
    EXPECT_EQ(form->FirmwareDirectory(), QStringLiteral("/fw"));
    EXPECT_THAT(form->IPList(), ElementsAre("192.0.2.1", "192.0.2.2"));
    EXPECT_EQ(form->CurrentIP(), "192.0.2.2");
    // Kept although it is in no list; NoLookup would have failed the test if the window had tried
    // to resolve it.
    EXPECT_EQ(form->CurrentHost(), "plv-11");
    form->close();

    const auto values = SettingsValues();
    // The count shrinks from 3 to 2 with the empty entry gone, and the entries are numbered anew
    // without a gap.
    EXPECT_EQ(values.at("FileCount"), "2");
    EXPECT_EQ(values.at("File_0"), "/fw/new.s19");
    EXPECT_EQ(values.at("File_1"), "/old/PLV2.bin");
    // Left over from the longer list; the count makes it unused.
    EXPECT_EQ(values.at("File_2"), "/old/PLV2.bin");
    EXPECT_EQ(values.at("IPCount"), "2");
    EXPECT_EQ(values.at("IP"), "192.0.2.2");
}

TEST_F(MainFormTest, DebugLogSettingOpensMainLogAtOnceWithVersionEntry) {
    WriteSettings("Debug_Log=True\n");
    auto form = Create();
    EXPECT_TRUE(LogIsOpen(form->MainLog()));
    EXPECT_TRUE(Control<QAction>(*form, "MenuDebugLog")->isChecked());
    const QStringList files = LogFiles(AppInfo::ApplicationName);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pramix_FirmwareUpload_\\d{8}_\\d{6}\\.txt$"))
                    .match(files.first())
                    .hasMatch())
        << files.first().toStdString();

    const std::string text = LogText(AppInfo::ApplicationName);
    // Built from the running test program's path, as the window does for its own entry, so the
    // text has to be asked for and cannot be a constant.
    const std::string version =
        AppInfo::VersionLogEntry(QCoreApplication::applicationFilePath()).toStdString();
    EXPECT_THAT(version, HasSubstr(" Version: 5.0.9 Date: 2024-06-03"));
    // Searching with the line end proves that nothing follows on the line. For FHost and FIP this
    // means that the remembered values were empty.
    const auto versionAt = text.find(version + "\r\n");
    const auto hostAt = text.find("TMainForm.FormCreate FHost=\r\n");
    const auto ipAt = text.find("TMainForm.FormCreate FIP=\r\n");
    ASSERT_NE(versionAt, std::string::npos) << text;
    ASSERT_NE(hostAt, std::string::npos) << text;
    ASSERT_NE(ipAt, std::string::npos) << text;
    // The version has to come first, so that a log opens with the program it belongs to.
    EXPECT_LT(versionAt, hostAt);
    EXPECT_LT(hostAt, ipAt);
    // One setting does not open the other logs: Debug_Stream is absent here.
    EXPECT_THAT(LogFiles(QStringLiteral("Stream_Pramix_FirmwareUpload")), IsEmpty());
}

TEST_F(MainFormTest, DebugStreamSettingOpensBothStreamLogsWithHeaders) {
    WriteSettings("Debug_Stream=True\n");
    auto form = Create();
    // The reverse of the test above: the stream logs open while the main log stays closed.
    EXPECT_FALSE(LogIsOpen(form->MainLog()));
    EXPECT_TRUE(LogIsOpen(form->StreamLog()));
    EXPECT_TRUE(LogIsOpen(form->StreamDebugLog()));
    const std::string stream = LogText(QStringLiteral("Stream_Pramix_FirmwareUpload"));
    const std::string debug = LogText(QStringLiteral("StreamDbg_Pramix_FirmwareUpload"));
    const auto versionAt = stream.find(" Version: 5.0.9 Date: 2024-06-03\r\n");
    const auto headerAt = stream.find("Magic    t  c  FPGA  Flags   Chk U S Ptr   Values\r\n");
    ASSERT_NE(versionAt, std::string::npos) << stream;
    ASSERT_NE(headerAt, std::string::npos) << stream;
    // The column header belongs under the version entry and above the data. It is looked for in
    // the stream log; in the second log the test asks for the version alone.
    EXPECT_LT(versionAt, headerAt);
    EXPECT_THAT(debug, HasSubstr(" Version: 5.0.9 Date: 2024-06-03\r\n"));
}

TEST_F(MainFormTest, HelpMenuMarksOpenAndCloseTheLogs) {
    auto form = Create();
    auto* debugLog = Control<QAction>(*form, "MenuDebugLog");
    auto* debugStream = Control<QAction>(*form, "MenuDebugStream");
    auto* lowLevel = Control<QAction>(*form, "MenuLowLevelLog");

    // trigger() flips a checkable action, so the first call opens the log and the second closes
    // it.
    debugLog->trigger();
    EXPECT_TRUE(LogIsOpen(form->MainLog()));
    debugLog->trigger();
    EXPECT_FALSE(LogIsOpen(form->MainLog()));

    debugStream->trigger();
    EXPECT_TRUE(LogIsOpen(form->StreamLog()));
    EXPECT_TRUE(LogIsOpen(form->StreamDebugLog()));
    debugStream->trigger();
    EXPECT_FALSE(LogIsOpen(form->StreamLog()));
    EXPECT_FALSE(LogIsOpen(form->StreamDebugLog()));

    EXPECT_TRUE(form->Firmware().FLowLevelLog);
    // The switch has to reach both the window and its session; the session keeps a flag of its
    // own.
    lowLevel->trigger();
    EXPECT_FALSE(form->LowLevelLog());
    EXPECT_FALSE(form->Firmware().FLowLevelLog);
    // The third trigger leaves the main log on. The file then has to show "True" for it and
    // "False" for LowLevelLog, both the opposite of a fresh start, so defaults written by mistake
    // would be noticed.
    debugLog->trigger();
    form->close();
    const auto values = SettingsValues();
    EXPECT_EQ(values.at("Debug_Log"), "True");
    EXPECT_EQ(values.at("Debug_Stream"), "False");
    EXPECT_EQ(values.at("LowLevelLog"), "False");
}

TEST_F(MainFormTest, RefErrorSwitchCountsOnlyAsFirstArgument) {
    // The arguments come without the program's name, so the first entry is the first real
    // argument. Upper and lower case are the same, the dash is required, and the switch in second
    // place has no effect.
    const struct {
        QStringList arguments;
        bool shown;
    } cases[] = {
        {{}, false},
        {{QStringLiteral("-referror")}, true},
        {{QStringLiteral("-REFERROR")}, true},
        {{QStringLiteral("-RefError"), QStringLiteral("x")}, true},
        {{QStringLiteral("x"), QStringLiteral("-referror")}, false},
        {{QStringLiteral("referror")}, false},
    };
    for (const auto& c : cases) {
        auto form = Create(c.arguments);
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        // isHidden() is asked because the window itself is not shown, and isVisible() would be
        // false for all its children.
        EXPECT_EQ(!Control(*form, "cbHard")->isHidden(), c.shown);
        EXPECT_EQ(!Control(*form, "LabelHardSpecial")->isHidden(), c.shown);
    }
}

// Every main control and menu reads its Alt-letter; no two share one.
TEST_F(MainFormTest, MainControlsAndMenusHaveMnemonicsOfTheirOwn) {
    auto form = Create();
    // Letters already used, with the control that has each, so that a clash can name both sides.
    std::map<QChar, std::string> taken;
    const auto mnemonic = [&](const std::string& name, const QString& text) {
        // ASSERT inside the lambda ends this one call, so the remaining names are still checked.
        const int amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << name << ": " << text.toStdString();
        // The letter after the ampersand, in lower case, since Alt+S and Alt+s are the same key:
        // "&Start" would give 's'.
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_EQ(taken.count(letter), 0u) << name << " shares its letter with " << taken[letter];
        taken[letter] = name;
    };
    for (const char* name :
         {"EnumerateBtn", "BrowseBtn", "StartBtn", "CancelBtn", "ClearMessagesBtn"})
        mnemonic(name, Control<QPushButton>(*form, name)->text());
    for (const char* name :
         {"cbUpdateConfiguration", "cbUpdateFirmware", "cbUpdateBootloader", "cbSwitchFactory"})
        mnemonic(name, Control<QCheckBox>(*form, name)->text());
    // A map apart from the controls' one: menus must differ among themselves, but a menu may share
    // a letter with a button.
    std::map<QChar, std::string> menus;
    for (QAction* menu : form->menuBar()->actions()) {
        const QString text = menu->text();
        const int amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << text.toStdString();
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_EQ(menus.count(letter), 0u) << text.toStdString();
        menus[letter] = text.toStdString();
    }
}

// F5, Ctrl+O and Ctrl+Return click their buttons, which do nothing while disabled.
TEST_F(MainFormTest, KeysOfTheMainCommandsClickTheirButtons) {
    auto form = Create();
    // Return on the main keyboard and Enter on the keypad are different keys in Qt, so Start needs
    // a shortcut for both.
    const std::pair<QKeySequence, const char*> keys[] = {
        {QKeySequence(Qt::Key_F5), "EnumerateBtn"},
        {QKeySequence(Qt::CTRL | Qt::Key_O), "BrowseBtn"},
        {QKeySequence(Qt::CTRL | Qt::Key_Return), "StartBtn"},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), "StartBtn"}};
    for (const auto& [key, name] : keys) {
        SCOPED_TRACE(name);
        QShortcut* shortcut = nullptr;
        for (QShortcut* candidate : form->findChildren<QShortcut*>())
            if (candidate->key() == key)
                shortcut = candidate;
        ASSERT_NE(shortcut, nullptr) << key.toString().toStdString();
        auto* button = Control<QPushButton>(*form, name);
        int clicks = 0;
        const auto counted = QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        // Refresh lists the devices; Browse and Start are disabled without a device.
        button->setEnabled(std::string(name) == "EnumerateBtn");
        // The refreshed list asks for the address of its "Network" entry.
        WithModalsAnswered([&] { emit shortcut->activated(); },
                           [](QWidget* modal) {
                               // Refusing the dialog ends its event loop; otherwise the call that
                               // opened it would not return.
                               if (auto* dialog = qobject_cast<QDialog*>(modal))
                                   dialog->reject();
                           });
        EXPECT_EQ(clicks, std::string(name) == "EnumerateBtn" ? 1 : 0);
        // The counter lives for one round of the loop while the button lives on, so the connection
        // must be cut before `clicks` goes out of scope. StartBtn is used in two rounds.
        QObject::disconnect(counted);
    }
}

TEST_F(MainFormTest, InitialStateOfTheControls) {
    auto form = Create();
    EXPECT_EQ(form->windowTitle(),
              AppInfo::ApplicationTitle() + QStringLiteral("  - 5.0.9 2024-06-03"));
    EXPECT_EQ(Control<QGroupBox>(*form, "gbChangeConfig")->title(),
              QStringLiteral("Configuration:"));

    // The state before a device is connected. `enabled` is the widget's own setting:
    // cbUpdateFirmware is true here although gbFile is false, so it becomes usable once the box is
    // enabled.
    const struct {
        const char* name;
        bool shown;
        bool enabled;
    } controls[] = {
        {"gbSelectDevice", true, true},
        {"gbDeviceInfo", false, true},
        {"gbChangeConfig", true, false},
        {"cbUpdateConfiguration", true, false},
        {"ShowConfigBtn", false, true},
        {"ReadConfigBtn", false, true},
        {"LabelWarningRead", false, true},
        {"PanelConfig", true, true},
        {"gbFile", true, false},
        {"cbUpdateFirmware", true, true},
        {"cbUpdateBootloader", true, false},
        {"cbSwitchFactory", false, true},
        {"FileNameComboBox", true, false},
        {"BrowseBtn", true, false},
        {"gbUpdate", true, false},
        {"LabelWarningStart", false, true},
        {"StartBtn", true, false},
        {"CancelBtn", true, false},
        {"gbMessages", true, true},
        {"ClearMessagesBtn", true, true},
    };
    for (const auto& c : controls) {
        QWidget* widget = Control(*form, c.name);
        ASSERT_NE(widget, nullptr);
        // Asks for the widget's own hidden flag, since the window has not been shown yet at this
        // point.
        EXPECT_EQ(!widget->isHidden(), c.shown) << c.name;
        EXPECT_EQ(OwnEnabled(widget), c.enabled) << c.name;
    }
    for (const char* box :
         {"cbUpdateConfiguration", "cbUpdateFirmware", "cbUpdateBootloader", "cbSwitchFactory"}) {
        EXPECT_FALSE(Control<QCheckBox>(*form, box)->isChecked()) << box;
    }
    // A menu is hidden through its action; the menu widget itself is a popup that is not visible
    // until it opens.
    EXPECT_FALSE(Control<QMenu>(*form, "MenuWindows")->menuAction()->isVisible());

    // The group boxes from top to bottom, in the window's coordinates (the
    // messages lie below the panel's scrolled area).
    form->show();
    // The layout gives the boxes their final places while these events are handled; before that
    // the coordinates would mean nothing.
    QCoreApplication::processEvents();
    // One above the first row, so that a box starting at 0 still passes.
    int previousBottom = -1;
    for (const char* name :
         {"gbSelectDevice", "gbChangeConfig", "gbFile", "gbUpdate", "gbMessages"}) {
        QWidget* group = Control(*form, name);
        // The boxes do not all share a parent, so their own y() values could not be compared.
        const int top = group->mapTo(form.get(), QPoint(0, 0)).y();
        EXPECT_GT(top, previousBottom) << name;
        // The last row that the box covers. With a top of 10 and a height of 50 it is 59, and the
        // next box has to start at 60 or below, which rules out an overlap.
        previousBottom = top + group->height() - 1;
    }
}

TEST_F(MainFormTest, AddressEditsOfBothDeviceKinds) {
    auto form = Create();
    const std::pair<const char*, const char*> edits[] = {
        {"IpAddressEdit", "IPv4 address of Pramix device, must be quad-dotted-decimal notation"},
        {"SubnetmaskEdit", "Subnetmask of local network, must be quad-dotted-decimal notation"},
        {"GatewayEdit", "Standard gateway of local network, must be quad-dotted-decimal notation"},
    };
    for (const char* kind : {"CF", "ESP"}) {
        for (const auto& [name, hint] : edits) {
            // Both device kinds have the same three edits under a prefix, for instance
            // CFGatewayEdit and ESPGatewayEdit.
            const std::string editName = std::string(kind) + name;
            auto* edit = Control<QLineEdit>(*form, editName.c_str());
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->toolTip(), QString::fromLatin1(hint)) << editName;
            // 15 is the length of the longest dotted address, 255.255.255.255.
            EXPECT_EQ(edit->maxLength(), 15) << editName;
        }
    }
}

TEST_F(MainFormTest, ControlsAreReachableOnASmallScreen) {
    auto form = Create();
    // The area without task bars and the like, in which the whole window has to fit.
    const QSize available = form->screen()->availableGeometry().size();
    form->show();
    QCoreApplication::processEvents();
    EXPECT_LE(form->width(), available.width());
    EXPECT_LE(form->height(), available.height());
    // The smallest size a user can drag the window to, where the content is most likely not to
    // fit.
    form->resize(form->minimumSize());
    QCoreApplication::processEvents();
    // Whatever does not fit scrolls: the client area keeps its full height.
    auto* client = Control(*form, "ClientArea");
    // If the content were squeezed instead of scrolled, its height would fall below what its
    // layout needs.
    EXPECT_GE(client->height(), client->minimumSizeHint().height());
}

TEST_F(MainFormTest, MessageWithLineBreaksIsOneLineInTheList) {
    WriteSettings("Debug_Log=True\n");
    auto form = Create();
    form->AddMessage("first\r\nsecond\nthird", mkInfo);
    auto* list = Control<QListWidget>(*form, "ListBox");
    ASSERT_EQ(list->count(), 1);
    // CR and LF are replaced one for one, so the CR LF after "first" leaves two spaces and the
    // single LF after "second" leaves one.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("first  second third"));
    // The newest message becomes the current row, which keeps it in view.
    EXPECT_EQ(list->currentRow(), 0);
    // The log has the same joined text, so one message stays one line there too.
    EXPECT_THAT(LogText(AppInfo::ApplicationName),
                HasSubstr("TMainForm.AddMessage first  second third\r\n"));
}

TEST_F(MainFormTest, MessagesAreLoggedWithTheOperationOfTheirKind) {
    WriteSettings("Debug_Log=True\n");
    auto form = Create();
    // The prefixes are padded to the same width, so the operation starts in the same column for
    // each kind. The last row is a value outside the named kinds, for which nothing may be logged.
    const struct {
        TMessageKind kind;
        const char* text;
        const char* entry; // expected in the log; null: no entry
    } cases[] = {
        {mkInfo, "plain", "    TMainForm.AddMessage plain\r\n"},
        {mkInfoBold, "bold", "    TMainForm.AddMessage bold\r\n"},
        {mkError, "broken", "ERROR: TMainForm.AddMessage broken\r\n"},
        {mkWarning, "careful", "WARN:  TMainForm.AddMessage careful\r\n"},
        {static_cast<TMessageKind>(9), "unknown", nullptr},
    };
    for (const auto& c : cases) {
        form->AddMessage(c.text, c.kind);
    }
    // Every kind reaches the list; the log entry depends on the kind.
    EXPECT_EQ(MessageLines(*form), QStringList({QStringLiteral("plain"), QStringLiteral("bold"),
                                                QStringLiteral("broken"), QStringLiteral("careful"),
                                                QStringLiteral("unknown")}));
    // Rows count from 0, so the fifth message is row 4.
    EXPECT_EQ(Control<QListWidget>(*form, "ListBox")->currentRow(), 4);
    const std::string log = LogText(AppInfo::ApplicationName);
    for (const auto& c : cases) {
        if (c.entry != nullptr) {
            EXPECT_THAT(log, HasSubstr(c.entry)) << c.text;
        } else {
            // The text must be missing from the whole log, not merely carry another prefix.
            EXPECT_THAT(log, testing::Not(HasSubstr(c.text)));
        }
    }

    Control<QPushButton>(*form, "ClearMessagesBtn")->click();
    EXPECT_THAT(MessageLines(*form), IsEmpty());
}

TEST_F(MainFormTest, ErrorBoxMessageShowsTheLineBreaks) {
    auto form = Create();
    // The second text looks like HTML. Qt would guess rich text for it, hide the tags and run the
    // lines together, so the box has to be set to plain text.
    for (const std::string text :
         {"Update failed\nDevice did not answer", "<b>not bold</b>\nsecond line"}) {
        SCOPED_TRACE(text);
        QString boxText;
        // Starts with a value other than the expected one, so a box that was not examined cannot
        // pass.
        Qt::TextFormat format = Qt::AutoText;
        const bool shown =
            WithModalAnswered([&] { form->AddMessage(text, mkErrorBox); },
                              [&](QWidget* modal) {
                                  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                                      boxText = box->text();
                                      format = box->textFormat();
                                  }
                              });
        EXPECT_TRUE(shown);
        EXPECT_EQ(boxText, QString::fromStdString(text));
        EXPECT_EQ(format, Qt::PlainText);
    }
    // A message for a box is added to the list as well, there with its line break turned into a
    // space.
    EXPECT_THAT(MessageLines(*form),
                ElementsAre(QStringLiteral("Update failed Device did not answer"),
                            QStringLiteral("<b>not bold</b> second line")));
}

// Disabling has to remember the five states and enabling has to bring back exactly those, not a
// fixed set. Otherwise a window without a device would come out of a command with Start enabled.
TEST_F(MainFormTest, DisableAndEnableRestoreTheFiveStates) {
    const char* const names[] = {"gbSelectDevice", "gbChangeConfig", "gbFile", "StartBtn",
                                 "CancelBtn"};
    const std::array<bool, 5> startStates[] = {
        {true, false, false, false, false}, // not connected
        {true, true, true, true, false},    // connected
        {false, true, false, true, true},
    };
    auto form = Create();
    for (const auto& states : startStates) {
        for (std::size_t i = 0; i < states.size(); ++i) {
            // Set directly rather than by connecting a device, so that combinations can be tried
            // that need no simulator.
            Control(*form, names[i])->setEnabled(states[i]);
        }
        form->DisableUI();
        // Just the first four are switched off. CancelBtn is the fifth name and goes the other
        // way, as it has to work while a command runs.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FALSE(OwnEnabled(Control(*form, names[i]))) << names[i];
        }
        EXPECT_TRUE(OwnEnabled(Control(*form, "CancelBtn")));
        form->EnableUI();
        for (std::size_t i = 0; i < states.size(); ++i) {
            // The widgets' own settings are compared, because StartBtn may be enabled inside a box
            // that is not.
            EXPECT_EQ(OwnEnabled(Control(*form, names[i])), states[i]) << names[i];
        }
    }
}

TEST_F(MainFormTest, ProgressEventsDriveBarAndLabel) {
    auto form = Create();
    auto* bar = Control<QProgressBar>(*form, "ProgressBar");
    auto* label = Control<QLabel>(*form, "LabelProgressMax");

    // Position 0 ends any earlier phase, so the bar starts from a known state.
    form->OnProgress(pkPosition, 0, "");
    form->OnProgress(pkMaximum, 500, "bytes");
    EXPECT_EQ(bar->maximum(), 500);
    EXPECT_EQ(label->text(), QStringLiteral("max=500 bytes"));
    form->OnProgress(pkAdvance, 7, "");
    form->OnProgress(pkAdvance, 7, "");
    // Advances add up: 7 + 7 = 14. A position, as below, replaces the value.
    EXPECT_EQ(bar->value(), 14);
    form->OnProgress(pkPosition, 100, "");
    EXPECT_EQ(bar->value(), 100);
    // A position other than 0 leaves the label alone; going back to 0 clears it.
    EXPECT_EQ(label->text(), QStringLiteral("max=500 bytes"));
    form->OnProgress(pkPosition, 0, "");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(label->text().isEmpty());
    form->OnProgress(pkMaximum, 30, "");
    // Without a unit there is no space after the number.
    EXPECT_EQ(label->text(), QStringLiteral("max=30"));
}

TEST_F(MainFormTest, ProgressBeyondTheRangeIsClamped) {
    auto form = Create();
    auto* bar = Control<QProgressBar>(*form, "ProgressBar");
    form->OnProgress(pkPosition, 0, "");
    form->OnProgress(pkMaximum, 100, "");
    form->OnProgress(pkAdvance, 60, "");
    form->OnProgress(pkAdvance, 60, ""); // the last block overshoots
    // 60 + 60 would be 120, so the value stops at the maximum. QProgressBar ignores a value
    // outside its range, so without the limit the bar would stay at 60.
    EXPECT_EQ(bar->value(), 100);
    form->OnProgress(pkPosition, 250, "");
    EXPECT_EQ(bar->value(), 100);
    form->OnProgress(pkPosition, -5, "");
    // The lower end is limited in the same way: -5 gives 0.
    EXPECT_EQ(bar->value(), 0);

    form->OnProgress(pkPosition, 100, "");
    form->OnProgress(pkMaximum, 40, ""); // below the position
    // The position was 100 when the maximum fell to 40, so it has to follow down to the new end.
    EXPECT_EQ(bar->value(), 40);
    form->OnProgress(pkAdvance, -10, "");
    // An advance may be negative: 40 - 10 = 30.
    EXPECT_EQ(bar->value(), 30);
    // 30 plus the largest 32-bit number does not fit in 32 bits. The sum has to be formed without
    // overflow for the bar to end at 40.
    form->OnProgress(pkAdvance, 2147483647, "");
    EXPECT_EQ(bar->value(), 40);
}

TEST_F(MainFormTest, UnresolvedHostIsDroppedAndItsAddressForgottenAtSave) {
    // Three hosts are counted: one that resolves to a new address, one that does not resolve, and
    // an empty one. Both names have an address left from an earlier run.
    WriteSettings("HostCount=3\nHost_0=plv-11\nHost_1=gone.invalid\nHost_2=\n"
                  "plv-11=192.0.2.5\ngone.invalid=192.0.2.9\nHost=plv-11\n");
    TControlledHostLookup lookup;
    // The answers are prepared first, because the lookups begin when the window is made.
    lookup.Answer("plv-11", "192.0.2.7");
    lookup.Answer("gone.invalid", "");
    auto form = Create({}, lookup.Lookup());
    // Names are resolved in the background, so the list is final only when none is pending.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->PendingHosts().empty(); }));
    // The order in which the lookups start is not fixed. The empty Host_2 must not be among them.
    EXPECT_THAT(lookup.Started(), UnorderedElementsAre("plv-11", "gone.invalid"));
    EXPECT_THAT(form->HostList(), ElementsAre("plv-11"));
    EXPECT_EQ(form->CurrentHost(), "plv-11");
    form->close();

    const auto values = SettingsValues();
    EXPECT_EQ(values.count("gone.invalid"), 0);
    // The fresh answer replaces the remembered 192.0.2.5.
    EXPECT_EQ(values.at("plv-11"), "192.0.2.7");
    EXPECT_EQ(values.at("HostCount"), "1");
    EXPECT_EQ(values.at("Host_0"), "plv-11");
    EXPECT_EQ(values.at("Host"), "plv-11");
}

TEST_F(MainFormTest, MalformedNumberGivesAMessageAndTheDefault) {
    // Two numbers are malformed. "$2" is not: it is read as the hexadecimal number 2, so both
    // addresses are loaded below.
    WriteSettings("FileCount=abc\nFile_0=/fw/a.s19\nIPCount=$2\nIP_0=192.0.2.1\nIP_1=192.0.2.2\n"
                  "Main_Left=left\n");
    auto form = Create();
    // Without a remembered address the start asks for one: cancelled.
    WithModalsAnswered([&] { form->LosGehts(); }, [](QWidget*) {});
    // The count falls back to 0, and File_0 is not read although it is there.
    EXPECT_THAT(form->RecentFiles(), IsEmpty());
    EXPECT_THAT(form->IPList(), ElementsAre("192.0.2.1", "192.0.2.2"));
    const QString messages = MessageLines(*form).join(QLatin1Char('|'));
    EXPECT_THAT(messages.toStdString(), HasSubstr("FileCount: \"abc\" is an invalid integer"));
    EXPECT_THAT(messages.toStdString(), HasSubstr("Main_Left: \"left\" is an invalid integer"));
    form->close();
    const auto values = SettingsValues();
    EXPECT_EQ(values.at("FileCount"), "0");
    // The default position is saved, so the malformed text does not come back at the next start.
    EXPECT_EQ(values.at("Main_Left"), std::to_string(form->x()));
}

TEST_F(MainFormTest, CountsBeyondTheEntriesAddNoEmptyEntriesToTheFile) {
    // The counts promise far more than the file holds. Trying 2147483647 host numbers one by one
    // would take too long, so the reading has to be bounded by what is there, yet still find
    // File_9 behind the gap.
    WriteSettings("HostCount=2147483647\nHost_0=plv-1\nFileCount=3000\n" + std::string(3000, '\n') +
                  "File_9=/fw/a.s19\n");
    TControlledHostLookup lookup;
    lookup.Answer("plv-1", "192.0.2.3");
    auto form = Create({}, lookup.Lookup());
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->PendingHosts().empty(); }));
    EXPECT_THAT(lookup.Started(), ElementsAre("plv-1"));
    EXPECT_THAT(form->RecentFiles(), ElementsAre("/fw/a.s19"));
    form->close();
    const auto values = SettingsValues();
    EXPECT_EQ(values.at("FileCount"), "1");
    // The one file found is renumbered from 9 to 0.
    EXPECT_EQ(values.at("File_0"), "/fw/a.s19");
    EXPECT_EQ(values.count("File_1"), 0);
    EXPECT_EQ(values.count("Host_1"), 0);
}

TEST_F(MainFormTest, UnreadableSettingsFileGivesAMessageAndIsLeftAlone) {
    // A folder in place of the file cannot be read as one.
    ASSERT_TRUE(QDir().mkdir(SettingsPath()));
    auto form = Create();
    // The defaults apply when nothing could be read.
    EXPECT_TRUE(form->LowLevelLog());
    EXPECT_THAT(MessageLines(*form).join(QLatin1Char('|')).toStdString(),
                HasSubstr("could not be read"));
    form->close();
    // Closing must not replace what it could not read with a fresh file.
    EXPECT_TRUE(QFileInfo(SettingsPath()).isDir());
}

TEST_F(MainFormTest, SettingsThatCannotBeWrittenAreReportedInABox) {
    auto form = Create();
    // The folder disappears after the start, so reading went well and the save on closing is the
    // first thing to fail. No log is switched on, so no log file is held open in it.
    ASSERT_TRUE(QDir(QString::fromStdString(FDir.Path())).removeRecursively());
    QString boxText;
    // The message list closes with the window, so the failure is reported in a box, which has to
    // be answered for close() to return.
    const bool shown = WithModalAnswered([&] { form->close(); },
                                         [&](QWidget* modal) {
                                             if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                                                 boxText = box->text();
                                             }
                                         });
    EXPECT_TRUE(shown);
    EXPECT_THAT(boxText.toStdString(), HasSubstr("could not be written"));
}

TEST_F(MainFormTest, ALogFolderThatCannotBeMadeIsReportedAndTheSettingsStillLoad) {
    // A file that already has the name prevents a folder of that name from being made.
    FDir.Write("Debug", "a file where the log folder belongs");
    WriteSettings("FileCount=1\nFile_0=/fw/one.S19\n");
    auto form = Create();
    EXPECT_THAT(MessageLines(*form).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("Log folder " + FDir.Path() + "/Debug/ could not be made ("));
    // The failure with the logs must not stop the rest of the start-up.
    EXPECT_THAT(form->RecentFiles(), ElementsAre("/fw/one.S19"));
}

TEST_F(MainFormTest, AboutBoxShowsTitleVersionAndFolders) {
    auto form = Create();
    QString caption;
    QString version;
    QString folders;
    // The texts are copied while the dialog is open, as its labels may be gone once it is
    // answered.
    const bool shown = WithModalAnswered(
        [&] { Control<QAction>(*form, "MenuAbout")->trigger(); },
        [&](QWidget* modal) {
            caption = modal->windowTitle();
            if (auto* label = modal->findChild<QLabel*>(QStringLiteral("LabelVersion"))) {
                version = label->text();
            }
            if (auto* label = modal->findChild<QLabel*>(QStringLiteral("LabelFolders"))) {
                folders = label->text();
            }
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, QStringLiteral("About ") + AppInfo::ApplicationTitle());
    EXPECT_EQ(version, QStringLiteral("Version 5.0.9,   Date: 2024-06-03"));
    // The test's folder is writable: settings, logs and history stay beside the
    // executable (no /var/lib/pramix/ here).
    EXPECT_EQ(folders, QStringLiteral("Settings: ") + SettingsPath() + QStringLiteral("\nLogs: ") +
                           Dir() + QStringLiteral("Debug/") + QStringLiteral("\nHistory: ") +
                           Dir() + QStringLiteral("history.sqlite"));
    EXPECT_EQ(form->SettingsFileName(), SettingsPath());
}

TEST_F(MainFormTest, ExitClosesTheWindowAndSavesTheSettings) {
    auto form = Create();
    form->show();
    Control<QAction>(*form, "MenuExit")->trigger();
    // The window is closed, not destroyed: the object is still there to be asked.
    EXPECT_FALSE(form->isVisible());
    // One key is enough to show that the save took place.
    EXPECT_EQ(SettingsValues().count("INI_Version"), 1);
}

TEST_F(MainFormTest, LowLevelLogSettingReachesTheSession) {
    // The opposite of the default, so the check below fails if the setting is not passed on.
    WriteSettings("LowLevelLog=False\n");
    auto form = Create();
    EXPECT_FALSE(form->Firmware().FLowLevelLog);
}

TEST_F(MainFormTest, SessionCallbacksReachTheWindow) {
    auto form = Create();
    TPramixFirmwareClass& fw = form->Firmware();

    // The callbacks are called here as the session would call them, which tests the wiring without
    // a device.
    fw.FOnMessage(fw, "from the session", mkWarning);
    EXPECT_THAT(MessageLines(*form), ElementsAre(QStringLiteral("from the session")));

    fw.FOnProgress(fw, pkMaximum, 50, "bytes");
    EXPECT_EQ(Control<QLabel>(*form, "LabelProgressMax")->text(), QStringLiteral("max=50 bytes"));

    for (const bool yes : {true, false}) {
        QString question;
        // Starts as the opposite of the expected answer, so a callback that returned nothing
        // useful, or a box that did not appear, is noticed.
        bool answer = !yes;
        WithModalAnswered([&] { answer = fw.FOnConfirm("Other users connected"); },
                          [&](QWidget* modal) {
                              auto* box = qobject_cast<QMessageBox*>(modal);
                              // ASSERT leaves just this handler; the checks after it still run and
                              // fail as well.
                              ASSERT_NE(box, nullptr);
                              question = box->text();
                              box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                          });
        EXPECT_EQ(question, QStringLiteral("Other users connected"));
        EXPECT_EQ(answer, yes);
    }

    QString information;
    // Information has one way out and returns nothing, so the text and the fact that a box
    // appeared are all there is to check.
    EXPECT_TRUE(WithModalAnswered([&] { fw.FOnInformation("Please re-power"); },
                                  [&](QWidget* modal) {
                                      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                                          information = box->text();
                                      }
                                  }));
    EXPECT_EQ(information, QStringLiteral("Please re-power"));
}

TEST_F(MainFormTest, CancelRaisesTheCancelFlagOfTheSession) {
    auto form = Create();
    // As with a connected device, whose update box is enabled.
    Control(*form, "gbUpdate")->setEnabled(true);
    // Makes CancelBtn clickable, as during a command; before this it is disabled and a click would
    // have no effect.
    form->DisableUI();
    EXPECT_FALSE(form->Firmware().FCancel);
    Control<QPushButton>(*form, "CancelBtn")->click();
    // The click does no more than raise the flag that the session can look at; nothing is running
    // here that would end.
    EXPECT_TRUE(form->Firmware().FCancel);
    form->EnableUI();
}

} // namespace
