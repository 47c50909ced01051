// pramix-sim: a simulated network measuring device on a loopback address, or
// emulated USB devices hosted for a program it starts, so that the tool can be
// tried and tested without hardware.

#include "sim/SimDevice.h"
#include "sim/SimNetworkPort.h"
#include "sim/SimPingSilence.h"
#ifdef PRAMIX_SIM_USB_HOST
#include "sim/SimUsbHost.h"
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed to stdout by --help and to stderr along with usage errors that end in exit code 2.
// Adjacent literals join into one string, so each piece needs its own \n. The text is the same
// whether or not PRAMIX_SIM_USB_HOST is defined, though main knows --usb and the options tied to
// it only when it is. Defaults and option names here are plain text: a change in main's option
// chain has to be repeated by hand.
const char* const Usage =
    "Usage: pramix-sim [options] ADDRESS\n"
    "       pramix-sim --usb coldfire|esp|bootloader [--serial TEXT]\n"
    "                  [--serial-after-reset TEXT] [USB faults] [update options]\n"
    "                  [--usb ...] -- PROGRAM [ARGS]\n"
    "Simulates a network measuring device listening on port 1024 of ADDRESS,\n"
    "which must lie in 127.0.0.0/8 (for example 127.0.0.5); several devices\n"
    "run side by side on different addresses.\n"
    "\n"
    "\n"
    "With --usb, emulated USB devices (one per --usb) are plugged on a umockdev\n"
    "testbed and PROGRAM runs with them in place of hardware: its libusb sees the\n"
    "devices (UMOCKDEV_DIR and LD_PRELOAD=libumockdev-preload.so.0 are set for it).\n"
    "pramix-sim ends with PROGRAM and returns its exit code. A --serial after a\n"
    "--usb gives that device's serial number (default 1A2B3C4D, 1A2B3C4E, ...).\n"
    "The bulk devices answer as the network device does (a bootloader is an HID\n"
    "device that takes commands and sends no reports); on the reset command (85 50)\n"
    "a device leaves the bus and comes back a second later, under TEXT when\n"
    "--serial-after-reset TEXT follows its --usb.\n"
    "USB faults (after a --usb, for that device):\n"
    "  --reset-unconfirmed   the write of the reset command is never confirmed: the\n"
    "                        device restarts and leaves the bus before it completes\n"
    "  --glitch-after N      a cable glitch after N commands: off the bus for\n"
    "                        --glitch-ms MS (default 500), then back as it was\n"
    "\n"
    "Options:\n"
    "  --esp                 an ESP device (PLV2 frames); default: ColdFire blocks\n"
    "  --serial HEX          serial number (default 1A2B3C4D)\n"
    "  --password N          login password (a number); default: any login is accepted\n"
    "  --interval MS         milliseconds between measurement reports (default 100)\n"
    "  --help                this text\n"
    "  --version             the program's version\n"
    "Faults:\n"
    "  --busy N              answer the first N commands and block transfers \"bu\"\n"
    "  --drop-data N         close each data connection after N bytes\n"
    "  --silence-after N     lose the user after N bytes on a data connection: silence,\n"
    "                        TRYBABY refused; a new CONNECT resumes the stream\n"
    "  --too-many-users      all four user slots are taken\n"
    "  --refuse-login        refuse every login\n"
    "  --drop-first-data N   close the first data connection that reaches N bytes, once\n"
    "                        (the next one stays)\n"
    "  --refuse-reset TEXT   answer the reset command TEXT (li, bu, er) and stay up\n"
    "  --silent-reset        restart on the reset command without answering it\n"
    "  --reset-pause MS      after the reset command, answer nothing for MS milliseconds\n"
    "                        (after a --usb: off the bus for MS milliseconds after each\n"
    "                        restart, default 1000)\n"
    "  --other-users N       user slots 1 to N are taken by other tools (after a --usb too)\n"
    "  --restart-unreachable MS\n"
    "                        after a reset or a programming run, answer neither requests\n"
    "                        nor pings for MS milliseconds, as a real device that\n"
    "                        restarts: the ping answers of the whole network namespace\n"
    "                        are switched off meanwhile, so the simulator must run in a\n"
    "                        network namespace of its own with nothing but its loopback\n"
    "                        (e.g. unshare --net, as root)\n"
    "Firmware updates (after a --usb, these apply to that hosted device):\n"
    "  --firmware N          firmware number in the version text (ColdFire e.g. 60,\n"
    "                        default 120; ESP 113 = 1.13, default 114 = 1.14)\n"
    "  --firmware-after N    firmware number reported once an update restarted the device\n"
    "  --flash-file FILE     ColdFire: the 512 KiB flash written to FILE after every\n"
    "                        programming run; ESP: the image (as received) written to\n"
    "                        FILE after each programming command, and an empty\n"
    "                        FILE.factory after the switch to the factory firmware\n"
    "  --bootloader          ColdFire: started in its bootloader; it stays up after\n"
    "                        programming and starts the application on a reset (over\n"
    "                        USB: an HID bootloader that comes back as the application)\n"
    "  --one-read-per-block  ColdFire: answers one memory read per stream block; a\n"
    "                        read that comes while an answer waits is lost\n"
    "  --program-status HEX  ColdFire: the status word the flash routine reports\n"
    "                        (default 0; 2, 3, 12, 13, 22, 23, 30, 40 leave flash unchanged)\n"
    "  --journal FILE        append each line of the device's request journal to FILE as\n"
    "                        it happens (requests, commands, RESTART, FLASH ROUTINE ...)\n"
    "  --program-ms MS       ESP: programming time before it is ready (default 300)\n"
    "  --never-ready         ESP: never ready after programming (no 7E FE report, no\n"
    "                        stream restart)\n"
    "  --refuse-chunk OFFSET ESP: refuse the image chunk (85 26) at OFFSET\n"
    "  --block-reset-after N ESP: reset each block transfer connection after N data bytes\n"
    "  --deny-factory        ESP: refuse the switch to the factory firmware (85 31)\n";

// Written by the signal handler and read by main's wait loop. volatile sig_atomic_t is the type
// that C++ lets a handler store to while normal code reads it.
volatile std::sig_atomic_t Stop = 0;
// Sets the flag and nothing more, because little else may be called from a signal handler; the
// shutdown itself runs in main once the wait loop ends.
void OnSignal(int) {
    Stop = 1;
}

bool IsLoopback(const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    char extra = 0;
    return std::sscanf(address.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) == 4 && a == 127 &&
           b < 256 && c < 256 && d < 256;
}

#ifdef PRAMIX_SIM_USB_HOST
// Maps the word after --usb to a device kind. The result doubles as the validity test in main:
// with no value the --usb branch does not match, and the argument ends up in the branch for
// unknown options.
std::optional<TSimUsbHostKind> UsbKind(const std::string& text) {
    if (text == "coldfire")
        return TSimUsbHostKind::ColdFire;
    if (text == "esp")
        return TSimUsbHostKind::ESP;
    if (text == "bootloader")
        return TSimUsbHostKind::Bootloader;
    return std::nullopt;
}

// Runs the program at argv[first] with the emulated devices and gives the exit code for main: 2
// when no program is named, 127 when hosting fails, otherwise the code that the run returned.
int RunUsbHost(const std::vector<TSimUsbHostDevice>& devices, int argc, char** argv, int first) {
    // When -- is the last argument, first equals argc and there is no program to run.
    if (first >= argc) {
        std::cerr << "pramix-sim: give the program to run after --\n" << Usage;
        return 2;
    }
    std::string error;
    // The emulated bus needs umockdev's preload library in the process, so this step comes before
    // any device is set up. An empty error afterwards means the run can go on.
    SimUsbHostRestartWithPreload(argv, error);
    if (!error.empty()) {
        std::cerr << "pramix-sim: " << error << "\n";
        return 127;
    }
    // The program's own name is left out: for "-- prog a b" first points at prog and the vector
    // holds a and b. With no arguments both pointers equal argv + argc and the vector is empty.
    const std::vector<std::string> arguments(argv + first + 1, argv + argc);
    const int code = RunWithSimUsbDevices(devices, argv[first], arguments, error);
    // A negative result means that the host itself failed and error says why; values from 0 up are
    // the result of the run and are passed on unchanged.
    if (code < 0) {
        std::cerr << "pramix-sim: " << error << "\n";
        return 127;
    }
    return code;
}
#endif

} // namespace

// Reads the arguments from left to right, then takes one of two ways: -- hands the USB devices
// collected so far to RunUsbHost from inside the loop, while the network device is built only
// after the loop has ended. Order matters, because several options apply to the --usb named last
// before them.
int main(int argc, char** argv) {
#ifdef PRAMIX_SIM_USB_HOST
    std::vector<TSimUsbHostDevice> usbDevices;
#endif
    TSimOptions options;
    // Empty stands for "no address given yet", whatever TSimOptions starts with. The address
    // branch below relies on it to take one address and refuse a second.
    options.Address.clear();
    // The device that the update options go to: the network device, or the
    // hosted USB device named last.
    TSimOptions* target = &options;
    std::uint32_t interval = 100;
    bool restartUnreachable = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Has to be tested before a branch reads a value, since number and argv[++i] step forward
        // without checking the end themselves.
        const bool hasValue = i + 1 < argc;
        // Moves i onto the value as it converts it, so the loop does not see the value as an
        // option of its own; call it once per option. Text that does not begin with a number gives
        // 0.
        auto number = [&](int base) { return std::strtoll(argv[++i], nullptr, base); };
        if (arg == "--help") {
            std::cout << Usage;
            return 0;
        } else if (arg == "--version") {
            std::cout << "pramix-sim " << PRAMIX_VERSION << "\n";
            return 0;
#ifdef PRAMIX_SIM_USB_HOST
        } else if (arg == "--usb" && hasValue && UsbKind(argv[i + 1])) {
            // Eight hex digits and the terminating zero.
            char serial[9];
            // The count of devices already added keeps default serial numbers apart: the first
            // gets 1A2B3C4D, the second 1A2B3C4E.
            std::snprintf(serial, sizeof serial, "%08X",
                          0x1A2B3C4DU + static_cast<unsigned>(usbDevices.size()));
            // The condition above looked at argv[i + 1] without moving, and this step consumes it.
            // The same text was just accepted by UsbKind, so the optional holds a value here.
            usbDevices.push_back({SimUsbHostProfile(*UsbKind(argv[++i]), serial), "", {}});
            // push_back may move the vector's elements, which would leave an older pointer
            // dangling, so target is set again after each added device.
            target = &usbDevices.back().Device;
        } else if (arg == "--serial" && hasValue && !usbDevices.empty()) {
            // Once a --usb has been seen, the serial number is taken as text. This branch must
            // stay ahead of the other --serial branch, which reads a hex number for the network
            // device.
            usbDevices.back().Profile.SerialNumber = argv[++i];
        } else if (arg == "--serial-after-reset" && hasValue && !usbDevices.empty()) {
            usbDevices.back().SerialAfterReset = argv[++i];
        } else if (arg == "--reset-unconfirmed" && !usbDevices.empty()) {
            usbDevices.back().ResetWriteUnconfirmed = true;
        } else if (arg == "--glitch-after" && hasValue && !usbDevices.empty()) {
            usbDevices.back().GlitchAfterCommands = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--glitch-ms" && hasValue && !usbDevices.empty()) {
            usbDevices.back().GlitchMs = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--" && !usbDevices.empty()) {
            // Ends the parsing, so that options behind -- reach the program untouched. Without a
            // --usb before it, -- is refused as an unknown option.
            return RunUsbHost(usbDevices, argc, argv, i + 1);
#endif
        } else if (arg == "--esp") {
            // Set on options and not through target: this choice belongs to the network device, as
            // a hosted device gets its kind from --usb.
            options.Peer = TSimPeer::ESP;
        } else if (arg == "--too-many-users") {
            options.TooManyUsers = true;
        } else if (arg == "--refuse-login") {
            options.RefuseLogin = true;
        } else if (arg == "--serial" && hasValue) {
            // Base 16, with or without a leading 0x. Reached for the network device, when no --usb
            // came before.
            options.SerialNumber = static_cast<std::uint32_t>(number(16));
        } else if (arg == "--password" && hasValue) {
            options.Password = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--interval" && hasValue) {
            interval = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--busy" && hasValue) {
            options.BusyAnswers = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--drop-data" && hasValue) {
            options.DropDataAfter = number(10);
        } else if (arg == "--drop-first-data" && hasValue) {
            options.DropFirstDataAfter = number(10);
        } else if (arg == "--refuse-reset" && hasValue) {
            options.RefuseReset = argv[++i];
        } else if (arg == "--silent-reset") {
            options.SilentReset = true;
        } else if (arg == "--silence-after" && hasValue) {
            options.SilenceAfter = number(10);
        } else if (arg == "--other-users" && hasValue) {
            // Goes through target, so it applies to the hosted device named last, or to the
            // network device when there is none.
            target->OtherUsers = static_cast<std::uint8_t>(number(10));
        } else if (arg == "--reset-pause" && hasValue) {
            target->ResetPauseMs = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--restart-unreachable" && hasValue) {
            // Shares ResetPauseMs with --reset-pause, so for the network device the later of the
            // two options wins. The flag adds the silence for pings, which is set up after
            // parsing.
            options.ResetPauseMs = static_cast<std::uint32_t>(number(10));
            restartUnreachable = true;
        } else if (arg == "--firmware" && hasValue) {
            target->Firmware = static_cast<std::int32_t>(number(10));
        } else if (arg == "--firmware-after" && hasValue) {
            target->FirmwareAfter = static_cast<std::int32_t>(number(10));
        } else if (arg == "--bootloader") {
            target->Bootloader = true;
        } else if (arg == "--one-read-per-block") {
            target->OneReadPerBlock = true;
        } else if (arg == "--program-status" && hasValue) {
            // Read as hex: "23" is stored as 0x23, which is 35 in decimal.
            target->ProgramStatus = static_cast<std::uint32_t>(number(16));
        } else if (arg == "--flash-file" && hasValue) {
            target->FlashFile = argv[++i];
        } else if (arg == "--journal" && hasValue) {
            target->JournalFile = argv[++i];
        } else if (arg == "--program-ms" && hasValue) {
            target->ProgramMs = static_cast<std::uint32_t>(number(10));
        } else if (arg == "--never-ready") {
            target->NeverReady = true;
        } else if (arg == "--refuse-chunk" && hasValue) {
            // Base 0 lets the prefix decide: 1024 and 0x400 give the same offset, while a leading
            // 0 means octal, so 010 is 8.
            target->RefuseChunk = static_cast<std::uint32_t>(number(0));
        } else if (arg == "--block-reset-after" && hasValue) {
            target->BlockResetAfter = number(10);
        } else if (arg == "--deny-factory") {
            target->DenyFactory = true;
        } else if (arg.rfind("--", 0) != 0 && options.Address.empty()) {
            // Takes the first argument that does not start with two dashes. It is checked only
            // after the loop, where a word such as "-x" fails as an address.
            options.Address = arg;
        } else {
            // Also reached by a known option whose value is missing at the end of the line, and by
            // a second address.
            std::cerr << "pramix-sim: unknown or incomplete option " << arg << "\n" << Usage;
            return 2;
        }
    }
#ifdef PRAMIX_SIM_USB_HOST
    // Devices were named but no -- followed, since that would have returned from inside the loop.
    if (!usbDevices.empty()) {
        std::cerr << "pramix-sim: give the program to run after --\n" << Usage;
        return 2;
    }
#endif
    // A missing address is caught here too, because the empty string does not parse.
    if (!IsLoopback(options.Address)) {
        std::cerr << "pramix-sim: give an address in 127.0.0.0/8\n" << Usage;
        return 2;
    }
    // Declared before the device because the restart listener holds a reference to it: locals are
    // destroyed in reverse order, so it outlives both device and port.
    std::optional<TSimPingSilence> pingSilence;
    if (restartUnreachable) {
        // The silence switches off ping answers for the whole network namespace, so the check
        // comes before the object is created and a shared namespace ends the program with code 2.
        if (const std::string error = TSimPingSilence::CheckOwnNamespace(); !error.empty()) {
            std::cerr << "pramix-sim: --restart-unreachable refused: " << error << "\n";
            return 2;
        }
        pingSilence.emplace();
    }
    TSimDevice device(options);
    if (pingSilence)
        device.SetRestartListener([&pingSilence](std::uint32_t ms) { pingSilence->Begin(ms); });
    // An interval of 0 is raised to 1 millisecond. The listener above is in place before the port
    // starts, so it covers the first restart as well.
    TSimNetworkPort port(device, interval > 0 ? interval : 1);
    std::string error;
    // Exit code 1 marks a port that could not start, apart from 2 for wrong arguments.
    if (!port.Start(error)) {
        std::cerr << "pramix-sim: " << error << "\n";
        return 1;
    }
    // Installed once the port runs; until then both signals keep their default effect and end the
    // process at once.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Printed after Start has succeeded and flushed by endl, so a script reading the output
    // through a pipe can take this line as the sign that the device is listening.
    std::cout << "pramix-sim: " << (options.Peer == TSimPeer::ESP ? "ESP" : "ColdFire")
              << " device listening on " << options.Address << ":" << TSimNetworkPort::RequestPort
              << " (Ctrl+C ends)" << std::endl;
    // pause sleeps until a signal handler has run, so waiting costs no processor time; Stop is
    // then tested again.
    while (!Stop)
        pause(); // woken by the signal
    // Ends the port while the device and the ping silence it works with still exist.
    port.Stop();
    return 0;
}
