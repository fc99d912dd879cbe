// What the wizard's own process spends on a large hive: the time to read a hive's file into
// its keys, and the memory the keys take, beside the file's own size. The hives are the
// sample stores of about 50 MB and just under the 64 MiB limit that the account list's
// memory rows use too. Each reading runs in a process of its own, so that its peak is its own.
//
//   build/bench/hive_read/hive_read_bench [--markdown] [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/large_sample_hives.h"
#include "bench/report_row.h"
#include "bench/self_run.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/registry_hive.h"

namespace fs = std::filesystem;

namespace {

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    }
    return 0;
}

// The child: reads the hive's file once, reads its text into keys `runs` times, and prints
// the median time in ms and the memory the keys of one reading hold, in KiB (resident
// memory with the keys beside the text, less the resident memory with the text alone).
int ReadInChild(const char* file, int runs) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<double> times;
    long keys = 0;
    for (int run = 0; run < runs; ++run) {
        const long before = StatusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        auto tree = platform::ReadRegistryFile(text, error);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!tree) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        keys = std::max(keys, StatusKilobytes("VmRSS:") - before);
    }
    std::sort(times.begin(), times.end());
    std::printf("%f %ld %ld\n", times[times.size() / 2], keys, StatusKilobytes("VmHWM:"));
    return 0;
}

struct Row {
    std::string hive;
    double megabytes = 0;
    std::size_t count = 0;
    double milliseconds = 0;
    long keysKilobytes = 0, peakKilobytes = 0;
};

void Measure(const char* self, const fs::path& file, int runs, Row& row) {
    row.megabytes = fs::file_size(file) / 1048576.0;
    const std::string report =
        bench::OutputOfSelf(self, {"--read", file.string(), std::to_string(runs)});
    if (std::sscanf(report.c_str(), "%lf %ld %ld", &row.milliseconds, &row.keysKilobytes,
                    &row.peakKilobytes) != 3) {
        std::fprintf(stderr, "the hive of %s was not read\n", row.hive.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) {
        return ReadInChild(argv[2], std::max(1, std::atoi(argv[3])));
    }
    const bool markdown = bench::TakeMarkdownFlag(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const std::string self = fs::canonical("/proc/self/exe").string();
    std::string root = (fs::temp_directory_path() / "kelmora-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    const fs::path file = fs::path(root) / "hive.reg";
    platform::RegistryHive::UseFile(file);

    std::vector<Row> rows;
    bench::ForEachLargeSampleHive([&](const char* what, std::size_t accounts) {
        Row row{what};
        row.count = accounts;
        Measure(self.c_str(), file, runs, row);
        rows.push_back(row);
        std::fprintf(stderr, "the hive of %s read\n", what);
    });
    std::error_code ignored;
    fs::remove_all(root, ignored);

    for (const Row& r : rows) {
        const std::string hive =
            bench::Cell("%s hive (%.1f MB, %zu accounts)", r.hive.c_str(), r.megabytes, r.count);
        const double keys = r.keysKilobytes / 1024.0;
        if (markdown) {
            bench::PrintReportRow("hive read", "time to read the keys, " + hive,
                                  bench::Cell("%.0f ms", r.milliseconds));
            bench::PrintReportRow("hive read", "memory of the keys, " + hive,
                                  bench::Cell("%.0f MiB", keys),
                                  bench::Cell("the file: %.1f MiB", r.megabytes),
                                  bench::Cell("×%.1f", keys / r.megabytes));
        } else {
            std::printf(
                "%s: read in %.0f ms (median of %d); keys %.0f MiB, ×%.1f the file; "
                "process peak %.0f MiB\n",
                hive.c_str(), r.milliseconds, runs, keys, keys / r.megabytes,
                r.peakKilobytes / 1024.0);
        }
    }
    return 0;
}
