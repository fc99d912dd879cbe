#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Encoded {
    std::u16string text;
    std::string bytes;
};

TEST(Utf8, EncodesEveryLengthBothWays) {
    const Encoded cases[] = {
        {u"", ""},
        {u"A", "A"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u07ff", "\xDF\xBF"},
        {u"\u3042", "\xE3\x81\x82"},
        {u"\uffff", "\xEF\xBF\xBF"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {u"日本語ｶﾀｶﾅ", "日本語ｶﾀｶﾅ"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(ToUtf8(text), bytes);
        EXPECT_EQ(FromUtf8(bytes), text);
    }
}

TEST(Utf8, UnpairedSurrogatesBecomeReplacementCharacters) {
    const Encoded cases[] = {
        {u"\xD800", "\uFFFD"},
        {u"a\xDC00z", "a\uFFFDz"},
        {u"\xD83D\xD83D\xDE00", "\uFFFD\U0001F600"},
        {u"\xDE00\xD83D", "\uFFFD\uFFFD"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(ToUtf8(text), bytes);
}

TEST(Utf8, EachBrokenSequenceBecomesOneReplacementCharacter) {
    const Encoded cases[] = {
        {u"\uFFFD", "\x80"},
        {u"\uFFFD", "\xFF"},
        {u"\uFFFD\uFFFD", "\xC0\x80"},  // overlong form of U+0000
        {u"a\uFFFD\uFFFD\uFFFDb",
         "a\xE0\x80\xAF"
         "b"},                                              // overlong form of "/"
        {u"\uFFFD\uFFFD\uFFFD", "\xED\xA0\x80"},            // a surrogate
        {u"\uFFFD\uFFFD\uFFFD\uFFFD", "\xF4\x90\x80\x80"},  // above U+10FFFF
        {u"\uFFFD", "\xE3\x81"},                            // cut short at the end
        {u"\uFFFDA",
         "\xE3\x81"
         "A"},  // cut short by the next character
        {u"\uFFFD\u3042", "\xF0\x9F\x98\xE3\x81\x82"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(FromUtf8(bytes), text) << bytes;
}

TEST(CodePage932, EncodesJapaneseText) {
    const Encoded cases[] = {
        {u"A\\~", "A\\~"},   {u"ｱﾞ", "\xB1\xDE"}, {u"あ", "\x82\xA0"}, {u"Ａ", "\x82\x60"},
        {u"～", "\x81\x60"}, {u"①", "\x87\x40"},  {u"髙", "\xFB\xFC"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(ToCodePage932(text), bytes);
        EXPECT_EQ(FromCodePage932(bytes), text);
    }
    const std::u16string text = u"日本語の「テキスト」、ｶﾀｶﾅとＡＢＣ①～ 123 abc";
    EXPECT_EQ(FromCodePage932(ToCodePage932(text)), text);
}

TEST(CodePage932, CharactersItLacksBecomeQuestionMarks) {
    const Encoded cases[] = {
        {u"caf\u00e9", "caf?"},
        {u"\U0001F600", "?"},
        {u"a\xD800z", "a?z"},
        {u"\u00e9あ\U0001F600ｱ", "?\x82\xA0?\xB1"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(ToCodePage932(text), bytes);
}

TEST(CodePage932, LimitCutsOnWholeCharacters) {
    const std::u16string seventy(70, u'あ');
    const struct {
        std::u16string text;
        std::size_t maxBytes;
        std::string bytes;
    } cases[] = {
        {seventy, 127, ToCodePage932(seventy.substr(0, 63))},
        {seventy, 128, ToCodePage932(seventy.substr(0, 64))},
        {u"aあ", 2, "a"},
        {u"ｱあ", 2, "\xB1"},
        {u"あa", 1, ""},
        {u"abc", 0, ""},
        {u"\u00e9\U0001F600x", 2, "??"},
        {u"abc", 100, "abc"},
    };
    for (const auto& [text, maxBytes, bytes] : cases) {
        EXPECT_EQ(ToCodePage932(text, maxBytes), bytes) << maxBytes;
    }
    EXPECT_EQ(ToCodePage932(seventy, 127).size(), 126u);
}

// Text survives when every character has a code of its own in the code page; one that the
// code page lacks, or stores as another character, makes the whole text fail.
TEST(CodePage932, TextSurvivesOnlyWhenEveryCharacterComesBackAsItWent) {
    const struct {
        std::u16string text;
        bool survives;
    } cases[] = {
        {u"", true},
        {u"taro@tk.kelnet.test", true},
        {u"A\\~ 山田 ｶﾅ ＡＢＣ ① ～ 髙 －", true},
        {u"ta\u00a5ro", false},  // YEN SIGN becomes "\\"
        {u"\u203e", false},      // OVERLINE becomes "~"
        {u"1\u22122", false},    // MINUS SIGN becomes FULLWIDTH HYPHEN-MINUS
        {u"a\u2014b", false},    // EM DASH becomes HORIZONTAL BAR
        {u"\u00a2", false},      // CENT SIGN becomes its full-width form
        {u"\u00a3", false},
        {u"\u00ac", false},
        {u"\u301c", false},     // WAVE DASH becomes FULLWIDTH TILDE
        {u"caf\u00e9", false},  // not in the code page at all: "?"
        {u"\U0001F600", false},
        {u"a\xD800z", false},  // half a surrogate pair
        {u"?", true},
    };
    for (const auto& [text, survives] : cases) {
        EXPECT_EQ(SurvivesCodePage932(text), survives) << ToUtf8(text);
    }
}

TEST(CodePage932, InvalidBytesBecomeReplacementCharacters) {
    const Encoded cases[] = {
        {u"\uFFFD", "\x82"},      // a first byte at the end
        {u"\uFFFD ", "\x82 "},    // a first byte without its second, which stays
        {u"\uFFFD", "\x85\x40"},  // an unassigned pair is one character
        {u"a\uFFFDb",
         "a\x80"
         "b"},
        {u"\uFFFD\uFFFD", "\xA0\xFF"},
        {u"あ\uFFFD", "\x82\xA0\x82"},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(FromCodePage932(bytes), text) << bytes;
}

}  // namespace
}  // namespace platform
