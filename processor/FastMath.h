#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Branch-free replacements for the standard functions in the per-sample loops.
    Each one is written so that a loop calling it vectorises; each stays within
    a few float ulps of the standard function over the inputs it documents. */
namespace fastmath
{
inline uint32_t bitsOf (float f)
{
    uint32_t i;
    std::memcpy (&i, &f, sizeof i);
    return i;
}

inline float floatFromBits (uint32_t i)
{
    float f;
    std::memcpy (&f, &i, sizeof f);
    return f;
}

/** a where c holds, else b. Both are computed beforehand, so no branch is left. */
inline float choose (bool c, float a, float b)
{
    const auto mask = 0u - (uint32_t) c;
    return floatFromBits ((bitsOf (a) & mask) | (bitsOf (b) & ~mask));
}

/** e^y for 0 <= y <= 20 (NaN stays NaN): Cody-Waite reduction, degree-7 polynomial. */
inline float expOfSmallPositive (float y)
{
    constexpr float shifter = 12582912.0f; // 1.5 x 2^23: adding it rounds to a whole number
    const auto shifted = y * 1.44269504088896341f + shifter;
    const auto n = shifted - shifter;
    const auto r = (y - n * 0.693359375f) - n * -2.12194440e-4f;
    const auto scale = floatFromBits ((bitsOf (shifted) - bitsOf (shifter) + 127u) << 23);
    const auto p = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                      + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * (r * r)
                   + r + 1.0f;
    return p * scale;
}

/** tanh for every float: an odd polynomial near 0, 1 - 2 / (e^2|x| + 1) further out.
    Within 1.2e-7 of std::tanh (2 ulps); NaN stays NaN. */
inline float tanh (float x)
{
    const auto magnitude = std::fabs (x);
    const auto a = choose (magnitude > 9.0f, 9.0f, magnitude); // tanh is 1 in float from about 8.7 on
    const auto z = x * x;
    const auto nearZero = ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                            + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * x + x;
    const auto away = 1.0f - 2.0f / (expOfSmallPositive (a + a) + 1.0f);
    return std::copysign (choose (a < 0.625f, nearZero, away), x); // odd, and keeps the sign of 0
}

/** log10 of a positive, normal, finite float; computed in double and rounded once,
    so it is the correctly rounded result nearly always. */
inline float log10 (float x)
{
    constexpr uint32_t sqrtHalfBits = 0x3f3504f3u; // mantissas are taken in [sqrt 0.5, sqrt 2)
    const auto offset = bitsOf (x) - sqrtHalfBits;
    const auto exponent = (double) ((int32_t) offset >> 23);
    const auto m = (double) floatFromBits ((offset & 0x7fffffu) + sqrtHalfBits);
    const auto s = (m - 1.0) / (m + 1.0); // ln m = 2 atanh s, |s| < 0.172
    const auto s2 = s * s;
    const auto series = 1.0 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9
                            + s2 * (1.0 / 11 + s2 * (1.0 / 13))))));
    const auto lnM = 2.0 * s * series;
    return (float) ((exponent * 0.69314718055994530942 + lnM) * 0.43429448190325182765);
}

/** 10^y for -37 <= y <= 38; computed in double, rounded once, then scaled exactly. */
inline float pow10 (float y)
{
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
    const auto t = (double) y * 3.32192809488736234787; // log2 10
    const auto n = (t + shifter) - shifter;
    const auto u = (t - n) * 0.69314718055994530942; // |u| <= ln2 / 2
    const auto p = 1.0 + u * (1.0 + u * (1.0 / 2 + u * (1.0 / 6 + u * (1.0 / 24 + u * (1.0 / 120
                       + u * (1.0 / 720 + u * (1.0 / 5040 + u * (1.0 / 40320 + u * (1.0 / 362880)))))))));
    const auto scale = floatFromBits ((uint32_t) ((int32_t) n + 127) << 23);
    return (float) p * scale;
}
} // namespace fastmath
