// SHA-256 against the test vectors of FIPS 180-2 and against block edges.

#include "base/Sha256.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The digest is written in lower-case hex digits, and the comparison is exact. The name becomes
// the test's name, so it must be unique and without blanks.
struct TDigestCase {
    const char* name;
    std::string input;
    const char* digest;
};

class Sha256Vectors : public ::testing::TestWithParam<TDigestCase> {};

TEST_P(Sha256Vectors, GiveTheStandardDigest) {
    EXPECT_EQ(Sha256Hex(GetParam().input), GetParam().digest);
}

// Padding adds one marker byte and eight length bytes: 55 + 9 = 64 fills one block exactly, 56 + 9
// = 65 does not fit. The million bytes are exactly 15625 blocks of 64, so their padding takes a
// block of its own.
INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256Vectors,
    ::testing::Values(
        TDigestCase{"OneBlock", "abc",
                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        TDigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        TDigestCase{"MillionA", std::string(1000000, 'a'),
                    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        TDigestCase{"Empty", "",
                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // 55 bytes still take the length in the same block, 56 need a second.
        TDigestCase{"FiftyFive", std::string(55, 'a'),
                    "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        TDigestCase{"FiftySix", std::string(56, 'a'),
                    "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"}),
    [](const auto& info) { return info.param.name; });

// The cuts run from 0 to the full 56 bytes, so an empty first and an empty second piece are
// covered too. Each cut starts with a new TSha256. The two bytes checked are the first and last of
// the TwoBlocks digest above.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TSha256 sha;
        sha.Update(text.substr(0, cut));
        sha.Update(text.substr(cut));
        const auto digest = sha.Final();
        EXPECT_EQ(digest[0], 0x24) << cut;
        EXPECT_EQ(digest[31], 0xc1) << cut;
    }
}

TEST(Sha256, FileGivesSizeAndDigest) {
    TTempDir dir;
    const std::string path = dir.Path() + "/f.bin";
    // The unnamed stream closes at the end of the statement, so all bytes are in the file before
    // it is read. 70000 is 1093 * 64 + 48, so the file ends inside a block.
    std::ofstream(path, std::ios::binary) << std::string(70000, 'a');
    std::string error;
    const auto digest = FileSha256(path, error);
    // Must stop the test on failure, because the lines below read through digest.
    ASSERT_TRUE(digest) << error;
    EXPECT_EQ(digest->Size, 70000u);
    EXPECT_EQ(digest->Sha256, Sha256Hex(std::string(70000, 'a')));
}

// A failure is told by an empty result, with the reason in error.
TEST(Sha256, MissingFileNamesTheReason) {
    std::string error;
    EXPECT_FALSE(FileSha256("/nonexistent/pramix/file.bin", error));
    EXPECT_FALSE(error.empty());
}

} // namespace
