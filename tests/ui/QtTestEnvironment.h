#pragma once
// Helpers for tests of windows: the application object and modal boxes.

#include <QMainWindow>
#include <QMenuBar>
#include <QString>
#include <functional>

class QWidget;

// Runs `action`; every modal window that it opens meanwhile is handed to
// `answer`, and closed with Cancel when `answer` left it open, so the test
// never blocks. Returns the number of modal windows shown.
int WithModalsAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& answer);

// As above, with only the first modal window handed to `inspect` (the others
// are cancelled). Returns false when no modal window was shown.
bool WithModalAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& inspect);

// Processes window events until `done` holds, pausing 10 ms between rounds;
// gives up after 2000 rounds. Returns `done`'s last value.
bool ProcessEventsUntil(const std::function<bool()>& done);

// The control of a main window by its name: in the window's client area or
// its menu, never in one of the dialogs the window owns (which have controls
// of the same names, such as "CancelBtn").
template <class W> W* MainWindowControl(QMainWindow& window, const char* name) {
    const QString objectName = QString::fromLatin1(name);
    if (W* control = window.centralWidget()->findChild<W*>(objectName)) {
        return control;
    }
    return window.menuBar()->findChild<W*>(objectName);
}
