#include "QtTestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One application object for the whole test program.
class TQtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_ui_mainform";
        static char* argv[] = {name, nullptr};
        // Windows are drawn off screen unless a test run asks for a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        FApp = new QApplication(argc, argv);
    }
    void TearDown() override { delete FApp; }

private:
    QApplication* FApp = nullptr;
};

[[maybe_unused]] testing::Environment* const QtEnvironment =
    testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Polling interval for modal windows.
constexpr int PollMs = 10;
// ProcessEventsUntil's rounds and the pause after each.
constexpr int EventRounds = 2000;
constexpr int EventWaitMs = 10;
} // namespace

int WithModalsAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& answer) {
    int seen = 0;
    bool answering = false;
    QTimer timer;
    timer.setInterval(PollMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // An answer may open a modal of its own; the outer answer goes on
        // once that one is closed.
        if (modal == nullptr || answering) {
            return;
        }
        answering = true;
        ++seen;
        answer(modal);
        if (modal->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->done(QDialog::Rejected);
            } else {
                modal->close();
            }
        }
        answering = false;
    });
    timer.start();
    action();
    timer.stop();
    return seen;
}

bool WithModalAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& inspect) {
    int count = 0;
    WithModalsAnswered(action, [&](QWidget* modal) {
        if (count++ == 0) {
            inspect(modal);
        }
    });
    return count > 0;
}

bool ProcessEventsUntil(const std::function<bool()>& done) {
    for (int i = 0; i < EventRounds && !done(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(EventWaitMs));
    }
    return done();
}
