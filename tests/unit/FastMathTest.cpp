// The fast tanh against the standard function and against the exact value,
// swept over every n-th float of the range the saturation curves use.

#include <gtest/gtest.h>

#include "FastMath.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
/** Distance in representable floats; different signs count as far apart. */
int64_t ulpsBetween (float a, float b)
{
    if (std::equal_to<float> {}(a, b))
        return 0;
    if (std::signbit (a) != std::signbit (b))
        return std::numeric_limits<int64_t>::max();
    return std::abs ((int64_t) fastmath::bitsOf (a) - (int64_t) fastmath::bitsOf (b));
}

/** |a - exact| in units of the float spacing at the exact value. */
double ulpsFromExact (float a, long double exact)
{
    const auto nearest = (float) exact;
    const auto spacing = (long double) std::nextafter (std::abs (nearest), std::numeric_limits<float>::infinity())
                       - (long double) std::abs (nearest);
    return (double) (std::abs ((long double) a - exact) / spacing);
}
} // namespace

TEST (FastMath, TanhIsCorrectlyRoundedAndWithinAMillionthOfTheStandardFunction)
{
    // Drive x sample + 0.2 and drive x sample: every magnitude up to 20, both signs.
    for (const auto sign : { 1.0f, -1.0f })
    {
        double worstExact = 0.0, worstAbsolute = 0.0;
        int64_t worstUlps = 0, count = 0;
        float worstAt = 0.0f;

        for (auto bits = fastmath::bitsOf (1.0e-30f); bits <= fastmath::bitsOf (20.0f); bits += 127, ++count)
        {
            const auto x = sign * fastmath::floatFromBits (bits);
            const auto fast = fastmath::tanh (x);
            const auto standard = std::tanh (x);
            const auto fromExact = ulpsFromExact (fast, tanhl ((long double) x));
            if (fromExact > worstExact)
            {
                worstExact = fromExact;
                worstAt = x;
            }
            worstAbsolute = std::max (worstAbsolute, std::abs ((double) fast - (double) standard));
            worstUlps = std::max (worstUlps, ulpsBetween (fast, standard));
        }

        SCOPED_TRACE (sign);
        EXPECT_GT (count, 5000000);
        // Rounded once from double: at most half a spacing off, bar ties.
        EXPECT_LE (worstExact, 0.5001) << "at " << worstAt;
        EXPECT_LT (worstAbsolute, 1.0e-6);
        // The standard function itself is up to about 2.2 spacings off.
        EXPECT_LE (worstUlps, 3);
    }
}

TEST (FastMath, TanhAtTheEdges)
{
    const auto inf = std::numeric_limits<float>::infinity();
    for (const auto x : { 0.0f, -0.0f, 8.7f, 9.0f, 9.005f, 9.02f, 9.5f, -9.5f, 10.0f, 10.5f, 1.0e6f, -1.0e30f, inf, -inf,
                          std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(), 1.0e-20f })
    {
        EXPECT_LE (ulpsBetween (fastmath::tanh (x), std::tanh (x)), 1) << x;
        EXPECT_EQ (std::signbit (fastmath::tanh (x)), std::signbit (x)) << x;
    }
    EXPECT_EQ (fastmath::tanh (20.0f), 1.0f);
    EXPECT_EQ (fastmath::tanh (-inf), -1.0f);
    EXPECT_TRUE (std::isnan (fastmath::tanh (std::numeric_limits<float>::quiet_NaN())));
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
