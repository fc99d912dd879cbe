#include "platform/registry/registry_file.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00\n";

TEST(RegistryFile, IsWrittenAsARegistryEditorExportsIt) {
    RegistryTree tree;
    RegistryKey& key = tree.Create(u"Software\\Kelmora");
    key.SetValue(u"", RegistryValue::String(u"default"));
    key.SetValue(u"Name", RegistryValue::String(u"a \"b\" c:\\d"));
    key.SetValue(u"Count", RegistryValue::Dword(42));
    key.SetValue(u"Data", RegistryValue::Binary({0x01, 0xff}));
    key.SetValue(u"List", RegistryValue{7, {}, 0, {0x61, 0, 0, 0}});
    tree.Create(u"Software\\Empty");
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
    const std::optional<RegistryTree> read = ReadRegistryFile(WriteRegistryFile(tree), error);
    ASSERT_TRUE(read) << error;
    const RegistryKey* readKey = read->Find(u"Software\\日本語のキー");
    ASSERT_TRUE(readKey);
    EXPECT_EQ(readKey->path, key.path);
    EXPECT_EQ(readKey->Values(), key.Values());
}

TEST(RegistryFile, ReadsLooserFormsOfTheSameHive) {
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
        EXPECT_EQ(WriteRegistryFile(*tree), std::string(kHeader) +
                                                "\n[HKEY_CURRENT_USER]\n"
                                                "\n[HKEY_CURRENT_USER\\A]\n\"N\"=dword:0000002a\n");
    }
    std::string error;
    EXPECT_TRUE(ReadRegistryFile("", error));
}

// "\\k" `levels` times.
std::string Levels(int levels) {
    std::string path;
    for (int level = 0; level < levels; ++level) path += "\\k";
    return path;
}

TEST(RegistryFile, MistakesAreRefusedNamingTheLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"REGEDIT4\n", "line 1: a first line other than"},
        {"\n", "line 1: a first line other than"},
        {"\"A\"=\"x\"\n", "line 2: a value before the first [key]"},
        {"[HKEY_LOCAL_MACHINE\\Software]\n", "line 2: a key outside HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USERS]\n", "line 2: a key outside HKEY_CURRENT_USER"},
        {"[HKEY_CURRENT_USER\\Software\n", "line 2: a key line without its closing ']'"},
        {"[HKEY_CURRENT_USER\\A\\\\B]\n", "line 2: a key with an empty name"},
        {"[HKEY_CURRENT_USER\\A\\]\n", "line 2: a key with an empty name"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:123456789\n", "line 3: a dword that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:\n", "line 3: a dword that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:-1\n", "line 3: a dword that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"open\n", "line 3: quoted text without its closing"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"x\\\"\n", "line 3: quoted text without its closing"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\\q\"\n", "line 3: an unknown escape"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\\x41\"\n", "line 3: an unknown escape"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"x\" y\n", "line 3: more after the closing quote"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:1,2\n", "line 3: hex bytes that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:01,\n", "line 3: hex bytes that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex:0102\n", "line 3: hex bytes that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex(1):41,00\n", "line 3: text or a dword written as hex"},
        {"[HKEY_CURRENT_USER]\n\"A\"=hex(x):41\n", "line 3: a value type that"},
        {"[HKEY_CURRENT_USER]\n\"A\"=text\n", "line 3: a value that is not"},
        {"[HKEY_CURRENT_USER]\nA=\"x\"\n", "line 3: a value line that starts neither"},
        {"[HKEY_CURRENT_USER]\n; note\n", "line 3: a value line that starts neither"},
        {"[HKEY_CURRENT_USER]\n\"A\" =\"x\"\n", "line 3: a value line that starts neither"},
        {"[HKEY_CURRENT_USER]\n\"A\"=\"\xFF\"\n", "line 3: text that is not UTF-8"},
        {"[HKEY_CURRENT_USER]\n\"A\"=dword:1\n\"a\"=dword:2\n", "line 4: a value that the key"},
        {"[HKEY_CURRENT_USER\\A\\00000002]]\n", "line 2: a key name with ']'"},
        {"[HKEY_CURRENT_USER\\A]B]\n", "line 2: a key name with ']'"},
        {"[HKEY_CURRENT_USER\\A" + std::string(1, '\0') + "B]\n",
         "line 2: a key name with a control character"},
        {"[HKEY_CURRENT_USER\\A\rB]\n", "line 2: a key name with a control character"},
        {"[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]\n",
         "line 2: a key name longer than 255 characters"},
        {"[HKEY_CURRENT_USER" + Levels(513) + "]\n", "line 2: a key more than 512 levels deep"},
        {"[HKEY_CURRENT_USER]\n\"A\\x0000\"=dword:1\n", "line 3: a value name with NUL"},
        {"[HKEY_CURRENT_USER]\n@=dword:1\n\"\"=dword:2\n", "line 4: a value that the key"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text.starts_with('[') || c.text.starts_with('"')
                                     ? std::string(kHeader) + c.text
                                     : c.text;
        std::string error;
        EXPECT_FALSE(ReadRegistryFile(text, error)) << text;
        EXPECT_TRUE(error.starts_with(c.error)) << text << "\ngave: " << error;
    }
}

}  // namespace
}  // namespace platform
