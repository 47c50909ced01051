#pragma once
// The update side of a simulated ESP device: the image that arrives in chunks
// at their offsets (over USB) or as a block transfer (over the network), its
// decryption, the image programmed into the update partition, and the
// partition the device runs. Not thread-safe: the owning device guards it.

#include <cstdint>
#include <string>

enum class TSimPartition { Update, Factory };

class TSimESPImage {
public:
    // A piece of the image at `offset`: offset 0 starts a new image, any other
    // offset continues the image where it ends. False with the reason in
    // `violation` for a gap or an overlap; nothing is stored then.
    bool Chunk(std::uint32_t offset, const std::string& data, std::string& violation);
    // 85 27: the image received is decrypted when `length` is its length.
    bool Decrypt(std::uint32_t length, std::string& violation);
    // The device decrypts an image that arrived as an encrypted block itself.
    void MarkDecrypted() { FDecrypted = true; }
    // 85 30: programs the image received when `length` is its length.
    bool Program(std::uint32_t length, std::string& violation);
    // 85 32: runs the image programmed last; false when none waits.
    bool SwitchToUpdate(std::string& violation);
    // 85 31: runs the factory firmware.
    void SwitchToFactory() { FPartition = TSimPartition::Factory; }

    const std::string& Image() const { return FImage; }
    const std::string& Programmed() const { return FProgrammed; }
    bool Decrypted() const { return FDecrypted; }
    TSimPartition Partition() const { return FPartition; }

private:
    bool LengthMatches(const char* command, std::uint32_t length, std::string& violation) const;

    std::string FImage;      // as received
    std::string FProgrammed; // in the update partition
    bool FDecrypted = false;
    bool FSwitchPending = false; // programmed since the last switch
    TSimPartition FPartition = TSimPartition::Update;
};
