#pragma once

#include "ChannelPairBiquad.h"

#include <vector>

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

    /** The allpass coefficients: the direct path's first, then the delayed path's. */
    struct Allpasses
    {
        std::vector<float> alphas;
        int directStages = 0;
    };

    Allpasses up, down;

private:
    /** One sample through the cascade of first-order allpass sections [first, last). */
    static ChannelPair runAllpasses (ChannelPair input, const float* alphas, ChannelPair* memories, int first, int last)
    {
        for (int n = first; n < last; ++n)
        {
            const auto alpha = bothChannels (alphas[n]);
            const auto output = alpha * input + memories[n];
            memories[n] = input - alpha * output;
            input = output;
        }
        return input;
    }

    static void snapToZero (std::vector<ChannelPair>& memories);

    std::vector<ChannelPair> memoriesUp, memoriesDown;
    ChannelPair delayDown = bothChannels (0.0f);
};

template <typename Source, typename Sink>
void HalfBandPairStage::processUp (int numSamples, Source&& in, Sink&& out)
{
    const auto* alphas = up.alphas.data();
    const auto numStages = (int) up.alphas.size();
    auto* memories = memoriesUp.data();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = in (i);
        out (2 * i, runAllpasses (x, alphas, memories, 0, up.directStages));
        out (2 * i + 1, runAllpasses (x, alphas, memories, up.directStages, numStages));
    }

    snapToZero (memoriesUp);
}

template <typename Source, typename Sink>
void HalfBandPairStage::processDown (int numSamples, Source&& in, Sink&& out)
{
    const auto* alphas = down.alphas.data();
    const auto numStages = (int) down.alphas.size();
    auto* memories = memoriesDown.data();
    auto delay = delayDown;
    const auto half = bothChannels (0.5f);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto directOut = runAllpasses (in (2 * i), alphas, memories, 0, down.directStages);
        const auto delayedOut = runAllpasses (in (2 * i + 1), alphas, memories, down.directStages, numStages);
        out (i, (delay + directOut) * half);
        delay = delayedOut;
    }

    delayDown = delay;
    snapToZero (memoriesDown);
}
