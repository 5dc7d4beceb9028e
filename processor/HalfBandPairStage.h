#pragma once

#include "ChannelPairBiquad.h"
#include "CompilerExtensions.h"

#include <type_traits>
#include <vector>

/** Four lanes: both channels of a half-band stage's direct path, then both of its delayed path. */
#if MORVELLE_GNU_EXTENSIONS
using PathQuad = float __attribute__ ((vector_size (16)));
#else
struct PathQuad
{
    float v[4] {};
    float& operator[] (int i) { return v[i]; }
    float operator[] (int i) const { return v[i]; }
    friend PathQuad operator+ (PathQuad a, PathQuad b) { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
    friend PathQuad operator- (PathQuad a, PathQuad b) { return { { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] } }; }
    friend PathQuad operator* (PathQuad a, PathQuad b) { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }
};
#endif

/** One 2x stage of the framework's polyphase IIR half-band oversampler
    (juce::dsp::Oversampling, filterHalfBandPolyphaseIIR) for two channels side
    by side: the same allpass coefficients from the framework's own design
    function, the same arithmetic in the same order, so the same samples. */
class HalfBandPairStage
{
public:
    /** The design arguments the framework's oversampler gives this stage. */
    HalfBandPairStage (float transitionWidthUp, float stopbandDbUp, float transitionWidthDown, float stopbandDbDown);

    void reset();

    /** Doubles the rate: numSamples pairs read through in (i) become 2 numSamples pairs written through out (i, pair). */
    template <typename Source, typename Sink>
    void processUp (int numSamples, Source&& in, Sink&& out);

    /** Halves the rate: 2 numSamples pairs read through in (i) become numSamples pairs written through out (i, pair). */
    template <typename Source, typename Sink>
    void processDown (int numSamples, Source&& in, Sink&& out);

    /** The most allpass sections a path may have; the framework's designs for 4x need at most 4. */
    static constexpr int maxPathSections = 4;

    /** One direction's first-order allpass sections. The direct path has as many
        sections as the delayed one, or one more; the framework runs the direct
        path's first, then the delayed path's. */
    struct Allpasses
    {
        std::vector<float> alphas; // direct path, then delayed path
        int directStages = 0;

        int pairedSections() const { return (int) alphas.size() - directStages; }
        bool hasExtraDirectSection() const { return directStages > pairedSections(); }

        PathQuad paired[maxPathSections] {}; // direct section k beside delayed section k
        PathQuad memories[maxPathSections] {};
        ChannelPair extraAlpha = bothChannels (0.0f), extraMemory = bothChannels (0.0f);
    };

    Allpasses up, down;

private:
    template <size_t sections, bool extra, typename Source, typename Sink>
    static void runUp (Allpasses& a, int numSamples, Source& in, Sink& out);

    template <size_t sections, bool extra, typename Source, typename Sink>
    static void runDown (Allpasses& a, ChannelPair& delay, int numSamples, Source& in, Sink& out);

    /** Calls run (sections, extra) with both as compile-time constants for the allpasses' layout. */
    template <typename Run>
    static void dispatch (const Allpasses& a, Run&& run);

    static void snapToZero (Allpasses& a);

    template <size_t n>
    using Sections = std::integral_constant<size_t, n>;

    ChannelPair delayDown = bothChannels (0.0f);
};

namespace halfband
{
/** One sample through the allpass sections, each lane its own: y = a x + m, m' = x - a y. */
template <typename Lanes, size_t sections>
inline Lanes runAllpasses (Lanes input, const Lanes (&alphas)[sections], Lanes (&memories)[sections])
{
    for (size_t n = 0; n < sections; ++n)
    {
        const auto output = alphas[n] * input + memories[n];
        memories[n] = input - alphas[n] * output;
        input = output;
    }
    return input;
}

inline ChannelPair runAllpass (ChannelPair input, ChannelPair alpha, ChannelPair& memory)
{
    const auto output = alpha * input + memory;
    memory = input - alpha * output;
    return output;
}

template <size_t count, typename T>
inline void copyArray (T (&to)[count], const T* from)
{
    for (size_t n = 0; n < count; ++n)
        to[n] = from[n];
}
} // namespace halfband

template <size_t sections, bool extra, typename Source, typename Sink>
void HalfBandPairStage::runUp (Allpasses& a, int numSamples, Source& in, Sink& out)
{
    // Copies, so the memories stay in registers through the loop.
    PathQuad alphas[sections], memories[sections];
    halfband::copyArray (alphas, a.paired);
    halfband::copyArray (memories, a.memories);
    auto extraMemory = a.extraMemory;
    const auto extraAlpha = a.extraAlpha;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = in (i);
        const auto y = halfband::runAllpasses (PathQuad { x[0], x[1], x[0], x[1] }, alphas, memories);
        auto direct = ChannelPair { y[0], y[1] };
        if constexpr (extra)
            direct = halfband::runAllpass (direct, extraAlpha, extraMemory);
        out (2 * i, direct);
        out (2 * i + 1, ChannelPair { y[2], y[3] });
    }

    for (size_t n = 0; n < sections; ++n)
        a.memories[n] = memories[n];
    a.extraMemory = extraMemory;
}

template <size_t sections, bool extra, typename Source, typename Sink>
void HalfBandPairStage::runDown (Allpasses& a, ChannelPair& delay, int numSamples, Source& in, Sink& out)
{
    PathQuad alphas[sections], memories[sections];
    halfband::copyArray (alphas, a.paired);
    halfband::copyArray (memories, a.memories);
    auto extraMemory = a.extraMemory;
    const auto extraAlpha = a.extraAlpha;
    auto previous = delay;
    const auto half = bothChannels (0.5f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto even = in (2 * i);
        const auto odd = in (2 * i + 1);
        const auto y = halfband::runAllpasses (PathQuad { even[0], even[1], odd[0], odd[1] }, alphas, memories);
        auto direct = ChannelPair { y[0], y[1] };
        if constexpr (extra)
            direct = halfband::runAllpass (direct, extraAlpha, extraMemory);
        out (i, (previous + direct) * half);
        previous = ChannelPair { y[2], y[3] };
    }

    for (size_t n = 0; n < sections; ++n)
        a.memories[n] = memories[n];
    a.extraMemory = extraMemory;
    delay = previous;
}

template <typename Run>
void HalfBandPairStage::dispatch (const Allpasses& a, Run&& run)
{
    using Yes = std::true_type;
    using No = std::false_type;
    const auto extra = a.hasExtraDirectSection();
    switch (a.pairedSections())
    {
        case 1: extra ? run (Sections<1> {}, Yes {}) : run (Sections<1> {}, No {}); break;
        case 2: extra ? run (Sections<2> {}, Yes {}) : run (Sections<2> {}, No {}); break;
        case 3: extra ? run (Sections<3> {}, Yes {}) : run (Sections<3> {}, No {}); break;
        case 4: extra ? run (Sections<4> {}, Yes {}) : run (Sections<4> {}, No {}); break;
        default: jassertfalse; break;
    }
}

template <typename Source, typename Sink>
void HalfBandPairStage::processUp (int numSamples, Source&& in, Sink&& out)
{
    dispatch (up, [&] (auto sections, auto extra) { runUp<decltype (sections)::value, decltype (extra)::value> (up, numSamples, in, out); });
    snapToZero (up);
}

template <typename Source, typename Sink>
void HalfBandPairStage::processDown (int numSamples, Source&& in, Sink&& out)
{
    dispatch (down, [&] (auto sections, auto extra) { runDown<decltype (sections)::value, decltype (extra)::value> (down, delayDown, numSamples, in, out); });
    snapToZero (down);
}
