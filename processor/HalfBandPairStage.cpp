/*
 * Builds the up and down allpass sets of one half-band stage from the framework's polyphase design
 * and keeps their filter state. The constructor designs each set once. reset zeroes every memory
 * and the down path's one-sample delay. processUp and processDown call snapToZero after each block
 * to flush tiny values from the memories.
 */
#include "HalfBandPairStage.h"

namespace
{
HalfBandPairStage::Allpasses designAllpasses (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);

    // As the framework's stage takes them: the delayed path's first section is the delay itself.
    HalfBandPairStage::Allpasses result;
    for (int i = 0; i < structure.directPath.size(); ++i)
        result.alphas.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        result.alphas.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // With 5 alphas, directStages is 5 - 2 = 3, so pairedSections is 2 and hasExtraDirectSection
    // is true: one direct section has no delayed partner.
    const auto numStages = (int) result.alphas.size();
    result.directStages = numStages - numStages / 2;

    const auto paired = result.pairedSections();
    jassert (paired >= 1 && paired <= HalfBandPairStage::maxPathSections);
    // The jmin keeps writes inside paired[] even when the assertion is compiled out.
    for (int k = 0; k < juce::jmin (paired, HalfBandPairStage::maxPathSections); ++k)
    {
        const auto direct = result.alphas[(size_t) k];
        const auto delayed = result.alphas[(size_t) (result.directStages + k)];
        // Lanes 0 and 1 take the direct alpha for both channels, and lanes 2 and 3 take the
        // delayed one, in PathQuad's lane order.
        result.paired[k] = PathQuad { direct, direct, delayed, delayed };
    }
    if (result.hasExtraDirectSection())
        result.extraAlpha = bothChannels (result.alphas[(size_t) paired]);
    return result;
}

template <typename Lanes>
void snapLanes (Lanes& lanes, int count)
{
    for (int c = 0; c < count; ++c)
    {
        auto v = lanes[c];
        juce::dsp::util::snapToZero (v);
        lanes[c] = v;
    }
}
} // namespace

HalfBandPairStage::HalfBandPairStage (float transitionWidthUp, float stopbandDbUp, float transitionWidthDown, float stopbandDbDown)
    : up (designAllpasses (transitionWidthUp, stopbandDbUp)),
      down (designAllpasses (transitionWidthDown, stopbandDbDown))
{
}

void HalfBandPairStage::reset()
{
    for (auto* a : { &up, &down })
    {
        std::fill (std::begin (a->memories), std::end (a->memories), PathQuad {});
        a->extraMemory = bothChannels (0.0f);
    }
    delayDown = bothChannels (0.0f);
}

void HalfBandPairStage::snapToZero (Allpasses& a)
{
    for (auto& m : a.memories)
        snapLanes (m, 4);
    snapLanes (a.extraMemory, 2);
}
