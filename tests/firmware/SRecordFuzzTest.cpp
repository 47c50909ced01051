// Random and mutated S-record lines through the parser and the whole-file
// check: run under the sanitizers, any read past a line fails the test.
#include "firmware/SRecord.h"
#include "firmware/SRecordFile.h"
#include "firmware/SRecordLines.h"

#include "base/HexText.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int Rounds = 20000;

class LineSource {
public:
    explicit LineSource(std::uint32_t seed) : FRandom(seed) {}

    std::size_t Below(std::size_t limit) {
        return std::uniform_int_distribution<std::size_t>(0, limit - 1)(FRandom);
    }

    std::string HexBytes(std::size_t count) {
        std::string hex;
        for (std::size_t i = 0; i < count; ++i)
            hex += IntToHex(Below(256), 2);
        return hex;
    }

    // A well-formed line of a random accepted type.
    std::string Line() {
        static constexpr int Types[] = {0, 1, 2, 3, 5, 7, 8, 9};
        const int type = Types[Below(8)];
        const bool data = type <= 3;
        return MakeSRecord(type, static_cast<std::uint32_t>(Below(0x10000)),
                           data ? HexBytes(Below(40)) : "");
    }

    // The line with one to three characters replaced, dropped or added.
    std::string Mutated(std::string line) {
        static const std::string Alphabet = "0123456789ABCDEFabcdefSGZ \r";
        for (std::size_t n = 1 + Below(3); n > 0 && !line.empty(); --n) {
            const std::size_t at = Below(line.size());
            switch (Below(3)) {
            case 0:
                line[at] = Alphabet[Below(Alphabet.size())];
                break;
            case 1:
                line.erase(at, 1);
                break;
            default:
                line.insert(at, 1, Alphabet[Below(Alphabet.size())]);
                break;
            }
        }
        return line;
    }

private:
    std::mt19937 FRandom;
};

TEST(SRecordFuzz, AnAcceptedDataLineIsExactlyItsRecord) {
    LineSource source(20261215);
    int accepted = 0;
    for (int round = 0; round < Rounds; ++round) {
        // Half the lines stay well formed, so that the comparison below runs often.
        const std::string line =
            source.Below(2) == 0 ? source.Line() : source.Mutated(source.Line());
        const TSRecord record = Parse(line);
        const TSRecordFileSummary summary = CheckSRecordLines({line});
        if (!summary.Ok() || !IsDataRecord(record.type))
            continue;
        ++accepted;
        // What passes the check says no more and no less than the record read.
        std::string upper = line;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(upper, MakeSRecord(record.type, record.address, StrToHex(record.data))) << line;
    }
    EXPECT_GT(accepted, Rounds / 10);
}

TEST(SRecordFuzz, OneChangedDigitAfterTheTypeIsAlwaysFound) {
    LineSource source(7);
    for (int round = 0; round < Rounds; ++round) {
        std::string line = source.Line();
        const std::size_t at = 2 + source.Below(line.size() - 2);
        const char digit = line[at];
        line[at] = IntToHex((std::stoi(std::string(1, digit), nullptr, 16) + 1 +
                             static_cast<int>(source.Below(15))) %
                                16,
                            1)[0];
        ASSERT_FALSE(CheckSRecordLines({line}).Ok()) << line;
    }
}

} // namespace
