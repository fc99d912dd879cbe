#pragma once
// Claws Mail's passwordstorerc: a first line "[config_version:<n>]", then a block per
// account, "[account:<id>]" with one line per password, "<kind> <stored value>" ("recv" for
// receiving, "send" for sending). No library reads this file: Claws Mail reads a block's line
// as the word before the first space and the rest of the line.
//
// Changes are made line by line: blocks and lines not set keep their bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stores::claws_mail {

class ClawsPasswordStoreFile {
  public:
    // What a new file begins with.
    static constexpr std::string_view kNewFileText = "[config_version:4]\n\n";

    // Never fails; an empty text reads as a new file.
    static ClawsPasswordStoreFile Parse(std::string_view text);
    std::string Text() const;

    // The value of the first line of that kind in the block; nothing when missing.
    std::optional<std::string> Get(std::string_view block, std::string_view kind) const;
    // Sets the first line of that kind in the block, or adds one at the block's end; adds the
    // block at the end when missing. Kind and value hold no line break, the kind no space.
    void Set(std::string_view block, std::string_view kind, std::string_view value);
    void Remove(std::string_view block);

    // The block of an account id: "account:1".
    static std::string AccountBlock(int id);

  private:
    struct Block {
        std::string name;
        std::vector<std::string> lines;  // each with its line end, the header first
    };

    std::vector<std::string> preamble_;
    std::vector<Block> blocks_;
};

}  // namespace stores::claws_mail
