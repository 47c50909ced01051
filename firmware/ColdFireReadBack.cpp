/*
 * Splits address ranges into reads and compares the answers with the image, first with many reads
 * in flight where the link allows it, then one at a time for whatever is left. Both ways share one
 * list of reads and the index of the first unconfirmed one, so a change of method neither skips
 * nor repeats a confirmed read. FStrayAnswers carries over from the first way to the second: it
 * tells that a difference may come from an old answer and deserves one more read.
 */
#include "firmware/ColdFireReadBack.h"

#include "firmware/FirmwareResult.h"

#include "base/HexText.h"

#include <algorithm>
#include <limits>

namespace {

std::string Address(std::uint32_t address) {
    return "0x" + IntToHex(address, 8);
}

} // namespace

std::vector<TSRecordRange> TColdFireReadBack::ReadableRanges(const TColdFireImage& image,
                                                             bool passwordReadable) {
    const TSRecordRange staged{image.First(), image.Last()};
    if (passwordReadable || staged.last < PasswordFirst || staged.first > PasswordLast)
        return {staged};
    std::vector<TSRecordRange> ranges;
    if (staged.first < PasswordFirst)
        ranges.push_back({staged.first, PasswordFirst - 1});
    if (staged.last > PasswordLast)
        ranges.push_back({PasswordLast + 1, staged.last});
    return ranges;
}

bool TColdFireReadBack::SkipsPassword(const TColdFireImage& image,
                                      const std::vector<TSRecordRange>& ranges) {
    // Without this test an image that does not reach the password bytes would count as skipping
    // them, since no range covers them.
    if (image.Last() < PasswordFirst || image.First() > PasswordLast)
        return false;
    return std::none_of(ranges.begin(), ranges.end(), [](const TSRecordRange& range) {
        return range.first <= PasswordFirst && range.last >= PasswordLast;
    });
}

TReadBackResult TColdFireReadBack::Compare(const TColdFireImage& image,
                                           const std::vector<TSRecordRange>& ranges,
                                           std::size_t firstReads, TReadBackDifference difference) {
    std::vector<TRead> reads;
    for (const TSRecordRange& range : ranges)
        for (std::uint64_t at = range.first; at <= range.last;) {
            const auto count = static_cast<std::uint8_t>(
                std::min<std::uint64_t>(TColdFireTransfer::MaxReadCount, range.last - at + 1));
            reads.push_back({static_cast<std::uint32_t>(at), count});
            at += count;
        }
    FFellBack = false;
    FStrayAnswers = false;
    TReadBackResult result;
    std::size_t at = 0;
    if (FLink.ReadsInFlight()) {
        FLink.AnswersLost(); // a clearing before the first read loses nothing of it
        // Each pass resumes at the first unconfirmed read. With RingRestarts at 2 there are at
        // most three passes: a clearing that ends the third one leaves the rest to single reads.
        for (std::size_t restarts = 0;; ++restarts) {
            FRingCleared = false;
            at = ReadInFlight(image, reads, at, firstReads, difference, result);
            if (result.Kind != TReadBackResult::TKind::Equal)
                return result;
            // Reads left over without a cleared ring mean that ReadInFlight fell back, so no
            // further pass is tried.
            if (!FRingCleared || at == reads.size())
                break;
            if (restarts == RingRestarts) {
                FFellBack = true;
                break;
            }
            FLink.Log("ReadBack: reads in flight again from " + Address(reads[at].address));
        }
    }
    if (at < reads.size() && FLink.ReadsInFlight())
        FLink.Log("ReadBack: one read at a time from " + Address(reads[at].address));
    // Takes over at the first unconfirmed read, which is the very first one on a link without
    // reads in flight.
    for (; at < reads.size(); ++at) {
        result = ReadOne(image, reads[at]);
        if (result.Kind != TReadBackResult::TKind::Equal)
            return result;
    }
    return {};
}

// Works as a sliding window: reads before `confirmed` have matched, those from `confirmed` up to
// `next` are in flight, and `inFlight` is the sum of their counts. `result` is set only for a
// failed send or a final difference; otherwise it stays Equal and the returned index tells Compare
// where to go on.
std::size_t TColdFireReadBack::ReadInFlight(const TColdFireImage& image,
                                            const std::vector<TRead>& reads, std::size_t start,
                                            std::size_t firstReads, TReadBackDifference difference,
                                            TReadBackResult& result) {
    std::size_t next = start;
    std::size_t confirmed = start;
    std::uint64_t inFlight = 0; // bytes asked for and not yet confirmed
    std::string arrived;        // answers taken, not yet confirmed
    std::uint64_t lastArrival = FLink.TickCount();
    bool cleared = false; // the device cleared its ring, answers may be lost
    const auto fallBack = [&](const std::string& why, bool late) {
        FLink.Log("ReadBack: " + why + " at " + Address(reads[confirmed].address) + " (" +
                  std::to_string(next - confirmed) + " reads in flight)");
        // If more bytes arrived than were asked for, this unsigned difference wraps to a huge
        // number; Discard then waits until the line is quiet and marks stray answers.
        Discard(inFlight - arrived.size(), late);
        FFellBack = true;
        return confirmed;
    };
    while (confirmed < reads.size()) {
        // Nothing is sent after a clearing until its outcome is known. With `firstReads` at 8,
        // eight reads leave and the ninth waits until all eight are confirmed; from then on only
        // the window limits count. A restart probes again, because both counts start from `start`.
        while (!cleared && next < reads.size() && next - confirmed < WindowReads &&
               inFlight + reads[next].count <= WindowBytes &&
               (confirmed - start >= firstReads || next - start < firstReads)) {
            if (FLink.SendRead(reads[next].address, reads[next].count) != PramixFW::NoError) {
                result = {TReadBackResult::TKind::ReadFailed,
                          reads[next].address,
                          0,
                          0,
                          reads[next].count,
                          FLink.LastResult()};
                return confirmed;
            }
            inFlight += reads[next].count;
            ++next;
        }
        const std::string data = FLink.TakeAnswers();
        if (!data.empty()) {
            arrived += data;
            lastArrival = FLink.TickCount();
        }
        // The device cleared its ring: answers confirmed before came before
        // it. Those taken since count only when every answer in flight comes
        // (a lost answer cannot be told from an answer to a later read); when
        // they stop short, they are thrown away and the reads go on again.
        if (FLink.AnswersLost() && !cleared) {
            cleared = true;
            FLink.Log("ReadBack: the device cleared its send buffer at " +
                      Address(reads[confirmed].address) + " (" + std::to_string(next - confirmed) +
                      " reads in flight)");
        }
        if (cleared && arrived.size() < inFlight) {
            if (data.empty() && FLink.TickCount() - lastArrival >= LateAfterMs) {
                FLink.Log("ReadBack: " + std::to_string(arrived.size()) +
                          " bytes of answers thrown away");
                FStrayAnswers = true;
                FRingCleared = true;
                return confirmed;
            }
            if (data.empty())
                FLink.Pause(1);
            continue;
        }
        cleared = false;
        // Answers are cut by length, not by how they arrive: 300 bytes for two reads of 255
        // confirm the first and leave 45 bytes waiting for the rest of the second.
        while (confirmed < next && arrived.size() >= reads[confirmed].count) {
            const TRead& read = reads[confirmed];
            const TReadBackResult checked = Check(image, read, arrived.substr(0, read.count));
            // The caller takes the first difference as the outcome, so the remaining answers are
            // cleared away and no second read is made.
            if (checked.Kind != TReadBackResult::TKind::Equal &&
                difference == TReadBackDifference::Final) {
                FLink.Log("ReadBack: answer differs at " + Address(checked.Address));
                Discard(inFlight - arrived.size(), false);
                result = checked;
                return confirmed;
            }
            // A difference may also be an answer out of step: it is read again.
            if (checked.Kind != TReadBackResult::TKind::Equal)
                return fallBack("answer differs", false);
            arrived.erase(0, read.count);
            inFlight -= read.count;
            Confirmed(read);
            ++confirmed;
        }
        if (confirmed == reads.size())
            break;
        // No read is open, so these bytes belong to none, and the pairing of answers with reads
        // can no longer be relied on.
        if (confirmed == next && !arrived.empty())
            return fallBack("more bytes than asked for", false);
        if (data.empty()) {
            // The time runs from the last arrival of any data, not from the sending of a read, so
            // a long window is not late while bytes keep coming.
            if (FLink.TickCount() - lastArrival >= LateAfterMs)
                return fallBack("answer late", true);
            FLink.Pause(1);
        }
    }
    return confirmed;
}

// With `late` set it takes what is there once and returns. Otherwise the quiet time starts again
// with each arrival, so the wait can last longer than LateAfterMs in total.
void TColdFireReadBack::Discard(std::uint64_t bytes, bool late) {
    std::uint64_t discarded = 0;
    std::uint64_t lastArrival = FLink.TickCount();
    for (;;) {
        const std::string data = FLink.TakeAnswers();
        discarded += data.size();
        if (!data.empty())
            lastArrival = FLink.TickCount();
        // A late answer has had its time: what is there now is all there is.
        if (late || discarded >= bytes || FLink.TickCount() - lastArrival >= LateAfterMs)
            break;
        if (data.empty())
            FLink.Pause(1);
    }
    // Answers that did not come may still come, and answers that were not
    // asked for may have more behind them: either may be taken for the
    // answer of a read one at a time.
    FStrayAnswers = discarded != bytes;
    if (discarded > 0)
        FLink.Log("ReadBack: " + std::to_string(discarded) + " bytes of answers thrown away");
}

TReadBackResult TColdFireReadBack::ReadOne(const TColdFireImage& image, const TRead& read) {
    const auto attempt = [&]() -> TReadBackResult {
        const std::string data = FLink.Read(read.address, read.count);
        // A short or long answer counts as a failed read and is not compared.
        if (data.size() == read.count)
            return Check(image, read, data);
        std::int32_t code = FLink.LastResult();
        // The link may report no error although the length was wrong; ReadFailed must not carry
        // NoError as its code.
        if (code == PramixFW::NoError)
            code = PramixFW::ReadError;
        return {TReadBackResult::TKind::ReadFailed, read.address, 0, 0, read.count, code};
    };
    TReadBackResult result = attempt();
    if (result.Kind == TReadBackResult::TKind::Differs && FStrayAnswers) {
        // The answer may have been a stray one: once all is quiet, read again.
        FLink.Log("ReadBack: difference at " + Address(result.Address) + " -> read again");
        // No real count reaches this maximum, so the wait ends only after a quiet LateAfterMs.
        // Discard then leaves FStrayAnswers set, which is why it is reset afterwards: a second
        // difference is final.
        Discard(std::numeric_limits<std::uint64_t>::max(), false);
        FStrayAnswers = false;
        result = attempt();
    }
    if (result.Kind == TReadBackResult::TKind::Equal)
        Confirmed(read);
    return result;
}

TReadBackResult TColdFireReadBack::Check(const TColdFireImage& image, const TRead& read,
                                         const std::string& data) const {
    for (std::uint32_t i = 0; i < read.count; ++i) {
        // The cast keeps a byte such as 0xFF at 255 where char is signed, so that it matches the
        // unsigned file byte.
        const auto device = static_cast<std::uint8_t>(data[i]);
        const std::uint8_t file = image.ByteAt(read.address + i);
        if (device != file)
            return {TReadBackResult::TKind::Differs, read.address + i, device, file, read.count, 0};
    }
    return {};
}

// Runs once for a read that matched, with its byte count, so the count and the progress cover
// compared bytes only, not those thrown away.
void TColdFireReadBack::Confirmed(const TRead& read) {
    FLink.AddTransmitted(read.count);
    FLink.Progress(pkAdvance, read.count);
}
