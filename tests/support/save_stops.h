#pragma once
// Stops a save at each of its steps instead of at a moment on the clock: a child process
// with the save-stops library preloaded (tests/support/save_stops.cpp) counts its fsync and
// rename calls, and is killed (SIGKILL) just before the one a test names. One whole save
// tells how many calls there are; StopPoints spreads the stops over them.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

// In the forked child, before exec: preloads the library and asks for a stop just before
// call `stopAtCall` (none for 0), and for the count of calls in `countFile` (none when empty).
inline void UseSaveStops(long stopAtCall, const std::filesystem::path& countFile = {}) {
    ::setenv("LD_PRELOAD", KELMORA_SAVE_STOPS, 1);
    if (stopAtCall > 0)
        ::setenv("KELMORA_TEST_STOP_AT_CALL", std::to_string(stopAtCall).c_str(), 1);
    if (!countFile.empty()) ::setenv("KELMORA_TEST_CALL_COUNT_FILE", countFile.c_str(), 1);
}

// The number of calls a child counted into `countFile`; 0 when it made none.
inline long CountedCalls(const std::filesystem::path& countFile) {
    std::ifstream in(countFile);
    long calls = 0;
    in >> calls;
    return calls;
}

// At most `most` stop points spread evenly over calls 1 to `calls`, the first and the last
// among them; every call when there are no more than `most`.
inline std::vector<long> StopPoints(long calls, long most) {
    std::vector<long> points;
    if (calls <= 0 || most <= 0) return points;
    if (calls <= most) {
        for (long call = 1; call <= calls; ++call) points.push_back(call);
        return points;
    }
    for (long i = 0; i < most; ++i) {
        const long call = 1 + (most == 1 ? 0 : i * (calls - 1) / (most - 1));
        if (points.empty() || points.back() != call) points.push_back(call);
    }
    return points;
}

}  // namespace testing_support
