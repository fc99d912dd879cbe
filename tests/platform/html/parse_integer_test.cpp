/*
 * Checks ParseDecimalInteger against what a decimal scanf takes: whitespace around the number, an
 * optional sign, ASCII digits only and a value within int. Anything left over, an empty or blank
 * text, other bases and full-width digits are refused. The stored value is compared only when the
 * parse succeeds.
 */
#include <gtest/gtest.h>

#include "platform/html/data_exchange.h"

TEST(ParseDecimalInteger, AcceptsWhatScanfDecimalAcceptsAndNothingElse) {
    struct Case {
        std::u16string text;
        bool ok;
        int value;
    };
    // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit an int literal before
    // negation.
    const Case cases[] = {
        {u"0", true, 0},
        {u" 42\t", true, 42},
        {u"-7", true, -7},
        {u"+3", true, 3},
        {u"2147483647", true, 2147483647},
        {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0},
        {u"99999999999999999999", false, 0},
        {u"", false, 0},
        {u"  ", false, 0},
        {u"-", false, 0},
        {u"4x2", false, 0},
        {u"1.5", false, 0},
        {u"0x10", false, 0},
        {u"１２", false, 0},
        {u"1 2", false, 0},
    };
    for (const Case& c : cases) {
        // A value other than any case's, so a success that stored nothing is caught.
        int value = -99;
        EXPECT_EQ(c.ok, platform::ParseDecimalInteger(c.text, &value))
            << std::string(c.text.begin(), c.text.end());
        if (c.ok) {
            EXPECT_EQ(c.value, value);
        }
    }
}
