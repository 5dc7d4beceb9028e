// Every code path of the saturation curves gives the same samples as the
// curve formulas evaluated one sample at a time.

#include <gtest/gtest.h>

#include "FastMath.h"
#include "SaturationCurves.h"

#include <random>
#include <vector>

// Both the dispatched and the portable curve must equal, bit for bit, the scalar formula built
// from fastmath::tanh, for each curve form.
TEST (SaturationCurves, EveryPathMatchesTheFormulaSampleBySample)
{
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> signal (-3.0f, 3.0f), drive (0.5f, 8.0f), trim (0.2f, 1.5f), blend (0.0f, 1.0f);
    // Subtracting t0 makes the triode curve pass through zero: at input 0 it gives tanh(0.2) - t0
    // = 0.
    const auto t0 = std::tanh (0.2f);

    // Each form runs at lengths just below, at and above multiples of 8 and of 256, starting from
    // a single sample.
    for (const auto form : { CurveForm::triode, CurveForm::pentode, CurveForm::blend })
        for (const int n : { 1, 3, 7, 8, 9, 31, 64, 255, 256 })
        {
            std::vector<float> x ((size_t) n), d ((size_t) n), g ((size_t) n), b ((size_t) n);
            for (int k = 0; k < n; ++k)
            {
                // Tiny, ordinary and saturating arguments.
                x[(size_t) k] = signal (rng) * (k % 5 == 0 ? 1.0e-6f : 1.0f);
                d[(size_t) k] = drive (rng);
                g[(size_t) k] = trim (rng);
                b[(size_t) k] = blend (rng);
            }

            // Both curve calls work in place, so each gets its own copy and x stays intact for the
            // expected values.
            auto dispatched = x, portable = x;
            applyCurve (form, dispatched.data(), d.data(), g.data(), b.data(), n, t0);
            applyCurvePortably (form, portable.data(), d.data(), g.data(), b.data(), n, t0);

            for (size_t k = 0; k < (size_t) n; ++k)
            {
                const auto triode = fastmath::tanh (d[k] * x[k] + 0.2f) - t0;
                const auto pentode = fastmath::tanh (d[k] * x[k]);
                // The blend form moves from the triode curve at b = 0 to the pentode curve at b =
                // 1.
                const auto expected = form == CurveForm::triode  ? triode * g[k]
                                    : form == CurveForm::pentode ? pentode * g[k]
                                                                 : (triode + (pentode - triode) * b[k]) * g[k];
                ASSERT_EQ (dispatched[k], expected) << (int) form << ", " << n << " samples, sample " << k;
                ASSERT_EQ (portable[k], expected) << (int) form << ", " << n << " samples, sample " << k;
            }
        }
}
