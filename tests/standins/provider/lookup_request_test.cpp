#include "standins/provider/lookup_request.h"

#include <gtest/gtest.h>

#include <fstream>

#include "net/lookup/lookup_key.h"
#include "platform/text/text.h"
#include "tests/support/temp_folder.h"

namespace provider {
namespace {

// Builds a body as the wizard sends it, and fails the test if the address cannot be encoded.
std::string BodyFor(const std::u16string& address) {
    std::u16string key;
    EXPECT_TRUE(EncodeLookupKey(address, key));
    return "key=" + platform::ToUtf8(key);
}

// The server's decoder (OpenSSL's Blowfish) reads back what the wizard's own cipher wrote.
TEST(LookupRequest, DecodesTheWizardsKeys) {
    const std::u16string addresses[] = {u"a@bc",
                                        u"a@bcd",
                                        u"taro@tk.kelnet.test",
                                        u"Hanako@biz.kelnet.test",
                                        u"ta ro@x",
                                        u"山田@tk.kelnet.test"};
    for (const std::u16string& address : addresses) {
        std::optional<std::string> decoded = DecodeLookupRequest(BodyFor(address));
        ASSERT_TRUE(decoded) << platform::ToUtf8(address);
        // The decoded text is code page 932 bytes, so it is converted to UTF-16 before the
        // comparison. The addresses cover short ones, a space and a Japanese local part.
        EXPECT_EQ(platform::FromCodePage932(*decoded), address);
    }
}

TEST(LookupRequest, RefusesBodiesThatAreNoKey) {
    // The bodies are: empty, an empty key, one too short, a wrong field name, non-hex digits, and
    // well-formed hex that decrypts without the expected marker.
    for (const char* body : {"", "key=", "key=0123", "kex=0011223344556677", "key=zz11223344556677",
                             "key=0011223344556677" /* no marker after decryption */})
        EXPECT_FALSE(DecodeLookupRequest(body)) << body;
}

TEST(LookupRequest, AnswersWithTheOwnDomainAddressesOfTheTable) {
    TempFolder folder;
    // The first line is a comment. The columns are address, user, password and comma-separated
    // own-domain addresses. Hanako's last column is empty.
    std::ofstream(folder / "customers.tsv")
        << "# address\tuser\tpassword\town domain\n"
        << "taro@tk.kelnet.test\ttaro\tTaro-2026\tinfo@yamada-shoten.example,shop@yamada-shoten."
           "example\n"
        << "hanako@biz.kelnet.test\thanako@biz.kelnet.test\tHanako-2026\t\n";
    OwnDomainTable table;
    ASSERT_TRUE(LoadOwnDomainTable((folder / "customers.tsv").string(), table));
    EXPECT_EQ(AnswerLookupRequest(table, BodyFor(u"taro@tk.kelnet.test")),
              "{code: 200, pdomain_email: "
              "['info@yamada-shoten.example','shop@yamada-shoten.example']}");
    // The address match ignores letter case, so "Taro@TK" finds taro's row.
    EXPECT_EQ(AnswerLookupRequest(table, BodyFor(u"Taro@TK.kelnet.test")),
              "{code: 200, pdomain_email: "
              "['info@yamada-shoten.example','shop@yamada-shoten.example']}");
    // A customer with no own-domain addresses gets the same 404 as an unknown address or an
    // undecodable body.
    EXPECT_EQ(AnswerLookupRequest(table, BodyFor(u"hanako@biz.kelnet.test")),
              "{code: 404, pdomain_email: []}");
    EXPECT_EQ(AnswerLookupRequest(table, BodyFor(u"nobody@tk.kelnet.test")),
              "{code: 404, pdomain_email: []}");
    EXPECT_EQ(AnswerLookupRequest(table, "key=garbage"), "{code: 404, pdomain_email: []}");
    EXPECT_FALSE(LoadOwnDomainTable((folder / "missing.tsv").string(), table));
}

}  // namespace
}  // namespace provider
