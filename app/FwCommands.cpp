#include "app/FwCommands.h"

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

TFwCommands::TFwCommands(std::ostream& out, std::ostream& err, bool errorIsTerminal, bool json,
                         TFwEnvironmentFactory environments, TFwLogSetup logs)
    : FOut(out), FErr(err), FTerminal(errorIsTerminal), FJson(json),
      FEnvironments(std::move(environments)), FLogs(std::move(logs)) {}

std::unique_ptr<TPramixSessionEnvironment> TFwCommands::NewEnvironment() const {
    return FEnvironments ? FEnvironments() : nullptr;
}

int TFwCommands::List(const std::vector<std::string>& hosts) {
    TFwProgressDisplay display(FErr, FTerminal);
    const TFwDeviceLogs logs;
    TFwDeviceRun run(display, 0, logs.Main(), FLogs.Switches.LowLevel, NewEnvironment());
    std::vector<TFwResultWriter> entries;
    if (const TPramix_LocalDeviceList* usb = run.UsbDevices()) {
        for (std::size_t i = 0; i < usb->Count(); ++i) {
            TFwResultWriter entry;
            entry.Text("kind", "usb");
            entry.Text("serial", usb->GetItem(i).SerialNumber);
            entry.Text("label", usb->GetItem(i).GetDeviceLabel());
            entries.push_back(entry);
        }
    }
    for (const std::string& host : hosts) {
        TFwResultWriter entry;
        entry.Text("kind", "network");
        entry.Text("host", host);
        entry.Text("address", run.AddressOf(host));
        entries.push_back(entry);
    }
    if (FJson) {
        FOut << "[";
        for (std::size_t i = 0; i < entries.size(); ++i)
            FOut << (i == 0 ? "" : ",") << entries[i].Json();
        FOut << "]\n";
    } else {
        for (const TFwResultWriter& entry : entries)
            FOut << entry.Plain() << "\n";
    }
    return FwExitSuccess;
}

int TFwCommands::Info(const std::vector<std::string>& devices) {
    return OnEachDevice(
        devices, [](TFwDeviceRun& run, TFwResultWriter& values) { return run.Info(values); },
        false);
}

int TFwCommands::Config(const std::vector<std::string>& devices) {
    return OnEachDevice(
        devices, [](TFwDeviceRun& run, TFwResultWriter& values) { return run.Config(values); },
        false);
}

int TFwCommands::ConfigSet(const std::vector<std::string>& devices,
                           const TFwConfigSetRequest& request) {
    const TFwConfigSet set(request, devices.size());
    return OnEachDevice(
        devices,
        [&set](TFwDeviceRun& run, TFwResultWriter& values) { return run.ConfigSet(set, values); },
        false);
}

int TFwCommands::Reset(const TFwUpdateRequest& request) {
    return OnEachDevice(
        request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Reset(request, values); },
        false);
}

int TFwCommands::Update(const TFwUpdateRequest& request) {
    return OnEachDevice(
        request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Update(request, values); },
        true);
}

int TFwCommands::Factory(const TFwUpdateRequest& request) {
    return OnEachDevice(
        request.Devices,
        [&](TFwDeviceRun& run, TFwResultWriter& values) { return run.Factory(request, values); },
        false);
}

void TFwCommands::RefuseDeviceGivenTwice(TFwProgressDisplay& display,
                                         const std::vector<std::string>& devices) const {
    const TFwDeviceLogs logs;
    TFwDeviceRun probe(display, 0, logs.Main(), FLogs.Switches.LowLevel, NewEnvironment());
    const bool network = std::all_of(devices.begin(), devices.end(), IsIPv4AddressText);
    ::RefuseDeviceGivenTwice(devices, network ? nullptr : probe.UsbDevices(),
                             [&probe](const std::string& host) {
                                 // A name that does not resolve is named by its own run.
                                 std::string error;
                                 return probe.LookUpAddress(host, error);
                             });
}

bool TFwCommands::LogFolderReady(TFwProgressDisplay& display) const {
    if (!FLogs.Switches.Main && !FLogs.Switches.Stream)
        return false;
    std::string error;
    if (MakeAppFolder(FLogs.Folder, error))
        return true;
    display.Message("warning: no log files: " + error);
    return false;
}

int TFwCommands::OnEachDevice(const std::vector<std::string>& devices, const TOperation& operation,
                              bool updates) {
    const bool several = devices.size() > 1;
    TFwProgressDisplay display(FErr, FTerminal, several ? devices : std::vector<std::string>{""});
    if (several)
        RefuseDeviceGivenTwice(display, devices);
    const bool logged = LogFolderReady(display);
    std::vector<std::unique_ptr<TFwDeviceLogs>> logs;
    std::vector<TFwOutcome> outcomes(devices.size());
    std::vector<std::exception_ptr> failures(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        logs.push_back(std::make_unique<TFwDeviceLogs>());
        if (logged)
            logs[i]->Open(FLogs.Folder, devices[i], FLogs.Switches,
                          std::string("pramix-fw Version: ") + PRAMIX_VERSION +
                              " Device: " + devices[i]);
        outcomes[i].Device = devices[i];
    }

    const auto runDevice = [&](std::size_t i) {
        TFwOutcome& outcome = outcomes[i];
        const std::uint64_t start = GetTickCount64();
        try {
            TFwDeviceRun run(display, i, logs[i]->Main(), FLogs.Switches.LowLevel,
                             NewEnvironment());
            run.SelectDevice(devices[i]);
            outcome.Result = operation(run, outcome.Values);
            outcome.ExitStatus = ExitStatusForResult(outcome.Result);
            if (updates)
                outcome.Verified = run.Verified();
            if (outcome.Result != PramixFW::NoError)
                run.Message("error: " + ResultToText(outcome.Result));
        } catch (const std::exception& e) {
            failures[i] = std::current_exception();
            const bool user = dynamic_cast<const TFwUserError*>(&e) != nullptr;
            // An unknown device text is the user's error; whatever else ended
            // the run leaves the device unreached.
            outcome.Result = user ? PramixFW::InvalidParameter : PramixFW::DeviceMissing;
            outcome.ExitStatus = user ? FwExitUserError : FwExitDeviceError;
            outcome.Values.Text("device", devices[i]);
            outcome.Values.Number("result", outcome.Result);
            outcome.Values.Text("result_text", ResultToText(outcome.Result));
            outcome.Values.Text("error", e.what());
            if (several)
                display.Message(i, std::string("error: ") + e.what());
        }
        outcome.Milliseconds = TicksSince(start);
    };
    {
        const TFwInterrupt interrupt;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < devices.size(); ++i)
            threads.emplace_back(runDevice, i);
        for (std::thread& thread : threads)
            thread.join();
    }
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
    if (outcomes.size() < 2)
        return;
    // After the answers; with JSON on the output stream, the table goes to the
    // error stream for the person watching.
    (FJson ? FErr : FOut) << (FJson ? "" : "\n") << SummaryTable(outcomes);
}
