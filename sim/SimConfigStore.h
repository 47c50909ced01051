#pragma once
// The configuration memory of a simulated device: the 80-byte configuration
// block in the flash of a ColdFire device (0x0007F000), and the numbered
// integer and string items in the non-volatile storage (NVS) of an ESP device.
// It answers the device commands that read and write them and can refuse a
// chosen write on purpose. Thread-safe: every operation takes the object's lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// What a configuration command gives back.
struct TSimConfigAnswer {
    bool Refused = false; // the device refuses the command
    std::string Data;     // answer bytes; empty: none
    // For an NVS read: the item kind ('i', 's') in the low byte and the
    // number in the high byte of the answer frame's word; 0 for tools data.
    std::uint16_t NVSWord = 0;
};

class TSimConfigStore {
public:
    static constexpr std::uint32_t FlashAddress = 0x0007F000;
    static constexpr std::size_t BlockSize = 80;

    // `esp`: NVS items; otherwise the ColdFire block.
    TSimConfigStore(bool esp, std::uint32_t serialNumber, const std::string& address,
                    std::uint32_t password);

    // The answer to a command it knows (85 40, 85 22, 85 24, 85 25, 85 45);
    // none for any other command.
    std::optional<TSimConfigAnswer> Command(const std::string& command);

    // The ColdFire block as stored.
    std::string Block() const;
    void SetBlock(const std::string& block);
    // An ESP item; none when it is not stored (never written or cleared).
    std::optional<std::int32_t> Integer(std::uint8_t number) const;
    std::optional<std::string> String(std::uint8_t number) const;
    void SetInteger(std::uint8_t number, std::int32_t value);
    void SetString(std::uint8_t number, const std::string& text);

    // Refuses the n-th write command from now (block write, NVS write or
    // clear, counting from 1); 0 refuses none.
    void RefuseWrite(std::uint32_t n);
    // Write commands carried out (refused ones are not counted).
    std::uint32_t Writes() const;

private:
    bool TakeRefusal();

    const bool FESP;
    mutable std::mutex FLock;
    std::string FBlock;
    std::map<std::uint8_t, std::int32_t> FIntegers;
    std::map<std::uint8_t, std::string> FStrings;
    std::uint32_t FRefuseIn = 0;
    std::uint32_t FWrites = 0;
};
