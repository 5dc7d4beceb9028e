#include "SaturationCurves.h"

#include "CompilerExtensions.h"
#include "FastMath.h"

namespace
{
template <CurveForm form>
MORVELLE_ALWAYS_INLINE void curve (float* MORVELLE_RESTRICT x, const float* MORVELLE_RESTRICT d,
                                   const float* MORVELLE_RESTRICT g, const float* MORVELLE_RESTRICT b, int n, float t0)
{
    for (int k = 0; k < n; ++k)
    {
        if constexpr (form == CurveForm::triode)
        {
            x[k] = (fastmath::tanh (d[k] * x[k] + 0.2f) - t0) * g[k];
        }
        else if constexpr (form == CurveForm::pentode)
        {
            x[k] = fastmath::tanh (d[k] * x[k]) * g[k];
        }
        else
        {
            const auto triode = fastmath::tanh (d[k] * x[k] + 0.2f) - t0;
            const auto pentode = fastmath::tanh (d[k] * x[k]);
            x[k] = (triode + (pentode - triode) * b[k]) * g[k];
        }
    }
}

// The same source compiled into each code path below.
MORVELLE_ALWAYS_INLINE void curveOfForm (CurveForm form, float* x, const float* d, const float* g, const float* b, int n, float t0)
{
    switch (form)
    {
        case CurveForm::triode: curve<CurveForm::triode> (x, d, g, b, n, t0); break;
        case CurveForm::pentode: curve<CurveForm::pentode> (x, d, g, b, n, t0); break;
        case CurveForm::blend: curve<CurveForm::blend> (x, d, g, b, n, t0); break;
    }
}

// Not on Windows, where GCC does not align the stack for spilled 32-byte registers.
#if MORVELLE_GNU_EXTENSIONS && defined(__x86_64__) && ! defined(_WIN32)
#define MORVELLE_CURVES_WITH_AVX2 1
#else
#define MORVELLE_CURVES_WITH_AVX2 0
#endif

#if MORVELLE_CURVES_WITH_AVX2
// Without FMA in the set, no multiply and add are fused: AVX2 computes what SSE2 does.
__attribute__ ((target ("avx2"))) void curveWithAvx2 (CurveForm form, float* x, const float* d, const float* g,
                                                      const float* b, int n, float t0)
{
    curveOfForm (form, x, d, g, b, n, t0);
}

bool processorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// Decided once at load time, so the audio thread never waits on it.
const bool hasAvx2 = processorHasAvx2();
#endif
} // namespace

void applyCurvePortably (CurveForm form, float* x, const float* d, const float* g, const float* b, int n, float t0)
{
    curveOfForm (form, x, d, g, b, n, t0);
}

void applyCurve (CurveForm form, float* x, const float* d, const float* g, const float* b, int n, float t0)
{
#if MORVELLE_CURVES_WITH_AVX2
    if (hasAvx2)
    {
        curveWithAvx2 (form, x, d, g, b, n, t0);
        return;
    }
#endif
    applyCurvePortably (form, x, d, g, b, n, t0);
}
