/*
 * Fills or drains a FIFO, held open at both ends by one descriptor, to switch what poll reports
 * for the node.
 */
#include "sim/usb/SimUsbNodeReadiness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The pipe's size: one write fills it, one read empties it.
constexpr int PipeSize = 4096;

} // namespace

TSimUsbNodeReadiness::TSimUsbNodeReadiness(const std::string& path) {
    if (unlink(path.c_str()) != 0 || mkfifo(path.c_str(), 0666) != 0 ||
        (FPipe = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0 ||
        fcntl(FPipe, F_SETPIPE_SZ, PipeSize) < 0) {
        // Kept before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (FPipe >= 0)
            close(FPipe);
        throw std::runtime_error("emulated device node " + path + ": " + reason);
    }
    // A new pipe is empty, hence writable, which matches FReady's initial true; so this call
    // passes the equality check and fills it.
    Set(false);
}

TSimUsbNodeReadiness::~TSimUsbNodeReadiness() {
    close(FPipe);
}

void TSimUsbNodeReadiness::Set(bool ready) {
    if (ready == FReady)
        return;
    FReady = ready;
    char bytes[PipeSize] = {};
    if (ready) {
        // The descriptor does not block: the loop ends once the pipe is empty.
        while (read(FPipe, bytes, sizeof bytes) > 0) {
        }
    } else {
        while (write(FPipe, bytes, sizeof bytes) > 0) {
        }
    }
}
