#pragma once
// The borderless window with one line of text that is shown while a network
// device is connected or disconnected. Any thread may ask for it; the window
// work runs on the window's thread while the caller waits.

#include "base/LogUnit.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <mutex>
#include <string>

class QLabel;
class QWidget;

class TFormSplash : public QObject {
    Q_OBJECT
public:
    // Created on the window thread; the splash is centred over mainWindow
    // (may be null).
    explicit TFormSplash(QWidget* mainWindow);
    ~TFormSplash() override;

    // Shows `text` in the splash window; the entries go to `log`.
    void ShowSplash(const std::string& text, TLogID log);
    // Closes the splash window when it is shown.
    void HideSplash();

private:
    void ShowSplashIntern();
    void HideSplashIntern();
    // Runs `work` on the window thread and returns when it is done. The
    // window thread must not be waiting for the caller meanwhile.
    void OnWindowThread(const std::function<void()>& work);
    // Text and log of the last ShowSplash.
    std::string Text();
    TLogID LogID();

    QWidget* FMainWindow;
    std::mutex FLock;
    std::string FText;
    TLogID FLog = 0;
    // Only touched on the window thread.
    QPointer<QWidget> FWindow;
    QLabel* FLabel = nullptr;
};
