#pragma once
// What lnkinfo, a reader of shortcut files made apart from this program, finds in a link
// file: the first value of each field it prints, and the names of the target's shell
// items.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct LnkinfoReport {
    bool read = false;  // lnkinfo ran and took the file
    std::string output;
    std::map<std::string, std::string> fields;  // "Local path" to "C:\...", and so on
    std::vector<std::string> itemNames;         // each item's "Name"
    std::vector<std::string> itemLongNames;     // each item's "Long name"

    std::string Field(const std::string& name) const {
        auto found = fields.find(name);
        return found == fields.end() ? "(none)" : found->second;
    }
};

// Runs lnkinfo with the ANSI code page of Japanese Windows; its text is UTF-8.
LnkinfoReport RunLnkinfo(const std::filesystem::path& linkFile);
