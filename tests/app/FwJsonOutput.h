#pragma once
// pramix-fw's --json output as the tests read it: one object per line. Every
// output read here is also kept, when the variable PRAMIX_TEST_JSON_DIR names
// a folder, in a file of this process there, so that the last test of the
// suite checks all of them against the documented schema.

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline void KeepJsonForSchemaCheck(const std::string& output) {
    const char* folder = std::getenv("PRAMIX_TEST_JSON_DIR");
    if (folder == nullptr || *folder == '\0' || output.empty())
        return;
    std::ofstream(std::string(folder) + "/" + std::to_string(::getpid()) + ".jsonl", std::ios::app)
        << output << (output.back() == '\n' ? "" : "\n");
}

// Each line of `output` parsed; a line that is not JSON gives a discarded
// value (is_discarded()).
inline std::vector<nlohmann::json> JsonLines(const std::string& output) {
    KeepJsonForSchemaCheck(output);
    std::vector<nlohmann::json> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

// The one object of `output`; a discarded value unless it is exactly one line
// of JSON.
inline nlohmann::json JsonAnswer(const std::string& output) {
    const std::vector<nlohmann::json> lines = JsonLines(output);
    return lines.size() == 1 ? lines.front() : nlohmann::json(nlohmann::json::value_t::discarded);
}
