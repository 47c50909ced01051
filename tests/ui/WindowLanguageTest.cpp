// The window in the language of the system: run once with LANG=de_DE.UTF-8
// and once with LANG=C (PRAMIX_TEST_LANGUAGE says which), the translation
// installed as the program does at start. The log stays English in both.

#include "base/LogUnit.h"
#include "common/TempDir.h"
#include "ui/FormHistory.h"
#include "ui/FormIpInput.h"
#include "ui/FormLogin.h"
#include "ui/FormSelectIPFromHost.h"
#include "ui/MainForm.h"
#include "ui/ResultBanner.h"
#include "ui/Translation.h"

#include "MainLogText.h"
#include "QtTestEnvironment.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

// Any value but "de", an unset variable included, means English.
bool German() {
    return qEnvironmentVariable("PRAMIX_TEST_LANGUAGE") == QStringLiteral("de");
}

// The text expected in the language of this run.
QString Expected(const char* english, const char* german) {
    // The German texts contain umlauts, so the bytes are read as UTF-8.
    return QString::fromUtf8(German() ? german : english);
}

// Answers at once with an empty name, so no test waits for the network and the stop token has
// nothing to end.
std::string NoLookup(const std::string&, std::stop_token) {
    return "";
}

// Reports failure the way the caller gets it: no list, and the reason in `error`.
std::optional<std::vector<std::string>> NoHostLookup(const std::string&, std::string& error) {
    error = "no lookup in this test";
    return std::nullopt;
}

// The translation is installed once for the whole suite, while each test has a folder of its own
// for settings, log and history.
class WindowLanguageTest : public testing::Test {
protected:
    // Runs before the first test, so each form is built with the translation in place. The
    // application object exists by then, because global test environments are set up before any
    // suite; applicationDirPath needs it.
    static void SetUpTestSuite() {
        // As at start: the language of the system, the folders of the program.
        Installed = InstallTranslation(QLocale::system(),
                                       TranslationFolders(QCoreApplication::applicationDirPath()));
    }

    // Writes the settings file first and closes it, so that its content is on disk before the form
    // is constructed on the same folder. Without `settings` the file is empty. A second call in
    // one test overwrites the first one's settings.
    std::unique_ptr<TMainForm> Create(const std::string& settings = {}) const {
        QFile file(Dir() + QStringLiteral("Pramix_FirmwareUpload.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings.data(), static_cast<qint64>(settings.size()));
        file.close();
        return std::make_unique<TMainForm>(Dir(), QStringList(), NoLookup, NoHostLookup);
    }

    // Ends in "/", so a file name can be appended directly.
    QString Dir() const { return QString::fromStdString(FDir.Path()) + QStringLiteral("/"); }

    // The leading :: is needed: without it the name would find this member, which takes no
    // argument.
    std::string MainLogText() const { return ::MainLogText(FDir.Path()); }

    // Static because SetUpTestSuite has no test object to store it in.
    static inline bool Installed = false;
    TTempDir FDir;
};

// Guards the other tests: they compare with the language the variable names, and this one shows
// that the system's locale agrees with it.
TEST_F(WindowLanguageTest, TheRunHasTheLanguageItAskedFor) {
    // A run whose locale did not come through would test English twice.
    EXPECT_EQ(QLocale::system().language(), German() ? QLocale::German : QLocale::C);
    // Under LANG=C nothing is to be installed; the English texts are those of the program itself.
    EXPECT_EQ(Installed, German());
}

// The texts of one control or window in both languages. The name is left empty where the window is
// already at hand.
struct TControlText {
    const char* Name;
    const char* English;
    const char* German;
};

// Each control of the table, found by name, shows its text in the run's language.
template <class W, class Text>
void ExpectTexts(TMainForm& form, std::initializer_list<TControlText> table, Text text) {
    for (const TControlText& c : table) {
        W* control = MainWindowControl<W>(form, c.Name);
        // Ends only this function, not the test that called it: the remaining rows of the table
        // are skipped, and the caller goes on with its next table.
        ASSERT_NE(control, nullptr) << c.Name;
        EXPECT_EQ(text(*control), Expected(c.English, c.German)) << c.Name;
    }
}

// The "&" before the shortcut letter is part of the compared text, since a translation may choose
// another letter: "&Browse" but "&Durchsuchen". Each call passes its own getter because a group
// box has a title where buttons and actions have a text.
TEST_F(WindowLanguageTest, MainWindowControlsAndMenus) {
    auto form = Create();
    ExpectTexts<QPushButton>(*form,
                             {{"StartBtn", "&Start Update", "Aktualisierung &starten"},
                              {"EnumerateBtn", "&Refresh", "&Aktualisieren"},
                              {"BrowseBtn", "&Browse", "&Durchsuchen"},
                              {"ClearMessagesBtn", "Cl&ear", "&Leeren"}},
                             [](const QPushButton& b) { return b.text(); });
    ExpectTexts<QGroupBox>(*form,
                           {{"gbMessages", "Messages", "Meldungen"},
                            {"CFgbIP", "IP configuration", "IP-Konfiguration"}},
                           [](const QGroupBox& g) { return g.title(); });
    ExpectTexts<QAction>(*form,
                         {{"MenuExit", "E&xit", "&Beenden"},
                          {"MenuAbout", "&About...", "&Info..."},
                          {"MenuHistory", "History...", "Verlauf..."}},
                         [](const QAction& a) { return a.text(); });
}

TEST_F(WindowLanguageTest, DialogTitles) {
    // Declared before the dialogs so that it is destroyed after them. In the other order it would
    // delete its children, which live on the stack.
    QWidget owner;
    // Comes before the IP input, which is given a reference to it.
    TFormSelectIPFromHost select(&owner);
    TFormIpInput ipInput(&owner, LogCreate(), select, NoHostLookup);
    TFormLogin login(&owner);
    TFormHistory history(&owner, FDir.Path() + "/history.db");
    const std::pair<QWidget*, TControlText> dialogs[] = {
        {&ipInput, {"", "Connect to Remote Device", "Mit entferntem Gerät verbinden"}},
        {&login, {"", "Remote login", "Fernanmeldung"}},
        {&history, {"", "History", "Verlauf"}},
        {&select, {"", "Select IP", "IP wählen"}},
    };
    for (const auto& [dialog, text] : dialogs)
        EXPECT_EQ(dialog->windowTitle(), Expected(text.English, text.German)) << text.English;
}

// Three kinds of message: a fixed text, a text with a variable end, whose "Timeout 42" must
// survive the translation, and a text without translation, which is shown as it came.
TEST_F(WindowLanguageTest, MessagesAndBannerAreShownTranslatedAndLoggedInEnglish) {
    auto form = Create("Debug_Log=True\n");
    form->AddMessage("Firmware update canceled", mkWarning);
    form->AddMessage("Update failed: Timeout 42", mkError);
    form->AddMessage("A text from the device", mkInfo);
    auto* list = MainWindowControl<QListWidget>(*form, "ListBox");
    ASSERT_NE(list, nullptr);
    // Also shows that starting the form adds no line of its own; the items below are addressed by
    // their position.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(),
              Expected("Firmware update canceled", "Firmware-Aktualisierung abgebrochen"));
    EXPECT_EQ(list->item(1)->text(),
              Expected("Update failed: Timeout 42", "Aktualisierung fehlgeschlagen: Timeout 42"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("A text from the device"));

    // The log has the same lines in every language.
    const std::string log = MainLogText();
    for (const char* line : {"TMainForm.AddMessage Firmware update canceled\r\n",
                             "TMainForm.AddMessage Update failed: Timeout 42\r\n",
                             "TMainForm.AddMessage A text from the device\r\n"})
        EXPECT_THAT(log, HasSubstr(line));
    // Both German messages above contain this word, so one translated line in the log would be
    // found. In the English run the check cannot fail on them.
    EXPECT_THAT(log, testing::Not(HasSubstr("Aktualisierung")));

    auto* banner = form->findChild<TResultBanner*>(QStringLiteral("ResultBanner"));
    ASSERT_NE(banner, nullptr);
    banner->Show(
        {TOutcomeKind::Success, "Configuration written. The device restarted and runs 1.15."});
    // The version number is carried over into the German sentence.
    EXPECT_EQ(banner->Text(),
              Expected("Configuration written. The device restarted and runs 1.15.",
                       "Konfiguration geschrieben. Das Gerät wurde neu gestartet und läuft mit "
                       "1.15."));
}

} // namespace

namespace {

// The summary of the selected file speaks the run's language; the file's
// name and the system's reason stay as they are.
TEST_F(WindowLanguageTest, TheFileSummaryIsTranslated) {
    // The content starts with "n", byte 0x6E, which is the value the reason below names.
    const std::string path = FDir.Write("notes.txt", "no firmware here, only some notes\n");
    auto form = Create("FileCount=1\nFile_0=" + path + "\n");
    // The inspection is still going on after the constructor returns and needs events to be
    // processed; before it ends the label may not hold its final text.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->FileInspectionRunning(); }));
    auto* summary = MainWindowControl<QLabel>(*form, "LabelFileSummary");
    ASSERT_NE(summary, nullptr);
    // Only the leading sentence depends on the language. Path and reason are appended in the same
    // form to both.
    EXPECT_EQ(summary->text().toStdString(),
              Expected("Neither an S-record file nor an ESP application image: ",
                       "Weder eine S-Record-Datei noch ein ESP-Anwendungsabbild: ")
                      .toStdString() +
                  path + ": no application image: the first byte is 0x6E, not 0xE9");
    // Just the label is compared, as the size itself follows it.
    EXPECT_THAT(summary->toolTip().toStdString(),
                HasSubstr(Expected("Size: ", "Größe: ").toStdString()));
}

} // namespace
