#pragma once
// The reader of an ESP device's stream: a continuous byte stream of report
// frames (tReport), each naming its user (1 to 4) and its position BufferPtr in
// the device's send ring. One read step cuts what the channel delivered into
// frames (a frame may span reads; garbage before a header is dropped), routes
// each frame to the device object of its user (completing the login of users
// that joined), checks its position against the expected one, and writes it
// into that object's receive buffer (report data) or its text into the tools
// buffer (tools data). Users the device still serves but no object owns any
// more are disconnected.
//
// Runs on the connection thread (or on the owner's thread in tools context).

#include "device/ESPReport.h"
#include "usb/UsbStreamReader.h"

#include <cstdint>
#include <string>
#include <vector>

class TPramix_UsbThread;
class TPramix_UsbUser;

class TPramix_UsbESPReader : public TPramix_UsbStreamReader {
public:
    static constexpr std::uint32_t ReadLength = 1024;
    static constexpr std::uint32_t FormatError = 74;

    explicit TPramix_UsbESPReader(TPramix_UsbThread& thread);

    // ReadESP: true when the step read nothing, failed, or delivered a frame.
    bool ReadStep() override;
    // Routes bytes read from the stream; true when a frame was delivered.
    bool Route(const std::uint8_t* bytes, std::size_t count);

private:
    enum class TFrameResult { Delivered, Dropped };

    void ReadESPNoReceive();
    // One pass of the assembling loop; false when more bytes are needed.
    bool AssembleOne(const std::uint8_t* bytes, std::size_t count, std::size_t& p, bool& delivered);
    void Take(const std::uint8_t* bytes, std::size_t count, std::size_t& p, std::size_t k);
    void DropBeforeMagic(std::size_t m);
    // Handles the frame of `length` bytes at the start of the pending bytes;
    // `cutOff`: it was cut off, and a magic in its values starts the next one.
    bool HandleFrame(std::size_t length, bool cutOff);
    // Routes the frame that waited for what follows it, after a pause.
    void RouteAwaitingFrame();
    TPramix_UsbUser* AssignUser(std::uint8_t& user, const tReport& frame);
    void Orphaned(std::uint8_t user);
    bool Accepted(const tReport& frame, std::uint8_t user, TPramix_UsbUser& target);
    void DeliverReport(const tReport& frame, const std::string& bytes, std::uint8_t user,
                       TPramix_UsbUser& target);
    void DeliverTools(const tReport& frame, TPramix_UsbUser& target);
    void HardFeatureReceived(std::uint32_t feature);
    void Confirm(const tReport& frame, TPramix_UsbUser& target);
    void MeasurementSettings(const tReport& frame, TPramix_UsbUser& target);
    void DisconnectOrphans();
    void FormatErrorOccurred(const std::string& text);
    bool Reconnecting() const;
    void SkipFrame(const tReport& frame);
    // Removes `frame`'s bytes from the pending bytes.
    void DropFrame(const tReport& frame);
    static void WriteReceive(TPramix_UsbUser& target, const std::string& bytes);

    TPramix_UsbThread& FThread;
    std::string FPending; // bytes of the frame being assembled
    std::vector<std::string> FMissingDisconnects;
    bool FFirstReceive = true;
    // The pending bytes begin with a whole frame whose values hold the magic
    // and after which too few bytes arrived to tell whether it was cut off.
    bool FAwaitingFrameEnd = false;
    std::uint64_t FLoginWaitStart = 0;
};
