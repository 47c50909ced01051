#pragma once
// The inspection of a picked firmware file away from the window's thread:
// reading a file of up to 16 MiB and its SHA-256 would stall the window. The
// answer comes back on the window's thread, only for the newest request; a
// request that is overtaken is canceled between two pieces of its file.

#include "firmware/FirmwareInspection.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TFileInspector : public QObject {
public:
    // Called on the window's thread with the file and what was found.
    using TAnswer = std::function<void(const QString& file, const TFirmwareInspection&)>;

    TFileInspector(QObject* parent, TAnswer answer);
    // Cancels the running inspection and waits for its thread.
    ~TFileInspector() override;
    TFileInspector(const TFileInspector&) = delete;
    TFileInspector& operator=(const TFileInspector&) = delete;

    // Inspects `file`; the inspection running before is canceled and its
    // answer dropped.
    void Inspect(const QString& file);
    // Cancels the running inspection; no answer comes.
    void Stop();
    // An answer is awaited.
    bool Busy() const { return FBusy; }

private:
    void Answered(std::uint64_t request, const QString& file,
                  const TFirmwareInspection& inspection);

    TAnswer FAnswer;
    QThreadPool FPool;
    // The running request's cancel flag, shared with its thread.
    std::shared_ptr<std::atomic<bool>> FCanceled;
    // Counts the requests; only the newest one's answer is taken.
    std::uint64_t FRequest = 0;
    bool FBusy = false;
};
