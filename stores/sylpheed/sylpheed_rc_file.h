#pragma once
// A settings file of Sylpheed and of Claws Mail, which grew from it (accountrc, clawsrc):
// sections that begin with a line "[<name>]", each followed by lines "key=value". The
// programs read a section from its header line to the next line that begins with "[", and a
// value as the raw rest of its line after the first "=".
//
// Each section's block is read with GLib's key-file reader on its own, so that a block it
// cannot read spoils only that section, which is then left exactly as it is. Changes are
// made line by line: every section not changed, and every line of a changed section that
// is not set, keeps its bytes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stores::sylpheed {

class SylpheedRcFile {
  public:
    // Never fails: what cannot be read shows in Values.
    static SylpheedRcFile Parse(std::string_view text);
    std::string Text() const;

    // The sections' names ("Account: 1"), in the order of the file.
    std::vector<std::string> SectionNames() const;
    bool HasSection(std::string_view section) const;
    // The section's values as the key-file reader reads them, unescaped as the programs take
    // them; nothing when the section is missing or its block cannot be read (`why` says
    // why then).
    std::optional<std::map<std::string, std::string>> Values(std::string_view section,
                                                             std::string* why = nullptr) const;

    // Sets the first line "key=..." of the section to "key=value", or adds that line after
    // the section's last line that is not blank; adds the section at the end when missing.
    // The value must hold no line break.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // Takes the section with its lines out.
    void Remove(std::string_view section);

  private:
    struct Section {
        std::string name;
        std::vector<std::string> lines;  // each with its line end, the header first
    };
    Section* Find(std::string_view section);
    const Section* Find(std::string_view section) const;

    std::vector<std::string> preamble_;  // lines before the first section
    std::vector<Section> sections_;
};

}  // namespace stores::sylpheed
