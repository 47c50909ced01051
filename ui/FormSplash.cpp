/*
 * Builds a small text window on first use and carries every show or hide request to the thread
 * this object lives in. ShowSplash stores text and log under FLock, then the window work reads
 * them back through Text and LogID. HideSplash destroys the window, so the next ShowSplash builds
 * a new one.
 */
#include "ui/FormSplash.h"

#include <QLabel>
#include <QThread>
#include <QWidget>

namespace {

// Room between the label and the window's edges, on every side.
constexpr int LabelMargin = 20;

} // namespace

TFormSplash::TFormSplash(QWidget* mainWindow) : QObject(mainWindow), FMainWindow(mainWindow) {
    setObjectName(QStringLiteral("FormSplashControl"));
}

TFormSplash::~TFormSplash() {
    // The main window may already have deleted its child; the QPointer is then null and the delete
    // does nothing.
    delete FWindow;
}

void TFormSplash::ShowSplash(const std::string& text, TLogID log) {
    Log(log, "ShowSplash " + text);
    {
        // The guard must end before OnWindowThread, because the window work locks FLock again
        // while this thread waits.
        std::lock_guard guard(FLock);
        FText = text;
        FLog = log;
    }
    OnWindowThread([this] { ShowSplashIntern(); });
}

void TFormSplash::HideSplash() {
    OnWindowThread([this] { HideSplashIntern(); });
}

void TFormSplash::ShowSplashIntern() {
    const TLogID log = LogID();
    Log(log, "ShowSplashIntern: show FormSplash");
    if (FWindow == nullptr) {
        // Not Qt::SplashScreen: showing such a window processes pending
        // events, so a request queued by another thread would run inside
        // this one and free the window while it is being shown.
        FWindow =
            new QWidget(FMainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        FWindow->setObjectName(QStringLiteral("FormSplash"));
        FLabel = new QLabel(FWindow);
        FLabel->setObjectName(QStringLiteral("LabelSplash"));
        FLabel->setTextFormat(Qt::PlainText);
        FLabel->move(LabelMargin, LabelMargin);
    }
    FLabel->setText(QString::fromStdString(Text()));
    FLabel->adjustSize();
    FWindow->show();
    // The label's offset counts on both sides: a label of 200 by 13 gives a window of 240 by 53.
    FWindow->resize(FLabel->width() + 2 * FLabel->x(), FLabel->height() + 2 * FLabel->y());
    if (FMainWindow != nullptr) {
        QRect placed = FWindow->geometry();
        placed.moveCenter(FMainWindow->geometry().center());
        FWindow->move(placed.topLeft());
    }
    // Draws at once, without waiting for the event loop.
    FWindow->repaint();
    if (FMainWindow != nullptr)
        FMainWindow->repaint();
}

void TFormSplash::HideSplashIntern() {
    if (FWindow == nullptr)
        return;
    const TLogID log = LogID();
    Log(log, "HideSplashIntern: FormSplash.Hide");
    FWindow->hide();
    Log(log, "HideSplashIntern: FormSplash.Close");
    FWindow->close();
    Log(log, "HideSplashIntern: FormSplash.Free");
    delete FWindow;
    // The label died with its parent window; only the QPointer clears itself.
    FLabel = nullptr;
    Log(log, "HideSplashIntern: END");
}

void TFormSplash::OnWindowThread(const std::function<void()>& work) {
    // A blocking queued call to the own thread would deadlock, so the work runs directly there.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

std::string TFormSplash::Text() {
    std::lock_guard guard(FLock);
    return FText;
}

TLogID TFormSplash::LogID() {
    std::lock_guard guard(FLock);
    return FLog;
}
