#pragma once
// The 80-byte configuration block of ColdFire devices (flash address
// 0x0007F000): decoding into the configuration record and building the block
// to write back. Over the network only the first 76 bytes are read and
// written, so the password there is out of reach.

#include "device/CommandLogText.h"
#include "firmware/FlashVariables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace PramixFlashCF {
constexpr std::uint32_t Address = 0x0007F000;
constexpr std::size_t Size = 80;        // over USB
constexpr std::size_t NetworkSize = 76; // over the network, without the password
constexpr std::size_t NickNameSize = 40;
// Offsets of the fields; all numbers big-endian, addresses in dotted order.
constexpr std::size_t NickName = 0;
constexpr std::size_t Uninterpreted = 40; // 8 bytes, written back as read
constexpr std::size_t SerialNumber = 48;
constexpr std::size_t IPAddress = 52;
constexpr std::size_t SubnetMask = 56;
constexpr std::size_t Gateway = 60;
constexpr std::size_t TCPPort = 64;
constexpr std::size_t HardFeature = 66;
constexpr std::size_t CANRxID = 68;
constexpr std::size_t CANTxID = 72;
constexpr std::size_t Password = 76;
} // namespace PramixFlashCF

// Fills the record from a block of 76 or 80 bytes (the password only from 80)
// and marks it valid. A port other than 1024 becomes 1024 and is marked
// changed. False, with the record untouched, for a block shorter than 76 bytes.
bool DecodeFlashCF(TPramix_FlashVariables& record, const std::string& block);

// The block to write: the block that was read, with the fields whose Changed
// bit is set taken from the record. A field the user did not change keeps the
// bytes that were read, so an address that is not set (FF FF FF FF) stays so.
// A read block shorter than 80 bytes is filled up with FF.
std::string EncodeFlashCF(const TPramix_FlashVariables& record, const std::string& readBlock);

// The 40 bytes of a nick name: empty gives 40 x FF; a shorter one ends with
// 00 (unless it already does) and is filled up with FF; a longer one is cut.
std::string EncodeNickNameCF(const std::string& nickName);

// The 4 bytes of an address text: empty gives FF FF FF FF ("not set"), a text
// that is no dotted address 00 00 00 00.
std::string EncodeAddressCF(const std::string& text);

// The hardware-feature code of a block (at least 68 bytes).
std::uint16_t FlashCFHardFeature(const std::string& block);

// Accepts a block's hardware-feature code when IsValidHardFeature; otherwise
// sets its two bytes to FF FF ("not set") and returns false.
bool CheckFlashCFHardFeature(std::string& block);

// Hexadecimal dump of a block for the log, the password bytes replaced by
// PramixPasswordPlaceholder.
std::string FlashCFDumpText(const std::string& block);

// True for a nick name that the block and the USB serial number can carry: at
// most 40 characters, none of ",", ".", ":" and no byte 00 or FF.
bool IsValidNickNameCF(const std::string& nickName);
