#pragma once
// Helpers for tests of windows: the application object and modal boxes.

#include <QString>
#include <functional>

class QWidget;

// Runs `action`; while it runs, the first modal window that it opens is
// handed to `inspect` and then closed, so the test never blocks. Returns
// false when no modal window was shown.
bool WithModalAnswered(const std::function<void()>& action,
                       const std::function<void(QWidget* modal)>& inspect);
