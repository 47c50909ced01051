#pragma once
// The three logs of the window (main, stream, stream debug) written to files
// of their own, and the search of everything they hold for a password in
// every form it could take there: hexadecimal in both byte orders (upper and
// lower case, with or without blanks), decimal (signed and unsigned) and the
// scrambled form of the login.

#include "base/HexText.h"
#include "base/LogUnit.h"
#include "common/TempDir.h"
#include "net/PasswordScramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TLogSet {
public:
    TLogSet() {
        // Consecutive identifiers: the stream logs follow the main log.
        for (const char* name : {"Pramix.txt", "Stream_Pramix.txt", "StreamDbg_Pramix.txt"}) {
            const TLogID id = LogCreate();
            FIDs.push_back(id);
            LogOpen(id, FFolder.File(name), false);
        }
    }
    ~TLogSet() { Close(); }
    TLogSet(const TLogSet&) = delete;
    TLogSet& operator=(const TLogSet&) = delete;

    TLogID MainID() const { return FIDs.front(); }
    bool Consecutive() const { return FIDs[1] == FIDs[0] + 1 && FIDs[2] == FIDs[0] + 2; }
    void Close() {
        for (const TLogID id : FIDs)
            LogOpen(id, "", false);
    }
    // Everything the log files hold, file by file.
    std::vector<std::pair<std::string, std::string>> Contents() const {
        std::vector<std::pair<std::string, std::string>> contents;
        for (const auto& entry : std::filesystem::directory_iterator(FFolder.Path()))
            contents.emplace_back(entry.path().filename().string(),
                                  ReadFile(entry.path().string()));
        return contents;
    }

private:
    TTempDir FFolder;
    std::vector<TLogID> FIDs;
};

inline std::vector<std::string> PasswordForms(std::uint32_t password) {
    const std::string big{static_cast<char>(password >> 24), static_cast<char>(password >> 16),
                          static_cast<char>(password >> 8), static_cast<char>(password)};
    const std::string little(big.rbegin(), big.rend());
    std::vector<std::string> forms;
    for (const std::string& bytes : {big, little, ScramblePassword(password)}) {
        const std::string hex = StrToHex(bytes);
        std::string spaced;
        for (std::size_t i = 0; i < hex.size(); i += 2)
            spaced += (i == 0 ? "" : " ") + hex.substr(i, 2);
        for (const std::string& form : {hex, spaced}) {
            std::string lower = form;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            forms.push_back(form);
            forms.push_back(lower);
        }
    }
    forms.push_back(std::to_string(password));
    forms.push_back(std::to_string(static_cast<std::int32_t>(password)));
    return forms;
}

// Fails the test for every form of `password` found in a log file.
inline void ExpectNoPassword(const TLogSet& logs, std::uint32_t password) {
    const auto contents = logs.Contents();
    ASSERT_EQ(contents.size(), 3u);
    for (const auto& [name, content] : contents) {
        EXPECT_FALSE(content.empty()) << name;
        for (const std::string& form : PasswordForms(password))
            EXPECT_EQ(content.find(form), std::string::npos)
                << "\"" << form << "\" in " << name << ": ..."
                << content.substr(content.rfind('\n', content.find(form)) + 1, 200);
    }
}
