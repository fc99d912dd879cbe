#pragma once
// The rows of the one benchmark report that `bash scripts/bench` writes to
// build/bench/report.md. Given --markdown, a benchmark prints its results as rows of this
// table instead of its own lines; the script puts them under one header:
//
//   | benchmark | measured | median | beside it | ratio | goal |

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// Whether --markdown is among the arguments; it is taken out, so that the other arguments
// keep their places.
inline bool TakeMarkdownFlag(int& argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--markdown") != 0) continue;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
        return true;
    }
    return false;
}

// printf into a string, for the cells.
inline std::string Cell(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

inline void PrintReportRow(const std::string& benchmark, const std::string& measured,
                           const std::string& median, const std::string& beside = "",
                           const std::string& ratio = "", const std::string& goal = "") {
    std::printf("| %s | %s | %s | %s | %s | %s |\n", benchmark.c_str(), measured.c_str(),
                median.c_str(), beside.c_str(), ratio.c_str(), goal.c_str());
}

}  // namespace bench
