// pramix-fw's answers as JSON lines and as "key: value" lines: keys in their
// order, null until known, bytes that are not UTF-8 replaced.

#include "app/FwResultWriter.h"
#include "app/FwAnswer.h"

#include <gtest/gtest.h>

namespace {

// Setting c before a shows that the constructor's list decides the order, not the calls. The unset
// b is null in JSON, while its plain line keeps the key with nothing after the colon and space.
TEST(FwResultWriter, KeysGivenFirstStayNullUntilSetAndKeepTheirOrder) {
    TFwResultWriter values({"a", "b", "c"});
    values.Number("c", 3);
    values.Text("a", "x");
    EXPECT_EQ(values.Json(), "{\"a\":\"x\",\"b\":null,\"c\":3}");
    EXPECT_EQ(values.Plain(), "a: x\nb: \nc: 3\n");
}

// With no keys given first, the order is that of the calls. An empty list, a number without a
// value and an empty KnownText look alike in the plain form, but in JSON the list is [] and the
// other two are null.
TEST(FwResultWriter, FlagsListsAndSecondsHaveTheirJsonTypes) {
    TFwResultWriter values;
    values.Flag("valid", true);
    values.Flag("ppi", false);
    values.List("users", {"usb (me)", "192.168.1.7"});
    values.List("none", {});
    // Rounded to three decimals in both forms: 1.23456 becomes 1.235.
    values.Seconds("seconds", 1.23456);
    values.Number("known", std::optional<std::int64_t>());
    values.KnownText("empty", "");
    const std::string expected = "{\"valid\":true,\"ppi\":false,"
                                 "\"users\":[\"usb (me)\",\"192.168.1.7\"],\"none\":[],"
                                 "\"seconds\":1.235,\"known\":null,\"empty\":null}";
    EXPECT_EQ(values.Json(), expected);
    EXPECT_EQ(values.Plain(), "valid: yes\nppi: no\nusers: usb (me), 192.168.1.7\nnone: \n"
                              "seconds: 1.235\nknown: \nempty: \n");
}

TEST(FwResultWriter, BytesThatAreNotUtf8AreReplacedNotFatal) {
    TFwResultWriter values;
    // The byte C3 opens a two-byte UTF-8 sequence, but the quote after it cannot continue one. So
    // C3 alone is replaced and the quote must survive as a character of its own. The later C3 A4
    // is a complete pair.
    values.Text("nick_name", std::string("ab\xFF\xC3", 4) + "\"\n\xC3\xA4");
    // U+FFFD for each byte that is no UTF-8; quotes and controls escaped;
    // the valid ä kept.
    EXPECT_EQ(values.Json(), "{\"nick_name\":\"ab\xEF\xBF\xBD\xEF\xBF\xBD\\\"\\n\xC3\xA4\"}");
}

// The command is held by reference, so the string passed in must outlive the cases. The flag tells
// whether the answer must carry the keys of a write: Config only reads, ConfigSet writes.
struct TAnswerCase {
    const char* name;
    const std::string& command;
    bool writes;
};

class FwAnswerKeys : public testing::TestWithParam<TAnswerCase> {};

// Looks at a fresh answer before any result is filled in, so it fixes which keys a reader of the
// output can count on even when the command fails early.
TEST_P(FwAnswerKeys, StartWithTheCommonKeysAndTheOutcomeOfAWrite) {
    const TFwResultWriter answer = NewFwAnswer(GetParam().command);
    // The ordered JSON type keeps keys in insertion order; with the plain type they would come out
    // sorted and the comparison of the first eight would mean nothing.
    const nlohmann::ordered_json& values = answer.Values();
    std::vector<std::string> keys;
    for (const auto& item : values.items())
        keys.push_back(item.key());
    // Guards the iterator arithmetic below, which would run past the end with fewer than eight
    // keys.
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8),
              (std::vector<std::string>{"schema_version", "command", "device", "label", "result",
                                        "result_text", "exit_status", "error"}));
    EXPECT_EQ(values["schema_version"], FwSchemaVersion);
    EXPECT_EQ(values["command"], GetParam().command);
    for (const char* key : {"firmware_before", "firmware_after", "file", "file_size", "file_sha256",
                            "verification", "verification_note", "device_state"})
        EXPECT_EQ(values.contains(key), GetParam().writes) << key;
    // Unlike keys that stay null until known, changed starts as false. It is read only for writing
    // commands, because indexing a const object by an absent key is undefined.
    if (GetParam().writes) {
        EXPECT_EQ(values["changed"], false);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FwAnswerKeys,
                         testing::Values(TAnswerCase{"List", FwCommand::List, false},
                                         TAnswerCase{"Info", FwCommand::Info, false},
                                         TAnswerCase{"Config", FwCommand::Config, false},
                                         TAnswerCase{"ConfigSet", FwCommand::ConfigSet, true},
                                         TAnswerCase{"Reset", FwCommand::Reset, true},
                                         TAnswerCase{"Update", FwCommand::Update, true},
                                         TAnswerCase{"Factory", FwCommand::Factory, true}),
                         [](const auto& info) { return info.param.name; });

// FirmwareAfter and the device state are never set in the record, so their keys must stay null
// after AddWriteOutcome. The changed flag has to replace the false that NewFwAnswer put there.
TEST(FwAnswer, TheOutcomeRecordFillsTheWriteKeys) {
    TWriteOutcome outcome;
    outcome.StartMs = 1;
    outcome.FirmwareBefore = "120 2024-06-03";
    outcome.FileName = "app.s19";
    outcome.FileSize = 42;
    // As long as a SHA-256 in hex. No app.s19 is created here, so the hash and the size must be
    // taken from the record, not worked out from a file.
    outcome.FileSha256 = std::string(64, 'a');
    outcome.Verification = TVerification::NotPossible;
    outcome.VerificationNote = "why";
    outcome.Changed = true;
    TFwResultWriter values = NewFwAnswer(FwCommand::Update);
    AddWriteOutcome(values, outcome);
    const nlohmann::ordered_json& json = values.Values();
    EXPECT_EQ(json["firmware_before"], "120 2024-06-03");
    EXPECT_EQ(json["firmware_after"], nullptr);
    EXPECT_EQ(json["file"], "app.s19");
    EXPECT_EQ(json["file_size"], 42);
    EXPECT_EQ(json["file_sha256"], std::string(64, 'a'));
    EXPECT_EQ(json["verification"], "not possible");
    EXPECT_EQ(json["verification_note"], "why");
    EXPECT_EQ(json["changed"], true);
    EXPECT_EQ(json["device_state"], nullptr);
}

} // namespace
