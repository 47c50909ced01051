/*
 * Runs a command on its devices and writes the answers. Apart from List, which works through its
 * entries on the calling thread, the commands pass an operation to OnEachDevice. That prepares
 * logs and empty answers, runs the operation in one thread per device, waits for all of them, and
 * only then prints, so answers appear in the order the devices were given. The threads share the
 * progress display, while outcome, failure and log are separate for each index.
 */
#include "app/FwCommands.h"

#include "app/FwAnswer.h"
#include "app/FwDeviceTexts.h"
#include "app/FwInterrupt.h"
#include "base/AppFolders.h"
#include "base/TickCount.h"
#include "firmware/FirmwareResult.h"
#include "net/HostLookup.h"
#include "usb/UsbDiscovery.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>

namespace {

// The keys every answer carries beside those of its command.
void AddCommonKeys(TFwOutcome& outcome, const std::string& resultText) {
    // Result and exit status are copied into the answer at this point, so both must be final
    // before the call.
    outcome.Values.Text("device", outcome.Device);
    outcome.Values.Number("result", outcome.Result);
    outcome.Values.Text("result_text", resultText);
    outcome.Values.Number("exit_status", outcome.ExitStatus);
}

} // namespace

// The two streams are kept as references and have to outlive this object.
TFwCommands::TFwCommands(std::ostream& out, std::ostream& err, bool errorIsTerminal, bool json,
                         TFwEnvironmentFactory environments, TFwLogSetup logs)
    : FOut(out), FErr(err), FTerminal(errorIsTerminal), FJson(json),
      FEnvironments(std::move(environments)), FLogs(std::move(logs)) {}

std::unique_ptr<TPramixSessionEnvironment> TFwCommands::NewEnvironment() const {
    return FEnvironments ? FEnvironments() : nullptr;
}

// The callback keeps a reference to the display, so the display must outlive the logs; the callers
// declare it first for that reason. The line number is copied, and so is each entry, which arrives
// as a view.
void TFwCommands::MirrorLog(TFwDeviceLogs& logs, TFwProgressDisplay& display,
                            std::size_t line) const {
    if (FLogs.Verbosity == TFwVerbosity::Verbose)
        logs.Mirror([&display, line](std::string_view entry) {
            display.Message(line, std::string(entry));
        });
}

int TFwCommands::List(const std::vector<std::string>& hosts) {
    TFwProgressDisplay display(Messages(), FTerminal);
    TFwDeviceLogs logs;
    MirrorLog(logs, display, 0);
    TFwDeviceRun run(display, 0, logs.Main(), FLogs.Switches.LowLevel, NewEnvironment());
    std::vector<TFwOutcome> entries;
    // A null list adds no USB entries, and the hosts are still worked through.
    if (const TPramix_LocalDeviceList* usb = run.UsbDevices()) {
        for (std::size_t i = 0; i < usb->Count(); ++i) {
            TFwOutcome entry;
            entry.Values = NewFwAnswer(FwCommand::List);
            entry.Device = usb->GetItem(i).SerialNumber;
            entry.Values.Text("kind", "usb");
            entry.Values.Text("serial", entry.Device);
            entry.Values.Text("label", usb->GetItem(i).GetDeviceLabel());
            entries.push_back(std::move(entry));
        }
    }
    for (const std::string& host : hosts) {
        TFwOutcome entry;
        entry.Values = NewFwAnswer(FwCommand::List);
        entry.Device = host;
        entry.Values.Text("kind", "network");
        entry.Values.Text("host", host);
        std::string error;
        const std::string address = run.AddressOf(host);
        if (address.empty())
            error = host + " not resolved";
        // An address that does not answer stays in the answer: a host resolved to A but not
        // reachable has address A, the label "IP: A" and the result NoConnection, which gives exit
        // status 1. An unresolved host has the same result, but its address and label stay null.
        if (!address.empty()) {
            entry.Values.Text("address", address);
            entry.Values.Text("label", "IP: " + address);
            if (!run.Reachable(address, error))
                entry.Result = PramixFW::NoConnection;
        } else {
            entry.Result = PramixFW::NoConnection;
        }
        entry.Values.KnownText("error", error);
        entries.push_back(std::move(entry));
    }
    for (TFwOutcome& entry : entries) {
        entry.ExitStatus = ExitStatusForResult(entry.Result);
        AddCommonKeys(entry, ResultToText(entry.Result));
    }
    // Plain answers are separated by an empty line, written before each one but the first; JSON
    // answers take one line each. List prints by itself and so has no summary table.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (FJson)
            FOut << entries[i].Values.Json() << "\n";
        else
            FOut << (i == 0 ? "" : "\n") << entries[i].Values.Plain();
    }
    return WorstExitStatus(entries);
}

int TFwCommands::Info(const std::vector<std::string>& devices) {
    return OnEachDevice(FwCommand::Info, devices, [](TFwDeviceRun& run, TFwResultWriter& values) {
        return run.Info(values);
    });
}

int TFwCommands::Config(const std::vector<std::string>& devices) {
    return OnEachDevice(FwCommand::Config, devices, [](TFwDeviceRun& run, TFwResultWriter& values) {
        return run.Config(values);
    });
}

int TFwCommands::ConfigSet(const std::vector<std::string>& devices,
                           const TFwConfigSetRequest& request) {
    // Built once on the calling thread, before a device is opened. The lambda refers to it from
    // all device threads, which is possible because it is const and OnEachDevice joins the threads
    // before it returns.
    const TFwConfigSet set(request, devices.size());
    return OnEachDevice(
        FwCommand::ConfigSet, devices,
        [&set](TFwDeviceRun& run, TFwResultWriter& values) { return run.ConfigSet(set, values); });
}

int TFwCommands::Reset(const TFwUpdateRequest& request) {
    return OnEachDevice(
        FwCommand::Reset, request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Reset(request, values); });
}

int TFwCommands::Update(const TFwUpdateRequest& request) {
    return OnEachDevice(
        FwCommand::Update, request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Update(request, values); });
}

int TFwCommands::Factory(const TFwUpdateRequest& request) {
    return OnEachDevice(
        FwCommand::Factory, request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Factory(request, values); });
}

void TFwCommands::RefuseDeviceGivenTwice(TFwProgressDisplay& display,
                                         const std::vector<std::string>& devices) const {
    const TFwDeviceLogs logs;
    TFwDeviceRun probe(display, 0, logs.Main(), FLogs.Switches.LowLevel, NewEnvironment());
    // When all texts are IPv4 addresses none can be a serial number, so the USB devices are not
    // listed. A single host name or serial number among them is enough to need the list. The call
    // below is written with :: because this method hides the free function of the same name.
    const bool network = std::all_of(devices.begin(), devices.end(), IsIPv4AddressText);
    ::RefuseDeviceGivenTwice(devices, network ? nullptr : probe.UsbDevices(),
                             [&probe](const std::string& host) {
                                 // A name that does not resolve is named by its own run.
                                 std::string error;
                                 return probe.LookUpAddress(host, error);
                             });
}

// Returns false without touching the folder when both log switches are off. A folder that cannot
// be made costs the run its logs and prints a warning, but does not stop the command.
bool TFwCommands::LogFolderReady(TFwProgressDisplay& display) const {
    if (!FLogs.Switches.Main && !FLogs.Switches.Stream)
        return false;
    std::string error;
    if (MakeAppFolder(FLogs.Folder, error))
        return true;
    display.Message("warning: no log files: " + error);
    return false;
}

int TFwCommands::OnEachDevice(const std::string& command, const std::vector<std::string>& devices,
                              const TOperation& operation) {
    const bool several = devices.size() > 1;
    // A single device gets an empty name in the display; several are told apart by the texts they
    // were given with.
    TFwProgressDisplay display(Messages(), FTerminal,
                               several ? devices : std::vector<std::string>{""});
    if (several)
        RefuseDeviceGivenTwice(display, devices);
    const bool logged = LogFolderReady(display);
    std::vector<std::unique_ptr<TFwDeviceLogs>> logs;
    // Both vectors get their full size before a thread starts, so their elements never move. Each
    // thread writes only at its own index, which is why no lock is needed.
    std::vector<TFwOutcome> outcomes(devices.size());
    std::vector<std::exception_ptr> failures(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        logs.push_back(std::make_unique<TFwDeviceLogs>());
        if (logged)
            logs[i]->Open(FLogs.Folder, devices[i], FLogs.Switches,
                          std::string("pramix-fw Version: ") + PRAMIX_VERSION +
                              " Device: " + devices[i]);
        MirrorLog(*logs[i], display, i);
        outcomes[i].Device = devices[i];
        outcomes[i].Values = NewFwAnswer(command);
    }

    const auto runDevice = [&](std::size_t i) {
        TFwOutcome& outcome = outcomes[i];
        const std::uint64_t start = GetTickCount64();
        std::string resultText;
        try {
            TFwDeviceRun run(display, i, logs[i]->Main(), FLogs.Switches.LowLevel,
                             NewEnvironment());
            if (!FLogs.History.empty())
                run.RecordHistory(FLogs.History);
            run.SelectDevice(devices[i]);
            outcome.Result = operation(run, outcome.Values);
            outcome.Values.KnownText("label", run.Label());
            // A start time of 0 means that no write operation was recorded; outcome.Write then
            // stays unset and the text comes from the result code. The record's own text is used
            // only when its result is the one the operation returned.
            if (run.Outcome().StartMs != 0) {
                outcome.Write = run.Outcome();
                // The record's text may say more (both firmwares of a device
                // that came back with its old one).
                if (outcome.Write->Result == outcome.Result)
                    resultText = outcome.Write->ResultText;
            }
            outcome.ExitStatus = ExitStatusForRun(outcome.Result);
            if (outcome.Result != PramixFW::NoError)
                run.Message("error: " +
                            (resultText.empty() ? ResultToText(outcome.Result) : resultText));
        } catch (const std::exception& e) {
            // An exception that left the thread function would end the program, so it is kept here
            // and can be thrown again on the calling thread.
            failures[i] = std::current_exception();
            const bool user = dynamic_cast<const TFwUserError*>(&e) != nullptr;
            // An unknown device text is the user's error; whatever else ended
            // the run leaves the device unreached.
            outcome.Result = user ? PramixFW::InvalidParameter : PramixFW::DeviceMissing;
            outcome.ExitStatus = user ? FwExitUserError : FwExitDeviceError;
            outcome.Values.Text("error", e.what());
            // With one device the message is left to the caller, which receives the exception;
            // printing it here as well would show it twice.
            if (several)
                display.Message(i, std::string("error: ") + e.what());
        }
        AddCommonKeys(outcome, resultText.empty() ? ResultToText(outcome.Result) : resultText);
        outcome.Milliseconds = TicksSince(start);
    };
    {
        // Declared ahead of the threads in a block of its own, so it exists from before the first
        // thread starts until the last one is joined. After the block the outcomes and logs are
        // read by this thread alone.
        const TFwInterrupt interrupt;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < devices.size(); ++i)
            threads.emplace_back(runDevice, i);
        for (std::thread& thread : threads)
            thread.join();
    }
    // A single failed device prints no answer: its exception goes on to RunFwCommandLine, which
    // sets the exit status. With several devices the failure is already part of that device's
    // answer, and the others are still reported. front() needs at least one device.
    if (!several && failures.front())
        std::rethrow_exception(failures.front());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        // The file written last: a long log continues in a new file.
        outcomes[i].LogFile = logs[i]->MainFile();
        if (outcomes[i].ExitStatus != FwExitSuccess && !outcomes[i].LogFile.empty())
            display.Message(i, "log: " + outcomes[i].LogFile);
    }
    Answer(outcomes);
    return WorstExitStatus(outcomes);
}

void TFwCommands::Answer(const std::vector<TFwOutcome>& outcomes) {
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (FJson)
            FOut << outcomes[i].Values.Json() << "\n";
        else
            FOut << (i == 0 ? "" : "\n") << outcomes[i].Values.Plain();
    }
    // One device needs no table, as its answer already says everything.
    if (outcomes.size() < 2)
        return;
    // After the answers; with JSON on the output stream, the table goes to the
    // error stream for the person watching.
    (FJson ? FErr : FOut) << (FJson ? "" : "\n") << SummaryTable(outcomes);
}
