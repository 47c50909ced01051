#pragma once
// pramix-fw history: the station's record of write operations, newest first,
// as "key: value" lines or one JSON object per row and line; the count of
// rows, interrupted and running ones goes to the error stream.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct TFwHistoryRequest {
    // Serial numbers, addresses or labels; empty for every device.
    std::vector<std::string> Devices;
    // A local date (and time), empty for no limit.
    std::string Since;
    // At most this many rows; 0 for all.
    std::int64_t Limit = 0;
};

// Lists the rows of the database at `path`; the exit status (2 for a date
// that is not one, 1 when the database cannot be read).
int RunFwHistory(const TFwHistoryRequest& request, const std::string& path, bool json,
                 std::ostream& out, std::ostream& err);
