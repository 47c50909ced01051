#pragma once
// pramix-fw --json run in this process against simulated devices, with a
// session environment whose pings follow a script.

#include "app/FwCommandLine.h"
#include "app/FwJsonOutput.h"
#include "firmware/SessionTestKit.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

struct TFwRun {
    int ExitCode = -1;
    nlohmann::json Answer;
    std::string Errors;
};

// A device restarting after a write is gone at the first ping and back at
// the next.
inline std::unique_ptr<TQuickEnvironment> RestartingDevices() {
    auto environment = std::make_unique<TQuickEnvironment>();
    environment->Answer = [](const std::string&, int n) { return n % 2 == 0; };
    return environment;
}

inline TFwRun RunFwJson(std::vector<std::string> arguments,
                        std::unique_ptr<TQuickEnvironment> environment) {
    arguments.insert(arguments.begin(), "--json");
    std::ostringstream out;
    std::ostringstream err;
    TFwRun run;
    run.ExitCode = RunFwCommandLine(arguments, out, err, false, std::move(environment));
    run.Errors = err.str();
    run.Answer = JsonAnswer(out.str());
    return run;
}
