// The remembered host names of the main window, looked up in the background
// while the window is in use. The lookups are the test's own
// (TControlledHostLookup): they hang until the test answers or stops them;
// nothing is resolved for real. Devices are simulated on 127.0.14.70, .71 and .73.

#include "MainFormProbe.h"
#include "base/AppSettings.h"
#include "base/SettingsLists.h"
#include "net/ControlledHostLookup.h"
#include "net/SimulatedDevice.h"

#include <QDir>
#include <QMetaObject>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAreArray;

namespace {

class MainFormHostsTest : public testing::Test, public TMainFormProbe {
protected:
    // The entry is shown as still waiting for its lookup.
    bool Greyed(const std::string& entry) {
        QComboBox* list = Control<QComboBox>("PortNameComboBox");
        const int index = list->findText(QString::fromStdString(entry));
        EXPECT_GE(index, 0) << entry;
        return list->itemData(index, Qt::ForegroundRole).isValid() &&
               list->itemData(index, Qt::ToolTipRole)
                   .toString()
                   .contains(QStringLiteral("Looking up"));
    }

    // The main log, open from the start through the settings.
    std::string MainLogText() const {
        const QDir folder(QString::fromStdString(FDir.Path() + "/Debug"));
        const QStringList files =
            folder.entryList({QStringLiteral("Pramix_FirmwareUpload_*.txt")}, QDir::Files);
        EXPECT_EQ(files.size(), 1);
        return files.size() == 1 ? ReadFile(folder.filePath(files.first()).toStdString()) : "";
    }

    TAppSettings SavedSettings() const {
        TAppSettings settings;
        settings.LoadFromFile(FDir.Path() + "/" + SettingsName);
        return settings;
    }

    // Hands `action` to the window's event loop and processes events until it ran.
    void Queued(const std::function<void()>& action) {
        bool ran = false;
        QMetaObject::invokeMethod(
            FForm.get(),
            [&] {
                Answering(action);
                ran = true;
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(ProcessEventsUntil([&] { return ran; }));
    }

    TControlledHostLookup FLookup;
};

std::vector<std::string> TenHosts() {
    std::vector<std::string> hosts;
    for (int i = 0; i < 10; ++i) {
        hosts.push_back("plv-" + std::to_string(i));
    }
    return hosts;
}

std::string HostSettings(const std::vector<std::string>& hosts) {
    std::string text = "HostCount=" + std::to_string(hosts.size()) + "\n";
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        text += "Host_" + std::to_string(i) + "=" + hosts[i] + "\n";
    }
    return text;
}

std::vector<std::string> HostEntries(const std::vector<std::string>& hosts) {
    std::vector<std::string> entries;
    for (const std::string& host : hosts) {
        entries.push_back("Host: " + host);
    }
    return entries;
}

} // namespace

TEST_F(MainFormHostsTest, HostsWhoseNameServerNeverAnswersLeaveTheWindowUsable) {
    TRunningSim sim(SimAt("127.0.14.70"));
    const std::vector<std::string> hosts = TenHosts();
    WriteSettings(HostSettings(hosts) +
                  "IPCount=1\nIP_0=127.0.14.70\nIP=127.0.14.70\nDebug_Log=True\n");

    Start(FLookup.Lookup());
    Answering([&] { FForm->LosGehts(); });

    // Every lookup runs and none has answered, yet the window is in use.
    ASSERT_TRUE(FLookup.WaitForStarted(hosts.size()));
    EXPECT_THAT(FForm->PendingHosts(), ElementsAreArray(hosts));
    std::vector<std::string> listed = {"Network"};
    for (const std::string& entry : HostEntries(hosts)) {
        listed.push_back(entry);
        EXPECT_TRUE(Greyed(entry)) << entry;
    }
    listed.push_back("IP: 127.0.14.70");
    EXPECT_THAT(NetworkEntries(), ElementsAreArray(listed));
    EXPECT_TRUE(FForm->Connected());
    EXPECT_TRUE(Usable());
    // A click that goes through the event loop: the device is read again.
    Queued([&] { Control<QPushButton>("EnumerateBtn")->click(); });
    EXPECT_EQ(sim.Requests("CONNECT").size(), 2u);
    EXPECT_EQ(Selected(), "IP: 127.0.14.70");
    EXPECT_TRUE(Greyed("Host: plv-4")) << "the rebuilt list keeps the mark";

    // The answers fill the list as they come, in any order.
    FLookup.Answer("plv-7", "192.0.2.7");
    FLookup.Answer("plv-2", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return FForm->PendingHosts().size() == 8; }));
    EXPECT_FALSE(Greyed("Host: plv-7"));
    EXPECT_TRUE(Greyed("Host: plv-6"));
    std::vector<std::string> kept = hosts;
    kept.erase(kept.begin() + 2);
    listed.erase(listed.begin() + 3);
    EXPECT_THAT(NetworkEntries(), ElementsAreArray(listed));
    EXPECT_THAT(FForm->HostList(), ElementsAreArray(kept));
    EXPECT_EQ(Selected(), "IP: 127.0.14.70");
    EXPECT_TRUE(FForm->Connected());

    // Closing while eight lookups hang stops them; those hosts stay remembered.
    FForm->close();
    FForm.reset();
    EXPECT_THAT(FLookup.Stopped(), UnorderedElementsAreArray({"plv-0", "plv-1", "plv-3", "plv-4",
                                                              "plv-5", "plv-6", "plv-8", "plv-9"}));
    EXPECT_THAT(FLookup.Expired(), IsEmpty());
    TAppSettings saved = SavedSettings();
    EXPECT_THAT(ReadSettingsList(saved, "Host_", saved.ReadInteger("HostCount", 0)),
                ElementsAreArray(kept));
    EXPECT_EQ(saved.ReadString("plv-7", ""), "192.0.2.7");
    const std::string log = MainLogText();
    EXPECT_THAT(log, HasSubstr("TMainForm.FormCreate add Host=plv-7, IP=192.0.2.7\r\n"));
    EXPECT_THAT(log, HasSubstr("TMainForm.FormCreate drop Host=plv-2: not resolved\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("add Host=plv-2")));
}

TEST_F(MainFormHostsTest, APendingHostIsUsedWithItsStoredAddressAndStaysSelectedWhenDropped) {
    TRunningSim sim(SimAt("127.0.14.71"));
    WriteSettings("HostCount=2\nHost_0=plv-sel\nHost_1=plv-other\nplv-sel=127.0.14.71\n"
                  "Host=plv-sel\n");
    Start(FLookup.Lookup());
    Answering([&] { FForm->LosGehts(); });

    ASSERT_TRUE(FLookup.WaitForStarted(2));
    EXPECT_EQ(Selected(), "Host: plv-sel");
    EXPECT_TRUE(Greyed("Host: plv-sel"));
    EXPECT_TRUE(FForm->Connected());
    EXPECT_EQ(LabelText("LabelVersionIP"), "127.0.14.71");

    // The host no longer resolves: it is forgotten, but its selected entry
    // and the device in use stay until the list is built again.
    FLookup.Answer("plv-sel", "");
    FLookup.Answer("plv-other", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return FForm->PendingHosts().empty(); }));
    EXPECT_THAT(FForm->HostList(), IsEmpty());
    EXPECT_THAT(NetworkEntries(), ElementsAre("Network", "Host: plv-sel"));
    EXPECT_EQ(Selected(), "Host: plv-sel");
    EXPECT_FALSE(Greyed("Host: plv-sel"));
    EXPECT_TRUE(FForm->Connected());

    Answering([&] { Control<QPushButton>("EnumerateBtn")->click(); });
    EXPECT_THAT(NetworkEntries(), ElementsAre("Network"));
    FForm->close();
    EXPECT_EQ(SavedSettings().ReadString("plv-sel", "none"), "none");
}

TEST_F(MainFormHostsTest, AHostTypedWhileItsLookupRunsTakesTheTypedAddress) {
    TRunningSim sim(SimAt("127.0.14.73"));
    WriteSettings("HostCount=2\nHost_0=plv-typed\nHost_1=plv-other\n");
    Start(FLookup.Lookup(), {{"plv-typed", "127.0.14.73"}});
    ASSERT_TRUE(FLookup.WaitForStarted(2));

    // No address to use yet: the start asks for one.
    Typing("plv-typed", [&] { FForm->LosGehts(); });

    EXPECT_EQ(FAddressAsked, 1);
    EXPECT_EQ(Selected(), "Host: plv-typed");
    EXPECT_TRUE(FForm->Connected());
    EXPECT_THAT(FForm->PendingHosts(), ElementsAre("plv-other"));
    EXPECT_FALSE(Greyed("Host: plv-typed"));
    EXPECT_TRUE(Greyed("Host: plv-other"));
    FForm->close();
    EXPECT_EQ(SavedSettings().ReadString("plv-typed", ""), "127.0.14.73");
}
