// A German window updating a simulated ESP device on a loopback address of
// its own: the session's messages of the run are shown in German in the
// message list, with the device's and the file's parts left as they are,
// while the log keeps the English texts.

#include "MainFormCommandProbe.h"
#include "net/SimulatedDevice.h"
#include "ui/MessageTexts.h"
#include "ui/Translation.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;

namespace {

class MainFormGermanMessagesTest : public testing::Test, public TMainFormCommandProbe {
protected:
    static void SetUpTestSuite() {
        // As at start: the language of the system, the folders of the program.
        Installed = InstallTranslation(QLocale::system(),
                                       TranslationFolders(QCoreApplication::applicationDirPath()));
    }
    void TearDown() override {
        if (HasFailure() && Sim)
            PrintOnFailure(Sim->Device().Requests());
        FForm.reset();
    }

    static inline bool Installed = false;
    TTempDir Files;
    std::unique_ptr<TRunningSim> Sim;
};

TEST_F(MainFormGermanMessagesTest, TheSessionsMessagesOfAnUpdateAreShownInGerman) {
    ASSERT_TRUE(Installed) << "the German translation is installed";
    const std::string address = "127.0.77.1";
    TSimOptions options = SimAt(address, TSimPeer::ESP);
    options.Password = 0x1234ABCD;
    options.FirmwareAfter = 115;
    const std::string image = ESPTestImage(3000);
    Sim = std::make_unique<TRunningSim>(options);
    StartWindow(RememberedIP(address) + RecentFile(Files.Write("fw.bin", image)) +
                "Debug_Log=True\n");
    ASSERT_TRUE(FForm->Connected()) << Messages();

    Check("cbUpdateFirmware");
    ClickStart();

    // The device holds the image and runs it.
    ASSERT_TRUE(Sim->Device().EspProgrammed() == image);
    EXPECT_EQ(Sim->Device().Partition(), TSimPartition::Update);

    // Whole lines of the list: fixed texts and patterns with the run's parts.
    const std::string lines = Messages();
    for (const std::string& line : {
             std::string("ESP-Anwendungsabbild für den ESP32, 1 Segmente, keine "
                         "Anwendungsbeschreibung\n"),
             "Firmware-Image " + Files.Path() +
                 "/fw.bin: 3000 Bytes, unverschlüsselt, eine "
                 "Blockübertragung in 3 Teilen zu höchstens 1440 Bytes\n",
             std::string("Verbundene Benutzer werden gelesen...\n"),
             std::string("Verbundene Benutzer:   1: "),
             std::string("Programmierung wird gestartet...\n"),
             std::string("Übertragung des Anwendungscodes beendet: 0x000BB8 (2,93 KB)\n"),
             "Warten auf die Geräte-IP " + address + "...\n",
             std::string("Firmware-Aktualisierung erfolgreich\n"),
         })
        EXPECT_THAT(lines, HasSubstr(line));
    for (const char* english :
         {"Reading connected user...", "Connected users:", "Start programming...",
          "Transmitting user code finished", "Waiting for device IP", "ESP application image",
          "Firmware image "})
        EXPECT_THAT(lines, Not(HasSubstr(english)));

    // The log keeps the English texts.
    const std::string log = MainLogText();
    for (const char* english : {"Reading connected user...", "Start programming...",
                                "Transmitting user code finished: 0x000BB8"})
        EXPECT_THAT(log, HasSubstr(english));
    EXPECT_THAT(log, Not(HasSubstr("Programmierung wird gestartet")));
}

// Lines whose more special pattern must win over a general one, and a
// message of several lines, translated line by line.
TEST_F(MainFormGermanMessagesTest, SpecialFormsAndLinesOfAMessage) {
    ASSERT_TRUE(Installed) << "the German translation is installed";
    const std::pair<const char*, const char*> cases[] = {
        {"Connected to IP: 127.0.77.1 in BOOT LOADER mode",
         "Verbunden mit IP: 127.0.77.1 im BOOTLOADER-Modus"},
        {"Connected to IP: 127.0.77.1", "Verbunden mit IP: 127.0.77.1"},
        {"Transmit canceled: Timeout (at 0x00004000)",
         "Übertragung abgebrochen: Timeout (bei 0x00004000)"},
        {"Clean-up reset failed after the device came back: Timeout",
         "Abschließendes Zurücksetzen fehlgeschlagen, nachdem das Gerät zurückkam: Timeout"},
        {"Programming failed: No response", "Programmierung fehlgeschlagen: Keine Antwort"},
        {"Writing nick name failed", "Schreiben des Spitznamens fehlgeschlagen"},
        {"Configuration items written before the failure: SerialNumber",
         "Vor dem Fehler geschriebene Konfigurationseinträge: SerialNumber"},
        {"Programming failed: Write error", "Programmierung fehlgeschlagen: Write error"},
        {"Transmitting user code finished: 0x000780 (1920) Bytes",
         "Übertragung des Anwendungscodes beendet: 0x000780 (1920) Bytes"},
        {"Firmware update denied: other users connected: \r\nConnected users: \r\n"
         "          1:  127.0.0.1 (me)",
         "Firmware-Aktualisierung verweigert: Andere Benutzer verbunden: \r\nVerbundene "
         "Benutzer: \r\n          1:  127.0.0.1 (me)"},
    };
    for (const auto& [english, german] : cases)
        EXPECT_EQ(TranslatedLines(english).toStdString(), german) << english;
}

} // namespace
