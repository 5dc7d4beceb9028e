#pragma once

#include "CompilerExtensions.h"

#include <juce_dsp/juce_dsp.h>

/** One sample of two channels side by side, so one instruction serves both. */
#if MORVELLE_GNU_EXTENSIONS
using ChannelPair = float __attribute__ ((vector_size (8)));
#else
struct ChannelPair
{
    float v[2] {};
    float& operator[] (int i) { return v[i]; }
    float operator[] (int i) const { return v[i]; }
    friend ChannelPair operator+ (ChannelPair a, ChannelPair b) { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
    friend ChannelPair operator- (ChannelPair a, ChannelPair b) { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
    friend ChannelPair operator* (ChannelPair a, ChannelPair b) { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
    ChannelPair& operator+= (ChannelPair b) { return *this = *this + b; }
};
#endif

inline ChannelPair bothChannels (float value)
{
    return ChannelPair { value, value };
}

/** Sample i of one or two channels; a missing second channel reads as 0. */
inline ChannelPair loadPair (const float* const* channels, int numChannels, int i)
{
    return ChannelPair { channels[0][i], numChannels > 1 ? channels[1][i] : 0.0f };
}

/** Both lanes' magnitudes. */
inline ChannelPair absPair (ChannelPair v) { return ChannelPair { std::abs (v[0]), std::abs (v[1]) }; }

/** Writes sample i back to the one or two channels. */
inline void storePair (float* const* channels, int numChannels, int i, ChannelPair value)
{
    channels[0][i] = value[0];
    if (numChannels > 1)
        channels[1][i] = value[1];
}

/** A biquad's five coefficients as the framework's IIR filter holds them
    (b0, b1, b2, a1, a2, already divided by a0), each for both channels. */
struct BiquadPairCoefficients
{
    explicit BiquadPairCoefficients (const juce::dsp::IIR::Coefficients<float>& design);

    /** A different filter in each lane: two filters of one signal at once. */
    BiquadPairCoefficients (const juce::dsp::IIR::Coefficients<float>& first, const juce::dsp::IIR::Coefficients<float>& second);

    ChannelPair b0, b1, b2, a1, a2;
};

/** The two memories of one biquad for two channels. */
struct BiquadPairState
{
    /** One sample through the section, with the framework's transposed direct
        form II arithmetic in its order. */
    ChannelPair process (ChannelPair in, const BiquadPairCoefficients& c)
    {
        const auto out = in * c.b0 + s1;
        s1 = in * c.b1 - out * c.a1 + s2;
        s2 = in * c.b2 - out * c.a2;
        return out;
    }

    /** Clears memories too small to matter, as the framework's filter does after each block. */
    void snapToZero();

    void reset() { s1 = s2 = bothChannels (0.0f); }

    ChannelPair s1 = bothChannels (0.0f), s2 = bothChannels (0.0f);
};

/** Runs numSections biquads in order over one or two channels, every sample
    through all sections before the next, with a memory pair per section. */
template <size_t numSections>
void processBiquadCascade (float* const* channels, int numChannels, int numSamples,
                           const BiquadPairCoefficients (&coefficients)[numSections],
                           BiquadPairState (&states)[numSections])
{
    if (numChannels <= 0)
        return;

    // Working on copies lets the memories stay in registers through the loop.
    BiquadPairState local[numSections];
    std::copy (states, states + numSections, local);

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = loadPair (channels, numChannels, i);
        for (size_t s = 0; s < numSections; ++s)
            x = local[s].process (x, coefficients[s]);
        storePair (channels, numChannels, i, x);
    }

    for (size_t s = 0; s < numSections; ++s)
    {
        local[s].snapToZero();
        states[s] = local[s];
    }
}
