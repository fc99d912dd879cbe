/*
 * Runs the external lnkinfo tool on a link file through a shell and collects everything it prints,
 * errors included through 2>&1. Each "name: value" line is parsed into the report's fields and its
 * lists of item names.
 */
#include "tests/support/lnkinfo.h"

#include <stdio.h>
#include <sys/wait.h>

namespace {

// Wraps text in single quotes for the shell; each quote inside becomes '\'' so that it closes,
// escapes and reopens: a'b gives 'a'\''b'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "\t\tLocal path\t\t\t: C:\a" gives "Local path" and "C:\a".
bool SplitField(const std::string& line, std::string& name, std::string& value) {
    // Only the first ": " splits the line, so a value may itself hold ": ". A line with no text
    // before that separator, apart from tabs, is rejected.
    const std::size_t colon = line.find(": ");
    const std::size_t start = line.find_first_not_of('\t');
    if (colon == std::string::npos || start == std::string::npos || start >= colon) return false;
    name = line.substr(start, colon - start);
    name.erase(name.find_last_not_of(" \t") + 1);
    value = line.substr(colon + 2);
    return true;
}

}  // namespace

LnkinfoReport RunLnkinfo(const std::filesystem::path& linkFile) {
    LnkinfoReport report;
    const std::string command =
        "LC_ALL=C.UTF-8 lnkinfo -c windows-932 " + Quoted(linkFile.string()) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return report;
    char buffer[4096];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) report.output.append(buffer, count);
    const int status = ::pclose(pipe);
    // read holds only for a normal exit with status 0, but the output is parsed either way.
    report.read = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    std::size_t begin = 0;
    while (begin < report.output.size()) {
        std::size_t end = report.output.find('\n', begin);
        if (end == std::string::npos) end = report.output.size();
        std::string name, value;
        if (SplitField(report.output.substr(begin, end - begin), name, value)) {
            if (name == "Name") report.itemNames.push_back(value);
            if (name == "Long name") report.itemLongNames.push_back(value);
            // emplace keeps the first value of a repeated name, while Name and Long name are
            // gathered for every item.
            report.fields.emplace(name, value);
        }
        begin = end + 1;
    }
    return report;
}
