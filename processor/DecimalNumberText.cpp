/*
 * Parses a whole string as one finite decimal number, after trimming spaces, tabs and line ends
 * and allowing one leading plus sign; it returns nothing for anything else.
 */
#include "DecimalNumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

std::optional<double> readDecimalNumber (std::string_view text) noexcept
{
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };

    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);

    // "+-5" keeps its plus, which then fails the digit check, and a lone "+" fails it too.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix (1);

    // from_chars also takes "inf", "nan" and their spellings: only digits may start a number.
    const size_t firstDigit = ! text.empty() && text.front() == '-' ? 1 : 0;
    if (firstDigit >= text.size())
        return std::nullopt;
    // A leading dot is allowed, so ".5" and "-.5" both parse.
    if (const auto c = text[firstDigit]; ! ((c >= '0' && c <= '9') || c == '.'))
        return std::nullopt;

    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value, std::chars_format::general);

    // The whole text must be consumed, so "1.5x" fails, and an overflow such as "1e999" fails
    // through the error code.
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}
