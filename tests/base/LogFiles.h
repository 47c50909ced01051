#pragma once
// Helpers for the log tests: a reader that splits a log file into its entries.

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// One line of a log file, split into its columns.
struct TLogLine {
    std::string time;   // columns 1-12, blank when unchanged
    std::string thread; // columns 14-29, blank when unchanged
    std::string text;   // from column 31
    std::string raw;    // the whole line without its line end
};

// Splits a log file at CR LF. Fails the test on a line end that is not CR LF
// or a file that does not end with one.
inline std::vector<TLogLine> ReadLog(const std::string& name) {
    const std::string content = ReadFile(name);
    std::vector<TLogLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated last line in " << name;
            break;
        }
        TLogLine line;
        line.raw = content.substr(start, end - start);
        if (line.raw.find('\n') != std::string::npos || line.raw.find('\r') != std::string::npos)
            ADD_FAILURE() << "stray line end in: " << line.raw;
        if (line.raw.size() >= 30) {
            line.time = line.raw.substr(0, 12);
            line.thread = line.raw.substr(13, 16);
            line.text = line.raw.substr(30);
        } else {
            line.text = line.raw;
        }
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The texts of the lines of a log file.
inline std::vector<std::string> LogTexts(const std::string& name) {
    std::vector<std::string> texts;
    for (const TLogLine& line : ReadLog(name))
        texts.push_back(line.text);
    return texts;
}

// The files of a log in the order in which it continued from one into the
// next ("Continue in next Log file: ..."), as full paths. Fails the test when
// the files do not form one chain.
inline std::vector<std::string> ContinuationChain(const TTempDir& folder) {
    const std::string marker = "Continue in next Log file: ";
    std::vector<std::string> all;
    std::map<std::string, std::string> next;
    std::set<std::string> continued;
    for (const std::string& file : folder.Files()) {
        const std::string path = folder.File(file);
        all.push_back(path);
        for (const std::string& text : LogTexts(path))
            if (text.compare(0, marker.size(), marker) == 0) {
                next[path] = text.substr(marker.size());
                continued.insert(text.substr(marker.size()));
            }
    }
    std::vector<std::string> chain;
    for (const std::string& path : all)
        if (continued.count(path) == 0)
            chain.push_back(path);
    if (chain.size() != 1) {
        ADD_FAILURE() << chain.size() << " files are not continuations of another";
        return {};
    }
    while (next.count(chain.back()) != 0 && chain.size() <= all.size())
        chain.push_back(next[chain.back()]);
    if (chain.size() != all.size())
        ADD_FAILURE() << "chain of " << chain.size() << " files, folder holds " << all.size();
    return chain;
}
