#pragma once
// Helpers for tests of windows: the application object and modal boxes.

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
