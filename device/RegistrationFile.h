#pragma once
// The registrations that processes of this machine hold on devices, kept in a
// small file of the state folder while they are open. A network device's is
// written before the CONNECT and removed after the DISCONN; a USB device's is
// written once the device's stream names the user and removed after its stop.
// A process that ended without its DISCONN or stop (killed) leaves its lines
// behind, and the next process that opens the same device ends that user for
// it (the DISCONN, or the switch to the user and its stop). Several processes
// share the file: every change takes an exclusive flock on a lock file beside
// it, and the file is replaced whole (written to a temporary file, renamed).

#include "base/ProcessIdentity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TPramix_Registration {
    std::string Device;       // IPv4 address of the device ("usb:" + serial number)
    std::string Endpoint;     // the tool's address as the CONNECT named it ("usb")
    std::uint16_t Port = 0;   // the tool's data server port as the CONNECT named it (USB: the user)
    std::uint8_t User = 0xFF; // the device's user number; 0xFF not known
    TProcessIdentity Process; // the process that holds the registration
    std::string NetworkSpace; // its network namespace: what its addresses mean
    bool operator==(const TPramix_Registration&) const = default;
};

class TPramix_RegistrationFile {
public:
    explicit TPramix_RegistrationFile(std::string path);

    // The file of the running program: "Registrations.txt" in its state folder.
    static TPramix_RegistrationFile& OfThisProgram();

    const std::string& Path() const { return FPath; }

    // Adds `registration`, or replaces the line of the same device, port and
    // process. False, with the reason in `error`, when the file cannot be written.
    bool Put(const TPramix_Registration& registration, std::string& error) const;
    // Removes the line of this device, port and process.
    bool Remove(const std::string& device, std::uint16_t port, const TProcessIdentity& process,
                std::string& error) const;
    // Takes out the lines of `device` in `networkSpace` whose process no
    // longer runs; the lines of running processes stay. Lines of ended
    // processes from a network namespace that no process uses any more are
    // dropped on the way.
    std::vector<TPramix_Registration> TakeOrphans(const std::string& device,
                                                  const std::string& networkSpace,
                                                  std::string& error) const;
    // Every line (lines that cannot be read are skipped).
    std::vector<TPramix_Registration> Read() const;

    // One line of the file, and back.
    static std::string Line(const TPramix_Registration& registration);
    static bool Parse(const std::string& line, TPramix_Registration& registration);

private:
    // Runs `change` on the lines under the lock and writes the result.
    bool Change(const std::function<void(std::vector<TPramix_Registration>&)>& change,
                std::string& error) const;
    bool Write(const std::vector<TPramix_Registration>& lines, std::string& error) const;

    const std::string FPath;
};
