/*
 * Builds the lane-paired biquad coefficients from the framework's IIR coefficient objects, and
 * clears the memories after a run; one design fills both lanes alike, while two designs put a
 * different filter in each lane.
 */
#include "ChannelPairBiquad.h"

BiquadPairCoefficients::BiquadPairCoefficients (const juce::dsp::IIR::Coefficients<float>& design)
{
    jassert (design.getFilterOrder() == 2);
    // The raw array runs b0, b1, b2, a1, a2, already divided by a0, so indices 0 to 4 map straight
    // onto the fields.
    const auto* c = design.getRawCoefficients();
    b0 = bothChannels (c[0]);
    b1 = bothChannels (c[1]);
    b2 = bothChannels (c[2]);
    a1 = bothChannels (c[3]);
    a2 = bothChannels (c[4]);
}

BiquadPairCoefficients::BiquadPairCoefficients (const juce::dsp::IIR::Coefficients<float>& first,
                                                const juce::dsp::IIR::Coefficients<float>& second)
{
    jassert (first.getFilterOrder() == 2 && second.getFilterOrder() == 2);
    const auto* c = first.getRawCoefficients();
    const auto* d = second.getRawCoefficients();
    b0 = ChannelPair { c[0], d[0] };
    b1 = ChannelPair { c[1], d[1] };
    b2 = ChannelPair { c[2], d[2] };
    a1 = ChannelPair { c[3], d[3] };
    a2 = ChannelPair { c[4], d[4] };
}

void BiquadPairState::snapToZero()
{
    for (int c = 0; c < 2; ++c)
    {
        // Each lane is copied to a plain float because a reference cannot be bound to one lane of
        // the GNU vector type.
        auto v1 = s1[c], v2 = s2[c];
        juce::dsp::util::snapToZero (v1);
        juce::dsp::util::snapToZero (v2);
        s1[c] = v1;
        s2[c] = v2;
    }
}
