/*
 * Runs a program as a child process that sees emulated USB devices. Each hosted device becomes a
 * simulated device plus a port that plugs it on the shared bus; the child then gets the testbed's
 * folder and the preload library through its environment. The ports stay plugged until the child
 * ends, and its exit status becomes the result. The ports have to start before the child's
 * environment is built, because the folder is read from this process's own environment.
 */
#include "sim/SimUsbHost.h"

#include "sim/SimUsbPort.h"
#include "sim/usb/SimUsbBus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::uint16_t Vendor = 0x16D0;
constexpr std::uint16_t ColdfireProduct = 0x0610;
constexpr std::uint16_t ESPProduct = 0x0612;
constexpr std::uint16_t HIDProduct = 0x0611;
const char* const PreloadLibrary = "libumockdev-preload.so.0";

// The device behind an emulated USB device: its serial number is the
// hexadecimal number at the start of the USB serial number, when there is one.
TSimOptions DeviceOptions(const TSimUsbHostDevice& hosted) {
    const TSimUsbDeviceProfile& profile = hosted.Profile;
    TSimOptions options = hosted.Device;
    // Every product other than the ESP one counts as ColdFire, the HID bootloader included.
    options.Peer = profile.ProductID == ESPProduct ? TSimPeer::ESP : TSimPeer::ColdFire;
    const std::string base = profile.SerialNumber.substr(0, profile.SerialNumber.find('_'));
    char* end = nullptr;
    const unsigned long number = std::strtoul(base.c_str(), &end, 16);
    // Taken only when the whole part before the underscore is hexadecimal and fits 32 bits:
    // "1A2B_x" gives 0x1A2B, which is 6699. Otherwise, as with "12XY", the number from the given
    // options stays.
    if (!base.empty() && base.size() <= 8 && end != nullptr && *end == '\0')
        options.SerialNumber = static_cast<std::uint32_t>(number);
    return options;
}

// The environment of the child: ours, with the testbed's folder and the
// preload library.
std::vector<std::string> ChildEnvironment(const std::string& testbedDir) {
    std::vector<std::string> result;
    // Old entries of both names are left out so that the child does not get duplicates; 13 and 11
    // are the lengths of the prefixes with their equals signs.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "UMOCKDEV_DIR=", 13) != 0 &&
            std::strncmp(*entry, "LD_PRELOAD=", 11) != 0)
            result.emplace_back(*entry);
    result.push_back("UMOCKDEV_DIR=" + testbedDir);
    result.push_back("LD_PRELOAD=" + SimUsbPreload(std::getenv("LD_PRELOAD")));
    return result;
}

// The result points into `texts`, which must outlive it and stay unchanged until the spawn. The
// null at the end is how exec-style calls find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

TSimUsbDeviceProfile SimUsbHostProfile(TSimUsbHostKind kind, const std::string& serialNumber) {
    TSimUsbDeviceProfile profile;
    profile.VendorID = Vendor;
    profile.Manufacturer = "Pramix";
    switch (kind) {
    case TSimUsbHostKind::ColdFire:
        profile.ProductID = ColdfireProduct;
        profile.Product = "Pramix ColdFire (emulated)";
        break;
    case TSimUsbHostKind::ESP:
        profile.ProductID = ESPProduct;
        profile.Product = "Pramix ESP (emulated)";
        break;
    case TSimUsbHostKind::Bootloader:
        profile.ProductID = HIDProduct;
        profile.HID = true;
        profile.Product = "Pramix Bootloader (emulated)";
        break;
    }
    profile.SerialNumber = serialNumber;
    return profile;
}

std::string SimUsbPreload(const char* inherited) {
    if (inherited == nullptr || *inherited == '\0')
        return PreloadLibrary;
    // A substring match, so an entry with a full path counts too. Otherwise "libasan.so" becomes
    // "libasan.so libumockdev-preload.so.0", with the inherited library still first.
    if (std::strstr(inherited, PreloadLibrary) != nullptr)
        return inherited;
    return std::string(inherited) + " " + PreloadLibrary;
}

// Returns at once, with `error` untouched, when the bus is already available.
void SimUsbHostRestartWithPreload(char** argv, std::string& error) {
    if (TSimUsbBus::Available())
        return;
    const std::string preload = SimUsbPreload(std::getenv("LD_PRELOAD"));
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The dynamic linker reads LD_PRELOAD only at program start, hence the new exec.
    // /proc/self/exe names the running binary whatever argv[0] or PATH say. A successful execv
    // does not return, so the next line is reached only on failure.
    execv("/proc/self/exe", argv);
    error = std::string("cannot restart with umockdev's preload library: ") + std::strerror(errno);
}

int RunWithSimUsbDevices(const std::vector<TSimUsbHostDevice>& devices, const std::string& program,
                         const std::vector<std::string>& arguments, std::string& error) {
    TSimUsbBus& bus = TSimUsbBus::Instance();
    // Declared before the ports, and so destroyed after them, because each port keeps a reference
    // to its device. The unique_ptr keeps that reference valid while the vector grows.
    std::vector<std::unique_ptr<TSimDevice>> simulated;
    std::vector<std::unique_ptr<TSimUsbPort>> ports;
    for (const TSimUsbHostDevice& hosted : devices) {
        simulated.push_back(std::make_unique<TSimDevice>(DeviceOptions(hosted)));
        TSimUsbPort::TSettings settings;
        settings.Profile = hosted.Profile;
        // A ColdFire device in its bootloader is the HID bootloader until
        // it starts its application.
        if (hosted.Device.Bootloader && hosted.Profile.ProductID != ESPProduct) {
            const std::string& serial = hosted.Profile.SerialNumber;
            settings.Profile = SimUsbHostProfile(TSimUsbHostKind::Bootloader, serial);
            settings.ApplicationProfile = SimUsbHostProfile(TSimUsbHostKind::ColdFire, serial);
        }
        settings.SerialAfterReset = hosted.SerialAfterReset;
        settings.ResetWriteUnconfirmed = hosted.ResetWriteUnconfirmed;
        settings.GlitchAfterCommands = hosted.GlitchAfterCommands;
        settings.GlitchMs = hosted.GlitchMs;
        ports.push_back(std::make_unique<TSimUsbPort>(*simulated.back(), bus, settings));
        ports.back()->Start();
    }
    // Creating the testbed set UMOCKDEV_DIR to its folder in our environment.
    const char* root = std::getenv("UMOCKDEV_DIR");
    if (root == nullptr) {
        error = "umockdev testbed has no folder";
        return -1;
    }
    std::vector<std::string> environment = ChildEnvironment(root);
    // By convention the first argument is the program's own name.
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environment);

    pid_t pid = 0;
    const int started =
        program.find('/') == std::string::npos
            ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data())
            : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (started != 0) {
        error = "cannot start " + program + ": " + std::strerror(started);
        return -1;
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait; the child is still running then, so
    // the wait is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Destroying a port stops its thread and unplugs its device, so no port is still using the bus
    // when it is emptied.
    ports.clear();
    bus.UnplugAll();
    // Follows the shell's convention: a child ended by signal 9 gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
