// Reading a firmware file: regular files only, bounded, cancelable.

#include "firmware/FirmwareFileRead.h"
#include "common/TempDir.h"
#include "firmware/FirmwareResult.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(FirmwareFileRead, AFifoIsRefusedWithoutWaitingForAWriter) {
    TTempDir folder;
    const std::string path = folder.File("fifo");
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here, so a
    // reader that opened it plainly would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const TFirmwareFileRead read = ReadFirmwareFile(path, 100, "file");
    EXPECT_EQ(read.Result, PramixFW::FileNotFound);
    EXPECT_EQ(read.Error, "Error on opening file: " + path + " is not a regular file (a FIFO)");
}

TEST(FirmwareFileRead, AFileAtItsBoundIsReadOneByteMoreIsRefused) {
    TTempDir folder;
    // Two full pieces and 3 bytes more, so the read also has to take a short last piece.
    const std::string bytes(FirmwareFilePiece * 2 + 3, 'a');
    const std::string path = folder.Write("f", bytes);
    EXPECT_EQ(ReadFirmwareFile(path, bytes.size(), "file").Bytes, bytes);
    // The last argument names the kind of file in the refusal text checked below.
    const TFirmwareFileRead refused = ReadFirmwareFile(path, bytes.size() - 1, "test file");
    EXPECT_EQ(refused.Result, PramixFW::NotAFirmwareFile);
    EXPECT_NE(refused.Error.find("is larger than any test file can be"), std::string::npos);
    EXPECT_TRUE(refused.Bytes.empty());
}

TEST(FirmwareFileRead, ACancelBetweenPiecesStopsTheRead) {
    TTempDir folder;
    const std::string path = folder.Write("f", std::string(FirmwareFilePiece * 3, 'a'));
    int asked = 0;
    // The second question is answered with yes. Three pieces under a bound of four mean that
    // neither the file's end nor its bound is reached before that.
    const TFirmwareFileRead read =
        ReadFirmwareFile(path, FirmwareFilePiece * 4, "file", [&] { return ++asked == 2; });
    EXPECT_EQ(read.Result, PramixFW::Canceled);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(read.Bytes.empty());
}

} // namespace
