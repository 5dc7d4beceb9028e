#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

/** Branch-free replacements for standard functions in per-sample loops,
    written so that a loop calling them vectorises. */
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

inline uint64_t bitsOf (double f)
{
    uint64_t i;
    std::memcpy (&i, &f, sizeof i);
    return i;
}

inline double doubleFromBits (uint64_t i)
{
    double f;
    std::memcpy (&f, &i, sizeof f);
    return f;
}

/** e^y - 1 for 0 <= y <= 20 in double (NaN stays NaN): y = n ln2 + r with
    |r| <= ln2 / 2, e^r - 1 from its series, then 2^n (e^r - 1) + (2^n - 1),
    which keeps full precision for small y. */
inline double expm1OfSmallPositive (double y)
{
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number
    const auto shifted = y * 1.4426950408889634074 + shifter;
    const auto n = shifted - shifter;
    const auto r = (y - n * 6.93147180369123816490e-01) - n * 1.90821492927058770002e-10;
    const auto rm1 = r + r * r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120 + r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320 + r * (1.0 / 362880))))))));
    const auto scale = doubleFromBits ((bitsOf (shifted) - bitsOf (shifter) + 1023u) << 52);
    return scale * rm1 + (scale - 1.0);
}

/** tanh for every float as E / (E + 2), E = e^2|x| - 1, in double and rounded
    once: the correctly rounded value but for a rare last-bit slip. NaN stays NaN. */
inline float tanh (float x)
{
    const auto magnitude = std::fabs (x);
    const auto a = (double) choose (magnitude > 10.0f, 10.0f, magnitude); // tanh is 1 in float from about 9.01 on
    const auto e = expm1OfSmallPositive (a + a);
    return std::copysign ((float) (e / (e + 2.0)), x); // odd, and keeps the sign of 0
}
} // namespace fastmath
