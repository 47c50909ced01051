/*
 * Tests a splash window whose show and hide calls may come from any thread. RunOnWorker makes such
 * calls from a second thread while the test thread keeps processing window events. The outcome is
 * read in two ways: from the visible top-level windows, and from the log entries that
 * SplashEntries cuts down to the splash's own. ShowSplash names the log to write to, while
 * HideSplash names none and uses the log of the last show.
 */
#include "ui/FormSplash.h"

#include "QtTestEnvironment.h"
#include "device/FakeDevice.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using testing::ElementsAre;

namespace {

// Runs `work` on a thread of its own while this thread processes window
// events, as the window thread does during a long operation. False when the
// work did not end within about ten seconds; the thread is then left behind.
bool RunOnWorker(std::function<void()> work) {
    // Shared ownership keeps the flag alive for a detached thread that sets it after this function
    // has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([done, work = std::move(work)] {
        work();
        *done = true;
    });
    // The limit counts polls, not time: 10000 sleeps of at least 1 ms, plus the time the events
    // take.
    for (int polls = 0; polls < 10000 && !*done; ++polls) {
        // A worker that waits for the window thread to carry out its request can only get on while
        // events are processed here.
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!*done) {
        // Destroying a std::thread that is neither joined nor detached ends the program, so both
        // ways out deal with it first.
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

// The splash windows that are on the screen.
QList<QWidget*> ShownSplashes() {
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Found by object name, so the tests need nothing from inside TFormSplash.
        if (window->objectName() == QStringLiteral("FormSplash") && window->isVisible())
            shown << window;
    }
    return shown;
}

QString SplashText(QWidget* splash) {
    return splash->findChild<QLabel*>(QStringLiteral("LabelSplash"))->text();
}

// The entries of the log without their time and thread columns.
std::vector<std::string> SplashEntries(const TTestLog& log) {
    std::vector<std::string> entries;
    for (const std::string& text : log.Texts()) {
        // "ShowSplash" is also the start of "ShowSplashIntern", so one part finds both kinds of
        // entry. The text is cut where the part begins, and entries with neither part are dropped.
        for (const char* part : {"ShowSplash", "HideSplashIntern"}) {
            const auto at = text.find(part);
            if (at != std::string::npos) {
                entries.push_back(text.substr(at));
                break;
            }
        }
    }
    return entries;
}

class FormSplashTest : public testing::Test {
protected:
    FormSplashTest() {
        FMainWindow.setGeometry(100, 80, 600, 400);
        FMainWindow.show();
    }

    // Members are destroyed in reverse order: the splash goes first, while the main window it
    // points to and the log still exist.
    TTestLog FLog;
    QWidget FMainWindow;
    TFormSplash FSplash{&FMainWindow};
};

} // namespace

TEST_F(FormSplashTest, WorkerThreadShowsAndHidesTheText) {
    const std::string text = "Connecting to 127.0.0.1. Please wait...";
    ASSERT_TRUE(RunOnWorker([&] { FSplash.ShowSplash(text, FLog.ID()); }));
    const QList<QWidget*> shown = ShownSplashes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(SplashText(shown.front()), QString::fromStdString(text));

    ASSERT_TRUE(RunOnWorker([&] { FSplash.HideSplash(); }));
    EXPECT_TRUE(ShownSplashes().isEmpty());
}

TEST_F(FormSplashTest, WindowFitsTheTextAndIsCentredOverTheMainWindow) {
    // Called on the window thread itself. The next line looks without processing events, so the
    // window must be up when the call returns.
    FSplash.ShowSplash("Disconnecting from remote device. Please wait...", FLog.ID());
    ASSERT_EQ(ShownSplashes().size(), 1);
    QWidget* splash = ShownSplashes().front();
    const QLabel* label = splash->findChild<QLabel*>(QStringLiteral("LabelSplash"));
    // A margin of zero would satisfy the two sums below as well, so it is ruled out first.
    EXPECT_GT(label->x(), 0);
    // The margins are equal on both sides: a label 300 wide at x 10 needs a window 320 wide.
    EXPECT_EQ(splash->width(), label->width() + 2 * label->x());
    EXPECT_EQ(splash->height(), label->height() + 2 * label->y());
    // QRect rounds its centre to whole pixels, so one pixel of difference per axis is allowed.
    EXPECT_LE((splash->geometry().center() - FMainWindow.geometry().center()).manhattanLength(), 2);

    // A longer text widens the window that is shown already.
    const int width = splash->width();
    FSplash.ShowSplash("Connecting to plv-0815.plv-test.example. Please wait...", FLog.ID());
    ASSERT_EQ(ShownSplashes().size(), 1);
    EXPECT_GT(ShownSplashes().front()->width(), width);
    FSplash.HideSplash();
}

TEST_F(FormSplashTest, EntriesGoToTheLogOfTheLastShow) {
    TTestLog otherLog;
    FSplash.ShowSplash("first", otherLog.ID());
    ASSERT_TRUE(RunOnWorker([&] { FSplash.ShowSplash("second", FLog.ID()); }));
    ASSERT_TRUE(RunOnWorker([&] { FSplash.HideSplash(); }));

    EXPECT_THAT(SplashEntries(otherLog),
                ElementsAre("ShowSplash first", "ShowSplashIntern: show FormSplash"));
    // ElementsAre fixes number and order: Hide, Close and Free come once each, then END. The hide
    // entries are in this log alone, although the splash was first shown with the other one.
    EXPECT_THAT(SplashEntries(FLog),
                ElementsAre("ShowSplash second", "ShowSplashIntern: show FormSplash",
                            "HideSplashIntern: FormSplash.Hide",
                            "HideSplashIntern: FormSplash.Close",
                            "HideSplashIntern: FormSplash.Free", "HideSplashIntern: END"));
}

TEST_F(FormSplashTest, HideWithoutSplashDoesNothing) {
    FSplash.HideSplash();
    ASSERT_TRUE(RunOnWorker([&] { FSplash.HideSplash(); }));
    EXPECT_TRUE(ShownSplashes().isEmpty());
    EXPECT_TRUE(SplashEntries(FLog).empty());
}

TEST_F(FormSplashTest, RepeatedRequestsFromTwoThreadsEndWithoutSplash) {
    constexpr int Rounds = 25;
    // Both requesting threads are workers, which leaves the window thread free to serve them.
    ASSERT_TRUE(RunOnWorker([&] {
        std::thread second([&] {
            for (int i = 0; i < Rounds; ++i) {
                FSplash.ShowSplash("Connecting to 127.0.0.1. Please wait...", FLog.ID());
                FSplash.HideSplash();
            }
        });
        for (int i = 0; i < Rounds; ++i) {
            FSplash.ShowSplash("Disconnecting from remote device. Please wait...", FLog.ID());
            FSplash.HideSplash();
        }
        // The second thread uses objects by reference and must be joined before its std::thread is
        // destroyed.
        second.join();
    }));
    EXPECT_TRUE(ShownSplashes().isEmpty());
    // Equal counts show that no hide stopped half way.
    EXPECT_EQ(FLog.Count("HideSplashIntern: END"), FLog.Count("HideSplashIntern: FormSplash.Hide"));
    // The threads hide 50 times in all, but when both shows come before the first hide, that hide
    // removes the splash for both and the other finds nothing. So 25 is the bound, not 50.
    EXPECT_GE(FLog.Count("HideSplashIntern: END"), static_cast<std::size_t>(Rounds));
}
