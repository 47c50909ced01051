#pragma once
// Reads a ColdFire device's flash back and compares it with what an update
// programs there, with several memory reads (85 40) in flight: the next reads
// leave while earlier answers are still on their way, and the answers are
// taken in order by their lengths. An answer that is late, or bytes that do
// not fit the reads sent, end the reads in flight: from the first address not
// yet confirmed on, the comparison goes on one read at a time, so that a
// device that answers only one read at a time is still compared correctly.

#include "firmware/ColdFireTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

// How a comparison ended.
struct TReadBackResult {
    enum class TKind { Equal, Differs, ReadFailed };
    TKind Kind = TKind::Equal;
    // Differs: the first differing address with the device's and the file's
    // byte. ReadFailed: the read that failed and the result code.
    std::uint32_t Address = 0;
    std::uint8_t DeviceByte = 0;
    std::uint8_t FileByte = 0;
    std::uint8_t Count = 0;
    std::int32_t Result = 0;
};

class TColdFireReadBack {
public:
    // What is in flight at most. The device keeps what it sends in a ring of
    // 128 KiB per connection and empties it into its stream at every block;
    // the ring holds the answers still asked for (never more than this
    // window) and the reports of one stream interval, as the tool takes its
    // stream continuously. 450 reads of up to 255 bytes (114,750 bytes) leave
    // 16,322 bytes of the ring to the reports and framing of one interval, and read
    // a 448 KiB application in four stream blocks. A device whose reports
    // take more clears its ring and says so in its next block: unless every
    // answer in flight comes all the same, the answers taken since are thrown
    // away once all is quiet and the reads go on in flight from the first
    // unconfirmed address (one at a time after RingRestarts clearings).
    static constexpr std::size_t WindowReads = 450;
    static constexpr std::uint32_t RingBytes = 128 * 1024;
    static constexpr std::uint32_t WindowBytes = WindowReads * TColdFireTransfer::MaxReadCount;
    static_assert(RingBytes - WindowBytes >= 16000);
    static constexpr std::size_t RingRestarts = 2;
    // An answer that has not begun to arrive after this long is late.
    static constexpr std::uint32_t LateAfterMs = 1000;

    // The password bytes at the end of the configuration block.
    static constexpr std::uint32_t PasswordFirst = 0x0007F04C;
    static constexpr std::uint32_t PasswordLast = 0x0007F04F;

    explicit TColdFireReadBack(TColdFireTransfer::TLink& link) : FLink(link) {}

    // The addresses of the staged range of `image` (the file's bytes and the
    // erased gaps between them) that can be read on a link: all of them, or
    // without the password bytes.
    static std::vector<TSRecordRange> ReadableRanges(const TColdFireImage& image,
                                                     bool passwordReadable);
    // True when `image` programs password bytes that `ranges` leaves out.
    static bool SkipsPassword(const TColdFireImage& image,
                              const std::vector<TSRecordRange>& ranges);

    // A comparison that expects a difference early (a new firmware) sends
    // this many reads first and opens the window once they are confirmed.
    static constexpr std::size_t ProbeReads = 8;

    // Compares `ranges` of the device's memory with `image`, stopping at the
    // first difference; one progress step and transmitted-byte count per
    // confirmed read. `firstReads`: the reads in flight until the first of
    // them are confirmed.
    TReadBackResult Compare(const TColdFireImage& image, const std::vector<TSRecordRange>& ranges,
                            std::size_t firstReads = WindowReads,
                            TReadBackDifference difference = TReadBackDifference::ReadAgain);
    // True when the last comparison went on one read at a time.
    bool FellBack() const { return FFellBack; }

private:
    struct TRead {
        std::uint32_t address;
        std::uint8_t count;
    };
    // A difference in `data` of `read`, or none (Equal).
    TReadBackResult Check(const TColdFireImage& image, const TRead& read,
                          const std::string& data) const;
    TReadBackResult ReadOne(const TColdFireImage& image, const TRead& read);
    // Sends and takes the reads from `start` on while they stay in step;
    // returns the index of the first read not confirmed.
    std::size_t ReadInFlight(const TColdFireImage& image, const std::vector<TRead>& reads,
                             std::size_t start, std::size_t firstReads,
                             TReadBackDifference difference, TReadBackResult& result);
    // Waits for the answers still in flight (`bytes` of them), at most until
    // nothing has arrived for LateAfterMs, and throws them away; `late`: takes
    // only what is there.
    void Discard(std::uint64_t bytes, bool late);
    void Confirmed(const TRead& read);

    TColdFireTransfer::TLink& FLink;
    bool FFellBack = false;
    // Answers in flight were given up before they came.
    bool FStrayAnswers = false;
    // The device cleared its send ring while reads were in flight.
    bool FRingCleared = false;
};
