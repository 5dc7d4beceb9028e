// The two-channel 4x oversampler against the framework's own polyphase IIR
// oversampler of the same design: the same samples at both rates, bit for bit.

#include <gtest/gtest.h>

#include "ChannelPairOversampler.h"

#include <cstring>
#include <random>
#include <type_traits>

// The portable build exists to check the other compilers' path; make sure it is the one compiled.
static_assert (! MORVELLE_PORTABLE_SIMD || std::is_class_v<PathQuad>,
               "a portable build must use the standard C++ PathQuad");

namespace
{
// Compares bit patterns with memcmp, so +0 against -0 fails where == would pass, and equal NaN
// patterns pass where == would always fail.
bool sameBits (const float* a, const float* b, int n)
{
    return std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

struct Case
{
    int channels;
    bool maximumQuality;
    float level; // down to levels where the framework clears tiny filter memories
};
} // namespace

TEST (ChannelPairOversampler, MatchesTheFrameworkOversamplerExactly)
{
    // Stereo and mono at full quality, stereo at the lower quality, and stereo at a level of 2e-8.
    const Case cases[] = { { 2, true, 0.8f }, { 1, true, 0.8f }, { 2, false, 0.8f }, { 2, true, 2.0e-8f } };
    // Lengths from 1 to maxBlock, odd ones included, so the state crosses block edges at many
    // points.
    const int blockSizes[] = { 512, 1, 37, 512, 64, 300 };
    constexpr int maxBlock = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, maximum quality " << c.maximumQuality << ", level " << c.level);

        // Two stages raise the rate four times, hence 4 * n samples at the high rate.
        juce::dsp::Oversampling<float> framework ((size_t) c.channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                  c.maximumQuality, false);
        framework.initProcessing (maxBlock);
        ChannelPairOversampler pair (c.maximumQuality);
        pair.prepare (c.channels, maxBlock);

        // A fixed seed gives the same noise on every run.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-c.level, c.level);
        juce::AudioBuffer<float> a (c.channels, maxBlock), b (c.channels, maxBlock);

        // Two rounds with reset() in between: the second round checks that both return to the same
        // start.
        for (int round = 0; round < 2; ++round)
        {
            for (const auto n : blockSizes)
            {
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        a.setSample (ch, i, noise (random));
                for (int ch = 0; ch < c.channels; ++ch)
                    b.copyFrom (ch, 0, a, ch, 0, n);

                auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) n);
                auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) n);
                auto upA = framework.processSamplesUp (blockA);
                auto upB = pair.processSamplesUp (blockB);

                // Sizes are compared first, so the bit comparison never reads past either block.
                ASSERT_EQ (upB.getNumSamples(), upA.getNumSamples());
                ASSERT_EQ (upB.getNumChannels(), upA.getNumChannels());
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    ASSERT_TRUE (sameBits (upA.getChannelPointer ((size_t) ch), upB.getChannelPointer ((size_t) ch), 4 * n)) << "up, block " << n;

                    // The same change at the high rate in both, so the way down sees fresh material.
                    for (int i = 0; i < 4 * n; ++i)
                    {
                        upA.getChannelPointer ((size_t) ch)[i] = std::tanh (3.0f * upA.getSample (ch, i));
                        upB.getChannelPointer ((size_t) ch)[i] = std::tanh (3.0f * upB.getSample (ch, i));
                    }
                }

                // Each writes its low-rate result back into its own block, over the input.
                framework.processSamplesDown (blockA);
                pair.processSamplesDown (blockB);
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_TRUE (sameBits (a.getReadPointer (ch), b.getReadPointer (ch), n)) << "down, block " << n;
            }

            framework.reset();
            pair.reset();
        }
    }
}

TEST (ChannelPairOversampler, SilenceStaysSilentAfterLoudMaterialAndReset)
{
    ChannelPairOversampler pair (true);
    pair.prepare (2, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // Left alternates ±1, the highest frequency at this rate, and right holds 0.5 steady.
        buffer.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);
        buffer.setSample (1, i, 0.5f);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    pair.processSamplesUp (block);
    pair.processSamplesDown (block);
    EXPECT_GT (buffer.getMagnitude (0, 64), 0.0f);

    pair.reset();
    buffer.clear();
    auto up = pair.processSamplesUp (block);
    // A range of zero length means every high-rate sample of the block has the same value.
    EXPECT_EQ (up.findMinAndMax().getLength(), 0.0f);
    pair.processSamplesDown (block);
    // All 64 output samples on both channels are exactly zero.
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}
