#include "ui/FileInspector.h"

#include <utility>

TFileInspector::TFileInspector(QObject* parent, TAnswer answer)
    : QObject(parent), FAnswer(std::move(answer)) {
    // One file at a time: a canceled read gives its thread up within a piece.
    FPool.setMaxThreadCount(1);
}

TFileInspector::~TFileInspector() {
    Stop();
    FPool.clear();
    FPool.waitForDone();
}

void TFileInspector::Inspect(const QString& file) {
    Stop();
    FCanceled = std::make_shared<std::atomic<bool>>(false);
    FBusy = true;
    const std::uint64_t request = ++FRequest;
    FPool.start([this, file, request, canceled = FCanceled] {
        if (canceled->load()) {
            return;
        }
        const TFirmwareInspection inspection =
            InspectFirmwareFile(file.toStdString(), [&canceled] { return canceled->load(); });
        if (canceled->load()) {
            return;
        }
        // On the window's thread; the destructor waits for this thread, so
        // that the object is there to take the call.
        QMetaObject::invokeMethod(
            this, [this, request, file, inspection] { Answered(request, file, inspection); },
            Qt::QueuedConnection);
    });
}

void TFileInspector::Stop() {
    if (FCanceled) {
        FCanceled->store(true);
    }
    FCanceled.reset();
    FBusy = false;
    ++FRequest;
}

void TFileInspector::Answered(std::uint64_t request, const QString& file,
                              const TFirmwareInspection& inspection) {
    if (request != FRequest) {
        return;
    }
    FBusy = false;
    FCanceled.reset();
    FAnswer(file, inspection);
}
