#pragma once
// The configuration items of ESP devices in their non-volatile storage (NVS):
// which record field each item holds, the commands that read and write them,
// and the order in which a configuration write sends them.

#include "firmware/FlashVariables.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TNVSKind : std::uint8_t { Integer = 'i', String = 's' };

struct TNVSItem {
    TNVSKind Kind;
    std::uint8_t Number;
    std::uint16_t ChangedBit;  // the PramixChanged bit that makes a write send it
    const char* FailedMessage; // shown when writing it fails
    bool UsbOnly;              // the password: read and written over USB only
    const char* Field;         // the record field it holds, for messages
};

// Every item in the order in which a configuration write sends them.
const std::vector<TNVSItem>& NVSItemsInWriteOrder();

// The integer items in the order in which a configuration read asks for them:
// 0 ... 10, item 1 only over USB.
std::vector<std::uint8_t> NVSIntegerReadOrder(bool overUsb);

// Commands of the firmware tools interpreter.
std::string NVSReadIntegerCmd(std::uint8_t number);                          // 85 45 69 nr
std::string NVSReadStringCmd(std::uint8_t number);                           // 85 45 73 nr
std::string NVSWriteIntegerCmd(std::uint8_t number, std::int32_t value);     // 85 25 69 nr + 4 LE
std::string NVSWriteStringCmd(std::uint8_t number, const std::string& text); // 85 25 73 nr + text
std::string NVSClearCmd();                                                   // 85 24

// The value of an integer item taken from the record (-1 for an unknown item), and the record
// filled from an integer item that was read (items 2-4 also set the address text, empty for -1, and
// its raw bytes; item 5 also sets HardFeature).
std::int32_t NVSIntegerOf(const TPramix_FlashVariables& record, std::uint8_t number);
void ApplyNVSInteger(TPramix_FlashVariables& record, std::uint8_t number, std::int32_t value);

// A string item as read: a text that starts with the byte 00 is empty.
std::string NVSStringValue(const std::string& text);
// The nick name as read: as NVSStringValue, and a later byte 00 cuts it.
std::string NVSNickName(const std::string& text);

// The text of a string item to write; an empty nick name is written as the
// single byte 00.
std::string NVSStringOf(const TPramix_FlashVariables& record, std::uint8_t number);

// One item that a configuration write sends.
struct TNVSWrite {
    TNVSItem Item;
    std::string Command;
    std::string LogText; // the log line; the password is never in it
};

// The writes for the record's Changed bits in write order. The password is
// left out unless the device is attached by USB.
std::vector<TNVSWrite> NVSWritePlan(const TPramix_FlashVariables& record, bool overUsb);

// The log lines of an integer read and of the writes; the password is never in them.
std::string NVSReadIntegerLogText(std::uint8_t number, std::int32_t value);
std::string NVSWriteIntegerLogText(std::uint8_t number, std::int32_t value);
std::string NVSWriteStringLogText(std::uint8_t number, const std::string& text);

// True for an ESP host name: at most 40 characters of a-z, A-Z, 0-9 and "-".
bool IsValidHostNameESP(const std::string& hostName);
