#include <gtest/gtest.h>

#include "ReferenceBiquad.h"
#include "ToneStage.h"
#include "StageTestSupport.h"

#include <random>

namespace
{
// Band gains at tilt 0 / 25 / 50 / 75 / 100, in member order after the high-pass.
constexpr float lowShelfTable[5] { 12.0f, 7.0f, 1.0f, -4.0f, -8.0f };
constexpr float peak220Table[5] { -6.0f, -4.0f, -1.5f, -1.5f, -1.5f };
constexpr float peak500Table[5] { 0.0f, 0.0f, 0.0f, 0.7f, 2.0f };
constexpr float peak2700Table[5] { 1.5f, 2.2f, 3.0f, 4.5f, 6.0f };
constexpr float peak6500Table[5] { 0.0f, 0.0f, -0.7f, -2.5f, -4.0f };
constexpr float highShelfTable[5] { -8.0f, -3.0f, 1.0f, 6.0f, 11.0f };

struct TiltCase
{
    float tilt;
    double gains[6]; // low shelf, 220, 500, 2700, 6500, high shelf (dB)
};

// Worked by hand from the tables: x = tilt / 25, i = whole part, then linear between T[i] and T[i + 1].
const TiltCase tiltCases[] = {
    { 0.0f, { 12.0, -6.0, 0.0, 1.5, 0.0, -8.0 } },
    { 25.0f, { 7.0, -4.0, 0.0, 2.2, 0.0, -3.0 } },
    { 37.5f, { 4.0, -2.75, 0.0, 2.6, -0.35, -1.0 } },
    { 50.0f, { 1.0, -1.5, 0.0, 3.0, -0.7, 1.0 } },
    { 75.0f, { -4.0, -1.5, 0.7, 4.5, -2.5, 6.0 } },
    { 90.0f, { -6.4, -1.5, 1.48, 5.4, -3.4, 9.0 } },
    { 100.0f, { -8.0, -1.5, 2.0, 6.0, -4.0, 11.0 } },
    { -5.0f, { 12.0, -6.0, 0.0, 1.5, 0.0, -8.0 } },
    { 120.0f, { -8.0, -1.5, 2.0, 6.0, -4.0, 11.0 } },
};

/** The seven sections the stage should have designed, from the cookbook formulas. */
std::array<ReferenceBiquad, 7> referenceDesign (double fs, const double (&gains)[6])
{
    const auto cap = [fs] (double f) { return std::min (0.45 * fs, f); };
    return { ReferenceBiquad::highPass (fs, cap (45.0), 0.707),
             ReferenceBiquad::lowShelf (fs, cap (110.0), 0.9, gains[0]),
             ReferenceBiquad::peak (fs, cap (220.0), 1.2, gains[1]),
             ReferenceBiquad::peak (fs, cap (500.0), 1.0, gains[2]),
             ReferenceBiquad::peak (fs, cap (2700.0), 1.0, gains[3]),
             ReferenceBiquad::peak (fs, cap (6500.0), 2.0, gains[4]),
             ReferenceBiquad::highShelf (fs, cap (11000.0), 0.9, gains[5]) };
}

std::array<const ToneStage::Filter*, 7> filtersOf (const ToneStage& stage)
{
    return { &stage.highPass, &stage.lowShelf, &stage.peak220, &stage.peak500,
             &stage.peak2700, &stage.peak6500, &stage.highShelf };
}

const char* const bandNames[7] { "highPass", "lowShelf", "peak220", "peak500", "peak2700", "peak6500", "highShelf" };

/** Designed in single precision (angle, trigonometry, products, the division by a0): each coefficient
    c may be off by a handful of float rounding steps, 16 x 2^-24 x max(1, |c|). */
const double coefficientError = 16.0 * std::ldexp (1.0, -24);

void expectDesign (const ToneStage& stage, const std::array<ReferenceBiquad, 7>& expected, const std::string& what)
{
    const auto filters = filtersOf (stage);
    for (size_t band = 0; band < 7; ++band)
    {
        const auto* raw = filters[band]->state->getRawCoefficients();
        ASSERT_EQ (filters[band]->state->getFilterOrder(), 2u) << what << ' ' << bandNames[band];
        const auto want = expected[band].normalised();
        for (size_t k = 0; k < 5; ++k)
            EXPECT_NEAR (raw[k], want[k], coefficientError * std::max (1.0, std::abs (want[k]))) << what << ' ' << bandNames[band] << " coefficient " << k;
    }
}

using stagetest::noise;
using stagetest::processInBlocks;
using stagetest::specFor;
} // namespace

TEST (ToneStage, BandGainsFollowTheTiltTables)
{
    const float (*const tables[6])[5] { &lowShelfTable, &peak220Table, &peak500Table,
                                        &peak2700Table, &peak6500Table, &highShelfTable };

    for (const auto& c : tiltCases)
        for (int band = 0; band < 6; ++band)
            EXPECT_NEAR (ToneStage::interpolateBandGain (c.tilt, *tables[band]),
                         c.gains[band], 1.0e-5)
                << "tilt " << c.tilt << ' ' << bandNames[band + 1];
}

TEST (ToneStage, DesignsEveryBandForTheTiltAtTheCappedFrequency)
{
    // At 48 kHz no frequency is capped; at 22.05 kHz the high shelf moves to 9922.5 Hz; at 8 kHz the
    // 6500 Hz peak and the high shelf both sit at 3600 Hz.
    for (const double fs : { 48000.0, 22050.0, 8000.0 })
    {
        for (const auto& c : tiltCases)
        {
            ToneStage stage;
            stage.setParameters (c.tilt, true);
            stage.prepare (specFor (fs));
            expectDesign (stage, referenceDesign (fs, c.gains),
                          "fs " + std::to_string (fs) + " tilt " + std::to_string (c.tilt));
        }
    }
}

TEST (ToneStage, CapMovesOnlyTheBandsAboveTheLimit)
{
    // Guards the capped test above against passing by accident: the uncapped designs differ clearly.
    ToneStage stage;
    stage.prepare (specFor (22050.0));
    const auto* shelf = stage.highShelf.state->getRawCoefficients();
    const auto capped = ReferenceBiquad::highShelf (22050.0, 9922.5, 0.9, 1.0).normalised();
    const auto uncapped = ReferenceBiquad::highShelf (22050.0, 11000.0, 0.9, 1.0).normalised();
    EXPECT_NEAR (shelf[0], capped[0], coefficientError * 2);
    EXPECT_GT (std::abs (capped[0] - uncapped[0]), 1000 * coefficientError);

    const auto* peak = stage.peak6500.state->getRawCoefficients();
    const auto unmoved = ReferenceBiquad::peak (22050.0, 6500.0, 2.0, -0.7).normalised();
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR (peak[k], unmoved[k], coefficientError * 2);
}

TEST (ToneStage, MeasuredResponseMatchesTheDesignedSections)
{
    constexpr double fs = 48000.0;
    constexpr int length = 16384; // the slowest section (45 Hz high-pass) has decayed by far more than float range
    const double frequencies[] { 45.0, 80.0, 110.0, 220.0, 500.0, 1000.0, 2700.0, 6500.0, 11000.0, 18000.0 };

    for (const auto& c : { tiltCases[0], tiltCases[2], tiltCases[5], tiltCases[6] })
    {
        ToneStage stage;
        stage.setParameters (c.tilt, true);
        stage.prepare (specFor (fs, 2, 512));

        juce::AudioBuffer<float> impulse (2, length);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, -0.5f);
        processInBlocks (stage, impulse, 512);

        const auto sections = referenceDesign (fs, c.gains);
        for (const auto f : frequencies)
        {
            std::complex<double> expected = 1.0;
            // The designs may each be off by the coefficient error allowed above; its effect on the
            // response is largest where a section's polynomial is small (near the 45 Hz high-pass).
            // Filtering 16384 samples in single precision adds far less than 1e-5.
            double tolerance = 1.0e-5;
            for (const auto& s : sections)
            {
                expected *= s.response (f, fs);
                tolerance += s.responseErrorBound (f, fs, coefficientError);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto scale = ch == 0 ? 1.0 : -0.5;
                std::complex<double> measured = 0.0;
                const auto* h = impulse.getReadPointer (ch);
                for (int n = 0; n < length; ++n)
                    measured += (double) h[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * n / fs);
                measured /= scale;

                // Complex ratio: magnitude and phase both follow the designed sections.
                EXPECT_LE (std::abs (measured / expected - 1.0), tolerance)
                    << "tilt " << c.tilt << " at " << f << " Hz, channel " << ch
                    << ": measured " << juce::Decibels::gainToDecibels (std::abs (measured))
                    << " dB, designed " << juce::Decibels::gainToDecibels (std::abs (expected)) << " dB";
            }
        }
    }
}

TEST (ToneStage, RedesignsOnlyWhenTheTiltMovesPastTheThreshold)
{
    ToneStage stage;
    stage.prepare (specFor (48000.0));
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();

    // Spoil the stored design so that a redesign shows even for a tiny tilt step.
    const std::array<float, 6> identity { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    for (auto* f : filtersOf (stage))
        *const_cast<ToneStage::Filter*> (f)->state = identity;

    stage.setParameters (50.0001f, true); // moves by 0.0000992 in float: not more than 0.0001
    EXPECT_EQ (stage.tilt, 50.0f);
    EXPECT_FALSE (stage.coefficientsDirty);
    processInBlocks (stage, buffer, 64);
    for (auto* f : filtersOf (stage))
        EXPECT_EQ (f->state->getRawCoefficients()[0], 1.0f);

    stage.setParameters (50.0002f, true);
    EXPECT_EQ (stage.tilt, 50.0002f);
    EXPECT_TRUE (stage.coefficientsDirty);
    processInBlocks (stage, buffer, 64);
    EXPECT_FALSE (stage.coefficientsDirty);
    // Between the tilt-50 and tilt-75 table entries.
    const auto fraction = ((double) 50.0002f - 50.0) / 25.0;
    double gains[6];
    for (int band = 0; band < 6; ++band)
        gains[band] = tiltCases[3].gains[band] + (tiltCases[4].gains[band] - tiltCases[3].gains[band]) * fraction;
    expectDesign (stage, referenceDesign (48000.0, gains), "after a 0.0002 move");
}

TEST (ToneStage, TiltSetWhileOutIsDesignedWhenTheStageNextRuns)
{
    ToneStage stage;
    stage.setParameters (50.0f, false);
    stage.prepare (specFor (48000.0));
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();

    stage.setParameters (75.0f, false);
    processInBlocks (stage, buffer, 128);
    EXPECT_TRUE (stage.coefficientsDirty);
    expectDesign (stage, referenceDesign (48000.0, tiltCases[3].gains), "still the tilt-50 design");

    stage.setParameters (75.0f, true);
    processInBlocks (stage, buffer, 128);
    EXPECT_FALSE (stage.coefficientsDirty);
    expectDesign (stage, referenceDesign (48000.0, tiltCases[4].gains), "tilt 75 once running");
}

TEST (ToneStage, SwitchedOutPassesTheInputUntouched)
{
    for (const juce::uint32 channels : { 1u, 2u })
    {
        ToneStage stage;
        stage.setParameters (0.0f, false);
        stage.prepare (specFor (44100.0, channels, 256));

        const auto input = noise ((int) channels, 2000, 1.0f, 7);
        auto output = input;
        processInBlocks (stage, output, 256);

        for (int c = 0; c < (int) channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}

TEST (ToneStage, SwitchingInCrossfadesFromTheInputOver8ms)
{
    constexpr double fs = 48000.0;
    constexpr int fade = 384;
    const auto input = noise (2, 1000, 0.5f, 11);

    // The same filters running from the start give the processed signal the fade moves towards.
    ToneStage reference;
    reference.setParameters (20.0f, true);
    reference.prepare (specFor (fs));
    auto processed = input;
    processInBlocks (reference, processed, 500);

    ToneStage stage;
    stage.setParameters (20.0f, false);
    stage.prepare (specFor (fs));
    stage.setParameters (20.0f, true);
    auto output = input;
    processInBlocks (stage, output, 500);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto m = i < fade ? (float) (i + 1) / (float) fade : 1.0f;
            const auto expected = (1.0f - m) * input.getSample (c, i) + m * processed.getSample (c, i);
            ASSERT_NEAR (output.getSample (c, i), expected, 1.0e-5f) << "channel " << c << " sample " << i;
        }
    }
    EXPECT_FALSE (stage.bypassRamp.isSmoothing());
}

TEST (ToneStage, ResetClearsFilterMemoryAndSnapsTheSwitch)
{
    ToneStage stage;
    stage.prepare (specFor (48000.0));
    auto loud = noise (2, 512, 1.0f, 3);
    processInBlocks (stage, loud, 512);

    stage.setParameters (50.0f, false); // fade out starts
    ASSERT_TRUE (stage.bypassRamp.isSmoothing());
    stage.reset();
    EXPECT_FALSE (stage.bypassRamp.isSmoothing());
    EXPECT_EQ (stage.bypassRamp.getCurrentValue(), 0.0f);

    // With memories cleared, switching back in and feeding silence gives exact silence.
    stage.setParameters (50.0f, true);
    stage.reset();
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    processInBlocks (stage, silence, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (silence.getSample (c, i), 0.0f);
}

TEST (ToneStage, FiniteInputGivesFiniteOutputAtExtremeTilts)
{
    for (const float tilt : { -1000.0f, 0.0f, 100.0f, 1.0e6f })
    {
        ToneStage stage;
        stage.setParameters (tilt, true);
        stage.prepare (specFor (44100.0, 2, 300));
        auto buffer = noise (2, 6000, 1.0e4f, 5);
        for (int i = 1000; i < 1200; ++i)
            buffer.setSample (0, i, 1.0e-40f); // denormal stretch
        processInBlocks (stage, buffer, 300);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << "tilt " << tilt << " sample " << i;
    }
}

TEST (ToneStage, BlockSizeZeroOrWrappedStillTakesOneSampleChunks)
{
    // The processor cuts blocks into chunks of at least one sample even when the host announced 0
    // (or a negative size, which arrives wrapped to a huge unsigned value).
    for (const juce::uint32 announced : { 0u, 0xffffffffu })
    {
        ToneStage stage;
        stage.prepare (specFor (44100.0, 2, announced));
        EXPECT_EQ (stage.dryBuffer.getNumSamples(), 1);
        stage.setParameters (50.0f, false); // fading keeps the dry copy in use
        auto buffer = noise (2, 400, 1.0f, 2);
        processInBlocks (stage, buffer, 1);
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (1, i)));
    }
}
