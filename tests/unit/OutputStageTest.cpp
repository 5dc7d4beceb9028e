/*
 * Tests the output stage: a gain, a limiter with a ceiling, and a ramp that crossfades the limiter
 * in and out. The tests cover the ceiling literal that applies before any parameters arrive,
 * bounding at the ceiling, ceiling changes, passing audio through with the limiter off, the
 * switch-off fade, gain factors at the range ends, ramps after prepare and after gain changes,
 * reset, and finite mono output. processInBlocks feeds each buffer through the stage in fixed-size
 * blocks. Whether setParameters comes before or after prepare decides whether the gain fades in
 * from silence.
 */
#include "OutputStage.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
juce::dsp::ProcessSpec outputSpec (double sampleRate, int blockSize = 512, int channels = 2)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
}

// Converts decibels to an amplitude factor. For example, -1 dB gives about 0.89125 and -6 dB about
// 0.501.
double gainFactor (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

using stagetest::processInBlocks;

/** Loud, peaky material: a 3x full-scale sine with spikes of opposite sign
    per channel, well beyond any ceiling. */
juce::AudioBuffer<float> loudSignal (int length, double sampleRate)
{
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        // A sine at three times full scale, plus a spike of 6 every 997 samples, so peaks reach 9.
        const auto s = 3.0 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        const auto spike = (i % 997 == 0) ? 6.0 : 0.0;
        audio.setSample (0, i, (float) (s + spike));
        audio.setSample (1, i, (float) (-0.7 * s - spike));
    }
    return audio;
}

juce::AudioBuffer<float> constantSignal (int length, float value, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), value, length);
    return audio;
}

// from skips the opening samples, where ramps are still moving.
float largestMagnitude (const juce::AudioBuffer<float>& audio, int from = 0)
{
    auto largest = 0.0f;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = from; i < audio.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (c, i)));
    return largest;
}
} // namespace

TEST (OutputStage, CeilingIsALiteralUntilTheFirstParameters)
{
    OutputStage stage;
    // 0.891 is a literal close to the factor for -1 dB (0.89125) but not equal to it, so an exact
    // match shows the literal is in use.
    EXPECT_EQ (stage.ceilingGain, 0.891f);
    EXPECT_TRUE (stage.limiterEnabled);

    stage.prepare (outputSpec (48000.0));
    EXPECT_EQ (stage.ceilingGain, 0.891f);

    // With no parameters yet the gain target is 0; bring the gain up directly
    // to see the clip level that the literal sets.
    stage.gain.setGainLinear (1.0f);
    auto audio = loudSignal (4800, 48000.0);
    processInBlocks (stage, audio, 512);

    // Skips the first 960 samples (20 ms at 48 kHz), then expects the peak to sit exactly on the
    // literal.
    EXPECT_EQ (largestMagnitude (audio, 960), 0.891f);
}

TEST (OutputStage, LimiterBoundsEverySampleAtTheCeiling)
{
    struct Case
    {
        float ceilingDb;
        double expected;
    };
    for (const auto& c : { Case { -1.0f, 0.89125 }, Case { 0.0f, 1.0 }, Case { -3.0f, 0.70795 } })
    {
        SCOPED_TRACE (c.ceilingDb);
        OutputStage stage;
        stage.prepare (outputSpec (48000.0));
        stage.setParameters (0.0f, true, c.ceilingDb);

        // The listed figures are rounded to five decimals, hence the 5e-6 tolerance. The next
        // check uses the exact conversion.
        EXPECT_NEAR (stage.ceilingGain, c.expected, 5.0e-6);
        EXPECT_NEAR (stage.ceilingGain, gainFactor (c.ceilingDb), 1.0e-6);

        auto audio = loudSignal (48000, 48000.0);
        processInBlocks (stage, audio, 480);

        const auto largest = largestMagnitude (audio);
        EXPECT_LE (largest, stage.ceilingGain);
        // Material this far over the ceiling must reach it exactly, not just stay under it.
        EXPECT_EQ (largest, stage.ceilingGain) << "material this loud reaches the ceiling";
    }
}

TEST (OutputStage, CeilingChangeTakesEffectInTheNextBlock)
{
    OutputStage stage;
    stage.prepare (outputSpec (48000.0));
    stage.setParameters (0.0f, true, 0.0f);

    auto warmUp = loudSignal (9600, 48000.0);
    processInBlocks (stage, warmUp, 480);
    // After 4800 samples of warm-up the 0 dB ceiling holds the peak at exactly 1.
    ASSERT_EQ (largestMagnitude (warmUp, 4800), 1.0f);

    stage.setParameters (0.0f, true, -3.0f);
    auto next = loudSignal (480, 48000.0);
    // The very first 480-sample block after the change must already respect the -3 dB ceiling.
    processInBlocks (stage, next, 480);

    EXPECT_NEAR (stage.ceilingGain, gainFactor (-3.0), 1.0e-6);
    EXPECT_LE (largestMagnitude (next), stage.ceilingGain);
}

TEST (OutputStage, LimiterOffPassesSamplesBeyondFullScale)
{
    OutputStage stage;
    // Parameters set before prepare give no fade-in. The output must therefore equal the input bit
    // for bit from sample 0, peaks above 1 included.
    stage.setParameters (0.0f, false, -1.0f);
    stage.prepare (outputSpec (48000.0));

    auto audio = loudSignal (2048, 48000.0);
    const juce::AudioBuffer<float> original (audio);
    processInBlocks (stage, audio, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), original.getSample (c, i)) << "channel " << c << " sample " << i;

    EXPECT_GT (largestMagnitude (audio), 1.0f);
}

TEST (OutputStage, SwitchingTheLimiterOffFadesToTheGainedSignal)
{
    OutputStage stage;
    stage.prepare (outputSpec (48000.0));
    stage.setParameters (0.0f, true, -1.0f);

    auto settle = loudSignal (4800, 48000.0);
    processInBlocks (stage, settle, 512);

    stage.setParameters (0.0f, false, -1.0f);

    auto audio = loudSignal (1024, 48000.0);
    const juce::AudioBuffer<float> original (audio);
    processInBlocks (stage, audio, 512);

    // The switch-off fade must be over within the 1024 samples processed.
    EXPECT_FALSE (stage.bypassRamp.isSmoothing());

    // During the fade the output is (1 - m) x gained input + m x limited, and
    // the limited part never exceeds the ceiling.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 384; ++i)
        {
            // m runs down linearly from 1 to 0 over 384 samples, which is 8 ms at 48 kHz. The gap
            // between the output and the gained part can be at most m times the ceiling.
            const auto m = 1.0 - (i + 1) / 384.0;
            const auto gainedPart = (1.0 - m) * original.getSample (c, i);
            ASSERT_LE (std::abs (audio.getSample (c, i) - gainedPart), m * stage.ceilingGain + 1.0e-5)
                << "channel " << c << " sample " << i;
        }

    // From then on the output is the gained input alone.
    for (int c = 0; c < 2; ++c)
        for (int i = 384; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (c, i), original.getSample (c, i)) << "channel " << c << " sample " << i;

    auto differs = false;
    // At least one sample during the fade must differ, or the check above would pass with no fade
    // at all.
    for (int i = 0; i < 383; ++i)
        differs = differs || ! std::equal_to<float> {}(audio.getSample (0, i), original.getSample (0, i));
    EXPECT_TRUE (differs) << "the fade mixes in the limited signal";
}

TEST (OutputStage, GainFactorsAtRangeEnds)
{
    // Expected factors as rounded figures, with half a unit of their last digit.
    struct Case
    {
        float gainDb;
        double expected;
        double rounding;
    };
    // -24 dB and +12 dB are the range ends. 0 dB expects exactly 1 apart from float error.
    for (const auto& c : { Case { -24.0f, 0.063096, 5.0e-7 }, Case { 12.0f, 3.98107, 5.0e-6 }, Case { 0.0f, 1.0, 0.0 } })
    {
        SCOPED_TRACE (c.gainDb);
        OutputStage stage;
        stage.setParameters (c.gainDb, false, 0.0f);
        stage.prepare (outputSpec (48000.0));

        auto audio = constantSignal (256, 0.5f);
        processInBlocks (stage, audio, 256);

        // Two float epsilons relative to the expected factor allow for the float multiply.
        const auto floatError = 2.0 * std::numeric_limits<float>::epsilon() * c.expected;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (audio.getSample (ch, i) / 0.5, c.expected, c.rounding + floatError)
                    << "channel " << ch << " sample " << i;
    }
}

TEST (OutputStage, FirstPreparationFadesInFromSilence)
{
    struct Case
    {
        double sampleRate;
        int rampLength;
    };
    // 882 and 960 samples are 20 ms at each sample rate.
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 } })
    {
        SCOPED_TRACE (c.sampleRate);
        OutputStage stage;
        stage.prepare (outputSpec (c.sampleRate));

        // As the processor does: the first block sets the parameters after preparation.
        stage.setParameters (-6.0f, false, -1.0f);
        const auto target = (float) gainFactor (-6.0);

        auto audio = constantSignal (c.rampLength + 200, 1.0f);
        processInBlocks (stage, audio, 100);

        // The limiter's own fade-out covers the first 384 or 352 samples;
        // after that the output shows the gain ramp alone.
        const auto fadeLength = samplesForDuration (0.008, c.sampleRate);
        for (int i = fadeLength; i < c.rampLength; ++i)
        {
            // Linear from zero, reaching the target exactly on the last ramp sample. For example,
            // at 48 kHz sample 479 is target × 480 / 960 = target / 2.
            const auto expected = target * (i + 1) / (double) c.rampLength;
            ASSERT_NEAR (audio.getSample (0, i), expected, (i + 1) * std::numeric_limits<float>::epsilon())
                << "sample " << i;
        }

        // The sample just before the end of the ramp must still be below the target.
        EXPECT_LT (audio.getSample (0, c.rampLength - 2), target);
        EXPECT_EQ (audio.getSample (0, c.rampLength - 1), target);
        for (int i = c.rampLength; i < audio.getNumSamples(); ++i)
            ASSERT_EQ (audio.getSample (1, i), target);

        // Before the ramp the output is near silence, not the set level.
        EXPECT_LT (std::abs (audio.getSample (0, 0)), 0.01f);
    }
}

TEST (OutputStage, GainRampFromSilenceIsLinearWithTheLimiterOutOfThePicture)
{
    OutputStage stage;
    // Disabled before prepare, so no limiter fade overlaps the gain ramp and the ramp can be
    // checked alone.
    stage.limiterEnabled = false;
    stage.prepare (outputSpec (48000.0));
    stage.setParameters (0.0f, false, -1.0f);

    auto audio = constantSignal (1200, 1.0f, 1);
    processInBlocks (stage, audio, 128);

    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR (audio.getSample (0, i), (i + 1) / 960.0, (i + 1) * std::numeric_limits<float>::epsilon())
            << "sample " << i;
    // Starts at 959, the last ramp sample, which must already be exactly 1.
    for (int i = 959; i < 1200; ++i)
        ASSERT_EQ (audio.getSample (0, i), 1.0f);
}

TEST (OutputStage, GainChangeRampsOverTwentyMilliseconds)
{
    OutputStage stage;
    // Set before prepare, so the gain starts at -24 dB and ramps only after the change to +12 dB.
    stage.setParameters (-24.0f, false, 0.0f);
    stage.prepare (outputSpec (44100.0));

    stage.setParameters (12.0f, false, 0.0f);
    const auto from = (float) gainFactor (-24.0);
    const auto to = juce::Decibels::decibelsToGain (12.0f);

    auto audio = constantSignal (1000, 1.0f);
    processInBlocks (stage, audio, 256);

    for (int i = 0; i < 881; ++i)
    {
        // The ramp is linear in amplitude over 882 samples (20 ms at 44.1 kHz). Sample 881 lands
        // exactly on the target.
        const auto expected = from + (to - from) * (i + 1) / 882.0;
        ASSERT_NEAR (audio.getSample (0, i), expected, 4.0 * (i + 1) * std::numeric_limits<float>::epsilon())
            << "sample " << i;
        ASSERT_LT (audio.getSample (0, i), to);
    }
    for (int i = 881; i < 1000; ++i)
        ASSERT_EQ (audio.getSample (0, i), to);

    // The same value again restarts nothing.
    stage.setParameters (12.0f, false, 0.0f);
    EXPECT_FALSE (stage.gain.isSmoothing());
}

TEST (OutputStage, ResetSnapsGainAndSwitchWithoutAFade)
{
    OutputStage stage;
    stage.prepare (outputSpec (48000.0));
    stage.setParameters (6.0f, false, -1.0f);
    ASSERT_TRUE (stage.gain.isSmoothing());
    ASSERT_TRUE (stage.bypassRamp.isSmoothing());

    stage.reset();
    EXPECT_FALSE (stage.gain.isSmoothing());
    EXPECT_FALSE (stage.bypassRamp.isSmoothing());
    // After reset the ramp sits at 0, the value that goes with the limiter being switched off. The
    // output is then the gained input alone.
    EXPECT_EQ (stage.bypassRamp.getCurrentValue(), 0.0f);

    auto audio = constantSignal (64, 0.25f);
    processInBlocks (stage, audio, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR (audio.getSample (0, i), 0.25 * gainFactor (6.0), 1.0e-6);
}

TEST (OutputStage, MonoAndFiniteOutput)
{
    OutputStage stage;
    stage.prepare (outputSpec (48000.0, 256, 1));
    stage.setParameters (12.0f, true, -3.0f);

    juce::AudioBuffer<float> audio (1, 48000);
    juce::Random random (7);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * (i % 4800 < 2400 ? 1000.0f : 1.0e-6f));

    processInBlocks (stage, audio, 256);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (audio.getSample (0, i))) << "sample " << i;
    EXPECT_LE (largestMagnitude (audio), stage.ceilingGain);
}
