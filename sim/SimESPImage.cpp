/*
 * Keeps the received image and the programmed image apart. Chunk builds the first strictly in
 * sequence, Decrypt and Program act only when the caller's length equals what arrived, and
 * SwitchToUpdate needs a Program since the last switch. A refusal leaves the state as it was and
 * puts the reason in `violation`.
 */
#include "sim/SimESPImage.h"

bool TSimESPImage::Chunk(std::uint32_t offset, const std::string& data, std::string& violation) {
    if (offset == 0) {
        FImage.clear();
        FDecrypted = false;
    } else if (offset != FImage.size()) {
        violation = std::string(offset > FImage.size() ? "gap" : "overlap") + ": chunk at offset " +
                    std::to_string(offset) + ", image received up to " +
                    std::to_string(FImage.size());
        return false;
    }
    FImage += data;
    return true;
}

bool TSimESPImage::LengthMatches(const char* command, std::uint32_t length,
                                 std::string& violation) const {
    // The zero test keeps an empty image from matching length 0.
    if (length != 0 && length == FImage.size())
        return true;
    violation = std::string(command) + " with length " + std::to_string(length) +
                ", image received " + std::to_string(FImage.size());
    return false;
}

bool TSimESPImage::Decrypt(std::uint32_t length, std::string& violation) {
    if (!LengthMatches("decrypt", length, violation))
        return false;
    FDecrypted = true;
    return true;
}

bool TSimESPImage::Program(std::uint32_t length, std::string& violation) {
    if (!LengthMatches("program", length, violation))
        return false;
    // A copy, so a new image starting at offset 0 changes neither the programmed one nor its
    // pending switch.
    FProgrammed = FImage;
    FSwitchPending = true;
    return true;
}

bool TSimESPImage::SwitchToUpdate(std::string& violation) {
    if (!FSwitchPending) {
        violation = "switch to the update partition without a programmed image";
        return false;
    }
    FSwitchPending = false;
    FPartition = TSimPartition::Update;
    return true;
}
