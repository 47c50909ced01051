#include "QtTestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One application object for the whole test program.
class TQtEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_ui_mainform";
        static char* argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
    }
    void TearDown() override { delete FApp; }

private:
    QApplication* FApp = nullptr;
};

[[maybe_unused]] testing::Environment* const QtEnvironment =
    testing::AddGlobalTestEnvironment(new TQtEnvironment);

// Polling interval and number of polls: at most five seconds of waiting.
constexpr int PollMs = 10;
constexpr int MaxPolls = 500;

} // namespace

bool WithModalAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& inspect) {
    bool seen = false;
    int polls = 0;
    QTimer timer;
    timer.setInterval(PollMs);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            if (++polls >= MaxPolls) {
                timer.stop();
            }
            return;
        }
        timer.stop();
        seen = true;
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
    });
    timer.start();
    action();
    timer.stop();
    return seen;
}
