/*
 * Checks the text form of the HKEY_CURRENT_USER hive in the Registry Editor export format.
 * WriteRegistryFile turns a RegistryTree into that text, and ReadRegistryFile parses it back,
 * returning nothing and filling an error string on failure. The tests cover the exact written
 * layout, a lossless round trip for hard text, looser inputs that the reader accepts and
 * normalises, and one refused input per rule. Each refusal's error starts with the line number it
 * names.
 */
#include "platform/registry/registry_file.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n";

TEST(RegistryFile, IsWrittenAsARegistryEditorExportsIt) {
    RegistryTree tree;
    // Create makes the missing parent as well: the output below has a section for Software
    // although it was never created on its own.
    RegistryKey& key = tree.Create(u"Software\\Kelmora");
    key.SetValue(u"", RegistryValue::String(u"default"));
    key.SetValue(u"Name", RegistryValue::String(u"a \"b\" c:\\d"));
    key.SetValue(u"Count", RegistryValue::Dword(42));
    key.SetValue(u"Data", RegistryValue::Binary({0x01, 0xff}));
    // A value of type 7 given only as raw bytes; it is expected back as hex(7), its bytes in hex
    // with the type number in brackets.
    key.SetValue(u"List", RegistryValue{7, {}, 0, {0x61, 0, 0, 0}});
    tree.Create(u"Software\\Empty");
    // Sections come out root first, then subkeys by name, so Empty precedes Kelmora although it
    // was created later. Values keep the order they were set, and the unnamed value is written as
    // @. Quotes and backslashes in strings are escaped, and the dword 42 is written as 0000002a.
    EXPECT_EQ(WriteRegistryFile(tree),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Empty]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Kelmora]\n"
              "@=\"default\"\n"
              "\"Name\"=\"a \\\"b\\\" c:\\\\d\"\n"
              "\"Count\"=dword:0000002a\n"
              "\"Data\"=hex:01,ff\n"
              "\"List\"=hex(7):61,00,00,00\n");
}

TEST(RegistryFile, AnyTextSurvivesWritingAndReading) {
    // Each text stresses the escaping: non-ASCII text and half-width kana, quote and backslash
    // sequences that look like escapes, line breaks, control characters, an embedded NUL, unpaired
    // and paired surrogates, and the characters that mark sections and values.
    const std::u16string texts[] = {
        u"",
        u"日本語のキー ｶﾀｶﾅ",
        u"quote \" backslash \\ \\x0041 \\n",
        u"line\nfeed, carriage\r\nreturn, \ttab",
        u"\x01\x1b\x7f control",
        std::u16string(u"nul\0inside", 10),
        u"lone \xD800 and \xDC00 surrogates, a pair \U0001F600",
        u"= [brackets] @",
    };
    RegistryTree tree;
    RegistryKey& key = tree.Create(u"Software\\日本語のキー");
    for (const std::u16string& text : texts) {
        // A name cannot hold a NUL; the value's text can.
        const bool nul = text.find(u'\0') != text.npos;
        key.SetValue(nul ? u"a NUL inside" : text, RegistryValue::String(text));
    }

    std::string error;
    // Writing and then reading must reproduce the key's path and every value name and text
    // exactly, in the same order.
    const std::optional<RegistryTree> read = ReadRegistryFile(WriteRegistryFile(tree), error);
    ASSERT_TRUE(read) << error;
    const RegistryKey* readKey = read->Find(u"Software\\日本語のキー");
    ASSERT_TRUE(readKey);
    EXPECT_EQ(readKey->path, key.path);
    EXPECT_EQ(readKey->Values(), key.Values());
}

TEST(RegistryFile, ReadsLooserFormsOfTheSameHive) {
    // Three spellings of one hive. The first is plain. The second has a UTF-8 byte order mark,
    // CRLF line ends, a lowercase root name and a short dword. The third has no blank lines, no
    // final newline, and the same key twice in different case, which must merge into one key.
    const std::string variants[] = {
        std::string(kHeader) + "\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:0000002a\n",
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
        "[hkey_current_user\\A]\r\n\"N\"=dword:2A\r\n",
        std::string(kHeader) + "[HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\a]\n\"N\"=dword:2a",
    };
    for (const std::string& text : variants) {
        std::string error;
        const std::optional<RegistryTree> tree = ReadRegistryFile(text, error);
        ASSERT_TRUE(tree) << error;
        // Each variant is written back in one canonical form, with a root section added although
        // no input names the root alone.
        EXPECT_EQ(WriteRegistryFile(*tree), std::string(kHeader) +
                                                "\n[HKEY_CURRENT_USER]\n"
                                                "\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:0000002a\n");
    }
    std::string error;
    EXPECT_TRUE(ReadRegistryFile("", error));
}

// "\\k" `levels` times.
std::string Levels(int levels) {
    // Levels(513) below gives a key 513 names under the root, one more than the reader accepts.
    std::string path;
    for (int level = 0; level < levels; ++level) path += "\\k";
    return path;
}

TEST(RegistryFile, MistakesAreRefusedNamingTheLine) {
    // Each case holds a text and the start of the error it must give; messages are matched by
    // prefix only, so they may be cut short.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"REGEDIT4\n", "1 行目: \"Windows Registry Editor Version 5.00\" で始まっていません"},
        {"\n", "1 行目: \"Windows Registry Editor Version 5.00\" で始まっていません"},
        {"\"A\"=\"x\"\n", "2 行目: 最初の [キー] の行より前に値があります"},
        {"[HKEY_LOCAL_MACHINE\\Software]\n", "2 行目: HKEY_CURRENT_USER の外のキーがあります"},
        {"[HKEY_CURRENT_USERS]\n", "2 行目: HKEY_CURRENT_USER の外のキーがあります"},
        {"[HKEY_CURRENT_USER\\Software\n", "2 行目: キーの行が「]」で閉じられていません"},
        {"[HKEY_CURRENT_USER\\A\\\\B]\n", "2 行目: 名前が空のキーがあります"},
        {"[HKEY_CURRENT_USER\\A\\]\n", "2 行目: 名前が空のキーがあります"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:123456789\n", "3 行目: dword の値が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:\n", "3 行目: dword の値が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:-1\n", "3 行目: dword の値が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"open\n", "3 行目: 引用符が閉じられていません"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"x\\\"\n", "3 行目: 引用符が閉じられていません"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\\q\"\n", "3 行目: 引用符の中に知らないエスケープ"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\\x41\"\n", "3 行目: 引用符の中に知らないエスケープ"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"x\" y\n", "3 行目: 閉じる引用符の後にも文字があります"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:1,2\n", "3 行目: 16 進のバイト列が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:01,\n", "3 行目: 16 進のバイト列が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:0102\n", "3 行目: 16 進のバイト列が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex(1):41,00\n", "3 行目: 文字列か dword の値が 16 進"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex(x):41\n", "3 行目: 値の型が"},
        {"[HKEY_CURRENT_USER]\n\"A\"=text\n", "3 行目: 値が \"文字列\""},
        {"[HKEY_CURRENT_USER]\nA=\"x\"\n", "3 行目: 値の行が @= でも"},
        {"[HKEY_CURRENT_USER]\n; note\n", "3 行目: 値の行が @= でも"},
        {"[HKEY_CURRENT_USER]\n\"A\" =\"x\"\n", "3 行目: 値の行が @= でも"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\xFF\"\n", "3 行目: UTF-8 のテキストではありません"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:1\n\"a\"=dword:2\n", "4 行目: キーにすでにある値"},
        {"[HKEY_CURRENT_USER\\A\\00000002]]\n", "2 行目: 「]」を含むキー名があります"},
        {"[HKEY_CURRENT_USER\\A]B]\n", "2 行目: 「]」を含むキー名があります"},
        {"[HKEY_CURRENT_USER\\A" + std::string(1, '\0') + "B]\n",
         "2 行目: 制御文字を含むキー名があります"},
        {"[HKEY_CURRENT_USER\\A\rB]\n", "2 行目: 制御文字を含むキー名があります"},
        {"[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]\n",
         "2 行目: 255 文字より長いキー名があります"},
        {"[HKEY_CURRENT_USER" + Levels(513) + "]\n", "2 行目: 512 階層より深いキーがあります"},
        {"[HKEY_CURRENT_USER]\n\"A\\x0000\"=dword:1\n", "3 行目: 値の名前に NUL 文字があります"},
        {"[HKEY_CURRENT_USER]\n@=dword:1\n\"\"=dword:2\n", "4 行目: キーにすでにある値"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text.starts_with('[') || c.text.starts_with('"')
                                     ? std::string(kHeader) + c.text
                                     : c.text;
        std::string error;
        // A refused text must give no tree as well as an error message.
        EXPECT_FALSE(ReadRegistryFile(text, error)) << text;
        EXPECT_TRUE(error.starts_with(c.error)) << text << "\ngave: " << error;
    }
}

}  // namespace
}  // namespace platform
