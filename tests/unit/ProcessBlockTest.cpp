#include <gtest/gtest.h>

#include "ProcessorHarness.h"

using namespace harness;

namespace
{
constexpr double rate = 48000.0;

struct ChunkCase
{
    int preparedBlockSize;
    int hostBlock; // one block handed to the first processor
    std::vector<int> parts; // the same samples, as separate blocks, to the second
};
} // namespace

// A block longer than announced is cut into chunks; the result must be what the
// same samples give when handed over chunk by chunk.
TEST (ProcessBlock, ChunkedBlocksMatchSeparateBlocks)
{
    const ChunkCase cases[] = {
        { 512, 600, { 512, 88 } },
        { 1, 64, std::vector<int> (64, 1) },
        { 100, 350, { 100, 100, 100, 50 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBlock);
        MorvelleAudioProcessor chunked, separate;
        chunked.prepareToPlay (rate, c.preparedBlockSize);
        separate.prepareToPlay (rate, c.hostBlock);
        setParameter (chunked, "comp_amount", 90.0f);
        setParameter (separate, "comp_amount", 90.0f);
        warmUp (chunked, 4, c.preparedBlockSize, rate);
        warmUp (separate, 4, c.preparedBlockSize, rate);

        juce::Random random (3);
        juce::AudioBuffer<float> whole (2, c.hostBlock);
        fillProgramme (whole, 0, rate, random);
        for (int ch = 0; ch < 2; ++ch)
            whole.applyGain (ch, 0, c.hostBlock, 3.0f);
        juce::AudioBuffer<float> pieces (whole);

        juce::MidiBuffer midi;
        chunked.processBlock (whole, midi);

        int start = 0;
        for (auto length : c.parts)
        {
            juce::AudioBuffer<float> view (pieces.getArrayOfWritePointers(), 2, start, length);
            separate.processBlock (view, midi);
            start += length;
        }

        EXPECT_EQ (maxAbsDifference (whole, pieces), 0.0f);
        EXPECT_EQ (chunked.getGainReductionDb(), separate.getGainReductionDb())
            << "the published value is that of the last chunk";
        EXPECT_GT (chunked.getGainReductionDb(), 0.0f);
    }
}

TEST (ProcessBlock, EmptyBlockChangesNothing)
{
    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, 256);
    setParameter (p, "comp_amount", 100.0f);
    warmUp (p, 20, 256, rate);
    const auto before = p.getGainReductionDb();
    ASSERT_GT (before, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    EXPECT_EQ (p.getGainReductionDb(), before);
}

// The guard replaces only what is not finite and restarts every filter; the rest
// of the block enters the chain as it came.
TEST (ProcessBlock, NonFiniteInputIsSilencedAndTheChainReset)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, int, float>> poke;
    };
    const Case cases[] = {
        { "NaN in the second channel", { { 1, 17, nan } } },
        { "+inf and -inf", { { 0, 3, inf }, { 1, 200, -inf } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelleAudioProcessor guarded, reference;
        for (auto* p : { &guarded, &reference })
        {
            p->prepareToPlay (rate, 256);
            warmUp (*p, 10, 256, rate);
        }

        juce::Random random (11);
        juce::AudioBuffer<float> input (2, 256);
        fillProgramme (input, 0, rate, random);
        juce::AudioBuffer<float> cleaned (input);
        for (auto [channel, index, value] : c.poke)
        {
            input.setSample (channel, index, value);
            cleaned.setSample (channel, index, 0.0f);
        }

        juce::MidiBuffer midi;
        guarded.processBlock (input, midi);
        reference.chain.reset();
        reference.processBlock (cleaned, midi);

        EXPECT_TRUE (allFinite (input));
        EXPECT_EQ (maxAbsDifference (input, cleaned), 0.0f);
    }
}

// Runs programme material with the pre-process stage in, then switches every
// stage out: the pre-process measurement stays frozen until a reset.
static void switchAllOutAfterMeasuring (MorvelleAudioProcessor& p)
{
    setParameter (p, "pre_on", 1.0f);
    p.prepareToPlay (rate, 512);
    warmUp (p, 20, 512, rate);
    for (auto id : { "pre_on", "comp_on", "tone_on", "sat_on", "out_limiter" })
        setParameter (p, id, 0.0f);
    warmUp (p, 4, 512, rate);
}

// Every sample 1e36 is finite, but the sum overflows: nothing is replaced and the
// chain is reset. The pre-process stage, switched out, keeps its measurement
// frozen, so only a reset can bring its levels back to the floor.
TEST (ProcessBlock, OverflowingSumResetsWithoutReplacing)
{
    MorvelleAudioProcessor p;
    switchAllOutAfterMeasuring (p);
    ASSERT_GT (p.chain.preProcess.fullMeanSquare, 1.0e-6f);

    juce::AudioBuffer<float> loud (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (loud.getWritePointer (c), 1.0e36f, 512);

    juce::MidiBuffer midi;
    p.processBlock (loud, midi);

    EXPECT_EQ (p.chain.preProcess.fullMeanSquare, 1.0e-9f);
    // Only the saturation stage's delayed dry path and the unity output gain remain.
    const auto settled = (int) std::ceil (p.chain.saturation.latency) + 1;
    for (int i = settled; i < 512; ++i)
        ASSERT_NEAR (loud.getSample (0, i), 1.0e36f, 1.0e30f) << i;
}

// The guard adds the samples with their signs: +1e38 and -1e38 in turn never
// take the running sum out of range, so nothing is reset.
TEST (ProcessBlock, HugeSamplesWhoseSignedSumStaysFiniteDoNotReset)
{
    MorvelleAudioProcessor p;
    switchAllOutAfterMeasuring (p);
    const auto measured = p.chain.preProcess.fullMeanSquare;
    ASSERT_GT (measured, 1.0e-6f);

    juce::AudioBuffer<float> huge (2, 512);
    huge.clear();
    for (int i = 0; i < 512; ++i)
        huge.setSample (0, i, i % 2 == 0 ? 1.0e38f : -1.0e38f);

    juce::MidiBuffer midi;
    p.processBlock (huge, midi);
    EXPECT_EQ (p.chain.preProcess.fullMeanSquare, measured);
}

// One block at the edge of the float range must not leave the strip silent or
// publishing nonsense afterwards.
TEST (ProcessBlock, RecoversAfterABlockOfHugeFiniteSamples)
{
    MorvelleAudioProcessor hit, untouched;
    for (auto* p : { &hit, &untouched })
    {
        p->prepareToPlay (rate, 512);
        warmUp (*p, 10, 512, rate);
    }

    juce::AudioBuffer<float> huge (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (huge.getWritePointer (c), c == 0 ? 3.0e38f : -1.0e30f, 512);
    juce::MidiBuffer midi;
    hit.processBlock (huge, midi);
    EXPECT_TRUE (allFinite (huge));
    EXPECT_TRUE (std::isfinite (hit.getGainReductionDb()));

    juce::Random r1 (8), r2 (8);
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    for (int block = 0; block < 200; ++block) // about 2 s
    {
        fillProgramme (a, block * 512, rate, r1);
        fillProgramme (b, block * 512, rate, r2);
        hit.processBlock (a, midi);
        untouched.processBlock (b, midi);
        ASSERT_TRUE (allFinite (a)) << block;
        ASSERT_TRUE (std::isfinite (hit.getGainReductionDb())) << block;
    }
    EXPECT_GT (a.getRMSLevel (0, 0, 512), 0.5f * b.getRMSLevel (0, 0, 512));
}

TEST (ProcessBlock, GainReductionFollowsTheFadeThenDropsToZero)
{
    constexpr int block = 64;
    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, block);
    setParameter (p, "comp_amount", 100.0f);
    warmUp (p, 200, block, rate);
    ASSERT_GT (p.getGainReductionDb(), 1.0f);

    setParameter (p, "comp_on", 0.0f);
    juce::Random random (5);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int fadeBlocks = 384 / block; // 8 ms at 48 kHz
    for (int b = 0; b < fadeBlocks; ++b)
    {
        fillProgramme (buffer, b * block, rate, random);
        p.processBlock (buffer, midi);
        EXPECT_GT (p.getGainReductionDb(), 0.0f) << "during the fade, block " << b;
    }
    for (int b = 0; b < 3; ++b)
    {
        fillProgramme (buffer, b * block, rate, random);
        p.processBlock (buffer, midi);
        EXPECT_EQ (p.getGainReductionDb(), 0.0f) << "after the fade, block " << b;
    }
}

// The compressor is built switched on, so the first 8 ms fade it out; from the
// first block after that fade it publishes 0.
TEST (ProcessBlock, CompressorOffFromTheStartPublishesZeroAfterItsFade)
{
    MorvelleAudioProcessor p;
    setParameter (p, "comp_on", 0.0f);
    p.prepareToPlay (rate, 128);
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        fillProgramme (buffer, b * 128, rate, random);
        buffer.applyGain (4.0f);
        p.processBlock (buffer, midi);
        if (b >= 3) // 384 samples of fade
        {
            EXPECT_EQ (p.getGainReductionDb(), 0.0f) << b;
        }
    }
}

// After the first prepare the output gain rises from silence over 20 ms; a later
// prepare snaps it to its target. The other stages' glides make the two runs
// differ a little, but not by the 26 dB of the first 2 ms of the fade.
TEST (ProcessBlock, FirstBlockFadesInFromSilence)
{
    MorvelleAudioProcessor first, again;
    first.prepareToPlay (rate, 2048);
    again.prepareToPlay (rate, 2048);
    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();
    juce::MidiBuffer midi;
    again.processBlock (silence, midi);
    again.prepareToPlay (rate, 2048);

    juce::Random r1 (4), r2 (4);
    juce::AudioBuffer<float> a (2, 2048), b (2, 2048);
    fillProgramme (a, 0, rate, r1);
    fillProgramme (b, 0, rate, r2);
    first.processBlock (a, midi);
    again.processBlock (b, midi);

    const auto rms = [] (const juce::AudioBuffer<float>& x, int from, int to) { return x.getRMSLevel (0, from, to - from); };
    EXPECT_LT (rms (a, 0, 96), 0.1f * rms (b, 0, 96));
    EXPECT_GT (rms (b, 0, 96), 0.01f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (rms (a, 1200, 2048) / rms (b, 1200, 2048)), 0.0f, 1.0f);
}

TEST (ProcessBlock, LatencyIsTheRoundedOversamplerLatencyAtEveryRate)
{
    MorvelleAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    const auto first = p.getLatencySamples();
    EXPECT_EQ (first, (int) std::lround (p.chain.saturation.latency));
    EXPECT_GT (first, 0);

    p.prepareToPlay (96000.0, 64);
    EXPECT_EQ (p.getLatencySamples(), first);
    EXPECT_EQ (p.maxBlockSize, 64);

    p.prepareToPlay (48000.0, 0);
    EXPECT_EQ (p.maxBlockSize, 1);
}

TEST (ProcessBlock, MonoRunsLikeEitherSideOfIdenticalStereo)
{
    MorvelleAudioProcessor mono, stereo;
    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (mono.setBusesLayout (monoLayout));

    for (auto* p : { &mono, &stereo })
    {
        setParameter (*p, "pre_on", 1.0f);
        p->prepareToPlay (rate, 256);
    }

    juce::Random random (9);
    juce::AudioBuffer<float> one (1, 256), two (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 50; ++b)
    {
        fillProgramme (one, b * 256, rate, random);
        two.copyFrom (0, 0, one, 0, 0, 256);
        two.copyFrom (1, 0, one, 0, 0, 256);
        mono.processBlock (one, midi);
        stereo.processBlock (two, midi);
        ASSERT_EQ (maxAbsDifference (one, two), 0.0f) << "block " << b;
        ASSERT_EQ (mono.getGainReductionDb(), stereo.getGainReductionDb());
    }
}

TEST (ProcessBlock, MidiPassesUntouched)
{
    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 5);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 64), 90);
    const juce::MidiBuffer copy (midi);

    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    p.processBlock (buffer, midi);

    ASSERT_EQ (midi.getNumEvents(), copy.getNumEvents());
    auto a = midi.cbegin();
    for (const auto b : copy)
    {
        EXPECT_EQ ((*a).samplePosition, b.samplePosition);
        EXPECT_EQ ((*a).getMessage().getRawDataSize(), b.getMessage().getRawDataSize());
        EXPECT_EQ (std::memcmp ((*a).data, b.data, (size_t) b.numBytes), 0);
        ++a;
    }
}

TEST (ProcessBlock, SwitchAtExactlyHalfCountsAsOff)
{
    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, 128);
    p.compOnParameter->store (0.5f);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    juce::Random random (2);
    for (int b = 0; b < 10; ++b)
    {
        fillProgramme (buffer, b * 128, rate, random);
        buffer.applyGain (4.0f);
        p.processBlock (buffer, midi);
    }
    EXPECT_FALSE (p.chain.compressor.enabled);
    EXPECT_EQ (p.getGainReductionDb(), 0.0f);
}
