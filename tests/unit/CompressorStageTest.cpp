/*
 * Tests CompressorStage by setting its controls through setParameters, running audio in blocks or
 * one sample at a time, and reading its internal fields directly. Those fields include the
 * detector's mean square, gain reduction, expander, ramps and filter designs. Expected values come
 * from closed forms worked out here: one-pole coefficients from time constants, a soft knee 6 dB
 * wide, half-distance expansion below -55 dB, and reference biquad responses. Tolerances are built
 * from the half-ulp point at which single-precision smoothing stops moving, rather than from fixed
 * margins. Tests that change a setting after preparation call apply() and process some audio
 * before looking at the designs.
 */
#include "CompressorStage.h"
#include "ReferenceBiquad.h"
#include "StageTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
const double twoPi = juce::MathConstants<double>::twoPi;

// Fields in the order setParameters takes them. The defaults give an enabled stage with amount and
// makeup at zero, ratio index 0, the side-chain filter off and full wet.
struct Settings
{
    bool enabled = true;
    float amount = 0.0f;
    float makeup = 0.0f;
    int ratioIndex = 0;
    float scHpfHz = 0.0f; // below 20: side-chain filter off
    float mixPercent = 100.0f;
};

// ProcessSpec holds the sample rate, the largest block size and then the channel count.
juce::dsp::ProcessSpec compressorSpec (double sampleRate, int channels = 2, int blockSize = 512)
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) channels };
}

void apply (CompressorStage& stage, const Settings& s)
{
    stage.setParameters (s.enabled, s.amount, s.makeup, s.ratioIndex, s.scHpfHz, s.mixPercent);
}

/** Parameters set before preparation, so that every ramp starts at its target. */
std::unique_ptr<CompressorStage> preparedStage (const Settings& s, double sampleRate = fs, int channels = 2,
                                                int blockSize = 512)
{
    auto stage = std::make_unique<CompressorStage>();
    apply (*stage, s);
    stage->prepare (compressorSpec (sampleRate, channels, blockSize));
    return stage;
}

using stagetest::processInBlocks;

// Always two channels, each a constant: DC gives the detector a steady level.
juce::AudioBuffer<float> constant (int length, float left, float right)
{
    juce::AudioBuffer<float> audio (2, length);
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), left, length);
    juce::FloatVectorOperations::fill (audio.getWritePointer (1), right, length);
    return audio;
}

// The phase uses the fixed 48 kHz fs, so at another stage rate the tone's frequency scales with
// the rate.
juce::AudioBuffer<float> sine (int length, double hz, double amplitude, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (float) (amplitude * std::sin (twoPi * hz * i / fs)));
    return audio;
}

/** Speech-like bursts over a bass line: exercises attack, both releases and the expander. */
juce::AudioBuffer<float> programme (int length, int channels, int seed = 3)
{
    juce::AudioBuffer<float> audio (channels, length);
    // The same seed gives the same audio on every run.
    juce::Random random (seed);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / fs;
        // 0.9 for the first 0.15 s of every 0.4 s and 0.02 for the rest: loud bursts with quiet
        // gaps between.
        const auto envelope = std::fmod (t, 0.4) < 0.15 ? 0.9 : 0.02;
        for (int c = 0; c < channels; ++c)
        {
            // A 60 Hz bass under a tone of 700 Hz plus 40 Hz per channel, so stereo channels
            // differ.
            const auto tone = 0.5 * std::sin (twoPi * 60.0 * t) + 0.3 * std::sin (twoPi * (700.0 + 40.0 * c) * t);
            const auto noise = random.nextDouble() * 2.0 - 1.0;
            audio.setSample (c, i, (float) (envelope * (tone + 0.3 * noise)));
        }
    }
    return audio;
}

// For example, -10 dB gives 0.3162 and -60 dB gives 0.001.
float levelForDb (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

// The per-sample coefficient of a one-pole with the given time constant. For example, 0.05 s at 48
// kHz is 2400 samples, giving 1 - e^(-1/2400) ≈ 0.000417.
double onePole (double seconds, double sampleRate = fs)
{
    return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
}

// Half the distance from |x| to the next larger float: 2^-24, about 6e-8, for x = 1.
double halfUlp (float x)
{
    return 0.5 * (std::nextafter (std::abs (x), std::numeric_limits<float>::infinity()) - std::abs (x));
}

// Largest relative error of a settled mean square (a one-pole stalls once its
// increment drops below half an ulp), expressed in dB of level.
double detectorStallDb (float meanSquareValue)
{
    // A smoother y += c(x - y) stops moving once c(x - y) falls under half an ulp of y, so it can
    // rest up to halfUlp/c from its target. Dividing by the value gives the relative error, and 10
    // log10 turns that into dB because a mean square is a power.
    const auto relative = halfUlp (meanSquareValue) / onePole (0.005) / meanSquareValue;
    return 10.0 * std::log10 (1.0 + relative) + 1.0e-6;
}

double responseDb (const ReferenceBiquad& h, double f, double sampleRate = fs)
{
    return 20.0 * std::log10 (std::abs (h.response (f, sampleRate)));
}

/** A designed section as the framework holds it: b0, b1, b2, a1, a2 with a0 = 1. */
ReferenceBiquad designed (const juce::dsp::IIR::Coefficients<float>& c)
{
    return { c.coefficients[0], c.coefficients[1], c.coefficients[2], 1.0, c.coefficients[3], c.coefficients[4] };
}

// The response of (1 - z^-1) / (1 - 0.999 z^-1) on the unit circle. At 50 Hz it is about -0.09 dB,
// and it falls away toward DC.
double dcBlockerDb (double f, double sampleRate = fs)
{
    const auto z1 = std::polar (1.0, -twoPi * f / sampleRate);
    return 20.0 * std::log10 (std::abs ((1.0 - z1) / (1.0 - 0.999 * z1)));
}

std::vector<float> coefficientsOf (const juce::dsp::IIR::Coefficients<float>& c)
{
    return { c.coefficients.begin(), c.coefficients.end() };
}

void expectDesign (const juce::dsp::IIR::Coefficients<float>& actual, const ReferenceBiquad& expected, double tolerance)
{
    // ASSERT, so a wrong size ends the check before the loop indexes past it.
    ASSERT_EQ (actual.coefficients.size(), 5);
    const auto normalised = expected.normalised();
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (actual.coefficients[i], normalised[(size_t) i], tolerance) << "coefficient " << i;
}

double rms (const juce::AudioBuffer<float>& audio, int channel, int from, int length)
{
    double sum = 0.0;
    // Sums in double over the samples from `from` through from + length - 1.
    for (int i = from; i < from + length; ++i)
        sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    return std::sqrt (sum / length);
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // equal_to compares values, so +0 and -0 count as equal and NaN as different.
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (! std::equal_to<float> {}(a.getSample (c, i), b.getSample (c, i)))
                return false;
    return true;
}
} // namespace

//==============================================================================
TEST (CompressorStage, DerivedValuesFollowTheControls)
{
    struct Case
    {
        float amount;
        float threshold, attack, weight, drive;
    };
    // The figures lie on straight lines in amount a: threshold -10 - 0.3a, attack 8 + 0.22a ms,
    // weight 0.4 + 0.011a and drive 0.1 + 0.009a. At a = 35 these give -20.5, 15.7, 0.785 and
    // 0.415.
    for (const auto& c : { Case { 0.0f, -10.0f, 8.0f, 0.4f, 0.1f },
                           Case { 35.0f, -20.5f, 15.7f, 0.785f, 0.415f },
                           Case { 100.0f, -40.0f, 30.0f, 1.5f, 1.0f } })
    {
        SCOPED_TRACE (c.amount);
        auto stage = preparedStage ({ true, c.amount, 0.0f, 1, 80.0f, 100.0f });
        EXPECT_NEAR (stage->thresholdDb, c.threshold, 1.0e-5);
        EXPECT_NEAR (stage->attackMs, c.attack, 1.0e-5);
        EXPECT_NEAR (stage->slowGrWeight, c.weight, 1.0e-6);
        EXPECT_NEAR (stage->colourDrive, c.drive, 1.0e-6);
        EXPECT_NEAR (stage->attackCoeff, onePole (c.attack * 0.001), 1.0e-7);
    }

    struct Makeup
    {
        float makeup;
        double makeupDb;
    };
    // Makeup gives 0.06 dB per unit. For example, 25 gives 1.5 dB and a gain target of 10^(1.5/20)
    // ≈ 1.189.
    for (const auto& m : { Makeup { 0.0f, 0.0 }, Makeup { 25.0f, 1.5 }, Makeup { 100.0f, 6.0 } })
    {
        SCOPED_TRACE (m.makeup);
        auto stage = preparedStage ({ true, 0.0f, m.makeup, 0, 80.0f, 100.0f });
        EXPECT_NEAR (stage->makeupDb, m.makeupDb, 1.0e-6);
        EXPECT_NEAR (stage->makeupGain.getTargetValue(), std::pow (10.0, m.makeupDb / 20.0), 1.0e-6);
    }
}

TEST (CompressorStage, TimeConstantsAtTheSampleRate)
{
    // At each rate every coefficient is the one-pole for its time constant: releases of 0.1 s and
    // 0.7 s, a slow follower of 0.2 s, expander rise of 0.05 s and fall of 0.005 s, and a detector
    // of 0.005 s. The split coefficient is a one-pole corner at 150 Hz.
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto stage = preparedStage ({}, sampleRate);
        EXPECT_NEAR (stage->fastReleaseCoeff, onePole (0.1, sampleRate), 1.0e-9);
        EXPECT_NEAR (stage->slowReleaseCoeff, onePole (0.7, sampleRate), 1.0e-9);
        EXPECT_NEAR (stage->slowFollowCoeff, onePole (0.2, sampleRate), 1.0e-9);
        EXPECT_NEAR (stage->expanderRiseCoeff, onePole (0.05, sampleRate), 1.0e-9);
        EXPECT_NEAR (stage->expanderFallCoeff, onePole (0.005, sampleRate), 1.0e-8);
        EXPECT_NEAR (stage->detectorCoeff, onePole (0.005, sampleRate), 1.0e-8);
        EXPECT_NEAR (stage->splitCoeff, 1.0 - std::exp (-twoPi * 150.0 / sampleRate), 1.0e-8);
    }
}

TEST (CompressorStage, NonPositiveAttackTimeFollowsTheTargetAtOnce)
{
    // amount -40 gives an attack time of -0.8 ms.
    auto stage = preparedStage ({ true, -40.0f, 0.0f, 2, 0.0f, 100.0f });
    ASSERT_LE (stage->attackMs, 0.0f);
    // A coefficient of 1 replaces the gain reduction with its target on every sample.
    EXPECT_EQ (stage->attackCoeff, 1.0f);

    // Rising, the gain reduction equals the knee's target for the detector level
    // of the same sample.
    auto audio = constant (2000, 4.0f, 4.0f);
    juce::dsp::AudioBlock<float> whole (audio);
    // q = 1 - 1/ratio. Ratio index 2 gives ratio 10, so q = 0.9.
    const double q = 1.0 - 1.0 / 10.0;
    for (int i = 0; i < 2000; ++i)
    {
        auto one = whole.getSubBlock ((size_t) i, 1);
        stage->process (juce::dsp::ProcessContextReplacing<float> (one));

        const auto levelDb = juce::jmax (20.0 * std::log10 (std::sqrt ((double) stage->meanSquare) + 1.0e-9), -100.0);
        const auto over = levelDb - stage->thresholdDb;
        // The soft knee spans 6 dB around the threshold. It gives 0 below -3 dB, over·q above +3
        // dB, and between them a parabola that meets both ends; at +3 dB it gives 36q/12 = 3q.
        const auto target = over <= -3.0 ? 0.0 : (over >= 3.0 ? over * q : (over + 3.0) * (over + 3.0) * q / 12.0);
        ASSERT_NEAR (stage->grDb, target, 1.0e-4) << "sample " << i;
    }
    // Threshold 2 dB at amount -40; 4.0 is 12.04 dB.
    EXPECT_NEAR (stage->grDb, (20.0 * std::log10 (4.0) - 2.0) * q, 1.0e-3);
}

//==============================================================================
TEST (CompressorStage, GainComputerSettlesAtTheKneeFigures)
{
    struct Case
    {
        int ratioIndex;
        double overDb;
        double expected;
        double q;
    };
    // Ratio indices 0, 1 and 2 give q of 0.5, 0.75 and 0.9, that is ratios 2, 4 and 10. At the
    // threshold the knee gives 9q/12 = 0.75q, for example 0.375 for index 0. At +3 dB it gives 3q,
    // past the knee over·q, and at 3.5 dB below nothing.
    const Case cases[] = {
        { 0, 0.0, 0.375, 0.5 },
        { 1, 0.0, 0.5625, 0.75 },
        { 2, 0.0, 0.675, 0.9 },
        { 0, 3.0, 1.5, 0.5 },
        { 1, 3.0, 2.25, 0.75 },
        { 2, 3.0, 2.7, 0.9 },
        { 2, 10.0, 9.0, 0.9 },
        { 0, -3.5, 0.0, 0.5 },
        // Ratio indices outside 0..2 behave as the nearest end.
        { -1, 3.0, 1.5, 0.5 },
        { -100, 3.0, 1.5, 0.5 },
        { 3, 3.0, 2.7, 0.9 },
        { 50, 10.0, 9.0, 0.9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio index " << c.ratioIndex << ", " << c.overDb << " dB over");
        // amount 0: threshold -10 dB; a steady level straight into the detector.
        auto stage = preparedStage ({ true, 0.0f, 0.0f, c.ratioIndex, 0.0f, 100.0f });
        const auto x = levelForDb (-10.0 + c.overDb);
        auto audio = constant ((int) fs, x, x);
        processInBlocks (*stage, audio);

        // How far the gain smoother, at the 8 ms attack of amount 0, may stall short of the
        // expected figure.
        const auto stall = halfUlp ((float) c.expected) / onePole (0.008);
        // The detector's own stall plus the 1e-9 offset in its level, in dB. It is scaled by q
        // below, because above the knee the gain reduction follows the level at that slope.
        const auto levelError = detectorStallDb (x * x) + 20.0 * std::log10 (1.0 + 1.0e-9 / x);
        const auto tolerance = stall + c.q * levelError + 1.0e-6;

        EXPECT_NEAR (stage->grDb, c.expected, tolerance);
        EXPECT_NEAR (stage->gainReductionDb.load(), c.expected, tolerance);
    }
}

TEST (CompressorStage, DetectorRunsOnTheChannelMean)
{
    // Left at twice the level and right silent gives the same detector input
    // as both channels at the level.
    const auto x = levelForDb (-7.0);
    auto linked = preparedStage ({ true, 0.0f, 0.0f, 2, 0.0f, 100.0f });
    auto oneSided = preparedStage ({ true, 0.0f, 0.0f, 2, 0.0f, 100.0f });

    auto both = constant (24000, x, x);
    auto leftOnly = constant (24000, 2.0f * x, 0.0f);
    processInBlocks (*linked, both);
    processInBlocks (*oneSided, leftOnly);

    // Exact equality: the detector squares the mean of the two channels, and (2x + 0) / 2 = x. A
    // mean of squares would give 2x² here against x² for the linked stage.
    EXPECT_EQ (oneSided->meanSquare, linked->meanSquare);
    EXPECT_EQ (oneSided->grDb, linked->grDb);
    // -7 dB is 3 dB over the -10 dB threshold, so the result is 3 × 0.9 = 2.7 dB.
    EXPECT_NEAR (linked->grDb, 2.7, 1.0e-3);

    // Both channels receive the same gain: the silent side stays silent.
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (leftOnly.getSample (1, i), 0.0f);
}

TEST (CompressorStage, ExpanderSettlesAtHalfTheDistanceBelowMinus55Db)
{
    // -60 dB is 5 dB below the -55 dB point, so the expander settles at 2.5 dB.
    const auto x = levelForDb (-60.0);
    auto stage = preparedStage ({ true, 0.0f, 0.0f, 0, 0.0f, 100.0f });
    auto audio = constant ((int) (3 * fs), x, x);
    processInBlocks (*stage, audio);

    // Single-precision smoothing stalls up to half an ulp per coefficient
    // short of the target; the detector's own stall shifts the target by half
    // its level error.
    const auto tolerance = halfUlp (2.5f) / onePole (0.05) + 0.5 * detectorStallDb (x * x)
                         + 0.5 * 20.0 * std::log10 (1.0 + 1.0e-9 / x) + 1.0e-6;
    EXPECT_NEAR (stage->expanderDb, 2.5, tolerance);
    // Far below the threshold, the compressor itself adds nothing.
    EXPECT_EQ (stage->grDb, 0.0f);
    EXPECT_EQ (stage->gainReductionDb.load(), 0.0f);
}

TEST (CompressorStage, SilenceDrivesTheExpanderTowardItsCap)
{
    auto stage = preparedStage ({ true, 0.0f, 0.0f, 0, 80.0f, 100.0f });
    auto audio = constant (2400, 0.0f, 0.0f);
    processInBlocks (*stage, audio, 480);

    // From the first sample the level sits at the -100 dB floor: target 12 dB,
    // approached with the 0.05 s time constant.
    const auto expected = 12.0 * (1.0 - std::pow (1.0 - onePole (0.05), 2400));
    // 2400 samples is exactly one 0.05 s time constant, so the expected value is 12(1 - e^-1) ≈
    // 7.59 dB.
    EXPECT_NEAR (stage->expanderDb, expected, halfUlp (12.0f) / onePole (0.05));
    EXPECT_EQ (stage->gainReductionDb.load(), 0.0f);
    EXPECT_EQ (stage->grDb, 0.0f);

    // Any gain applied to exact zeros leaves them zero.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2400; ++i)
            ASSERT_EQ (audio.getSample (c, i), 0.0f);

    auto more = constant ((int) fs, 0.0f, 0.0f);
    processInBlocks (*stage, more);
    // After a further second, 20 more time constants, the 12 dB cap is reached to within the
    // stall.
    EXPECT_NEAR (stage->expanderDb, 12.0, halfUlp (12.0f) / onePole (0.05) + 1.0e-6);
}

TEST (CompressorStage, ReleaseSwitchesFromFastToSlowAtFourDb)
{
    // amount 100: threshold -40 dB; full-scale DC at ratio 10 builds 36 dB.
    auto stage = preparedStage ({ true, 100.0f, 0.0f, 2, 0.0f, 100.0f });
    // Full-scale DC sits 40 dB over the -40 dB threshold; at ratio 10 it settles at 36 dB.
    auto loud = constant ((int) fs, 1.0f, 1.0f);
    processInBlocks (*stage, loud);
    ASSERT_GT (stage->grDb, 30.0f);

    const auto fastRatio = 1.0 - onePole (0.1);
    const auto slowRatio = 1.0 - onePole (0.7);
    const auto quietEnough = stage->thresholdDb - 3.0; // knee target 0 below this

    auto silence = constant ((int) fs, 0.0f, 0.0f);
    juce::dsp::AudioBlock<float> whole (silence);
    int fastSteps = 0, slowSteps = 0, lastFastIndex = -1;
    float before = stage->grDb;

    for (int i = 0; i < silence.getNumSamples(); ++i)
    {
        auto one = whole.getSubBlock ((size_t) i, 1);
        stage->process (juce::dsp::ProcessContextReplacing<float> (one));
        const auto after = stage->grDb;

        const auto levelDb = 20.0 * std::log10 (std::sqrt ((double) stage->meanSquare) + 1.0e-9);
        // Samples are checked only once the detector is more than 0.01 dB below the knee's lower
        // edge. There the target is 0, and each step just multiplies grDb by 1 minus the release
        // coefficient.
        if (levelDb < quietEnough - 0.01)
        {
            // Above 4 dB the fast 0.1 s release applies; at or below 4 dB the 0.7 s one does.
            const auto expected = before > 4.0f ? fastRatio : slowRatio;
            // Rounding of one update: half an ulp of the result, relative.
            const auto tolerance = 2.0 * halfUlp (after) / after + 1.0e-8;
            ASSERT_NEAR (after / before, expected, tolerance)
                << "sample " << i << ", grDb " << before << " -> " << after;

            if (before > 4.0f)
            {
                ++fastSteps;
                lastFastIndex = i;
            }
            else
            {
                ++slowSteps;
            }
        }
        before = after;
    }

    // Falling from 36 dB to 4 dB at 0.1 s takes about 0.1 × ln 9 ≈ 0.22 s, some 10500 samples,
    // well over 1000. The slow steps fill much of the rest of the second.
    EXPECT_GT (fastSteps, 1000);
    EXPECT_GT (slowSteps, 1000);
    ASSERT_GE (lastFastIndex, 0);
    EXPECT_LT (stage->grDb, 4.0f);
}

TEST (CompressorStage, PublishesTheLargestGainReductionOfEachBlock)
{
    const Settings s { true, 60.0f, 0.0f, 1, 0.0f, 100.0f };
    auto perSample = preparedStage (s);
    auto perBlock = preparedStage (s);

    auto input = programme ((int) fs, 2);
    auto a = input, b = input;

    juce::dsp::AudioBlock<float> wholeA (a), wholeB (b);
    // Running one sample at a time gives the gain reduction after every sample.
    std::vector<float> trace;
    for (int i = 0; i < a.getNumSamples(); ++i)
    {
        auto one = wholeA.getSubBlock ((size_t) i, 1);
        perSample->process (juce::dsp::ProcessContextReplacing<float> (one));
        trace.push_back (perSample->grDb);
    }

    int risingBlocks = 0, fallingBlocks = 0;
    // 93 full blocks of 512 fit in 48000 samples; the last 384 samples are not checked.
    for (int start = 0; start + 512 <= b.getNumSamples(); start += 512)
    {
        auto chunk = wholeB.getSubBlock ((size_t) start, 512);
        perBlock->process (juce::dsp::ProcessContextReplacing<float> (chunk));

        auto largest = 0.0f;
        for (int i = start; i < start + 512; ++i)
            largest = juce::jmax (largest, trace[(size_t) i]);

        // The published value is the largest grDb reached within the block, not the last one.
        ASSERT_EQ (perBlock->gainReductionDb.load(), largest) << "block at " << start;
        // An exact match with the per-sample run shows that block length does not change the gain
        // path.
        ASSERT_EQ (perBlock->grDb, trace[(size_t) start + 511]);

        // A falling block has a peak above its end value; a rising or steady one ends on its peak.
        if (largest > trace[(size_t) start + 511])
            ++fallingBlocks;
        else if (largest > 0.0f)
            ++risingBlocks;
    }

    EXPECT_GT (risingBlocks, 0);
    EXPECT_GT (fallingBlocks, 0) << "the block maximum must differ from the last value somewhere";
}

//==============================================================================
TEST (CompressorStage, SideChainFilterOffBelowTwentyHertz)
{
    const auto x = levelForDb (-6.0);

    // 19.9 Hz: the detector sees the unfiltered mean, DC included.
    auto off = preparedStage ({ true, 0.0f, 0.0f, 2, 19.9f, 100.0f });
    EXPECT_FALSE (off->scHpfOn);
    auto a = constant (24000, x, x);
    processInBlocks (*off, a);
    EXPECT_NEAR (off->meanSquare, x * x, x * x * 1.0e-4);
    // -6 dB is 4 dB over the -10 dB threshold, past the knee, which gives 3.6 dB at ratio 10.
    EXPECT_GT (off->grDb, 3.0f);

    // 20 Hz: high-passed, so a steady DC level fades from the detector.
    auto on = preparedStage ({ true, 0.0f, 0.0f, 2, 20.0f, 100.0f });
    EXPECT_TRUE (on->scHpfOn);
    auto b = constant (24000, x, x);
    processInBlocks (*on, b);
    // After 0.5 s the high-passed DC has decayed below a millionth of the unfiltered mean square.
    EXPECT_LT (on->meanSquare, x * x * 1.0e-6);
}

TEST (CompressorStage, SideChainFilterDesignAndRedesignThreshold)
{
    auto stage = preparedStage ({ true, 0.0f, 0.0f, 0, 100.0f, 100.0f });
    auto& coefficients = *stage->scHpf.coefficients;
    // Kept to check at the end that later designs are written into this same object.
    const auto* designed = &coefficients;
    expectDesign (coefficients, ReferenceBiquad::highPass (fs, 100.0, 0.707), 2.0e-6);

    auto processSome = [&stage] {
        auto audio = programme (512, 2);
        processInBlocks (*stage, audio);
    };

    const auto at100 = coefficientsOf (coefficients);
    // The redesign threshold is measured from the frequency last designed: a move of 0.5 Hz keeps
    // the design and 0.6 Hz does not.
    apply (*stage, { true, 0.0f, 0.0f, 0, 100.5f, 100.0f });
    processSome();
    EXPECT_EQ (coefficientsOf (coefficients), at100) << "a move of 0.5 Hz keeps the design";
    EXPECT_EQ (stage->designedScHpfHz, 100.0f);

    apply (*stage, { true, 0.0f, 0.0f, 0, 100.6f, 100.0f });
    processSome();
    EXPECT_NE (coefficientsOf (coefficients), at100);
    expectDesign (coefficients, ReferenceBiquad::highPass (fs, 100.6, 0.707), 2.0e-6);
    EXPECT_EQ (stage->designedScHpfHz, 100.6f);

    // Clamped to 300 Hz for the design, the unclamped value remembered.
    apply (*stage, { true, 0.0f, 0.0f, 0, 500.0f, 100.0f });
    processSome();
    expectDesign (coefficients, ReferenceBiquad::highPass (fs, 300.0, 0.707), 2.0e-6);
    EXPECT_EQ (stage->designedScHpfHz, 500.0f);

    // Switched off: no redesign.
    const auto at300 = coefficientsOf (coefficients);
    // Below 20 Hz the filter is off, so the stored design stays at 300 Hz.
    apply (*stage, { true, 0.0f, 0.0f, 0, 5.0f, 100.0f });
    processSome();
    EXPECT_EQ (coefficientsOf (coefficients), at300);

    // Back on at 20 Hz, far from the remembered 500 Hz, the filter is designed again.
    apply (*stage, { true, 0.0f, 0.0f, 0, 20.0f, 100.0f });
    processSome();
    expectDesign (coefficients, ReferenceBiquad::highPass (fs, 20.0, 0.707), 2.0e-6);

    // Always written into the same coefficient object.
    EXPECT_EQ (stage->scHpf.coefficients.get(), designed);
}

TEST (CompressorStage, MakeupRaisesLevelAndColoursLowEnd)
{
    for (float makeup : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (makeup);
        // Prepared twice, as after a sample-rate change: the second design must
        // be the one in use.
        auto stage = std::make_unique<CompressorStage>();
        apply (*stage, { true, 0.0f, makeup, 0, 0.0f, 100.0f });
        stage->prepare (compressorSpec (96000.0));
        stage->prepare (compressorSpec (fs));

        // Makeup in dB is 0.06 per unit. The 140 Hz low shelf takes the full amount and the 350 Hz
        // peak takes 0.45 of it.
        const double makeupDb = 0.06 * makeup;
        const auto shelf = ReferenceBiquad::lowShelf (fs, 140.0, 0.707, makeupDb);
        const auto peak = ReferenceBiquad::peak (fs, 350.0, 0.9, 0.45 * makeupDb);

        for (double hz : { 50.0, 350.0, 10000.0 })
        {
            SCOPED_TRACE (hz);
            stage->reset();
            // -30 dB: above the expander, well below the threshold.
            const auto input = sine ((int) (1.5 * fs), hz, 0.0316);
            auto audio = input;
            processInBlocks (*stage, audio);

            // Measured over the second from 0.5 s to 1.5 s, past the filters' start-up, as output
            // RMS over input RMS in dB.
            const auto measured = 20.0 * std::log10 (rms (audio, 0, (int) (0.5 * fs), (int) fs) / rms (input, 0, (int) (0.5 * fs), (int) fs));
            // Expected: the makeup plus the shelf, peak and DC blocker responses at this
            // frequency.
            const auto expected = makeupDb + responseDb (shelf, hz) + responseDb (peak, hz) + dcBlockerDb (hz);
            // The colour shaper changes small signals by a few 1e-5 relative.
            EXPECT_NEAR (measured, expected, 0.005);
            EXPECT_EQ (stage->grDb, 0.0f);
            // Only a subnormal remnant of the expander's start-up from an empty
            // detector is left (no flush-to-zero in this test).
            EXPECT_LT (stage->expanderDb, 1.0e-30f);
        }
    }
}

TEST (CompressorStage, ColourFiltersRedesignedOnlyPastFiveHundredthsOfADb)
{
    auto stage = preparedStage ({ true, 0.0f, 50.0f, 0, 0.0f, 100.0f });
    auto& shelf = *stage->colourShelf.state;
    auto& peak = *stage->colourPeak.state;

    auto processSome = [&stage] {
        auto audio = programme (256, 2);
        processInBlocks (*stage, audio);
    };

    const auto shelfAt3 = coefficientsOf (shelf);
    const auto peakAt3 = coefficientsOf (peak);
    // The design follows the makeup given at preparation: 3 dB for 50.
    EXPECT_EQ (stage->designedMakeupDb, stage->makeupDb);

    // 50.8 -> 3.048 dB: within 0.05 dB of the design.
    apply (*stage, { true, 0.0f, 50.8f, 0, 0.0f, 100.0f });
    processSome();
    EXPECT_EQ (coefficientsOf (shelf), shelfAt3);
    EXPECT_EQ (coefficientsOf (peak), peakAt3);

    // 51 -> 3.06 dB: redesigned.
    apply (*stage, { true, 0.0f, 51.0f, 0, 0.0f, 100.0f });
    processSome();
    EXPECT_NE (coefficientsOf (shelf), shelfAt3);
    EXPECT_NE (coefficientsOf (peak), peakAt3);
    EXPECT_EQ (stage->designedMakeupDb, stage->makeupDb);

    const auto expectedShelf = ReferenceBiquad::lowShelf (fs, 140.0, 0.707, 3.06);
    const auto expectedPeak = ReferenceBiquad::peak (fs, 350.0, 0.9, 0.45 * 3.06);
    // Responses are compared rather than coefficients, within 0.01 and 0.005 dB, since float
    // coefficients differ slightly from the double reference.
    for (double hz : { 20.0, 140.0, 350.0, 1000.0 })
    {
        EXPECT_NEAR (responseDb (designed (shelf), hz), responseDb (expectedShelf, hz), 0.01) << hz << " Hz";
        EXPECT_NEAR (responseDb (designed (peak), hz), responseDb (expectedPeak, hz), 0.005) << hz << " Hz";
    }
}

//==============================================================================
TEST (CompressorStage, MixAtOrAboveTheWetLimitMakesNoMixPass)
{
    auto full = preparedStage ({ true, 40.0f, 30.0f, 1, 80.0f, 100.0f });
    auto almost = preparedStage ({ true, 40.0f, 30.0f, 1, 80.0f, 99.9f });
    auto mixed = preparedStage ({ true, 40.0f, 30.0f, 1, 80.0f, 99.8f });

    const auto input = programme ((int) fs / 2, 2);
    auto a = input, b = input, c = input;
    processInBlocks (*full, a);
    processInBlocks (*almost, b);
    processInBlocks (*mixed, c);

    // 99.9 % gives a target of 0.999, which still makes no mix pass, so the output matches the
    // fully wet run bit for bit.
    EXPECT_EQ (almost->mixAmount.getTargetValue(), 0.999f);
    EXPECT_TRUE (identical (a, b)) << "99.9 % stays fully wet";
    EXPECT_EQ (almost->mixAmount.getCurrentValue(), 0.999f);

    const auto m = mixed->mixAmount.getTargetValue();
    EXPECT_NEAR (m, 0.998, 1.0e-7);
    auto differs = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // Dry times 1 - m plus the fully wet run times m. This relies on the wet signal being
            // the same at any mix, so run a serves as the wet part.
            const auto expected = (1.0f - m) * input.getSample (ch, i) + m * a.getSample (ch, i);
            ASSERT_NEAR (c.getSample (ch, i), expected, 4.0 * halfUlp (expected) + 1.0e-9)
                << "channel " << ch << " sample " << i;
            differs = differs || ! std::equal_to<float> {}(c.getSample (ch, i), a.getSample (ch, i));
        }
    EXPECT_TRUE (differs);
}

TEST (CompressorStage, MixChangeRampsOverFifteenMillisecondsThenStops)
{
    const Settings wet { true, 40.0f, 30.0f, 1, 80.0f, 100.0f };
    auto reference = preparedStage (wet);
    auto changed = preparedStage (wet);

    // Both stages run the same audio first, so that their states match before the change.
    auto settleA = programme (4096, 2, 9), settleB = settleA;
    processInBlocks (*reference, settleA);
    processInBlocks (*changed, settleB);

    auto lessWet = wet;
    lessWet.mixPercent = 99.9f;
    apply (*changed, lessWet);
    // apply() starts the ramp at once; the audio below carries it forward.
    ASSERT_TRUE (changed->mixAmount.isSmoothing());

    const auto input = programme (2048, 2, 11);
    auto a = input, b = input;
    processInBlocks (*reference, a, 256);
    processInBlocks (*changed, b, 256);

    // 720 steps at 48 kHz from 1 to 0.999, ending inside the block 512..767;
    // fully wet again from the next block.
    EXPECT_FALSE (changed->mixAmount.isSmoothing());
    EXPECT_EQ (changed->mixAmount.getCurrentValue(), 0.999f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 720; ++i)
        {
            // A linear ramp: 15 ms at 48 kHz is 720 steps of 0.001/720 each, so sample i is mixed
            // at 1 - 0.001(i + 1)/720.
            const auto mi = 1.0 - 0.001 * (i + 1) / 720.0;
            const auto expected = (1.0 - mi) * input.getSample (ch, i) + mi * a.getSample (ch, i);
            // Each float step of the ramp rounds by up to half an ulp of 1.
            const auto rampError = (i + 1) * halfUlp (0.999f) * std::abs (input.getSample (ch, i) - a.getSample (ch, i));
            ASSERT_NEAR (b.getSample (ch, i), expected, rampError + 2.0 * halfUlp ((float) expected) + 1.0e-9)
                << "channel " << ch << " sample " << i;
        }
        // The rest of the block in which the ramp ended is mixed at the target...
        for (int i = 720; i < 768; ++i)
        {
            // 768 is the end of the third 256-sample block, the block in which the ramp reached
            // 720.
            const auto expected = (1.0f - 0.999f) * input.getSample (ch, i) + 0.999f * a.getSample (ch, i);
            ASSERT_NEAR (b.getSample (ch, i), expected, 2.0 * halfUlp (expected) + 1.0e-9) << "channel " << ch << " sample " << i;
        }
        // ...and from the next block on there is no mix pass.
        for (int i = 768; i < input.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (ch, i), a.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

//==============================================================================
TEST (CompressorStage, SkippedStageLeavesBlockAndStateAlone)
{
    auto stage = preparedStage ({ true, 80.0f, 40.0f, 2, 80.0f, 70.0f });
    auto loud = programme ((int) fs / 2, 2);
    processInBlocks (*stage, loud);
    ASSERT_GT (stage->gainReductionDb.load(), 0.0f);

    apply (*stage, { false, 80.0f, 40.0f, 2, 80.0f, 70.0f });

    // The 8 ms fade still processes and publishes.
    auto fading = programme (384, 2, 5);
    // One block of 384 samples, which is 8 ms at 48 kHz, so the bypass ramp ends exactly with it.
    processInBlocks (*stage, fading, 384);
    EXPECT_GT (stage->gainReductionDb.load(), 0.0f);
    EXPECT_FALSE (stage->bypassRamp.isSmoothing());

    // This running state is what the skipped blocks must leave untouched.
    const auto meanSquare = stage->meanSquare;
    const auto grDb = stage->grDb, slowGrDb = stage->slowGrDb, expanderDb = stage->expanderDb;

    // A control change while skipped moves nothing until the stage returns.
    apply (*stage, { false, 20.0f, 90.0f, 0, 150.0f, 30.0f });
    // Taken after apply(): a change made while skipped must not move the ramps' current values.
    const auto makeupValue = stage->makeupGain.getCurrentValue();
    const auto mixValue = stage->mixAmount.getCurrentValue();

    const auto input = programme (2048, 2, 6);
    auto audio = input;
    processInBlocks (*stage, audio);

    EXPECT_TRUE (identical (audio, input));
    EXPECT_EQ (stage->gainReductionDb.load(), 0.0f);
    EXPECT_EQ (stage->meanSquare, meanSquare);
    EXPECT_EQ (stage->grDb, grDb);
    EXPECT_EQ (stage->slowGrDb, slowGrDb);
    EXPECT_EQ (stage->expanderDb, expanderDb);
    EXPECT_EQ (stage->makeupGain.getCurrentValue(), makeupValue);
    EXPECT_EQ (stage->mixAmount.getCurrentValue(), mixValue);
    // The makeup target moved but its ramp did not advance, so it still reports smoothing.
    EXPECT_TRUE (stage->makeupGain.isSmoothing());
    // The side-chain change waits as a pending redesign.
    EXPECT_TRUE (stage->coefficientsDirty);

    // Switched back on, the pending change is applied in the next block.
    apply (*stage, { true, 20.0f, 90.0f, 0, 150.0f, 30.0f });
    auto back = programme (512, 2, 8);
    processInBlocks (*stage, back);
    EXPECT_FALSE (stage->coefficientsDirty);
    EXPECT_EQ (stage->designedScHpfHz, 150.0f);
}

TEST (CompressorStage, PreparedOffPassesFromTheFirstBlock)
{
    auto stage = preparedStage ({ false, 50.0f, 50.0f, 1, 80.0f, 50.0f });
    // A stale published value, which the first skipped block must clear.
    stage->gainReductionDb.store (3.0f);

    const auto input = programme (4096, 2);
    auto audio = input;
    processInBlocks (*stage, audio);

    EXPECT_TRUE (identical (audio, input));
    EXPECT_EQ (stage->gainReductionDb.load(), 0.0f);
}

TEST (CompressorStage, ResetClearsRunningStateAndSnapsRamps)
{
    auto stage = preparedStage ({ true, 80.0f, 40.0f, 2, 80.0f, 100.0f });
    auto audio = programme ((int) fs / 4, 2);
    processInBlocks (*stage, audio);

    // Disabling starts the bypass ramp, which reset() must snap to its end.
    apply (*stage, { false, 80.0f, 80.0f, 2, 80.0f, 40.0f });
    ASSERT_TRUE (stage->bypassRamp.isSmoothing());
    const auto published = stage->gainReductionDb.load();
    ASSERT_GT (published, 0.0f);

    stage->reset();

    EXPECT_EQ (stage->grDb, 0.0f);
    EXPECT_EQ (stage->slowGrDb, 0.0f);
    EXPECT_EQ (stage->expanderDb, 0.0f);
    EXPECT_EQ (stage->meanSquare, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (stage->splitLow[ch], 0.0f);
        EXPECT_EQ (stage->dcBlocker.previousIn[ch], 0.0f);
        EXPECT_EQ (stage->dcBlocker.previousOut[ch], 0.0f);
    }
    EXPECT_FALSE (stage->bypassRamp.isSmoothing());
    // Snapped to 0, the disabled end, since the stage was switched off before the reset.
    EXPECT_EQ (stage->bypassRamp.getCurrentValue(), 0.0f);
    EXPECT_FALSE (stage->makeupGain.isSmoothing());
    EXPECT_EQ (stage->makeupGain.getCurrentValue(), stage->makeupGain.getTargetValue());
    EXPECT_FALSE (stage->mixAmount.isSmoothing());
    EXPECT_EQ (stage->mixAmount.getCurrentValue(), stage->mixAmount.getTargetValue());
    // reset() clears the running state but leaves the published figure as it was.
    EXPECT_EQ (stage->gainReductionDb.load(), published);
}

TEST (CompressorStage, ReadyAfterPrepareWithoutParameters)
{
    CompressorStage stage;
    EXPECT_TRUE (stage.enabled);
    EXPECT_EQ (stage.thresholdDb, -16.0f);
    EXPECT_EQ (stage.ratio, 2.0f);
    EXPECT_EQ (stage.bypassRamp.getCurrentValue(), 0.0f);

    stage.reset(); // safe before any preparation
    stage.prepare (compressorSpec (44100.0));
    // prepare() snaps the bypass ramp to 1 for an enabled stage and designs the side-chain filter
    // at 80 Hz with Q 0.707.
    EXPECT_EQ (stage.bypassRamp.getCurrentValue(), 1.0f);
    EXPECT_FALSE (stage.coefficientsDirty);
    EXPECT_EQ (stage.designedMakeupDb, 0.0f);
    expectDesign (*stage.scHpf.coefficients, ReferenceBiquad::highPass (44100.0, 80.0, 0.707), 2.0e-6);

    auto audio = programme (2048, 2);
    processInBlocks (stage, audio);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
}

//==============================================================================
TEST (CompressorStage, MonoMatchesDualMonoStereo)
{
    const Settings s { true, 70.0f, 60.0f, 1, 120.0f, 80.0f };
    auto mono = preparedStage (s, fs, 1);
    auto stereo = preparedStage (s, fs, 2);

    const auto source = programme ((int) fs / 2, 1);
    auto monoAudio = source;
    juce::AudioBuffer<float> stereoAudio (2, source.getNumSamples());
    stereoAudio.copyFrom (0, 0, source, 0, 0, source.getNumSamples());
    stereoAudio.copyFrom (1, 0, source, 0, 0, source.getNumSamples());

    processInBlocks (*mono, monoAudio, 300);
    processInBlocks (*stereo, stereoAudio, 300);

    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        // Exact equality: a single channel must be computed just as each of two equal channels is.
        ASSERT_EQ (monoAudio.getSample (0, i), stereoAudio.getSample (0, i)) << "sample " << i;
        ASSERT_EQ (stereoAudio.getSample (1, i), stereoAudio.getSample (0, i)) << "sample " << i;
    }

    EXPECT_EQ (mono->grDb, stereo->grDb);
    EXPECT_GT (mono->gainReductionDb.load(), 0.0f);
    // The second channel's state stays zero in a mono run.
    EXPECT_EQ (mono->splitLow[1], 0.0f);
    EXPECT_EQ (mono->dcBlocker.previousIn[1], 0.0f);
    EXPECT_EQ (mono->dcBlocker.previousOut[1], 0.0f);
}

TEST (CompressorStage, FiniteInputGivesFiniteOutput)
{
    // Settings range from all-zero to extremes, including values past the controls' ranges: amount
    // -40, ratio index 5, a 500 Hz side chain and 150 % mix.
    const Settings settings[] = {
        { true, 0.0f, 0.0f, 0, 0.0f, 100.0f },
        { true, 100.0f, 100.0f, 2, 300.0f, 100.0f },
        { true, 50.0f, 100.0f, 1, 20.0f, 0.0f },
        { true, 100.0f, 0.0f, 2, 500.0f, 37.0f },
        { true, -40.0f, 100.0f, 5, 80.0f, 150.0f },
    };

    auto makeSignals = [] {
        std::vector<juce::AudioBuffer<float>> signals;
        signals.push_back (programme ((int) fs / 2, 2));
        // A 40 Hz sine at amplitude 30, about +29.5 dB.
        signals.push_back (sine ((int) fs / 2, 40.0, 30.0));

        // Noise that switches every 4500 samples between ×1000 and ×1e-30, a jump of 660 dB in
        // level.
        juce::AudioBuffer<float> noise (2, (int) fs / 2);
        juce::Random random (21);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (i % 9000 < 4500 ? 1000.0f : 1.0e-30f));
        signals.push_back (noise);

        juce::AudioBuffer<float> edges (2, (int) fs / 2);
        for (int i = 0; i < edges.getNumSamples(); ++i)
        {
            // A square wave of period 14 on the left. On the right, the smallest subnormal with a
            // spike of 100 every 12000 samples.
            edges.setSample (0, i, (i / 7) % 2 == 0 ? 1.0f : -1.0f);
            edges.setSample (1, i, i % 12000 == 0 ? 100.0f : std::numeric_limits<float>::denorm_min());
        }
        signals.push_back (edges);
        return signals;
    };

    for (const auto& s : settings)
        for (double sampleRate : { 44100.0, 96000.0 })
        {
            auto signals = makeSignals();
            for (size_t n = 0; n < signals.size(); ++n)
            {
                SCOPED_TRACE (testing::Message() << "amount " << s.amount << ", rate " << sampleRate << ", signal " << n);
                auto stage = preparedStage (s, sampleRate);
                // Blocks of 333 samples, an odd size.
                processInBlocks (*stage, signals[n], 333);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < signals[n].getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (signals[n].getSample (c, i))) << "channel " << c << " sample " << i;
                EXPECT_TRUE (std::isfinite (stage->gainReductionDb.load()));
            }
        }
}
