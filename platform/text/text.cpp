#include "platform/text/text.h"

#include <iconv.h>

#include <bit>
#include <memory>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads the code point at text[i] and moves i past it; an unpaired surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
    char32_t c = text[i++];
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    return IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c;
}

void AppendUtf16(char32_t c, std::u16string& out) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i] and moves i past it. A broken sequence reads as
// U+FFFD and i moves past its longest valid beginning (at least one byte), so the byte that
// broke it starts the next character.
char32_t NextUtf8CodePoint(std::string_view text, std::size_t& i) {
    const unsigned char lead = text[i++];
    if (lead < 0x80) return lead;
    int length;
    char32_t c;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kReplacement;
    }
    for (int n = 1; n < length; ++n, low = 0x80, high = 0xBF) {
        if (i >= text.size()) return kReplacement;
        const unsigned char next = text[i];
        if (next < low || next > high) return kReplacement;
        c = (c << 6) | (next & 0x3F);
        ++i;
    }
    return c;
}

class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts all of in[0..inSize) into out; false when iconv cannot.
    bool Convert(const char* in, std::size_t inSize, char* out, std::size_t& outSize) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
        char* src = const_cast<char*>(in);
        std::size_t outLeft = outSize;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        const std::size_t result = iconv(cd_, &src, &inSize, &out, &outLeft);
        outSize -= outLeft;
        return result != static_cast<std::size_t>(-1);
    }

  private:
    iconv_t cd_;
};

const char* const kUtf32 = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// The code page 932 bytes of one character, or "?" when the code page lacks it. The
// converter is opened at the first character beyond ASCII, so plain text needs none.
std::string ToCodePage932(std::unique_ptr<Iconv>& converter, char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (!converter) converter = std::make_unique<Iconv>("CP932", kUtf32);
    char bytes[8];
    std::size_t size = sizeof bytes;
    if (!converter->Convert(reinterpret_cast<const char*>(&c), sizeof c, bytes, size)) return "?";
    return std::string(bytes, size);
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    AppendFromUtf8(out, text);
    return out;
}

void AppendFromUtf8(std::u16string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
        } else {
            AppendUtf16(NextUtf8CodePoint(text, i), out);
        }
    }
}

std::string ToCodePage932(std::u16string_view text) {
    return ToCodePage932(text, std::string::npos);
}

std::string ToCodePage932(std::u16string_view text, std::size_t maxBytes) {
    std::unique_ptr<Iconv> converter;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::string bytes = ToCodePage932(converter, NextCodePoint(text, i));
        if (bytes.size() > maxBytes - out.size()) break;
        out += bytes;
    }
    return out;
}

std::u16string FromCodePage932(std::string_view bytes) {
    std::unique_ptr<Iconv> converter;  // opened at the first byte beyond ASCII
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        // A lead byte with a proper trail byte is one character even when it is unassigned.
        const bool pair = IsLeadByte(lead) && i + 1 < bytes.size() && IsTrailByte(bytes[i + 1]);
        const std::size_t length = pair ? 2 : 1;
        char32_t c;
        std::size_t size = sizeof c;
        if (!converter) converter = std::make_unique<Iconv>(kUtf32, "CP932");
        if (!converter->Convert(bytes.data() + i, length, reinterpret_cast<char*>(&c), size) ||
            size != sizeof c) {
            c = kReplacement;
        }
        AppendUtf16(c, out);
        i += length;
    }
    return out;
}

bool ToCodePage932Exactly(std::u16string_view text, std::string& bytes) {
    bytes = ToCodePage932(text);
    return FromCodePage932(bytes) == text;
}

bool SurvivesCodePage932(std::u16string_view text) {
    std::string bytes;
    return ToCodePage932Exactly(text, bytes);
}

}  // namespace platform
