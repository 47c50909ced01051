// The table of the fault matrix. Each row is one fault in one phase, with the
// transports and families it applies to and what must hold afterwards; rows
// expand to one case per transport and family.

#include "matrix/MatrixCase.h"

#include "firmware/FirmwareResult.h"

#include <csignal>

namespace {

using namespace PramixFW;
using P = TMatrixPhase;
using T = TMatrixTransport;
using F = TMatrixFamily;
using H = TMatrixHolds;

// Journal lines that mark the phases (the first line of its kind in a run).
// ColdFire: a staging write in the middle of the application, the start of
// the flash routine, a read-back in the middle of the verification. ESP: the
// image on its way (block transfer over TCP, chunks over USB), the
// programming command.
std::string TransferLine(T transport, F family) {
    if (family == F::ColdFire)
        return "CMD 852030004800";
    return transport == T::TCP ? "BLK " : "CMD 852600001000";
}
std::string ProgrammingLine(F family) {
    return family == F::ColdFire ? "FLASH ROUTINE" : "CMD 8530";
}
// (The flash is read before programming too: the read-back follows the restart.)
const char* const VerifyLine = "RESTART>CMD 8540000040";
const char* const RestartLine = "RESTART";

struct TCombo {
    T transport;
    F family;
};
const std::vector<TCombo> All = {
    {T::TCP, F::ColdFire}, {T::TCP, F::ESP}, {T::USB, F::ColdFire}, {T::USB, F::ESP}};
const std::vector<TCombo> TCPOnly = {{T::TCP, F::ColdFire}, {T::TCP, F::ESP}};
const std::vector<TCombo> USBOnly = {{T::USB, F::ColdFire}, {T::USB, F::ESP}};
const std::vector<TCombo> ColdFireOnly = {{T::TCP, F::ColdFire}, {T::USB, F::ColdFire}};

const char* PhaseName(P phase) {
    switch (phase) {
    case P::FileCheck:
        return "FileCheck";
    case P::Open:
        return "Open";
    case P::OtherUsers:
        return "OtherUsers";
    case P::Transfer:
        return "Transfer";
    case P::Programming:
        return "Programming";
    case P::RestartWait:
        return "RestartWait";
    case P::Verify:
        return "Verify";
    }
    return "";
}

class TTable {
public:
    // Adds one case per combination; `adjust` may change a case for its
    // transport and family (the trigger line, an expectation that differs).
    template <typename TAdjust>
    void Row(const std::string& fault, const TMatrixCase& base, const std::vector<TCombo>& combos,
             TAdjust adjust) {
        for (const TCombo& combo : combos) {
            TMatrixCase c = base;
            c.transport = combo.transport;
            c.family = combo.family;
            c.name = std::string(PhaseName(c.phase)) + "_" + fault + "_" +
                     (combo.transport == T::TCP ? "TCP" : "USB") + "_" +
                     (combo.family == F::ColdFire ? "ColdFire" : "ESP");
            adjust(c);
            if (c.resultText.empty())
                c.resultText = ResultToText(c.result);
            FCases.push_back(c);
        }
    }
    void Row(const std::string& fault, const TMatrixCase& base, const std::vector<TCombo>& combos) {
        Row(fault, base, combos, [](TMatrixCase&) {});
    }
    std::vector<TMatrixCase> Take() { return std::move(FCases); }

private:
    std::vector<TMatrixCase> FCases;
};

// A case that ends as refused before anything is written.
TMatrixCase Refused(P phase, int exitStatus, std::int32_t result) {
    TMatrixCase c;
    c.phase = phase;
    c.holds = H::Unchanged;
    c.reset = false;
    c.exitStatus = exitStatus;
    c.result = result;
    return c;
}

// A case that ends with the device holding the file, restarted.
TMatrixCase Programmed(P phase) {
    TMatrixCase c;
    c.phase = phase;
    c.holds = H::TheFile;
    c.reset = true;
    c.exitStatus = 0;
    c.result = NoError;
    return c;
}

// A case that fails after writing began: nothing programmed, the clean-up reset sent.
TMatrixCase CleanedUp(P phase, int exitStatus, std::int32_t result) {
    TMatrixCase c = Refused(phase, exitStatus, result);
    c.reset = true;
    return c;
}

TMatrixCase WithSignal(TMatrixCase c, int signal) {
    c.signal = signal;
    return c;
}
TMatrixCase WithFile(TMatrixCase c, TMatrixFile file) {
    c.file = file;
    return c;
}
TMatrixCase WithDevice(TMatrixCase c, std::vector<std::string> options) {
    c.simOptions = std::move(options);
    return c;
}
TMatrixCase WithTool(TMatrixCase c, std::vector<std::string> options) {
    c.fwOptions = std::move(options);
    return c;
}

// kill -9 at the trigger, then the same command again, which must succeed.
TMatrixCase KilledAndRunAgain(P phase) {
    TMatrixCase c = WithSignal(Programmed(phase), SIGKILL);
    c.runAgain = true;
    return c;
}

const std::vector<std::pair<std::string, int>> Interrupts = {{"SIGINT", SIGINT},
                                                             {"SIGTERM", SIGTERM}};

} // namespace

std::vector<TMatrixCase> MatrixCases() {
    TTable table;

    // The file check: nothing reaches the device, which keeps running.
    table.Row("MissingFile", WithFile(Refused(P::FileCheck, 2, FileNotFound), TMatrixFile::Missing),
              All);
    // An ESP image is no S-record file, an S-record file no ESP image: both
    // are refused as what they are before the features of the name count.
    table.Row("FileOfTheOtherFamily",
              WithFile(Refused(P::FileCheck, 2, NotAFirmwareFile), TMatrixFile::OtherFamily), All);
    table.Row("NoEndRecord",
              WithFile(Refused(P::FileCheck, 2, FormatError), TMatrixFile::NoEndRecord),
              ColdFireOnly);
    // A FIFO is refused before anything is read from it.
    table.Row("Fifo", WithFile(Refused(P::FileCheck, 2, FileNotFound), TMatrixFile::Fifo), All);

    // The open: the device lets no further user in, or answers every command "busy".
    table.Row("AllUserSlotsTaken", WithDevice(Refused(P::Open, 1, OpenError), {"--too-many-users"}),
              TCPOnly);
    table.Row("EveryCommandBusy", WithDevice(Refused(P::Open, 1, WriteError), {"--busy", "100000"}),
              TCPOnly, [](TMatrixCase& c) {
                  if (c.family == F::ESP)
                      c.result = ReadError; // its first commands read the configuration
              });

    // The other-users check: other tools are connected.
    table.Row("AnsweredNo",
              WithDevice(Refused(P::OtherUsers, 1, TooManyUser), {"--other-users", "1"}), All,
              [](TMatrixCase& c) {
                  // An ESP device over USB is not asked for its users.
                  if (c.transport == T::USB && c.family == F::ESP) {
                      const TMatrixCase programmed = Programmed(P::OtherUsers);
                      c.holds = programmed.holds;
                      c.reset = programmed.reset;
                      c.exitStatus = programmed.exitStatus;
                      c.result = programmed.result;
                  }
              });
    table.Row("AnsweredYes",
              WithTool(WithDevice(Programmed(P::OtherUsers), {"--other-users", "2"}), {"--yes"}),
              All);

    // The transfer.
    table.Row("BusyThreeTimes", WithDevice(Programmed(P::Transfer), {"--busy", "3"}),
              {{T::TCP, F::ColdFire}});
    // The tool registers again and goes on.
    for (const auto& [fault, option] : std::vector<std::pair<std::string, std::string>>{
             {"DataConnectionDropped", "--drop-data"}, {"DeviceGoesSilent", "--silence-after"}})
        table.Row(fault, WithDevice(Programmed(P::Transfer), {option, "3000"}), TCPOnly);
    table.Row("BlockConnectionReset",
              WithDevice(CleanedUp(P::Transfer, 1, WriteError), {"--block-reset-after", "20000"}),
              {{T::TCP, F::ESP}});
    for (const auto& [fault, signal] : Interrupts)
        table.Row(fault, WithSignal(CleanedUp(P::Transfer, 128 + signal, Canceled), signal), All,
                  [](TMatrixCase& c) { c.trigger = TransferLine(c.transport, c.family); });
    table.Row("KilledThenRunAgain", KilledAndRunAgain(P::Transfer), All,
              [](TMatrixCase& c) { c.trigger = TransferLine(c.transport, c.family); });

    // Programming: past the point of no return a cancel waits for the device.
    table.Row(
        "FailedStatus",
        WithDevice(CleanedUp(P::Programming, 1, ProgrammingFailed), {"--program-status", "2"}),
        ColdFireOnly);
    // The image arrived whole and was handed to programming.
    table.Row("NeverReady",
              [] {
                  TMatrixCase c = WithDevice(CleanedUp(P::Programming, 1, ProgrammingFailed),
                                             {"--never-ready"});
                  c.holds = H::TheFile;
                  return c;
              }(),
              {{T::TCP, F::ESP}, {T::USB, F::ESP}});
    for (const auto& [fault, signal] : Interrupts)
        table.Row(fault, WithSignal(Programmed(P::Programming), signal), All,
                  [](TMatrixCase& c) { c.trigger = ProgrammingLine(c.family); });
    table.Row("KilledThenRunAgain", KilledAndRunAgain(P::Programming), All, [](TMatrixCase& c) {
        c.trigger = ProgrammingLine(c.family);
        // The flash already holds the file: the second run says so.
        if (c.family == F::ColdFire)
            c.result = FlashUnchanged;
    });

    // The restart wait.
    table.Row("SlowReturn", WithDevice(Programmed(P::RestartWait), {"--reset-pause", "7000"}),
              USBOnly);
    table.Row(
        "NeverComesBack",
        [] {
            TMatrixCase c = WithDevice(Programmed(P::RestartWait), {"--reset-pause", "600000"});
            c.exitStatus = 1;
            c.result = DeviceMissing;
            return c;
        }(),
        {{T::USB, F::ColdFire}});
    for (const auto& [fault, signal] : Interrupts)
        table.Row(fault, WithSignal(Programmed(P::RestartWait), signal), All,
                  [](TMatrixCase& c) { c.trigger = RestartLine; });

    // The verification of a ColdFire flash.
    for (const auto& [fault, signal] : Interrupts)
        table.Row(fault, WithSignal(Programmed(P::Verify), signal), ColdFireOnly,
                  [](TMatrixCase& c) { c.trigger = VerifyLine; });
    table.Row("KilledThenRunAgain", KilledAndRunAgain(P::Verify), ColdFireOnly, [](TMatrixCase& c) {
        c.trigger = VerifyLine;
        c.result = FlashUnchanged;
    });
    // Without the read-back nothing can prove the programming of a running
    // application (it restarts before its status can be read): the device is
    // restarted, and the result says that the update was not verified.
    table.Row("NoVerifyWithFailedStatus",
              WithTool(WithDevice(CleanedUp(P::Verify, 0, NoError), {"--program-status", "2"}),
                       {"--no-verify"}),
              ColdFireOnly, [](TMatrixCase& c) {
                  c.resultText = "Programmed, not verified: the read-back is switched off and the "
                                 "programming status cannot be read (the device restarts before "
                                 "it can be asked)";
              });

    return table.Take();
}
