/*
 * Checks readDecimalNumber against a table of texts: signed, exponent and whitespace-padded
 * decimals must give the exact double, while inf or nan words, hex, out-of-range magnitudes, stray
 * characters and empty or sign-only text must give no value.
 */
#include <gtest/gtest.h>

#include "DecimalNumberText.h"

#include <cmath>
#include <limits>
#include <string>

TEST (DecimalNumberText, ReadsDecimalNumbersAndNothingElse)
{
    // NaN can mark rejection rows because it never equals itself, so the loop detects it with
    // isnan rather than ==.
    const auto none = std::numeric_limits<double>::quiet_NaN(); // stands for "no number"

    const struct
    {
        std::string text;
        double expected;
    } cases[] = {
        { "12", 12.0 },
        { "-0.5", -0.5 },
        { ".5", 0.5 },
        { "-.5", -0.5 },
        { "1.", 1.0 },
        { "+5", 5.0 },
        { "00012", 12.0 },
        { "1e3", 1000.0 },
        { "2.5E-3", 0.0025 },
        { "1e+300", 1e300 },
        { " \t12.5\r\n", 12.5 },
        { "71.30000305175781", 71.30000305175781 },
        { "0.12345678901234567890123456789012345678901234567890", 0.12345678901234568 },
        { "0." + std::string (400, '3'), 1.0 / 3.0 },
        { std::string (400, '9'), none },
        { "1e99999999999", none },
        { "1e-99999999999", none },
        { "1e400", none },
        { "1e4294967298", none },
        { "inf", none },
        { "-inf", none },
        { "infinity", none },
        { "nan", none },
        { "-NaN", none },
        { "NAN(0x1)", none },
        { "0x10", none },
        { "0,5", none },
        { "12abc", none },
        { "1e", none },
        { "", none },
        { " ", none },
        { "-", none },
        { "+", none },
        { "+-1", none },
        { "--1", none },
        { "1 2", none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.text + "\"");
        const auto value = readDecimalNumber (c.text);
        if (std::isnan (c.expected))
            EXPECT_FALSE (value.has_value()) << *value;
        else
        {
            // ASSERT ends the whole test here instead of dereferencing an empty optional on the
            // next line.
            ASSERT_TRUE (value.has_value());
            // Exact equality means long inputs must round correctly, so the 400-digit 0.333 row
            // must give the same double as 1.0 / 3.0.
            EXPECT_EQ (*value, c.expected);
        }
    }
}
