#include <gtest/gtest.h>

#include "PreProcessStage.h"
#include "StageTestSupport.h"
#include "ReferenceBiquad.h"

#include <random>

namespace
{
using stagetest::noise;
using stagetest::processInBlocks;
using stagetest::specFor;

/** A 1 kHz tone: its band below 250 Hz lies about 24 dB and its band above 6 kHz about 31 dB
    under the full level, so both decisions sit at their upper limits. */
juce::AudioBuffer<float> midTone (int channels, int samples, double fs, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / fs));
    return buffer;
}

std::unique_ptr<PreProcessStage> preparedStage (double fs, juce::uint32 channels, juce::uint32 block)
{
    auto stage = std::make_unique<PreProcessStage>();
    stage->setEnabled (true);
    stage->prepare (specFor (fs, channels, block));
    return stage;
}

void expectShelfDesignedFor (const PreProcessStage& stage, double fs, double gainDb, const char* what)
{
    const auto want = ReferenceBiquad::lowShelf (fs, std::min (0.45 * fs, 120.0), 0.707, gainDb).normalised();
    const auto* raw = stage.lowShelf.state->getRawCoefficients();
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR (raw[k], want[k], 16.0 * std::ldexp (1.0, -24) * std::max (1.0, std::abs (want[k])))
            << what << " coefficient " << k;
}
} // namespace

TEST (PreProcessStage, DecisionFollowsTheBandLevelsUnderTheFullLevel)
{
    // dB under the full-band level -> shelf dB / exciter amount: 10 dB under is the threshold, the
    // shelf takes 1 dB per dB beyond it up to 4, the exciter 0.7 / 12 per dB up to 0.7.
    struct Case
    {
        double lowUnder, highUnder;
        float shelf, exciter;
    };
    const Case cases[] {
        { 12.0, 16.0, 2.0f, 0.35f },
        { 14.0, 22.0, 4.0f, 0.7f },
        { 30.0, 40.0, 4.0f, 0.7f },
        { 11.0, 13.0, 1.0f, 0.175f },
        { 10.0, 10.0, 0.0f, 0.0f },
        { 5.0, 3.0, 0.0f, 0.0f },
        { -6.0, -6.0, 0.0f, 0.0f }, // band louder than the full level
    };

    for (const auto& c : cases)
    {
        auto stage = preparedStage (44100.0, 2, 64);
        const double full = 0.01; // -20 dB
        stage->fullMeanSquare = (float) full;
        stage->lowMeanSquare = (float) (full * std::pow (10.0, -c.lowUnder / 10.0));
        stage->highMeanSquare = (float) (full * std::pow (10.0, -c.highUnder / 10.0));

        // One silent sample scales the three mean squares alike and leaves their ratios.
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.clear();
        processInBlocks (*stage, buffer, 1);

        EXPECT_NEAR (stage->shelfGainDb.getTargetValue(), c.shelf, 1.0e-4) << c.lowUnder << " dB under";
        EXPECT_NEAR (stage->exciterAmount.getTargetValue(), c.exciter, 1.0e-5) << c.highUnder << " dB under";
    }
}

TEST (PreProcessStage, QuietMaterialHoldsTheLastDecision)
{
    auto stage = preparedStage (44100.0, 2, 64);
    juce::AudioBuffer<float> buffer (2, 1);

    const auto decideAt = [&] (double fullDb, double lowUnder, double highUnder) {
        const auto full = std::pow (10.0, fullDb / 10.0);
        stage->fullMeanSquare = (float) full;
        stage->lowMeanSquare = (float) (full * std::pow (10.0, -lowUnder / 10.0));
        stage->highMeanSquare = (float) (full * std::pow (10.0, -highUnder / 10.0));
        buffer.clear();
        processInBlocks (*stage, buffer, 1);
    };

    decideAt (-44.5, 12.0, 16.0);
    EXPECT_NEAR (stage->shelfGainDb.getTargetValue(), 2.0f, 1.0e-4);
    EXPECT_NEAR (stage->exciterAmount.getTargetValue(), 0.35f, 1.0e-5);

    // Balance that would call for nothing, but at or below -45 dBFS: the targets stay.
    decideAt (-45.5, 0.0, 0.0);
    EXPECT_NEAR (stage->shelfGainDb.getTargetValue(), 2.0f, 1.0e-4);
    EXPECT_NEAR (stage->exciterAmount.getTargetValue(), 0.35f, 1.0e-5);

    decideAt (-44.5, 0.0, 0.0);
    EXPECT_EQ (stage->shelfGainDb.getTargetValue(), 0.0f);
    EXPECT_EQ (stage->exciterAmount.getTargetValue(), 0.0f);
}

TEST (PreProcessStage, SilenceGivesFiniteLevelsAndChangesNothing)
{
    auto stage = preparedStage (44100.0, 2, 256);
    stage->fullMeanSquare = 0.0f;
    stage->lowMeanSquare = 0.0f;
    stage->highMeanSquare = 0.0f;

    juce::AudioBuffer<float> buffer (2, 44100);
    buffer.clear();
    processInBlocks (*stage, buffer, 256);

    EXPECT_EQ (stage->shelfGainDb.getTargetValue(), 0.0f);
    EXPECT_EQ (stage->exciterAmount.getTargetValue(), 0.0f);
    for (const auto ms : { stage->fullMeanSquare, stage->lowMeanSquare, stage->highMeanSquare })
        EXPECT_TRUE (std::isfinite (ms));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

TEST (PreProcessStage, MeanSquaresFollowThe30msOnePoleOnTheChannelMean)
{
    constexpr double fs = 48000.0;
    const auto c = 1.0 - std::exp (-1.0 / (0.03 * fs));

    for (const juce::uint32 channels : { 1u, 2u })
    {
        auto stage = preparedStage (fs, channels, 480);
        auto buffer = noise ((int) channels, 4800, 0.5f, 31);

        double full = 1.0e-9;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double d = 0.0;
            for (int ch = 0; ch < (int) channels; ++ch)
                d += buffer.getSample (ch, i);
            d /= channels;
            full += (d * d - full) * c;
        }

        processInBlocks (*stage, buffer, 480);
        EXPECT_NEAR (stage->fullMeanSquare, full, full * 1.0e-4) << channels << " channels";
    }
}

TEST (PreProcessStage, OppositeChannelsCancelInTheMeasurement)
{
    // Left and right in opposite polarity: their mean is silence, so no decision is ever taken,
    // and with a flat shelf and no exciter signal the block passes unchanged.
    constexpr double fs = 44100.0;
    auto stage = preparedStage (fs, 2, 441);
    auto buffer = midTone (2, 88200, fs);
    juce::FloatVectorOperations::negate (buffer.getWritePointer (1), buffer.getReadPointer (1), buffer.getNumSamples());
    const auto input = buffer;
    processInBlocks (*stage, buffer, 441);

    EXPECT_EQ (stage->shelfGainDb.getTargetValue(), 0.0f);
    EXPECT_EQ (stage->exciterAmount.getTargetValue(), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (PreProcessStage, GlidesReachTheirLimitsAfterExactly1point2Seconds)
{
    // floor(1.2 x 44100) = 52920 samples = 120 blocks of 441, counted from the first block in which
    // both targets stand at their limits.
    constexpr double fs = 44100.0;
    constexpr int block = 441;
    constexpr int glide = 52920;

    for (const juce::uint32 channels : { 1u, 2u })
    {
        auto stage = preparedStage (fs, channels, block);
        auto buffer = midTone ((int) channels, glide + block, fs);

        float applied = 0.0f;
        int processed = 0;
        while (processed < glide - 1)
        {
            const auto size = std::min (block, glide - 1 - processed);
            processInBlocks (*stage, buffer, processed, size, size);
            processed += size;

            ASSERT_EQ (stage->shelfGainDb.getTargetValue(), 4.0f) << "after " << processed;
            ASSERT_EQ (stage->exciterAmount.getTargetValue(), 0.7f) << "after " << processed;

            // Linear from 0, the same step for every sample: value = limit x processed / glide.
            const auto shelf = stage->shelfGainDb.getCurrentValue();
            EXPECT_NEAR (shelf, 4.0 * processed / glide, 1.0e-4) << "after " << processed;
            EXPECT_NEAR (stage->exciterAmount.getCurrentValue(), 0.7 * processed / glide, 2.0e-5) << "after " << processed;

            // The shelf follows only once the glide has moved more than 0.1 dB from the last design.
            if (std::abs (shelf - applied) > 0.1f)
                applied = shelf;
            ASSERT_EQ (stage->appliedShelfDb, applied) << "after " << processed;
        }

        EXPECT_LT (stage->shelfGainDb.getCurrentValue(), 4.0f);
        EXPECT_LT (stage->exciterAmount.getCurrentValue(), 0.7f);

        processInBlocks (*stage, buffer, processed, 1, 1);
        EXPECT_EQ (stage->shelfGainDb.getCurrentValue(), 4.0f) << channels << " channels";
        EXPECT_EQ (stage->exciterAmount.getCurrentValue(), 0.7f) << channels << " channels";
        EXPECT_FALSE (stage->shelfGainDb.isSmoothing());
        EXPECT_EQ (stage->appliedShelfDb, 4.0f);
        expectShelfDesignedFor (*stage, fs, 4.0, "at the end of the glide");
    }
}

TEST (PreProcessStage, ResetKeepsTheShelfDesignUntilTheNextBlock)
{
    constexpr double fs = 44100.0;
    auto stage = preparedStage (fs, 2, 512);
    stage->setLowShelfGain (3.0f);
    stage->reset();
    EXPECT_EQ (stage->appliedShelfDb, 3.0f);
    EXPECT_EQ (stage->shelfGainDb.getCurrentValue(), 0.0f);
    EXPECT_EQ (stage->fullMeanSquare, 1.0e-9f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processInBlocks (*stage, buffer, 64);
    EXPECT_EQ (stage->appliedShelfDb, 0.0f);
    expectShelfDesignedFor (*stage, fs, 0.0, "redesigned flat");
}

TEST (PreProcessStage, LowShelfGainIsLimitedToZeroToFourDb)
{
    for (const double fs : { 44100.0, 200.0 }) // at 200 Hz the 120 Hz shelf is capped to 90 Hz
    {
        auto stage = preparedStage (fs, 2, 64);
        struct Case
        {
            float requested;
            float applied;
        };
        for (const auto& c : { Case { -3.0f, 0.0f }, Case { 2.5f, 2.5f }, Case { 9.0f, 4.0f }, Case { 4.0f, 4.0f } })
        {
            stage->setLowShelfGain (c.requested);
            EXPECT_EQ (stage->appliedShelfDb, c.applied);
            expectShelfDesignedFor (*stage, fs, c.applied, "requested gain");
        }
    }
}

TEST (PreProcessStage, ExciterAddsRectifiedHighBandAtTheGlidedAmount)
{
    // Quiet input (about -53 dBFS) takes no decisions, so the amounts set here hold: flat shelf and
    // either a steady 0.7 or a glide from 0 towards 0.7. The expected output is
    // x + e x lowpass(highpass(|bandpass(x)|)), with e one value per block: the glide's value after
    // the whole block, limit x (samples so far) / floor(1.2 fs).
    constexpr double fs = 48000.0;
    constexpr int length = 9600;
    constexpr int block = 480;
    constexpr double glide = 57600.0;

    for (const bool gliding : { false, true })
    {
        auto stage = preparedStage (fs, 2, block);
        stage->exciterAmount.setCurrentAndTargetValue (gliding ? 0.0f : 0.7f);
        stage->exciterAmount.setTargetValue (0.7f);

        auto buffer = noise (2, length, 0.004f, 77);
        const auto input = buffer;
        processInBlocks (*stage, buffer, block);
        ASSERT_EQ (stage->shelfGainDb.getCurrentValue(), 0.0f);
        ASSERT_EQ (stage->exciterAmount.isSmoothing(), gliding);

        for (int c = 0; c < 2; ++c)
        {
            ReferenceBiquad::Runner bandPass (ReferenceBiquad::bandPass (fs, 2500.0, 0.8));
            ReferenceBiquad::Runner highPass (ReferenceBiquad::highPass (fs, 5500.0, 0.707));
            ReferenceBiquad::Runner lowPass (ReferenceBiquad::lowPass (fs, 13000.0, 0.707));

            double peak = 0.0;
            std::vector<double> exciter ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                exciter[(size_t) i] = lowPass (highPass (std::abs (bandPass (input.getSample (c, i)))));
                peak = std::max (peak, std::abs (exciter[(size_t) i]));
            }
            ASSERT_GT (peak, 1.0e-4); // the path really contributes something to compare

            // Float filtering: a few float rounding steps relative to the exciter's peak, plus the
            // rounding of the sum with the input (|x| < 0.004, a float step of 5e-10).
            for (int i = 0; i < length; ++i)
            {
                const auto blockEnd = (i / block + 1) * block;
                const auto amount = gliding ? 0.7 * blockEnd / glide : 0.7;
                ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i) + amount * exciter[(size_t) i], 1.0e-5 * peak + 1.0e-9)
                    << (gliding ? "gliding" : "steady") << ", channel " << c << " sample " << i;
            }
        }
    }
}

TEST (PreProcessStage, SwitchedOutPassesUntouchedAndFreezesTheMeasurement)
{
    constexpr double fs = 44100.0;
    auto stage = preparedStage (fs, 2, 441);
    auto buffer = midTone (2, 44100, fs);
    processInBlocks (*stage, buffer, 0, 8820, 441); // 0.2 s in: glides are moving
    ASSERT_TRUE (stage->shelfGainDb.isSmoothing());

    stage->setEnabled (false);
    processInBlocks (*stage, buffer, 8820, 441, 441); // the 8 ms fade out
    ASSERT_FALSE (stage->bypassRamp.isSmoothing());

    const auto full = stage->fullMeanSquare, low = stage->lowMeanSquare, high = stage->highMeanSquare;
    const auto shelf = stage->shelfGainDb.getCurrentValue(), amount = stage->exciterAmount.getCurrentValue();
    const auto applied = stage->appliedShelfDb;

    auto input = noise (2, 8820, 1.0f, 5);
    auto output = input;
    processInBlocks (*stage, output, 441);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i));
    EXPECT_EQ (stage->fullMeanSquare, full);
    EXPECT_EQ (stage->lowMeanSquare, low);
    EXPECT_EQ (stage->highMeanSquare, high);
    EXPECT_EQ (stage->shelfGainDb.getCurrentValue(), shelf);
    EXPECT_EQ (stage->exciterAmount.getCurrentValue(), amount);
    EXPECT_TRUE (stage->shelfGainDb.isSmoothing());
    EXPECT_EQ (stage->appliedShelfDb, applied);

    // Back in: the glide resumes from where it stopped, one block's step further.
    stage->setEnabled (true);
    processInBlocks (*stage, buffer, 9261, 441, 441);
    EXPECT_NEAR (stage->shelfGainDb.getCurrentValue(), shelf + 4.0f * 441.0f / 52920.0f, 1.0e-4);
}

TEST (PreProcessStage, FiniteInputGivesFiniteOutput)
{
    auto stage = preparedStage (44100.0, 2, 300);
    stage->shelfGainDb.setCurrentAndTargetValue (4.0f);
    stage->exciterAmount.setCurrentAndTargetValue (0.7f);
    auto buffer = noise (2, 20000, 1.0e4f, 8);
    for (int i = 5000; i < 5300; ++i)
        buffer.setSample (0, i, 1.0e-40f);
    processInBlocks (*stage, buffer, 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "sample " << i;
    EXPECT_TRUE (std::isfinite (stage->fullMeanSquare));
}

TEST (PreProcessStage, BlockSizeZeroOrWrappedStillTakesOneSampleChunks)
{
    for (const juce::uint32 announced : { 0u, 0xffffffffu })
    {
        auto stage = preparedStage (44100.0, 2, announced);
        EXPECT_EQ (stage->dryBuffer.getNumSamples(), 1);
        EXPECT_EQ (stage->exciterBuffer.getNumSamples(), 1);
        stage->exciterAmount.setCurrentAndTargetValue (0.7f);
        auto buffer = noise (2, 400, 1.0f, 4);
        processInBlocks (*stage, buffer, 1);
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
}
