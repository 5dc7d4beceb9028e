/*
 * Tests SaturationStage, which shapes an oversampled signal, mixes it with a dry path delayed by
 * the oversampler's latency, and moves drive, trim, type blend, wet share and bypass along linear
 * ramps. The tests read and drive the stage's public members directly: the oversampler, dry delay
 * line, dry buffer, ramps and DC blocker state. Most checks compare the output with delayedSample,
 * a linearly interpolated copy of the input delayed by stage.latency. prepare sizes the
 * oversampler and the delay line, setParameters sets ramp targets, and reset snaps the ramps to
 * their targets and clears stored state.
 */
#include <gtest/gtest.h>

#include "SaturationStage.h"
#include "StageTestSupport.h"

#include <random>
#include <vector>

namespace
{
using stagetest::noise;
using stagetest::processInBlocks;
using stagetest::specFor;

/** x delayed by d samples with linear interpolation between the two neighbouring samples, silence before. */
float delayedSample (const float* x, int i, float d)
{
    // For d = 2.25, whole is 2 and fraction is 0.25, giving 0.75 x[i-2] + 0.25 x[i-3].
    const auto whole = (int) std::floor (d);
    const auto fraction = d - (float) whole;
    // Indices before the start read as silence, as a cleared delay line would give.
    const auto at = [x] (int n) { return n >= 0 ? x[n] : 0.0f; };
    const auto v1 = at (i - whole);
    const auto v2 = at (i - whole - 1);
    return v1 + fraction * (v2 - v1);
}

/** Steps until a ramp stands at its target, counted on a copy. */
int stepsToTarget (LinearRamp ramp)
{
    int steps = 0;
    // A ramp already at its target gives zero; each getNextValue call counts as one step.
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    return steps;
}
} // namespace

// Switched on at full warmth but never prepared, the stage must still pass every sample through
// untouched.
TEST (SaturationStage, UnpreparedStageLeavesTheBlockUnchanged)
{
    for (const bool on : { true, false })
    {
        SaturationStage stage;
        stage.setParameters (on, 100.0f, 0);
        const auto input = noise (2, 256, 1.0f, 1);
        auto output = input;
        processInBlocks (stage, output, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));
    }
}

TEST (SaturationStage, LatencyDependsOnlyOnTheOversamplerConfiguration)
{
    struct Case
    {
        double fs;
        juce::uint32 channels;
        juce::uint32 block;
    };
    // The cases vary the rate, the channel count and the block size, down to a one-sample block.
    const Case cases[] { { 44100.0, 2, 512 }, { 96000.0, 2, 512 }, { 44100.0, 1, 512 }, { 48000.0, 2, 64 }, { 96000.0, 1, 1 } };

    SaturationStage first;
    first.prepare (specFor (cases[0].fs, cases[0].channels, cases[0].block));
    // The first case fixes the reference latency that every other case must match exactly.
    const auto latency = first.latency;

    // Two cascaded half-band stages report a fractional base-rate latency.
    EXPECT_GT (latency, 0.0f);
    EXPECT_NE (latency, std::floor (latency));
    // Nearest whole number, halves away from zero.
    EXPECT_EQ (first.latencySamples, (int) std::floor (latency + 0.5f));

    for (const auto& c : cases)
    {
        SaturationStage stage;
        stage.prepare (specFor (c.fs, c.channels, c.block));
        // Exact equality: the latency, counted in base-rate samples, must not change with rate,
        // channels or block size.
        EXPECT_EQ (stage.latency, latency) << c.fs << " Hz, " << c.channels << " channels";
        EXPECT_EQ (stage.latencySamples, first.latencySamples);
        ASSERT_NE (stage.oversampler, nullptr);
        auto input = noise ((int) c.channels, (int) c.block, 0.5f, 5);
        const auto up = stage.oversampler->processSamplesUp (juce::dsp::AudioBlock<float> (input));
        EXPECT_EQ (up.getNumChannels(), (size_t) c.channels);
        // Four times as many samples, so the oversampling factor is 4.
        EXPECT_EQ (up.getNumSamples(), (size_t) (4 * c.block));
        EXPECT_EQ (stage.dryBuffer.getNumChannels(), (int) c.channels);
        EXPECT_EQ (stage.dryBuffer.getNumSamples(), (int) c.block);
        EXPECT_EQ (stage.dryDelay.getDelay(), latency);
        // The line holds the latency plus head-room above floor(latency) + 1, the farthest sample
        // that linear interpolation reads.
        EXPECT_EQ (stage.dryDelay.getMaximumDelayInSamples(), (int) std::ceil (latency) + 2);
    }
}

TEST (SaturationStage, EveryPrepareBuildsANewOversampler)
{
    SaturationStage stage;
    stage.prepare (specFor (44100.0, 2, 64));
    stage.setParameters (true, 100.0f, 0);
    auto loud = noise (2, 256, 1.0f, 8);
    processInBlocks (stage, loud, 64);
    // Taken after loud material has passed, so an oversampler that kept its old state would show
    // it below.
    const auto* before = stage.oversampler.get();
    const auto latency = stage.latency;

    // The old object still exists while the new one is made, so the two cannot share an address.
    stage.prepare (specFor (96000.0, 1, 512));
    ASSERT_NE (stage.oversampler.get(), before);
    // The rate and channel count changed, but the latency did not.
    EXPECT_EQ (stage.latency, latency);

    // Sized for the new layout, and nothing of the earlier material comes out.
    juce::AudioBuffer<float> silence (1, 512);
    silence.clear();
    const auto up = stage.oversampler->processSamplesUp (juce::dsp::AudioBlock<float> (silence));
    ASSERT_EQ (up.getNumChannels(), 1u);
    // 512 base samples times 4.
    ASSERT_EQ (up.getNumSamples(), 2048u);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (up.getSample (0, i), 0.0f) << i;
}

TEST (SaturationStage, TheLatencyIsTheDelayOfTheOversamplerThatProcesses)
{
    // A low tone up and down again, unshaped, comes back delayed by the reported
    // latency; a latency off by a tenth of a sample would leave errors of 1e-3.
    constexpr double fs = 48000.0;
    constexpr int length = 4096;
    SaturationStage stage;
    stage.prepare (specFor (fs, 2, length));

    juce::AudioBuffer<float> tone (2, length);
    // The tones are 100 Hz on channel 0 and 150 Hz with a one-radian phase offset on channel 1.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            tone.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (100.0 + 50.0 * c) * i / fs + c));
    auto output = tone;
    juce::dsp::AudioBlock<float> block (output);
    // Up and straight back down in place, with no shaping in between, so only the filters' delay
    // remains.
    stage.oversampler->processSamplesUp (block);
    stage.oversampler->processSamplesDown (block);

    for (int c = 0; c < 2; ++c)
        for (int i = 1024; i < length; ++i) // past the filters' start-up
            ASSERT_NEAR (output.getSample (c, i), delayedSample (tone.getReadPointer (c), i, stage.latency), 1.0e-4f)
                << "channel " << c << " sample " << i;
}

TEST (SaturationStage, WarmthSetsDriveTrimAndWetShare)
{
    struct Case
    {
        float warmth;
        double drive, trim, wet;
        double relative;
    };
    // Drive rises 18 dB per 100 warmth, trim falls by 0.6 times as many dB, and the wet share is
    // 0.30 + 0.00525 x warmth. At -100 that share is -0.225 and at 200 it is 1.35, and both are
    // clamped.
    const Case cases[] {
        { 0.0f, 1.0, 1.0, 0.30, 1.0e-6 },
        { 30.0f, 1.8621, 0.68865, 0.4575, 5.0e-5 }, // +5.4 dB, -3.24 dB
        { 100.0f, 7.9433, 0.28840, 0.825, 5.0e-5 }, // +18 dB, -10.8 dB
        // Outside the range the same rules hold; the wet share is limited to 0 .. 1.
        { -100.0f, std::pow (10.0, -18.0 / 20.0), std::pow (10.0, 10.8 / 20.0), 0.0, 1.0e-5 },
        { 200.0f, std::pow (10.0, 36.0 / 20.0), std::pow (10.0, -21.6 / 20.0), 1.0, 1.0e-5 },
    };

    for (const auto& c : cases)
    {
        SaturationStage stage;
        stage.prepare (specFor (44100.0));
        stage.setParameters (true, c.warmth, 0);
        EXPECT_NEAR (stage.driveGain.getTargetValue(), c.drive, c.drive * c.relative) << "warmth " << c.warmth;
        EXPECT_NEAR (stage.outputTrim.getTargetValue(), c.trim, c.trim * c.relative) << "warmth " << c.warmth;
        EXPECT_NEAR (stage.wetMix.getTargetValue(), c.wet, 1.0e-6) << "warmth " << c.warmth;
    }

    // Even unprepared, setParameters sets the targets, here 1 for both drive and trim at warmth 0.
    SaturationStage stage;
    stage.setParameters (true, 0.0f, 0);
    EXPECT_EQ (stage.driveGain.getTargetValue(), 1.0f);
    EXPECT_EQ (stage.outputTrim.getTargetValue(), 1.0f);
}

TEST (SaturationStage, TypeAndSwitchSetTheirRampTargets)
{
    struct Case
    {
        bool on;
        int type;
        float blend;
        float bypass;
    };
    // Only type 1 aims the blend at 1; types 0, 2 and -1 all aim it at 0. The bypass ramp aims at
    // 1 when on and at 0 when off.
    for (const auto& c : { Case { true, 0, 0.0f, 1.0f }, Case { true, 1, 1.0f, 1.0f }, Case { false, 1, 1.0f, 0.0f },
                           Case { true, 2, 0.0f, 1.0f }, Case { true, -1, 0.0f, 1.0f } })
    {
        SaturationStage stage;
        stage.prepare (specFor (44100.0));
        stage.setParameters (c.on, 30.0f, c.type);
        EXPECT_EQ (stage.pentodeBlend.getTargetValue(), c.blend) << "type " << c.type;
        EXPECT_EQ (stage.bypassRamp.getTargetValue(), c.bypass) << "on " << c.on;
    }
}

TEST (SaturationStage, RampLengths)
{
    struct Case
    {
        double fs;
        int drive, blend, wet, bypass;
    };
    // floor(4 fs 0.02), floor(4 fs 0.008), floor(fs 0.015), floor(fs 0.008)
    for (const auto& c : { Case { 44100.0, 3528, 1411, 661, 352 }, Case { 96000.0, 7680, 3072, 1440, 768 },
                           Case { 48000.0, 3840, 1536, 720, 384 } })
    {
        SaturationStage stage;
        stage.prepare (specFor (c.fs));
        stage.setParameters (false, 100.0f, 1); // every target moves away from its construction value
        EXPECT_EQ (stepsToTarget (stage.driveGain), c.drive) << c.fs;
        // The trim ramp is as long as the drive ramp.
        EXPECT_EQ (stepsToTarget (stage.outputTrim), c.drive) << c.fs;
        EXPECT_EQ (stepsToTarget (stage.pentodeBlend), c.blend) << c.fs;
        EXPECT_EQ (stepsToTarget (stage.wetMix), c.wet) << c.fs;
        EXPECT_EQ (stepsToTarget (stage.bypassRamp), c.bypass) << c.fs;
    }
}

// The blend, drive and trim ramps step four times per base-rate sample and the wet ramp once, so
// each stops at a predictable base-rate sample.
TEST (SaturationStage, CurveRampsAdvanceAtTheOversampledRate)
{
    SaturationStage stage;
    stage.prepare (specFor (44100.0));
    stage.setParameters (true, 100.0f, 1);
    auto buffer = noise (2, 1000, 0.5f, 4);

    // 1411 oversampled blend steps end inside the 353rd base-rate sample, 3528 drive steps with the 882nd.
    processInBlocks (stage, buffer, 0, 352, 352);
    // 352 base samples give 1408 oversampled steps, three short of 1411.
    EXPECT_TRUE (stage.pentodeBlend.isSmoothing());
    processInBlocks (stage, buffer, 352, 1, 1);
    // The 353rd sample brings the count to 1412 steps, enough to reach the target.
    EXPECT_FALSE (stage.pentodeBlend.isSmoothing());
    EXPECT_EQ (stage.pentodeBlend.getCurrentValue(), 1.0f);

    processInBlocks (stage, buffer, 353, 307, 307); // 660 base samples: wet ramp one step short
    EXPECT_TRUE (stage.wetMix.isSmoothing());
    processInBlocks (stage, buffer, 660, 1, 1);
    // The 661st base sample is the wet ramp's 661st step, its last.
    EXPECT_FALSE (stage.wetMix.isSmoothing());

    processInBlocks (stage, buffer, 661, 220, 220); // 881 base samples
    // 881 samples give 3524 oversampled steps, four short of 3528.
    EXPECT_TRUE (stage.driveGain.isSmoothing());
    EXPECT_TRUE (stage.outputTrim.isSmoothing());
    processInBlocks (stage, buffer, 881, 1, 1);
    EXPECT_FALSE (stage.driveGain.isSmoothing());
    EXPECT_FALSE (stage.outputTrim.isSmoothing());
}

TEST (SaturationStage, SwitchedOutPassesTheInputDelayedByTheLatency)
{
    for (const juce::uint32 channels : { 1u, 2u })
    {
        SaturationStage stage;
        // Switched off before prepare, so no fade is expected: the delayed input must come out
        // from the very first sample.
        stage.setParameters (false, 100.0f, 0);
        stage.prepare (specFor (44100.0, channels, 256));

        const auto input = noise ((int) channels, 3000, 1.0f, 9 + channels);
        auto output = input;
        // Uneven chunks: the delay line carries across every block boundary.
        int offset = 0;
        for (const int size : { 256, 1, 37, 200, 256, 100 })
        {
            processInBlocks (stage, output, offset, size, size);
            offset += size;
        }
        // The rest goes through in 256-sample chunks.
        processInBlocks (stage, output, offset, output.getNumSamples() - offset, 256);

        for (int c = 0; c < (int) channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (c, i), delayedSample (input.getReadPointer (c), i, stage.latency), 1.0e-6f)
                    << channels << " channels, channel " << c << " sample " << i;
    }
}

// The dry delay keeps running while the stage is on, so once the bypass fade is over the output
// equals the delayed input with no gap.
TEST (SaturationStage, DryPathKeepsRunningSoSwitchingOutLandsOnTheDelayedInput)
{
    constexpr int switchAt = 1000;
    // 352 samples is the bypass ramp length at 44.1 kHz, floor(44100 x 0.008).
    constexpr int fade = 352;

    SaturationStage stage;
    stage.prepare (specFor (44100.0));
    stage.setParameters (true, 60.0f, 0);

    const auto input = noise (2, 4000, 0.8f, 21);
    auto output = input;
    processInBlocks (stage, output, 0, switchAt, 250);
    stage.setParameters (false, 60.0f, 0);
    processInBlocks (stage, output, switchAt, input.getNumSamples() - switchAt, 250);

    for (int c = 0; c < 2; ++c)
        for (int i = switchAt + fade; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), delayedSample (input.getReadPointer (c), i, stage.latency), 1.0e-6f)
                << "channel " << c << " sample " << i;

    // And while it was in, the output was something else than the delayed input.
    double difference = 0.0;
    // Samples 500 to 999, while the stage was still on, must differ somewhere from the delayed
    // input by more than 0.01.
    for (int i = 500; i < switchAt; ++i)
        difference = std::max (difference, (double) std::abs (output.getSample (0, i) - delayedSample (input.getReadPointer (0), i, stage.latency)));
    EXPECT_GT (difference, 0.01);
}

TEST (SaturationStage, CurvesSaturateAtTheirLimitsTimesTheTrim)
{
    // The pre-blocker signal is recovered from the output: undo the dry mix (known wet share and
    // delayed dry input), then invert the DC blocker y = x - x1 + 0.999 y1 from its cleared state.
    struct Case
    {
        int type;
        float input;
        double limit;
    };
    // The triode limits are 1 - tanh 0.2 and -1 - tanh 0.2; the pentode curve saturates at plus
    // and minus 1.
    const Case cases[] { { 0, 20.0f, 0.8026 }, { 0, -20.0f, -1.1974 }, { 1, 20.0f, 1.0 }, { 1, -20.0f, -1.0 } };
    constexpr int length = 2048;
    // The pole goes through float, so the inversion uses the float-rounded value.
    const auto pole = (double) 0.999f;

    for (const float warmth : { 0.0f, 30.0f, 100.0f })
    {
        for (const auto& c : cases)
        {
            SaturationStage stage;
            stage.prepare (specFor (44100.0));
            stage.setParameters (true, warmth, c.type);
            stage.reset(); // ramps stand at their targets

            // At warmth 30 the trim is 10^(-3.24/20), about 0.68865, and the wet share is 0.00525
            // x 30 + 0.30 = 0.4575.
            const double trim = std::pow (10.0, -0.6 * 0.24 * 0.75 * warmth / 20.0);
            const double wet = (0.7 * 0.75 * warmth + 30.0) * 0.01;

            juce::AudioBuffer<float> buffer (2, length);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.input, length);
            // The untouched copy provides the dry reference.
            const auto input = buffer;
            processInBlocks (stage, buffer, 512);

            for (int ch = 0; ch < 2; ++ch)
            {
                // x is the recovered pre-blocker signal, and yPrev is the previous recovered
                // blocker output.
                double x = 0.0, yPrev = 0.0, worst = 0.0;
                for (int i = 0; i < length; ++i)
                {
                    const auto dry = (double) delayedSample (input.getReadPointer (ch), i, stage.latency);
                    // The output is (1 - wet) dry + wet y, solved here for y.
                    const auto y = ((double) buffer.getSample (ch, i) - (1.0 - wet) * dry) / wet;
                    // From y = x - x1 + pole y1 follows x - x1 = y - pole y1, so x is accumulated
                    // from zero.
                    x += y - pole * yPrev;
                    yPrev = y;

                    if (i >= 256) // the half-band filters' step response has settled
                        worst = std::max (worst, std::abs (x - c.limit * trim));
                }
                // The limits are given to 4 digits (1 - tanh 0.2 = 0.802625); float rounding adds less.
                EXPECT_LT (worst, 1.0e-4 + 5.0e-5 * trim)
                    << "type " << c.type << " input " << c.input << " warmth " << warmth << " channel " << ch;
            }
        }
    }
}

// Warmth 0 leaves drive at 1 and the wet share at 0.30, yet the tanh still bends the wet part of a
// 0.9 tone.
TEST (SaturationStage, WarmthZeroStillShapesTheWetPart)
{
    SaturationStage stage;
    stage.prepare (specFor (44100.0));
    stage.setParameters (true, 0.0f, 0);
    stage.reset();

    juce::AudioBuffer<float> buffer (1, 4096);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.9f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) i / 44100.0f));
    const auto input = buffer;
    processInBlocks (stage, buffer, 512);

    double difference = 0.0;
    // Checked from sample 2048, well past the start.
    for (int i = 2048; i < buffer.getNumSamples(); ++i)
        difference = std::max (difference, (double) std::abs (buffer.getSample (0, i) - delayedSample (input.getReadPointer (0), i, stage.latency)));
    // tanh(0.9 + 0.2) - tanh 0.2 is 0.60 against 0.9: a third of the wet part is bent away.
    EXPECT_GT (difference, 0.05);
}

// Inputs up to 1e4, subnormal 1e-40 values alternating with zeros on channel 1, and warmth far
// outside its range must never produce inf or NaN.
TEST (SaturationStage, FiniteInputGivesFiniteOutput)
{
    for (const float warmth : { -50.0f, 0.0f, 100.0f, 400.0f })
    {
        for (const int type : { 0, 1 })
        {
            SaturationStage stage;
            stage.prepare (specFor (48000.0, 2, 333));
            // The first half runs one curve type. At sample 2500 the type flips and the stage
            // switches off, so the blend and fade ramps move together.
            stage.setParameters (true, warmth, 1 - type);
            auto buffer = noise (2, 5000, 1.0e4f, 17);
            for (int i = 2000; i < 2300; ++i)
                buffer.setSample (1, i, i % 2 == 0 ? 1.0e-40f : 0.0f);

            processInBlocks (stage, buffer, 0, 2500, 333);
            stage.setParameters (false, warmth, type); // type blend and fade out together
            processInBlocks (stage, buffer, 2500, 2500, 333);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "warmth " << warmth << " sample " << i;
        }
    }
}

TEST (SaturationStage, ResetClearsDelayAndStopsRampsAtTheirTargets)
{
    SaturationStage stage;
    stage.prepare (specFor (44100.0));
    stage.setParameters (true, 100.0f, 1);
    auto loud = noise (2, 100, 1.0f, 2);
    processInBlocks (stage, loud, 100);
    // 100 samples, or 400 oversampled steps, leave the 3528-step drive ramp far from its target.
    ASSERT_TRUE (stage.driveGain.isSmoothing());

    stage.setParameters (false, 100.0f, 1);
    stage.reset();
    for (auto* ramp : { &stage.driveGain, &stage.outputTrim, &stage.pentodeBlend, &stage.wetMix, &stage.bypassRamp })
    {
        EXPECT_FALSE (ramp->isSmoothing());
        EXPECT_EQ (ramp->getCurrentValue(), ramp->getTargetValue());
    }
    // With the stage switched off, reset snaps the bypass ramp to 0.
    EXPECT_EQ (stage.bypassRamp.getCurrentValue(), 0.0f);
    // The DC blocker's stored input and output for each channel are cleared.
    EXPECT_EQ (stage.dcBlocker.previousIn[0], 0.0f);
    EXPECT_EQ (stage.dcBlocker.previousOut[1], 0.0f);

    // Nothing of the earlier input comes out of the cleared delay line.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    processInBlocks (stage, silence, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (silence.getSample (c, i), 0.0f);
}

// An announced block size of 0 or 0xffffffff still leaves a one-sample dry buffer, and one-sample
// chunks then give the delayed input.
TEST (SaturationStage, BlockSizeZeroOrWrappedStillTakesOneSampleChunks)
{
    for (const juce::uint32 announced : { 0u, 0xffffffffu })
    {
        SaturationStage stage;
        stage.setParameters (false, 30.0f, 0);
        stage.prepare (specFor (44100.0, 2, announced));
        EXPECT_EQ (stage.dryBuffer.getNumSamples(), 1);

        const auto input = noise (2, 400, 1.0f, 3);
        auto output = input;
        processInBlocks (stage, output, 1);
        for (int i = 0; i < 400; ++i)
            ASSERT_NEAR (output.getSample (1, i), delayedSample (input.getReadPointer (1), i, stage.latency), 1.0e-6f);
    }
}

TEST (SaturationStage, DelayedDryPathIsExactlyTheDelayLineRunSampleBySample)
{
    // Short chunks go through the line sample by sample, long ones mostly
    // interpolate within the block: both must give the line's own values.
    for (const juce::uint32 channels : { 1u, 2u })
    {
        SaturationStage stage;
        stage.setParameters (false, 50.0f, 0);
        stage.prepare (specFor (48000.0, channels, 512));

        // Built with a 64-sample capacity, then given the same maximum and delay as the stage's
        // dry line.
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> reference { 64 };
        reference.setMaximumDelayInSamples ((int) std::ceil (stage.latency) + 2);
        reference.prepare (specFor (48000.0, channels, 512));
        reference.setDelay (stage.latency);

        const auto input = noise ((int) channels, 6000, 1.0f, 40 + channels);
        auto output = input;
        int offset = 0;
        // The sizes cluster around 8 and 16 and reach 512, so many chunk lengths and start offsets
        // are mixed.
        for (const int size : { 512, 1, 3, 7, 8, 9, 12, 13, 14, 15, 16, 17, 511, 2, 64, 300, 512, 5, 512 })
        {
            processInBlocks (stage, output, offset, size, size);
            offset += size;
        }
        processInBlocks (stage, output, offset, output.getNumSamples() - offset, 512);

        for (int i = 0; i < input.getNumSamples(); ++i)
            for (int c = 0; c < (int) channels; ++c)
            {
                // One push and one pop per channel per sample reproduce the line run sample by
                // sample.
                reference.pushSample (c, input.getSample (c, i));
                // Exact equality, not a tolerance.
                ASSERT_EQ (output.getSample (c, i), reference.popSample (c)) << channels << " channels, channel " << c << " sample " << i;
            }
    }
}
