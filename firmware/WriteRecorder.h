#pragma once
// Fills the session's outcome record of one write operation: started when the
// operation starts (the device as found, the firmware read before, the file),
// completed when it ends on every path (the firmware read after the restart,
// how the result was proven, whether anything changed, what the device runs
// now). An operation inside another one (the reset at the end of an update or
// a configuration write) belongs to the outer record and records nothing of
// its own.
//
//     TWriteRecorder record(*this, TWriteOperation::Update, fileName);
//     return record.Complete(UpdateSteps(...));
//
// The session's write observer (the history) is told of the record when it
// has been started and when it has been completed.

#include "firmware/WriteObserver.h"
#include "firmware/WriteOutcome.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPramixFirmwareClass;

class TWriteRecorder {
public:
    // `fileName`: the file an update writes.
    TWriteRecorder(TPramixFirmwareClass& session, TWriteOperation operation,
                   const std::string& fileName = {});
    // An operation left by an exception: the record is closed without
    // touching the device again.
    ~TWriteRecorder();
    TWriteRecorder(const TWriteRecorder&) = delete;
    TWriteRecorder& operator=(const TWriteRecorder&) = delete;

    // Ends the record with the operation's result and returns the result it
    // stands for: an update after which the device came back running its old
    // firmware instead of the file's is a programming failure (-6).
    std::int32_t Complete(std::int32_t result);

private:
    // The file written: name, size and SHA-256 (size 0 and no digest when it
    // cannot be read; the operation itself reports that).
    void File(const std::string& fileName);
    // Fills the start of the record: the device as found, the firmware before.
    void Start(TWriteOperation operation);
    void ReadFirmwareAfter();
    std::int32_t JudgeFirmwareAfter(std::int32_t result);
    void JudgeVerification(std::int32_t result);
    std::string DeviceStateText(std::int32_t result) const;
    void Close(std::int32_t result, const std::string& resultText);

    TPramixFirmwareClass& FSession;
    // False for an operation inside another one.
    const bool FActive;
    bool FCompleted = false;
    std::uint32_t FWritesAtStart = 0;
    std::string FAfterError;
    // Why the firmware after the restart does not prove the image.
    std::string FVersionNote;
    // Told of this record; none when the session has no observer, for an
    // inner operation and for a dry run.
    std::shared_ptr<TWriteObserver> FObserver;
};

// The names of the configuration items of a PramixChanged bit set, in bit
// order ("serial_number", "password", "ip_address", ...).
std::vector<std::string> ConfigItemNames(std::uint16_t changed);
// Whether a session command changes the device (writes memory, programs,
// switches the partition, resets) rather than reads it.
bool IsChangingCommand(const std::string& command);
