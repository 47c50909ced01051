/*
 * Turns the argument list into one call of a command, and its result into an exit status, with
 * CLI11 as the parser. Run binds the options to local variables, mostly the fields of one
 * TFwArguments, parses, and then dispatches on the command it finds. inspect and history return
 * before the log setup and the TFwCommands object are made; the other commands go through that
 * object. The outer RunFwCommandLine turns exceptions into a message and a status. An environment
 * handed in by the caller is wrapped so that the sessions of several devices share it behind one
 * mutex.
 */
#include "app/FwCommandLine.h"

#include "app/FwCommands.h"
#include "app/FwHistory.h"
#include "app/FwInspect.h"
#include "app/FwSecret.h"
#include "base/AppFolders.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SystemCode.h"
#include "history/HistoryLocation.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <mutex>
#include <sstream>

namespace {

const char* const Description =
    "Reads, resets and updates Pramix measuring devices attached by USB or reached\n"
    "over the network, without a display.";

// The statuses explained here repeat the mapping of ExitStatusForResult, so a change there needs
// one in this text.
const char* const Footer =
    "COMMAND --help shows the options of a command.\n"
    "Messages and progress go to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  success (session results 0, and 2 flash unchanged)\n"
    "  1  device error: the device could not be opened, read, written, programmed,\n"
    "     verified or reset (session results -2 to -7, -9 to -13, -16, -17, -19, -20);\n"
    "     list: a host that does not resolve or does not answer a ping\n"
    "  2  user error: wrong arguments or an unknown device text (session results\n"
    "     1 canceled, -1 file not found, -8 invalid parameter or not possible with\n"
    "     this device, -14 and -15 wrong file)\n"
    "  3  bootloader written into a device running its bootloader: power the device\n"
    "     off and on (session result -18 re-power needed)\n"
    "  130  canceled by SIGINT (Ctrl+C), 143  canceled by SIGTERM (session result 1);\n"
    "     a device past the point where it can be canceled ends with the status of\n"
    "     what happened\n"
    "With several devices the gravest status of them counts, in this order: 1,\n"
    "then 130 and 143, then 3, then 2; 0 only when every device succeeded.\n"
    "\n"
    "Logs: the main and stream logs of the window's \"Debug log\" and \"Debug\n"
    "Stream\" switches in its settings file, one set per device, named\n"
    "pramix-fw_DEVICE_DATE_TIME.txt (Stream_… and StreamDbg_… beside it) in the log\n"
    "folder; --log and --no-log override the switches. When a device fails, its\n"
    "log is named on standard error.";

// Where the settings, logs and history of this copy are, for the program's
// help.
std::string FolderFooter(const TAppFolders& folders, const std::string& history) {
    // The text starts with two line ends because it is appended to Footer, whose last line has
    // none.
    return "\n\nFiles (beside the program when its folder is writable, else in the XDG\n"
           "config and state folders):\n"
           "  settings folder  " +
           folders.Settings + "\n  log folder       " + folders.Logs + "\n  history database " +
           history +
           "\n   (/var/lib/pramix/ when writable, else beside the log folder;\n"
           "   PRAMIX_HISTORY_DB names another file)";
}

const char* const DevicesText = "IPv4 addresses, host names or serial numbers of USB devices,\n"
                                "each run side by side";

// The command list of the help names each command's arguments.
class TFwHelpFormatter : public CLI::Formatter {
public:
    // Builds a command's line in the list from the positional arguments it was declared with: one
    // that takes several values gets "...", an optional one gets brackets. update becomes "update
    // FILE DEVICE..." and history "history [DEVICE...]", so a changed argument shows up here
    // without a text to maintain.
    std::string make_subcommand(const CLI::App* command) const override {
        std::string synopsis = command->get_name();
        for (const CLI::Option* argument :
             command->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            std::string name = argument->get_name();
            if (argument->get_items_expected_max() > 1)
                name += "...";
            synopsis += " " + (argument->get_required() ? name : "[" + name + "]");
        }
        std::stringstream out;
        CLI::detail::format_help(out, synopsis, command->get_description(), column_width_);
        return out.str();
    }
};

// The parsed command line.
struct TFwArguments {
    bool Json = false;
    bool Quiet = false;
    bool Verbose = false;
    bool Log = false;
    bool NoLog = false;
    std::vector<std::string> Hosts;
    // Its Devices field also receives the DEVICE arguments of info, config, reset and factory.
    // Only one command runs at a time, so they do not mix.
    TFwUpdateRequest Update;
    // Kept apart from the request because the option is a negative; Run stores its opposite in
    // Update.Verify before an update.
    bool NoVerify = false;
    TFwConfigSetRequest ConfigSet;
    std::string LoginFile; // update, factory, reset
    TFwHistoryRequest History;
};

// One environment for the sessions of several devices, one call at a time.
class TFwSharedEnvironment : public TPramixSessionEnvironment {
public:
    // The instances made by one factory hold the same environment and the same mutex, so calls
    // from the threads of different devices run one after another. The mutex is not recursive: the
    // wrapped environment must not call back into a wrapper that shares it.
    TFwSharedEnvironment(std::shared_ptr<TPramixSessionEnvironment> environment,
                         std::shared_ptr<std::mutex> lock)
        : FEnvironment(std::move(environment)), FLock(std::move(lock)) {}
    std::uint64_t TickCount() override {
        const std::lock_guard guard(*FLock);
        return FEnvironment->TickCount();
    }
    // The lock is held for the whole sleep, so a call from another session waits until it ends.
    void Sleep(std::uint32_t ms) override {
        const std::lock_guard guard(*FLock);
        FEnvironment->Sleep(ms);
    }
    bool Ping(const std::string& address, std::uint32_t timeoutMs, std::string& message) override {
        const std::lock_guard guard(*FLock);
        return FEnvironment->Ping(address, timeoutMs, message);
    }
    std::optional<std::vector<std::string>> LookupHost(const std::string& host,
                                                       std::string& error) override {
        const std::lock_guard guard(*FLock);
        return FEnvironment->LookupHost(host, error);
    }
    std::optional<std::string> Variable(const std::string& name) override {
        const std::lock_guard guard(*FLock);
        return FEnvironment->Variable(name);
    }

private:
    const std::shared_ptr<TPramixSessionEnvironment> FEnvironment;
    const std::shared_ptr<std::mutex> FLock;
};

TFwEnvironmentFactory SharedEnvironments(std::unique_ptr<TPramixSessionEnvironment> environment) {
    // The empty factory tells TFwCommands to hand its sessions no environment at all.
    if (!environment)
        return nullptr;
    // Shared ownership is needed because a std::function has to be copyable, which a lambda
    // holding a unique_ptr is not. The environment lives until the last copy of the factory and
    // the last session using it are gone.
    std::shared_ptr<TPramixSessionEnvironment> shared = std::move(environment);
    auto lock = std::make_shared<std::mutex>();
    return [shared, lock]() { return std::make_unique<TFwSharedEnvironment>(shared, lock); };
}

CLI::App* AddCommand(CLI::App& app, const std::string& name, const std::string& description) {
    CLI::App* command = app.add_subcommand(name, description);
    command->group("Commands");
    return command;
}

// A name without dashes makes a positional argument in CLI11. The parse writes into value through
// a reference, so the variable must still exist then; the empty type name keeps the library's type
// label out of the help.
void AddArgument(CLI::App& command, const std::string& name, std::string& value,
                 const std::string& description) {
    command.add_option(name, value, description)->required()->type_name("");
}

void AddLoginOption(CLI::App& command, std::string& file) {
    command
        .add_option("--login-file", file,
                    "the password to log in to a network device that needs\n"
                    "one, read from FILE; without it asked on a terminal")
        ->type_name("FILE");
}

void AddConfigSetOptions(CLI::App& config, TFwConfigSetRequest& request) {
    // --set fills a vector, and such an option would otherwise also take the words that follow its
    // value. With allow_extra_args(false) each --set takes one value, so in "config --set
    // KEY=VALUE DEVICE" the last word stays a device.
    config
        .add_option("--set", request.Settings,
                    "write KEY (as config prints it) with VALUE, checked as\n"
                    "the window's panel checks it; repeatable")
        ->type_name("KEY=VALUE")
        ->allow_extra_args(false);
    config
        .add_option("--password-file", request.PasswordFile,
                    "write the device's network password (USB only) read\n"
                    "from FILE (1 to 8 hexadecimal digits)")
        ->type_name("FILE");
    config.add_flag("--password-prompt", request.PasswordPrompt,
                    "ask for the new network password on the terminal");
    // This file name belongs to the config request and is separate from the LoginFile that reset,
    // update and factory share.
    AddLoginOption(config, request.LoginFile);
    config.add_flag("--clear-all", request.ClearAll,
                    "erase every setting of an ESP device (it then waits at\n"
                    "its factory address 192.168.178.98); needs --yes");
    config.add_flag("--yes", request.Yes,
                    "confirm --clear-all, and network settings that may cut\n"
                    "the device off the network (an address that is no host of\n"
                    "its subnet, a mask that is not contiguous, a gateway\n"
                    "outside the subnet)");
}

void AddDevicesArgument(CLI::App& command, std::vector<std::string>& devices) {
    // Being required, the argument makes an empty device list a parse error;
    // TFwCommands::OnEachDevice relies on at least one entry.
    command.add_option("DEVICE", devices, DevicesText)->required()->type_name("");
}

CLI::App* AddDevicesCommand(CLI::App& app, const std::string& name, const std::string& description,
                            std::vector<std::string>& devices) {
    CLI::App* command = AddCommand(app, name, description);
    AddDevicesArgument(*command, devices);
    return command;
}

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        const TFwSetup& setup) {
    // Declared before app, whose options hold references to these fields, so that it outlives
    // them.
    TFwArguments parsed;
    CLI::App app(Description, "pramix-fw");
    const auto formatter = std::make_shared<TFwHelpFormatter>();
    formatter->column_width(28);
    formatter->label("SUBCOMMAND", "COMMAND");
    // A CLI11 subcommand takes over the formatter, the help flag and the fallthrough setting of
    // its parent at the moment it is added. These settings therefore have to come before the first
    // AddCommand call, or the commands would keep the defaults.
    app.formatter(formatter);
    app.set_help_flag("-h,--help", "this text; after a command, that command's options");
    app.set_version_flag(
        "--version", std::string("pramix-fw ") + PRAMIX_VERSION + "\n" + SystemCodeVersionLine(),
        "the program's version and whether it can update ColdFire\ndevices");
    app.add_flag("--json", parsed.Json,
                 "machine-readable results on standard output, one JSON\n"
                 "object per device (per entry for list) and line, as\n"
                 "share/pramix/pramix-fw.schema.json describes them");
    // The option is kept so that --no-log can exclude it: giving both is a parse error, and the
    // code after the parse need not rank them.
    CLI::Option* log =
        app.add_flag("--log", parsed.Log, "write the main and stream logs of each device");
    app.add_flag("--no-log", parsed.NoLog, "write no log files")->excludes(log);
    CLI::Option* quiet = app.add_flag(
        "-q,--quiet", parsed.Quiet, "results only: no messages and no progress on standard error");
    app.add_flag("-v,--verbose", parsed.Verbose,
                 "also every log line of each device on standard error")
        ->excludes(quiet);
    // A run has exactly one command, and without one the parse fails. The chain of got_subcommand
    // tests at the end depends on this.
    app.require_subcommand(1);
    // Options of the program (--json) are taken after the command too.
    app.fallthrough();

    CLI::App* list = AddCommand(app, "list",
                                "the devices attached by USB, and the hosts and addresses\n"
                                "given with their IPv4 addresses");
    list->add_option("HOST", parsed.Hosts, "a host name or IPv4 address")->type_name("");
    CLI::App* info = AddDevicesCommand(app, "info",
                                       "firmware version and date, FPGA version, hardware\n"
                                       "features, serial number, IP address, connected users",
                                       parsed.Update.Devices);
    CLI::App* config =
        AddDevicesCommand(app, "config",
                          "the configuration record: nick name or host name, serial\n"
                          "number, network settings, hardware features, CAN identifiers,\n"
                          "serial baud rate, PPI; reading it changes nothing on the\n"
                          "device, the password is never shown; with --set it is\n"
                          "written and the device reset",
                          parsed.Update.Devices);
    // Reading and writing share one command; WritesSomething decides after the parse which of the
    // two runs.
    AddConfigSetOptions(*config, parsed.ConfigSet);
    CLI::App* reset = AddDevicesCommand(app, "reset", "reset the device and wait until it is back",
                                        parsed.Update.Devices);
    AddLoginOption(*reset, parsed.LoginFile);
    CLI::App* update = AddCommand(app, "update",
                                  "write the firmware FILE (S-record file of a ColdFire device,\n"
                                  "image of an ESP device), verify it, restart the device");
    // Positional arguments are filled in the order they are added, so FILE has to come before the
    // open-ended DEVICE list: "update a b c" gives the file a and the devices b and c.
    AddArgument(*update, "FILE", parsed.Update.File, "the firmware file");
    AddDevicesArgument(*update, parsed.Update.Devices);
    update->add_flag("--bootloader", parsed.Update.Bootloader,
                     "FILE is a bootloader (ColdFire devices)");
    update->add_flag("--dry-run", parsed.Update.DryRun,
                     "check the file against the device, stop before the first\nwrite");
    update->add_flag("--no-verify", parsed.NoVerify,
                     "do not read the programmed flash back to compare it with\nthe file");
    update->add_flag("--force", parsed.Update.Force,
                     "write the file also when the device already holds it\n"
                     "(ColdFire devices: compared before the update; ESP devices:\n"
                     "the image's version), and send a plain ESP image that is no\n"
                     "application image (another layout)");
    update->add_flag("--yes", parsed.Update.Yes,
                     "answer Yes to the questions of the update (firmware that\n"
                     "may not fit the device's features, other users connected,\n"
                     "file data in the configuration block); without it they\n"
                     "are answered No");
    AddLoginOption(*update, parsed.LoginFile);
    CLI::App* factory = AddDevicesCommand(
        app, "factory",
        "switch an ESP device back to its factory firmware (the\nconfiguration stays)",
        parsed.Update.Devices);
    factory->add_flag("--yes", parsed.Update.Yes,
                      "go on when other users are connected; without it the\nswitch stops");
    AddLoginOption(*factory, parsed.LoginFile);
    CLI::App* history = AddCommand(app, "history",
                                   "the station's record of firmware updates, configuration\n"
                                   "writes, factory switches and resets, newest first; a run\n"
                                   "that was killed shows as interrupted");
    history->add_option("DEVICE", parsed.History.Devices, "serial numbers, addresses or labels")
        ->type_name("");
    history
        ->add_option(
            "--since", parsed.History.Since,
            "rows started on or after the local DATE\n(YYYY-MM-DD, optionally HH:MM or HH:MM:SS)")
        ->type_name("DATE");
    history->add_option("--limit", parsed.History.Limit, "at most N rows")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    // Worked out before the parse because the help text shows it; the history command and the log
    // setup then use the same path.
    const std::string historyPath = HistoryDatabasePath(setup.Folders, ProcessEnvironment);
    std::string inspectFile;
    CLI::App* inspect = AddCommand(app, "inspect",
                                   "what the tool knows of a firmware FILE without a device:\n"
                                   "kind, size, SHA-256, S-record ranges and header, ESP image\n"
                                   "header and application description");
    AddArgument(*inspect, "FILE", inspectFile, "the firmware file");
    // After the commands: only the program's help ends with it.
    app.footer(Footer + FolderFooter(setup.Folders, historyPath));

    try {
        // CLI11 takes the words from the back of the vector, so they go in reversed: {"info", "A"}
        // is passed as {"A", "info"}.
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
    } catch (const CLI::Success& e) {
        // Requests for help or the version arrive as exceptions. CLI::Success derives from
        // CLI::ParseError, so it has to be caught first, or --help would end as a user error.
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // The status is returned directly and not through app.exit(), which would give the
        // library's own error codes.
        err << "pramix-fw: " << e.what() << " (see --help)\n";
        return FwExitUserError;
    }

    // This works on a file alone, so it runs before the log switches are read and before a
    // TFwCommands exists.
    if (app.got_subcommand(inspect))
        return InspectCommand(inspectFile, parsed.Json, out);
    // The option has three states: true for --log, false for --no-log, and empty when neither was
    // given, which leaves the choice to the settings file.
    std::optional<bool> logOption;
    if (parsed.Log || parsed.NoLog)
        logOption = parsed.Log;
    if (app.got_subcommand(history))
        return RunFwHistory(parsed.History, historyPath, parsed.Json, out, err);
    // --quiet and --verbose exclude each other in the parse, so the order in which they are tested
    // here does not matter.
    TFwLogSetup logs{
        setup.Folders.Logs,
        ReadLogSwitches(setup.Folders.Settings + "Pramix_FirmwareUpload.ini", logOption),
        parsed.Quiet     ? TFwVerbosity::Quiet
        : parsed.Verbose ? TFwVerbosity::Verbose
                         : TFwVerbosity::Normal,
        historyPath};
    TFwCommands commands(out, err, setup.ErrorIsTerminal, parsed.Json, setup.Environments,
                         std::move(logs));
    if (app.got_subcommand(list))
        return commands.List(parsed.Hosts);
    if (app.got_subcommand(info))
        return commands.Info(parsed.Update.Devices);
    // config returns before the login file below is read, because its request carries a file name
    // of its own.
    if (app.got_subcommand(config))
        return parsed.ConfigSet.WritesSomething()
                   ? commands.ConfigSet(parsed.Update.Devices, parsed.ConfigSet)
                   : commands.Config(parsed.Update.Devices);
    // Only reset, factory and update get this far. The password file is read once, before a
    // session starts, and the devices of the run share the result.
    if (!parsed.LoginFile.empty())
        parsed.Update.Login = ReadPasswordFile(parsed.LoginFile);
    if (app.got_subcommand(reset))
        return commands.Reset(parsed.Update);
    if (app.got_subcommand(factory))
        return commands.Factory(parsed.Update);
    // The one command left here is update, so it needs no test of its own.
    parsed.Update.Verify = !parsed.NoVerify;
    return commands.Update(parsed.Update);
}

} // namespace

// Codes without a case fall to the default, so a new result code counts as a device error until it
// is listed here. NoConnection, for example, gives 1.
int ExitStatusForResult(std::int32_t result) {
    switch (result) {
    case PramixFW::NoError:
    case PramixFW::FlashUnchanged:
        return FwExitSuccess;
    case PramixFW::Canceled:
    case PramixFW::FileNotFound:
    case PramixFW::FormatError: // the file given is no sound firmware file
    case PramixFW::InvalidParameter:
    case PramixFW::NotABootloaderFile:
    case PramixFW::NotAFirmwareFile:
        return FwExitUserError;
    case PramixFW::RepowerNeeded:
        return FwExitRepowerNeeded;
    default:
        return FwExitDeviceError;
    }
}

// Takes over the environment and wraps it into a factory that can serve several sessions; the
// folders follow from the executable's directory and the process environment.
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, bool errorIsTerminal,
                     std::unique_ptr<TPramixSessionEnvironment> environment) {
    return RunFwCommandLine(arguments, out, err,
                            TFwSetup{errorIsTerminal, SharedEnvironments(std::move(environment)),
                                     FindAppFolders(ExecutableDirectory(), ProcessEnvironment)});
}

// Turns the exceptions of a run into exit statuses. TFwUserError has its own handler ahead of the
// general one so that it ends with 2, while other standard exceptions end with 1. With a single
// device, the exception that TFwCommands::OnEachDevice throws again arrives here and is printed
// here.
int RunFwCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, const TFwSetup& setup) {
    try {
        return Run(arguments, out, err, setup);
    } catch (const TFwUserError& e) {
        err << "pramix-fw: " << e.what() << "\n";
        return FwExitUserError;
    } catch (const std::exception& e) {
        err << "pramix-fw: " << e.what() << "\n";
        return FwExitDeviceError;
    }
}
