// The checks of an ESP image before the device is opened.

#include "firmware/ESPImage.h"
#include "common/TempDir.h"
#include "firmware/ESPAppImageMaker.h"
#include "firmware/FirmwareResult.h"
#include "firmware/SessionTestKit.h"

#include "device/CaseName.h"
#include "net/NetworkDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct TImageCase {
    const char* name;
    std::string content;
    std::int32_t result;
    const char* message;
};

class ESPImageCheck : public testing::TestWithParam<TImageCase> {};

// The same file goes through the session's check, which reports a message, and through
// LoadESPImage, whose result may be milder.
TEST_P(ESPImageCheck, RefusesWhatIsNoESPImage) {
    TTempDir files;
    const std::string path = files.Write("image.bin", GetParam().content);
    TSessionUnderTest t;
    EXPECT_EQ(t.Session->CheckESPImage(path), GetParam().result);
    EXPECT_TRUE(t.HasMessage(GetParam().message));
    const TPramixESPImage image = LoadESPImage(path);
    // Loading refuses only what is no image at all; the update refuses a
    // plain file that is no application image.
    const bool loaded = GetParam().result == 0 || !image.Inspection.Ok();
    // An empty or S-record file is refused with its inspection still free of errors, so a failing
    // result beside Ok() picks out those cases: they must carry the result and no bytes. A file
    // that failed inspection keeps its bytes and a result of 0.
    EXPECT_EQ(image.Result, loaded ? 0 : GetParam().result);
    EXPECT_EQ(image.Bytes, loaded ? GetParam().content : "");
}

// Strings holding zero bytes are given with their length, or they would end at the first zero.
// "S1" followed by raw bytes must not pass for an S-record. In the magic-byte case the chip id at
// offsets 12 and 13 falls into the 'x' filling, hence 0x7878.
INSTANTIATE_TEST_SUITE_P(
    Contents, ESPImageCheck,
    testing::Values(TImageCase{"Empty", "", PramixFW::NotAFirmwareFile, " is empty"},
                    TImageCase{"SRecordFile",
                               "S00600004844521B\r\nS1130000285F245F2212226A000424290008237C2A\r\n",
                               PramixFW::NotAFirmwareFile, " is an S-record file"},
                    TImageCase{"SRecordWithoutLineEnd", "S9030000FC", PramixFW::NotAFirmwareFile,
                               " is an S-record file"},
                    TImageCase{"BinaryStartingWithS", std::string("S1\xE9\x00\x12\n", 6),
                               PramixFW::NotAFirmwareFile, "Not an ESP application image: "},
                    TImageCase{"BinaryWithTheMagicByteOnly",
                               std::string("\xE9\x05\x02\x20\0\0", 6) + std::string(250, 'x'),
                               PramixFW::NotAFirmwareFile, "unknown chip id 0x7878"},
                    TImageCase{"ApplicationImage", ESPAppImageOfSize(256), PramixFW::NoError,
                               "256 bytes, plain, 2 pieces of up to 128 bytes"}),
    TCaseName());

TEST(ESPImageFile, AMissingFileOrAFolderIsRefusedWithTheReason) {
    TTempDir files;
    TSessionUnderTest t;
    EXPECT_EQ(t.Session->CheckESPImage(files.File("missing.bin")), PramixFW::FileNotFound);
    // The space after the path matters: the system's reason has to follow it.
    EXPECT_TRUE(t.HasMessage("Error on opening file: " + files.File("missing.bin") + " "));
    EXPECT_EQ(t.Session->CheckESPImage(files.Path()), PramixFW::FileNotFound);
    EXPECT_TRUE(t.HasMessage(" is not a regular file"));
}

TEST(ESPImageFile, AnUnreadableFileIsRefused) {
    TTempDir files;
    const std::string path = files.Write("locked.bin", "data");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // Permission bits do not stop a privileged user such as root, so the test tries the file
    // itself and skips when it opens.
    if (std::ifstream(path).is_open())
        GTEST_SKIP() << "running with rights that read any file";
    TSessionUnderTest t;
    EXPECT_EQ(t.Session->CheckESPImage(path), PramixFW::FileNotFound);
    EXPECT_TRUE(t.HasMessage("Error on opening file: "));
}

TEST(ESPImageFile, OverTheNetworkTheImageMustFitOneBlock) {
    TTempDir files;
    TSessionUnderTest t;
    // The network device is what makes the transfer one block; the check above, which sets no
    // device, reports pieces of up to 128 bytes.
    t.Session->SetBaseDevice(std::make_shared<TPramix_NetworkDevice>(0, 1, "127.0.19.1", ""));
    // 0x100000 is the largest size accepted, and a multiple of 16, so the image fills the file
    // without trailing bytes. 729 pieces fit a piece size of 1440: 728 of them hold 1048320 bytes
    // and the last takes the remaining 256.
    const std::string largest = files.Write("largest.bin", ESPAppImageOfSize(0x100000));
    EXPECT_EQ(t.Session->CheckESPImage(largest), PramixFW::NoError);
    EXPECT_TRUE(t.HasMessage("1048576 bytes, plain, one block transfer in 729 pieces"));
    // One byte over the limit. The content is no application image, but the name marks the file as
    // encrypted, and the size must be what is reported.
    const std::string larger = files.Write("larger_Blow.bin", std::string(0x100001, '\x5A'));
    EXPECT_EQ(t.Session->CheckESPImage(larger), PramixFW::InvalidParameter);
    EXPECT_TRUE(t.HasMessage("larger than one block transfer"));
}

struct TEncryptedCase {
    const char* name;
    const char* file;
    bool encrypted;
};

class EncryptedImageName : public testing::TestWithParam<TEncryptedCase> {};

// "_Blow" counts, in exactly this case, only from the second character of the base name on: in
// "fw_Blow.bin" it stands at index 2, in "_Blow.bin" at index 0. Folder names are left out, so a
// marked folder does not make a plain image encrypted.
TEST_P(EncryptedImageName, LooksAtTheBaseNameAfterItsFirstCharacter) {
    EXPECT_EQ(IsEncryptedESPImageName(GetParam().file), GetParam().encrypted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EncryptedImageName,
    testing::Values(TEncryptedCase{"Marked", "fw_Blow.bin", true},
                    TEncryptedCase{"MarkedInAFolder", "/tmp/a/fw_Blow_1.14.bin", true},
                    TEncryptedCase{"MarkAtTheStart", "_Blow.bin", false},
                    TEncryptedCase{"MarkAtTheStartInAFolder", "/tmp/a/_Blow.bin", false},
                    TEncryptedCase{"MarkOnlyInTheFolder", "/tmp/fw_Blow/fw.bin", false},
                    TEncryptedCase{"OtherCase", "fw_BLOW.bin", false},
                    TEncryptedCase{"Plain", "fw.bin", false}),
    TCaseName());

} // namespace
