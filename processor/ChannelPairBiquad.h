#pragma once

#include <juce_dsp/juce_dsp.h>

/** One sample of two channels side by side, so one instruction serves both. */
#if defined(__GNUC__)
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
};
#endif

inline ChannelPair bothChannels (float value) { return ChannelPair { value, value }; }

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

/** Runs numSections biquads in order over one or two channels, with a memory
    pair per section. The sections work as a wavefront: at step t section s
    takes sample t - s, so within a step no section waits for another. */
template <size_t numSections>
void processBiquadCascade (float* const* channels, int numChannels, int numSamples,
                           const BiquadPairCoefficients (&coefficients)[numSections],
                           BiquadPairState (&states)[numSections])
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Working on copies lets the memories stay in registers through the loop.
    BiquadPairState local[numSections];
    std::copy (states, states + numSections, local);
    ChannelPair waiting[numSections]; // waiting[s]: the sample that section s takes next

    const auto step = [&] (int t, bool atAnEdge)
    {
        // Last section first, so each reads what the one before left in the previous step.
        for (size_t s = numSections; s-- > 0;)
        {
            const auto i = t - (int) s;
            if (atAnEdge && (i < 0 || i >= numSamples))
                continue;
            const auto in = s == 0 ? loadPair (channels, numChannels, i) : waiting[s];
            const auto out = local[s].process (in, coefficients[s]);
            if (s + 1 == numSections)
                storePair (channels, numChannels, i, out);
            else
                waiting[s + 1] = out;
        }
    };

    const auto lastStep = numSamples + (int) numSections - 1;
    const auto fullFrom = (int) numSections - 1, fullTo = juce::jmax (fullFrom, numSamples);
    for (int t = 0; t < fullFrom; ++t)
        step (t, true);
    for (int t = fullFrom; t < fullTo; ++t)
        step (t, false);
    for (int t = fullTo; t < lastStep; ++t)
        step (t, true);

    for (size_t s = 0; s < numSections; ++s)
    {
        local[s].snapToZero();
        states[s] = local[s];
    }
}
