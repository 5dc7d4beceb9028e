#pragma once

// Double-precision second-order sections from the audio-EQ cookbook formulas (bilinear transform,
// gain as an amplitude factor g with A = sqrt(g)), used as an independent reference in the tests.

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

struct ReferenceBiquad
{
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    static ReferenceBiquad highPass (double fs, double f, double q)
    {
        const auto [c, alpha] = trig (fs, f, q);
        return { (1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha };
    }

    static ReferenceBiquad lowPass (double fs, double f, double q)
    {
        const auto [c, alpha] = trig (fs, f, q);
        return { (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha };
    }

    /** Band-pass with 0 dB at the centre. */
    static ReferenceBiquad bandPass (double fs, double f, double q)
    {
        const auto [c, alpha] = trig (fs, f, q);
        return { alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha };
    }

    static ReferenceBiquad peak (double fs, double f, double q, double gainDb)
    {
        const auto [c, alpha] = trig (fs, f, q);
        const auto A = std::pow (10.0, gainDb / 40.0);
        return { 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A };
    }

    static ReferenceBiquad lowShelf (double fs, double f, double q, double gainDb)
    {
        const auto [c, alpha] = trig (fs, f, q);
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto k = 2 * std::sqrt (A) * alpha;
        return { A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - k),
                 (A + 1) + (A - 1) * c + k, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k };
    }

    static ReferenceBiquad highShelf (double fs, double f, double q, double gainDb)
    {
        const auto [c, alpha] = trig (fs, f, q);
        const auto A = std::pow (10.0, gainDb / 40.0);
        const auto k = 2 * std::sqrt (A) * alpha;
        return { A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - k),
                 (A + 1) - (A - 1) * c + k, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k };
    }

    /** b0, b1, b2, a1, a2 divided by a0: the layout of the framework's raw coefficients. */
    std::array<double, 5> normalised() const { return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 }; }

    std::complex<double> response (double frequency, double fs) const
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / fs);
        const auto z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
    }

    /** First-order bound on the relative change of the response at this frequency when each
        normalised coefficient c is off by up to relativeError x max(1, |c|). */
    double responseErrorBound (double frequency, double fs, double relativeError) const
    {
        const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / fs);
        const auto z2 = z1 * z1;
        const auto n = normalised();
        const auto num = std::abs (n[0] + n[1] * z1 + n[2] * z2);
        const auto den = std::abs (1.0 + n[3] * z1 + n[4] * z2);
        const auto unit = [] (double c) { return std::max (1.0, std::abs (c)); };
        return relativeError * ((unit (n[0]) + unit (n[1]) + unit (n[2])) / num + (unit (n[3]) + unit (n[4])) / den);
    }

    /** Direct form I running state, for filtering reference signals. */
    struct Runner
    {
        explicit Runner (const ReferenceBiquad& f) : c (f.normalised()) {}

        double operator() (double x)
        {
            const auto y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        std::array<double, 5> c;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

private:
    struct Trig
    {
        double cosine, alpha;
    };

    static Trig trig (double fs, double f, double q)
    {
        const auto w0 = 2.0 * juce::MathConstants<double>::pi * f / fs;
        return { std::cos (w0), std::sin (w0) / (2.0 * q) };
    }
};
