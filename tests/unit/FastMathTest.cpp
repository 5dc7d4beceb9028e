// The replacements for std::tanh, std::log10 and std::pow(10, y) against the
// standard functions, swept over every n-th float of the ranges the chain uses.

#include <gtest/gtest.h>

#include "FastMath.h"

#include <cmath>
#include <limits>

namespace
{
/** Distance in representable floats; different signs count as far apart. */
int64_t ulpsBetween (float a, float b)
{
    if (a == b)
        return 0;
    if (std::signbit (a) != std::signbit (b))
        return std::numeric_limits<int64_t>::max();
    return std::abs ((int64_t) fastmath::bitsOf (a) - (int64_t) fastmath::bitsOf (b));
}

struct Worst
{
    double absolute = 0.0;
    int64_t ulps = 0;
    float absoluteAt = 0.0f, ulpsAt = 0.0f;
    int64_t count = 0;
};

/** Every stride-th float from lo to hi (same sign), and hi itself. */
template <typename Fast, typename Standard>
Worst sweep (float lo, float hi, uint32_t stride, Fast fast, Standard standard)
{
    Worst w;
    const auto step = [&] (float x)
    {
        const auto a = fast (x), b = standard (x);
        const auto d = std::abs ((double) a - (double) b);
        if (! (d <= w.absolute)) { w.absolute = d; w.absoluteAt = x; }
        const auto u = ulpsBetween (a, b);
        if (u > w.ulps) { w.ulps = u; w.ulpsAt = x; }
        ++w.count;
    };

    const auto first = fastmath::bitsOf (std::abs (lo)), last = fastmath::bitsOf (std::abs (hi));
    const auto sign = std::signbit (lo) ? -1.0f : 1.0f;
    const auto from = std::min (first, last), to = std::max (first, last);
    for (auto bits = from; bits < to; bits += stride)
        step (sign * fastmath::floatFromBits (bits));
    step (hi);
    return w;
}

float standardTanh (float x) { return std::tanh (x); }
float standardLog10 (float x) { return std::log10 (x); }
float standardPow10 (float y) { return std::pow (10.0f, y); }
} // namespace

TEST (FastMath, TanhStaysWithinTwoUlpsOfTheStandardFunction)
{
    // The saturation curves see drive x sample + 0.2 and the colour shaper small
    // arguments; every magnitude up to 20 and both signs are swept.
    for (const auto& range : { std::pair { 1.0e-30f, 20.0f }, std::pair { -1.0e-30f, -20.0f } })
    {
        const auto w = sweep (range.first, range.second, 61, fastmath::tanh, standardTanh);
        SCOPED_TRACE (range.first);
        EXPECT_GT (w.count, 10000000);
        EXPECT_LT (w.absolute, 1.0e-6) << "at " << w.absoluteAt;
        EXPECT_LE (w.ulps, 2) << "at " << w.ulpsAt;
    }
}

TEST (FastMath, TanhAtTheEdges)
{
    const auto inf = std::numeric_limits<float>::infinity();
    for (const auto x : { 0.0f, -0.0f, 0.625f, -0.625f, std::nextafter (0.625f, 0.0f), 8.7f, 9.0f, 9.5f,
                          -9.5f, 1.0e6f, -1.0e30f, inf, -inf, std::numeric_limits<float>::min() })
    {
        EXPECT_LE (ulpsBetween (fastmath::tanh (x), std::tanh (x)), 2) << x;
        EXPECT_EQ (std::signbit (fastmath::tanh (x)), std::signbit (x)) << x;
    }
    EXPECT_TRUE (std::isnan (fastmath::tanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastMath, Log10StaysWithinOneMillionthOverTheDetectorsRange)
{
    // The compressor takes the log of an RMS level plus 1e-9: from 1e-9 up; up to
    // 1e8 (+160 dBFS) the result is below 9 in magnitude, so 2 ulps stay below 1e-6.
    const auto w = sweep (1.0e-9f, 1.0e8f, 37, fastmath::log10, standardLog10);
    EXPECT_GT (w.count, 10000000);
    EXPECT_LT (w.absolute, 1.0e-6) << "at " << w.absoluteAt;
    EXPECT_LE (w.ulps, 2) << "at " << w.ulpsAt;
}

TEST (FastMath, Log10OfEveryNormalFloatIsWithinTwoUlps)
{
    const auto w = sweep (std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 211,
                          fastmath::log10, standardLog10);
    EXPECT_LE (w.ulps, 2) << "at " << w.ulpsAt;
    for (const auto x : { 1.0f, 10.0f, 100.0f, 0.1f, 1.0e-9f, std::sqrt (0.5f), std::sqrt (2.0f) })
        EXPECT_LE (ulpsBetween (fastmath::log10 (x), std::log10 (x)), 1) << x;
    EXPECT_EQ (fastmath::log10 (1.0f), 0.0f);
}

TEST (FastMath, Pow10StaysWithinOneMillionthForGainsUpToEight)
{
    // Gains from -100 dB (y = -5) up to +18 dB (y = 0.9, a factor of 7.9).
    for (const auto& range : { std::pair { -5.0f, -1.0e-30f }, std::pair { 1.0e-30f, 0.9f } })
    {
        const auto w = sweep (range.first, range.second, 61, fastmath::pow10, standardPow10);
        SCOPED_TRACE (range.first);
        EXPECT_GT (w.count, 10000000);
        EXPECT_LT (w.absolute, 1.0e-6) << "at " << w.absoluteAt;
        EXPECT_LE (w.ulps, 1) << "at " << w.ulpsAt;
    }
    EXPECT_EQ (fastmath::pow10 (0.0f), 1.0f);
    EXPECT_EQ (fastmath::pow10 (1.0f), 10.0f);
    EXPECT_EQ (fastmath::pow10 (-1.0f), std::pow (10.0f, -1.0f));
}

TEST (FastMath, Pow10OverItsWholeRangeIsWithinOneUlp)
{
    for (const auto& range : { std::pair { -37.0f, -1.0e-30f }, std::pair { 1.0e-30f, 38.0f } })
    {
        const auto w = sweep (range.first, range.second, 499, fastmath::pow10, standardPow10);
        SCOPED_TRACE (range.first);
        EXPECT_LE (w.ulps, 1) << "at " << w.ulpsAt;
    }
}

TEST (FastMath, ChooseTakesTheFirstValueWhereTheConditionHolds)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (fastmath::choose (true, 1.5f, -2.0f), 1.5f);
    EXPECT_EQ (fastmath::choose (false, 1.5f, -2.0f), -2.0f);
    EXPECT_TRUE (std::signbit (fastmath::choose (true, -0.0f, 0.0f)));
    EXPECT_EQ (fastmath::choose (false, nan, 3.0f), 3.0f);
    EXPECT_TRUE (std::isnan (fastmath::choose (true, nan, 3.0f)));
}
