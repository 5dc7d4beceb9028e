// The two-channel limiter against the framework's own limiter on the same
// material and the same settings: the same samples, bit for bit.

#include <gtest/gtest.h>

#include "LimiterPair.h"

#include <cstring>
#include <random>

// Runs juce::dsp::Limiter and LimiterPair on identical copies of each input block and requires
// their outputs to match byte for byte, across channel counts, rates, thresholds and release
// times.
TEST (LimiterPair, MatchesTheFrameworkLimiterExactly)
{
    struct Case
    {
        int channels;
        double rate;
        float thresholdDb, releaseMs, level;
    };
    const Case cases[] = { { 2, 48000.0, -1.0f, 100.0f, 2.0f }, { 1, 48000.0, -1.0f, 100.0f, 2.0f }, { 2, 96000.0, -3.0f, 20.0f, 4.0f }, { 2, 44100.0, 0.0f, 100.0f, 0.2f } };
    // The block sizes include 1 and 77, so blocks split the signal at odd places; all stay within
    // the 512 maximum given in the spec.
    const int blockSizes[] = { 512, 1, 77, 512, 256 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels at " << c.rate << ", threshold " << c.thresholdDb);
        const juce::dsp::ProcessSpec spec { c.rate, 512, (juce::uint32) c.channels };

        juce::dsp::Limiter<float> framework;
        LimiterPair pair;
        framework.prepare (spec);
        framework.setRelease (c.releaseMs);
        pair.prepare (spec);
        pair.setRelease (c.releaseMs);

        // The seed is fixed, so each case gets the same noise on every run and any mismatch can be
        // reproduced.
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        juce::AudioBuffer<float> a (c.channels, 512), b (c.channels, 512);
        double phase = 0.0;

        for (int round = 0; round < 3; ++round)
        {
            // A new threshold each round: the make-up gain ramps to its new value.
            const auto threshold = c.thresholdDb - 2.0f * (float) round;
            framework.setThreshold (threshold);
            pair.setThreshold (threshold);

            for (const auto n : blockSizes)
            {
                for (int i = 0; i < n; ++i, phase += 0.002)
                {
                    // The level swings between 0 and c.level along a slow sine; with a level of 2,
                    // a sine of 1 gives the full 2 and a sine of -1 gives silence.
                    const auto swell = c.level * (float) (0.5 + 0.5 * std::sin (phase));
                    for (int ch = 0; ch < c.channels; ++ch)
                        a.setSample (ch, i, swell * noise (random));
                }
                for (int ch = 0; ch < c.channels; ++ch)
                    b.copyFrom (ch, 0, a, ch, 0, n);

                auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, (size_t) n);
                auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, (size_t) n);
                framework.process (juce::dsp::ProcessContextReplacing<float> (blockA));
                pair.process (juce::dsp::ProcessContextReplacing<float> (blockB));

                // memcmp compares the raw bits, so even a difference in the sign of zero counts as
                // a mismatch.
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                        << "round " << round << ", block " << n << ", channel " << ch;
            }

            // Both limiters are reset after round 1 and keep their threshold, so round 2 checks
            // that they resume identically from the reset state.
            if (round == 1)
            {
                framework.reset();
                pair.reset();
            }
        }
    }
}
