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

    const auto numStages = (int) result.alphas.size();
    result.directStages = numStages - numStages / 2;
    return result;
}
} // namespace

HalfBandPairStage::HalfBandPairStage (float transitionWidthUp, float stopbandDbUp, float transitionWidthDown, float stopbandDbDown)
    : up (designAllpasses (transitionWidthUp, stopbandDbUp)),
      down (designAllpasses (transitionWidthDown, stopbandDbDown)),
      memoriesUp (up.alphas.size(), bothChannels (0.0f)),
      memoriesDown (down.alphas.size(), bothChannels (0.0f))
{
}

void HalfBandPairStage::reset()
{
    std::fill (memoriesUp.begin(), memoriesUp.end(), bothChannels (0.0f));
    std::fill (memoriesDown.begin(), memoriesDown.end(), bothChannels (0.0f));
    delayDown = bothChannels (0.0f);
}

void HalfBandPairStage::snapToZero (std::vector<ChannelPair>& memories)
{
    for (auto& m : memories)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto v = m[c];
            juce::dsp::util::snapToZero (v);
            m[c] = v;
        }
    }
}
