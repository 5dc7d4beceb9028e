#pragma once

/** The saturation stage's curve forms: Triode (tanh(d x + 0.2) - t0) g,
    Pentode tanh(d x) g, and the blend (triode + (pentode - triode) b) g. */
enum class CurveForm
{
    triode,
    pentode,
    blend
};

/** Shapes n samples of x in place with per-sample drive d, trim g and blend b
    (read by the blend form only); t0 = tanh(0.2). Uses the widest vector
    instructions the processor offers; every path gives the same results. */
void applyCurve (CurveForm form, float* x, const float* d, const float* g, const float* b, int n, float t0);

/** The same on the code path that every x86-64 or other processor runs. */
void applyCurvePortably (CurveForm form, float* x, const float* d, const float* g, const float* b, int n, float t0);
