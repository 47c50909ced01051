#include "firmware/FirmwareFileRead.h"

#include "firmware/FirmwareResult.h"

#include "base/NumberFormat.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every way out.
struct TFileDescriptor {
    int fd;
    ~TFileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return " (a folder)";
    if (S_ISFIFO(mode))
        return " (a FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return " (a device)";
    if (S_ISSOCK(mode))
        return " (a socket)";
    return "";
}

} // namespace

TFirmwareFileRead ReadFirmwareFile(const std::string& fileName, std::uint64_t limit,
                                   const std::string& what, const std::function<bool()>& canceled) {
    TFirmwareFileRead read;
    const auto refuse = [&](std::int32_t result, const std::string& text) {
        read.Result = result;
        read.Error = text;
        read.Bytes.clear();
        return read;
    };
    const auto opening = [&](const std::string& reason) {
        return refuse(PramixFW::FileNotFound, "Error on opening file: " + fileName + " " + reason);
    };
    // Without O_NONBLOCK the open of a FIFO waits for a writer; the kind of
    // the file is then judged on what was opened, not on the name.
    const TFileDescriptor file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        return opening(std::strerror(errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return opening(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return opening("is not a regular file" + KindOf(status.st_mode));
    const auto tooLarge = [&] {
        return refuse(PramixFW::NotAFirmwareFile,
                      "Not a firmware file: " + fileName + " is larger than any " + what +
                          " can be (" + FormatByteSize(static_cast<std::int64_t>(limit)) + ")");
    };
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        return tooLarge();
    read.Bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::string piece(FirmwareFilePiece, '\0');
    for (;;) {
        if (canceled && canceled())
            return refuse(PramixFW::Canceled, "Canceled by user");
        const ssize_t count = ::read(file.fd, piece.data(), piece.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return opening(std::strerror(errno));
        if (count == 0)
            break;
        read.Bytes.append(piece, 0, static_cast<std::size_t>(count));
        // A file that grows while it is read stops at the bound too.
        if (read.Bytes.size() > limit)
            return tooLarge();
    }
    return read;
}
