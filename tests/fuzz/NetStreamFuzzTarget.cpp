// Arbitrary bytes through the parsers of a network device's data stream
// (ColdFire blocks or ESP report frames), read by read as the data server's
// connection thread hands them over. The bytes kept for the next read must be
// the start of a block or frame that a device can send: after garbage, a
// header out of step or a cut frame the parser resynchronises. A run that
// keeps anything else aborts.
//
// The first input byte selects options: bit 0 an ESP peer (else ColdFire),
// bit 1 low-level log, bit 2 the reopen mark before the first read, bit 3 the
// input sent 64 times over (a long stream), bits 4-7 the length of one read
// (16 bytes times the value; 0: all at once).
#include "device/CDCHeader.h"
#include "device/ESPReport.h"
#include "net/NetStreamParser.h"
#include "net/NetworkDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int LongStreamRepeats = 64;

// What a parser keeps must be the start of a block or frame that a device can
// send: a ColdFire header (once complete) whose Size fits the send ring, or
// an ESP frame shorter than the largest one, beginning with the magic.
bool KeptBytesArePlausible(const std::string& kept, bool esp) {
    if (esp)
        return kept.size() < ReportMaxLength &&
               (kept.size() < ReportMagic.size() || kept.compare(0, 4, ReportMagic) == 0);
    if (kept.size() < CDCHeaderLength)
        return true;
    TCDCHeaderBlock header;
    return ParseCDCHeader(header, kept) == 0 &&
           header.Size <= TPramix_NetStreamParser::MaxColdFireBlockSize(header) &&
           kept.size() < CDCHeaderLength + header.Size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const TLogID log = LogCreate(); // never opened: the logs are closed
    const std::uint8_t options = data[0];
    const bool esp = (options & 1) != 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string stream = input;
    if ((options & 8) != 0)
        for (int i = 1; i < LongStreamRepeats; ++i)
            stream += input;

    TPramix_NetworkDevice device(log, 1, "127.0.0.1", "");
    device.SetLowLevelLog((options & 2) != 0);
    TPramix_NetStreamParser parser(device);
    if ((options & 4) != 0)
        parser.MarkReconnected(false);
    const std::size_t readLength = std::size_t{16} * (options >> 4u);
    for (std::size_t pos = 0; pos < stream.size();) {
        const std::size_t length =
            readLength == 0 ? stream.size() : std::min(readLength, stream.size() - pos);
        const std::string bytes = parser.TakeRemaining(stream.substr(pos, length));
        if (esp)
            parser.ParseESPStream(bytes);
        else
            parser.ParseColdFireStream(bytes);
        if (!KeptBytesArePlausible(parser.RemainingData(), esp))
            std::abort(); // bytes held that no block or frame can need
        pos += length;
    }
    return 0;
}
