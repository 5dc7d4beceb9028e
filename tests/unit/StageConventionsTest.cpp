/*
 * Tests the StageConventions helpers that switched stages share. A LinearRamp set to 8 ms fades
 * mixWithDryAlongRamp between the dry copy and the processed block, one value per sample. The
 * tests also cover copyToDryBuffer and the dB, one-pole, frequency-cap and sample-count
 * conversions. SwitchingRamp prepares the ramp as a stage does. RampMixProbe makes each output
 * sample equal the ramp value used for it, so the tests read the ramp straight from the mix.
 */
#include "StageConventions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A float ramp that adds its step n times drifts by at most n half-ulps of 1.
double rampTolerance (int steps)
{
    // For example, 384 steps give 384 × 0.5 × 1.19e-7 ≈ 2.3e-5.
    return steps * 0.5 * std::numeric_limits<float>::epsilon();
}

/** A switched stage's ramp, driven the way a stage drives it: length from the
    sample rate, snapped off, then switched on by a new target. */
struct SwitchingRamp
{
    explicit SwitchingRamp (double sampleRate)
    {
        // 8 ms is 0.008 × 48000 = 384 steps at 48 kHz.
        ramp.reset (sampleRate, 0.008);
        // Snaps to 0 with no fade, so the ramp moves only once a test sets a new target.
        ramp.setCurrentAndTargetValue (0.0f);
    }

    LinearRamp ramp;
};

/** Dry = 0 and processed = 1 on every channel: each mixed sample then
    shows the ramp value m that was used for it. */
struct RampMixProbe
{
    RampMixProbe (int channels, int samples)
        : wet (channels, samples), dry (channels, samples)
    {
        // With processed at 1 and dry at 0, (1 − m)·0 + m·1 leaves exactly m.
        fill (1.0f);
        dry.clear();
    }

    void fill (float value)
    {
        for (int c = 0; c < wet.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (wet.getWritePointer (c), value, wet.getNumSamples());
    }

    std::vector<float> run (LinearRamp& ramp, int numChannels)
    {
        // Refilled on every call, because mixing overwrites wet in place and a probe may run
        // again.
        fill (1.0f);
        juce::dsp::AudioBlock<float> block (wet);
        mixWithDryAlongRamp (block, dry, ramp, numChannels, wet.getNumSamples());
        // Only channel 0 is returned. The multichannel test reads channel 1 from wet.
        return { wet.getReadPointer (0), wet.getReadPointer (0) + wet.getNumSamples() };
    }

    juce::AudioBuffer<float> wet, dry;
};
} // namespace

TEST (StageConventions, FadeInAt48kHzRisesInEqualStepsToExactlyOne)
{
    SwitchingRamp s (48000.0);
    s.ramp.setTargetValue (1.0f);

    RampMixProbe probe (2, 512);
    // The first sample already takes one step, so m[0] = 1/384 and m[383] is the 384th step.
    const auto m = probe.run (s.ramp, 2);

    for (int i = 0; i < 384; ++i)
        EXPECT_NEAR (m[(size_t) i], (i + 1) / 384.0, rampTolerance (i + 1)) << "sample " << i;

    // The last step must land on the target exactly, not at an accumulated float sum.
    EXPECT_EQ (m[383], 1.0f);
    EXPECT_LT (m[382], 1.0f);

    // The fade ends inside the block: the rest uses the target exactly.
    for (int i = 384; i < 512; ++i)
        ASSERT_EQ (m[(size_t) i], 1.0f) << "sample " << i;

    EXPECT_FALSE (s.ramp.isSmoothing());

    // Both channels see the same m.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (probe.wet.getSample (1, i), m[(size_t) i]);
}

TEST (StageConventions, MixingAlongTheRampWeighsDryAndProcessedByItsValue)
{
    SwitchingRamp s (48000.0);
    s.ramp.setTargetValue (1.0f);

    constexpr int n = 64;
    juce::AudioBuffer<float> wet (2, n), dry (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // The two channels slope in opposite directions, so each channel must be mixed with
            // its own samples.
            wet.setSample (c, i, 0.5f - 0.01f * (float) i * (c == 0 ? 1.0f : -1.0f));
            dry.setSample (c, i, -0.25f + 0.003f * (float) i);
        }

    // Kept because the mix overwrites wet. The expected values need the processed samples from
    // before the mix.
    juce::AudioBuffer<float> original (wet);
    juce::dsp::AudioBlock<float> block (wet);
    mixWithDryAlongRamp (block, dry, s.ramp, 2, n);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // The value after advancing: sample i uses (i + 1)/384.
            const auto mi = (float) (i + 1) / 384.0f;
            const auto expected = (1.0f - mi) * dry.getSample (c, i) + mi * original.getSample (c, i);
            EXPECT_NEAR (wet.getSample (c, i), expected, 1.0e-6) << "channel " << c << " sample " << i;
        }

    // The dry copy is only read.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (dry.getSample (0, i), -0.25f + 0.003f * (float) i);
}

TEST (StageConventions, SwitchBackAfter100SamplesFallsFromWhereTheFadeStood)
{
    SwitchingRamp s (48000.0);
    s.ramp.setTargetValue (1.0f);

    RampMixProbe first (1, 100);
    const auto rising = first.run (s.ramp, 1);
    ASSERT_NEAR (rising.back(), 100.0 / 384.0, rampTolerance (100));

    // Reversing mid-fade: the value stands near 100/384, and the new target is 0.
    s.ramp.setTargetValue (0.0f);

    RampMixProbe second (1, 400);
    const auto falling = second.run (s.ramp, 1);

    const double start = rising.back();
    for (int j = 0; j < 384; ++j)
        EXPECT_NEAR (falling[(size_t) j], start * (1.0 - (j + 1) / 384.0), rampTolerance (100 + j + 1))
            << "sample " << j;

    EXPECT_GT (falling[382], 0.0f);
    EXPECT_EQ (falling[383], 0.0f);
    for (int j = 384; j < 400; ++j)
        ASSERT_EQ (falling[(size_t) j], 0.0f);
}

TEST (StageConventions, RampLengthIsFlooredSampleCount)
{
    struct Case
    {
        double sampleRate;
        int steps;
    };
    // Floors 0.008 × fs: 44100 gives 352.8 → 352 and 88200 gives 705.6 → 705.
    for (const auto& c : { Case { 44100.0, 352 }, Case { 48000.0, 384 }, Case { 88200.0, 705 }, Case { 96000.0, 768 } })
    {
        SCOPED_TRACE (c.sampleRate);
        EXPECT_EQ (samplesForDuration (0.008, c.sampleRate), c.steps);

        SwitchingRamp s (c.sampleRate);
        s.ramp.setTargetValue (1.0f);

        // Eight spare samples, so the fade ends inside the block.
        RampMixProbe probe (1, c.steps + 8);
        const auto m = probe.run (s.ramp, 1);

        EXPECT_NEAR (m[0], 1.0 / c.steps, rampTolerance (1));
        EXPECT_LT (m[(size_t) c.steps - 2], 1.0f);
        EXPECT_EQ (m[(size_t) c.steps - 1], 1.0f);
    }
}

TEST (StageConventions, FadeAcrossBlocksMatchesOneLongBlock)
{
    SwitchingRamp whole (44100.0), split (44100.0);
    whole.ramp.setTargetValue (1.0f);
    split.ramp.setTargetValue (1.0f);

    RampMixProbe longBlock (1, 400);
    const auto reference = longBlock.run (whole.ramp, 1);

    std::vector<float> pieces;
    // At 44.1 kHz the fade takes 352 steps. It crosses the first two pieces (300 samples) and ends
    // inside the third, and must match the 400-sample run bit for bit.
    for (int size : { 100, 200, 100 })
    {
        RampMixProbe piece (1, size);
        const auto m = piece.run (split.ramp, 1);
        pieces.insert (pieces.end(), m.begin(), m.end());
    }

    ASSERT_EQ (pieces.size(), reference.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        ASSERT_EQ (pieces[i], reference[i]) << "sample " << i;
}

TEST (StageConventions, NoChannelsStillAdvancesTheRamp)
{
    SwitchingRamp s (48000.0);
    s.ramp.setTargetValue (1.0f);

    RampMixProbe probe (1, 100);
    // With zero channels, wet stays at 1, yet the ramp still takes 100 steps.
    const auto untouched = probe.run (s.ramp, 0);

    for (auto v : untouched)
        ASSERT_EQ (v, 1.0f);

    EXPECT_NEAR (s.ramp.getCurrentValue(), 100.0 / 384.0, rampTolerance (100));
    EXPECT_TRUE (s.ramp.isSmoothing());

    // 100 + 284 = 384 steps, which ends the fade exactly on target.
    RampMixProbe rest (1, 284);
    rest.run (s.ramp, 0);
    EXPECT_FALSE (s.ramp.isSmoothing());
    EXPECT_EQ (s.ramp.getCurrentValue(), 1.0f);
}

TEST (StageConventions, DryCopyTakesSamplesFromTheBlockStart)
{
    juce::AudioBuffer<float> source (3, 64);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 64; ++i)
            source.setSample (c, i, (float) (100 * c + i));

    juce::AudioBuffer<float> dry (3, 32);
    dry.clear();
    for (int i = 0; i < 32; ++i)
        dry.setSample (2, i, -7.0f);

    juce::dsp::AudioBlock<float> whole (source);
    // Starts at source sample 10, so dry sample i of channel c must read 100c + 10 + i.
    const auto chunk = whole.getSubBlock (10, 20);
    // Copies channels 0–1 and 20 samples to the start of dry. Samples 20–31 stay 0, and channel 2
    // keeps its −7.
    copyToDryBuffer (dry, chunk, 2, 20);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (dry.getSample (c, i), (float) (100 * c + 10 + i)) << "channel " << c << " sample " << i;
        for (int i = 20; i < 32; ++i)
            ASSERT_EQ (dry.getSample (c, i), 0.0f) << "beyond numSamples, channel " << c;
    }

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (dry.getSample (2, i), -7.0f) << "channel beyond numChannels";
}

TEST (StageConventions, DryCopyOfNoSamplesLeavesBufferClear)
{
    juce::AudioBuffer<float> source (2, 16);
    source.clear();
    juce::dsp::AudioBlock<float> block (source);

    juce::AudioBuffer<float> dry (2, 16);
    dry.clear();
    // Copying zero samples keeps the buffer's cleared flag set.
    copyToDryBuffer (dry, block, 2, 0);
    EXPECT_TRUE (dry.hasBeenCleared());

    // The flag tracks writes, not content: copying 16 silent samples still clears it.
    copyToDryBuffer (dry, block, 2, 16);
    EXPECT_FALSE (dry.hasBeenCleared());
}

TEST (StageConventions, DecibelConversion)
{
    // −100 dB and below give exactly 0. Just above, such as −99.9 dB, follows 10^(dB/20).
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-120.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (-99.9f), std::pow (10.0, -99.9 / 20.0), 1.0e-10);
    EXPECT_NEAR (decibelsToGain (-1.0f), 0.891250938, 1.0e-6);
    EXPECT_NEAR (decibelsToGain (12.0f), 3.98107171, 4.0e-6);
}

TEST (StageConventions, OnePoleCoefficientAndFrequencyCap)
{
    // 1 − exp(−1/(t·fs)): 0.005 × 48000 = 240 and 0.7 × 44100 = 30870.
    EXPECT_FLOAT_EQ (onePoleCoefficient (0.005, 48000.0), (float) (1.0 - std::exp (-1.0 / 240.0)));
    EXPECT_FLOAT_EQ (onePoleCoefficient (0.7, 44100.0), (float) (1.0 - std::exp (-1.0 / 30870.0)));

    // Caps at 0.45 × fs: 44100 gives 19845 and 22050 gives 9922.5, while 350 Hz lies under the cap
    // and passes unchanged.
    EXPECT_FLOAT_EQ (capFrequencyAt (44100.0, 20000.0), 19845.0f);
    EXPECT_FLOAT_EQ (capFrequencyAt (22050.0, 12000.0), 9922.5f);
    EXPECT_FLOAT_EQ (capFrequencyAt (44100.0, 350.0), 350.0f);

    // 0.02 × 44100 = 882 and 0.015 × 48000 = 720.
    EXPECT_EQ (samplesForDuration (0.02, 44100.0), 882);
    EXPECT_EQ (samplesForDuration (0.015, 48000.0), 720);
}
