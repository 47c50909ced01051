// What a firmware file is by its first bytes, and the refusal of a file of
// the other family's kind.

#include "firmware/FirmwareFileKind.h"

#include <gtest/gtest.h>

namespace {

// An ESP image header with `segments` segments, `size` bytes long.
std::string ESPHead(char segments, std::size_t size = 24) {
    // The count is appended as a single char, so a count of '\x00' stays in the header; as a C
    // string it would end the text and be lost.
    std::string head = std::string("\xE9", 1) + segments + std::string("\x02\x20", 2);
    // Pads with zeros up to the wanted length. A size below 4 would cut into the header bytes
    // themselves.
    head.resize(size, '\0');
    return head;
}

} // namespace

TEST(FirmwareFileKind, TellsTheKindFromTheFirstBytes) {
    struct TKindCase {
        const char* Name;
        std::string Head;
        EFirmwareFileKind Kind;
    };
    // The ESP cases stand on both sides of each limit: 3 and 16 segments pass, 0 and 17 do not,
    // and 23 bytes are refused where 24 are enough.
    const TKindCase cases[] = {
        {"an S-record line", "S00600004844521B\r\nS9030000FC\r\n", EFirmwareFileKind::SRecord},
        {"an ESP image of 3 segments", ESPHead('\x03'), EFirmwareFileKind::ESPImage},
        {"an ESP image of 16 segments", ESPHead('\x10'), EFirmwareFileKind::ESPImage},
        {"no segments", ESPHead('\x00'), EFirmwareFileKind::Other},
        {"17 segments", ESPHead('\x11'), EFirmwareFileKind::Other},
        {"shorter than an image header", ESPHead('\x03', 23), EFirmwareFileKind::Other},
        {"an S at the start of other text", "Some notes\n", EFirmwareFileKind::Other},
        {"empty", "", EFirmwareFileKind::Other},
    };
    for (const TKindCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FirmwareFileKindOf(c.Head), c.Kind);
    }
}

TEST(FirmwareFileKind, RefusesOnlyTheOtherFamilysKind) {
    struct TRefusalCase {
        EFirmwareFileKind Kind;
        bool Esp;
        std::string Text;
    };
    // A kind of the device's own family gives no text, and neither does Other, whichever family is
    // asked for.
    const TRefusalCase cases[] = {
        {EFirmwareFileKind::ESPImage, false,
         "This is not an S-record file (it looks like an ESP image)"},
        {EFirmwareFileKind::SRecord, true,
         "This is not an ESP image (it looks like an S-record file)"},
        {EFirmwareFileKind::SRecord, false, ""},
        {EFirmwareFileKind::ESPImage, true, ""},
        {EFirmwareFileKind::Other, false, ""},
        {EFirmwareFileKind::Other, true, ""},
    };
    for (const TRefusalCase& c : cases) {
        // Gives each pair its own number in a failure message: a kind of value 1 traces as 2
        // without Esp and as 3 with it.
        SCOPED_TRACE(static_cast<int>(c.Kind) * 2 + (c.Esp ? 1 : 0));
        EXPECT_EQ(WrongFileKindText(c.Kind, c.Esp), c.Text);
    }
}
