#pragma once

#include <optional>
#include <string_view>

/** The finite number a text spells in decimal, read with std::from_chars: the same in every
    locale and bounded for any length of digits or exponent. White space around the number
    and one leading '+' are allowed; anything else in the text (a comma, hex, "inf", "nan", a
    value beyond the double range) gives no number. */
std::optional<double> readDecimalNumber (std::string_view text) noexcept;
