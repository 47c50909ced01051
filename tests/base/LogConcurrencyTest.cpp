/*
 * Lets several threads write into one log at the same time and then reads the files back to show
 * that no entry was lost, doubled, torn or moved out of its writer's order. Write numbers the
 * entries of each writer, and ExpectWholeEntries follows these numbers through the files. The
 * files are read only after the threads have been joined and the log is closed.
 */
#include "base/LogUnit.h"

#include "base/LogFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

// The equals sign has no special meaning in a regular expression, so the payload can be put into
// the pattern as it is.
const std::string Payload(40, '=');

// Writes `entries` entries "W<writer> <n> <payload>", mixing the entry kinds.
void Write(TLogID id, int writer, int entries) {
    for (int n = 0; n < entries; ++n) {
        const std::string text =
            "W" + std::to_string(writer) + " " + std::to_string(n) + " " + Payload;
        // Of four entries in a row two are plain, one is a warning and one an error, for example 4
        // and 5, then 6, then 7.
        switch (n % 4) {
        case 0:
        case 1:
            Log(id, text);
            break;
        case 2:
            LogWarning(id, text);
            break;
        default:
            LogError(id, text);
            break;
        }
    }
}

// Checks that the given files hold every entry of every writer once, whole
// and in the writer's order, each writer always under the same thread column.
void ExpectWholeEntries(const std::vector<std::string>& files, int writers, int entries) {
    // The pattern must match the whole text, so two entries run together on one line are not
    // accepted.
    const std::regex entryPattern("(?:WARN:  |ERROR: )?W([0-9]+) ([0-9]+) " + Payload);
    // Counts on across the files, so an entry lost or repeated at a file change shows as a wrong
    // number.
    std::vector<int> next(writers, 0);
    std::map<std::string, int> writerOfThread;
    for (const std::string& file : files) {
        // The thread column is blank while it does not change, so the last one shown is carried
        // along. It starts empty for each file, since a file has to name its first thread itself.
        std::string thread;
        for (const TLogLine& line : ReadLog(file)) {
            ASSERT_GE(line.raw.size(), 30u) << line.raw;
            if (line.thread != std::string(16, ' '))
                thread = line.thread;
            std::smatch match;
            if (!std::regex_match(line.text, match, entryPattern)) {
                // Only the log's own entries may stand between the writers' entries.
                ASSERT_TRUE(line.text.find(" Log file opened: ") != std::string::npos ||
                            line.text.starts_with("ID=") ||
                            line.text.starts_with("LogSizeLimit (") ||
                            line.text.starts_with("Continue in next Log file: ") ||
                            line.text.starts_with("Log file closed, "))
                    << line.raw;
                continue;
            }
            const int writer = std::stoi(match[1]);
            ASSERT_LT(writer, writers);
            ASSERT_EQ(std::stoi(match[2]), next[writer]) << line.raw;
            ++next[writer];
            // emplace leaves an existing pair alone, so known is the writer first seen under this
            // thread.
            const auto [known, added] = writerOfThread.emplace(thread, writer);
            ASSERT_EQ(known->second, writer) << "thread column does not match: " << line.raw;
        }
    }
    for (int writer = 0; writer < writers; ++writer)
        EXPECT_EQ(next[writer], entries) << "writer " << writer;
    // A writer seen under two thread columns would make the map larger than the number of writers.
    EXPECT_EQ(writerOfThread.size(), static_cast<std::size_t>(writers));
}

TEST(LogConcurrency, EntriesOfManyThreadsStayWhole) {
    constexpr int Writers = 8;
    constexpr int Entries = 3000;
    TTempDir folder;
    const TLogID id = LogCreate();
    LogOpen(id, folder.File("shared.txt"), false);

    std::vector<std::thread> threads;
    for (int writer = 0; writer < Writers; ++writer)
        threads.emplace_back(Write, id, writer, Entries);
    // Meanwhile the registry grows and another log opens and closes its file.
    threads.emplace_back([&folder] {
        const TLogID own = LogCreate();
        // Even rounds open the file and odd rounds close it with an empty name.
        for (int i = 0; i < 100; ++i) {
            LogOpen(own, i % 2 == 0 ? folder.File("other.txt") : "", false);
            Log(own, "other log");
            if (i % 10 == 0)
                LogCreate();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    LogOpen(id, "", false);

    ExpectWholeEntries({folder.File("shared.txt")}, Writers, Entries);
}

TEST(LogConcurrency, EntriesStayWholeAcrossFileContinuations) {
    constexpr int Writers = 4;
    constexpr int Entries = 2000;
    TTempDir folder;
    const TLogID id = LogCreate();
    LogSetMode(id, TLogMode::logCreateNew, 64 * 1024);
    LogOpen(id, folder.File("rotating.txt"), false);

    std::vector<std::thread> threads;
    for (int writer = 0; writer < Writers; ++writer)
        threads.emplace_back(Write, id, writer, Entries);
    for (std::thread& thread : threads)
        thread.join();
    LogOpen(id, "", false);

    const std::vector<std::string> chain = ContinuationChain(folder);
    // The 8000 entries take about 660,000 bytes, some ten files of 64 KiB, so five is a loose
    // lower bound.
    EXPECT_GE(chain.size(), 5u);
    ExpectWholeEntries(chain, Writers, Entries);
}

} // namespace
