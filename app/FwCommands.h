#pragma once
// The commands of pramix-fw on one firmware session: each selects its device,
// runs the session's operation and writes the answer to the output stream
// (as JSON when asked). Messages and progress go to the error stream. A
// device text that names no device throws TFwUserError.

#include "app/FwConfigSet.h"
#include "app/FwProgressDisplay.h"
#include "app/FwResultWriter.h"
#include "firmware/FirmwareClass.h"

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

class TFwUserError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TFwUpdateRequest {
    std::string File;
    std::string Device;
    bool Bootloader = false;
    bool DryRun = false;
    bool Verify = true;
    // Answers the session's questions with Yes.
    bool Yes = false;
};

class TFwCommands {
public:
    // `errorIsTerminal`: progress is drawn as one line in place. `environment`:
    // the session's clock, sleeps and pings (none: the system's).
    TFwCommands(std::ostream& out, std::ostream& err, bool errorIsTerminal, bool json,
                std::unique_ptr<TPramixSessionEnvironment> environment);

    int List(const std::vector<std::string>& hosts);
    int Info(const std::string& device);
    int Config(const std::string& device);
    // Checks the request before the device is opened, then writes it.
    int ConfigSet(const std::string& device, const TFwConfigSetRequest& request);
    int Reset(const std::string& device);
    int Update(const TFwUpdateRequest& request);
    int Factory(const std::string& device, bool yes);

private:
    const TPramix_LocalDeviceList* UsbDevices();
    std::string AddressOf(const std::string& host);
    void SelectDevice(const std::string& text);
    // Reads version and configuration as the window's connect does, then runs
    // `operation` with Ctrl+C turned into the session's cancel.
    int RunOperation(const std::function<std::int32_t()>& operation);
    void PollCancel();
    void AddResult(TFwResultWriter& values, std::int32_t result);
    int Finish(std::int32_t result, const TFwResultWriter& values);

    std::ostream& FOut;
    TFwProgressDisplay FDisplay;
    const bool FJson;
    // The answer to the session's questions. Reads and resets are not stopped
    // by other users; an update or factory switch only with --yes.
    bool FAnswerYes = true;
    bool FCancelShown = false;
    TPramixFirmwareClass FSession;
};
