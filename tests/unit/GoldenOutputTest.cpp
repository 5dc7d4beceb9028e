// Whole-chain output for a few settings, compared with a recording made before
// any speed work. Regenerate only together with a deliberate behaviour change,
// named in the same commit: DISABLED_WriteRecordings below writes new recordings
// into the build's artefacts folder, to be copied over tests/data/golden.

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <cstdlib>
#include <iostream>

namespace
{
struct Change
{
    int block;
    const char* id;
    float value;
};

struct Scenario
{
    const char* name;
    double sampleRate;
    int blockSize;
    int channels;
    int blocks;
    std::vector<Change> changes; // block -1: before prepare
};

const Scenario scenarios[] = {
    { "defaults", 48000.0, 512, 2, 60, {} },
    { "everything-moved", 48000.0, 512, 2, 60, { { -1, "pre_on", 1 }, { -1, "comp_amount", 80 }, { -1, "comp_make", 60 }, { -1, "comp_ratio", 2 }, { -1, "comp_sc_hpf", 120 }, { -1, "comp_mix", 70 }, { -1, "tone_tilt", 20 }, { -1, "sat_warmth", 80 }, { -1, "sat_type", 1 }, { -1, "out_gain", 3 }, { -1, "out_ceiling", -2 } } },
    { "switch-fades", 48000.0, 256, 2, 120, { { 10, "comp_on", 0 }, { 20, "comp_on", 1 }, { 25, "tone_on", 0 }, { 26, "tone_on", 1 }, { 30, "sat_on", 0 }, { 45, "sat_on", 1 }, { 50, "out_limiter", 0 }, { 70, "out_limiter", 1 }, { 75, "pre_on", 1 }, { 100, "pre_on", 0 }, { 80, "sat_type", 1 }, { 90, "comp_mix", 40 }, { 95, "tone_tilt", 85 }, { 105, "out_gain", -6 }, { 110, "comp_sc_hpf", 10 } } },
    { "odd-blocks-44k", 44100.0, 300, 2, 80, { { 5, "sat_warmth", 100 }, { 15, "sat_type", 1 }, { 40, "sat_type", 0 }, { 60, "comp_ratio", 1 } } },
    { "mono-96k", 96000.0, 1024, 1, 40, { { -1, "pre_on", 1 }, { 10, "comp_amount", 100 } } },
};

juce::File goldenFile (const Scenario& s)
{
    return juce::File (MORVELLE_TEST_DATA_DIR).getChildFile ("golden").getChildFile (juce::String (s.name) + ".f32");
}

juce::File newRecordingFile (const Scenario& s)
{
    return juce::File (MORVELLE_TEST_OUTPUT_DIR).getChildFile ("golden").getChildFile (juce::String (s.name) + ".f32");
}

std::vector<float> render (const Scenario& s)
{
    MorvelleAudioProcessor p;
    if (s.channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        p.setBusesLayout (mono);
    }

    const auto applyChanges = [&] (int block) {
        for (const auto& c : s.changes)
            if (c.block == block)
                harness::setParameter (p, c.id, c.value);
    };

    applyChanges (-1);
    p.prepareToPlay (s.sampleRate, s.blockSize);

    juce::Random random (77);
    juce::AudioBuffer<float> buffer (s.channels, s.blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) (s.blocks * s.blockSize * s.channels));

    for (int b = 0; b < s.blocks; ++b)
    {
        applyChanges (b);
        harness::fillProgramme (buffer, b * s.blockSize, s.sampleRate, random);
        // Level swells over the run, so the compressor and limiter both work.
        buffer.applyGain (0.25f + 3.0f * (float) b / (float) s.blocks);
        p.processBlock (buffer, midi);
        for (int i = 0; i < s.blockSize; ++i)
            for (int c = 0; c < s.channels; ++c)
                out.push_back (buffer.getSample (c, i));
    }
    return out;
}
} // namespace

TEST (GoldenOutput, WholeChainMatchesTheRecording)
{
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        const auto out = render (s);
        const auto file = goldenFile (s);

        juce::MemoryBlock recorded;
        ASSERT_TRUE (file.loadFileAsData (recorded)) << file.getFullPathName();
        ASSERT_EQ (recorded.getSize(), out.size() * sizeof (float));
        const auto* expected = static_cast<const float*> (recorded.getData());

        auto worst = 0.0f;
        size_t worstIndex = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[i])) << i;
            const auto d = std::abs (out[i] - expected[i]);
            if (d > worst)
            {
                worst = d;
                worstIndex = i;
            }
        }
        // Printed on every platform, so a tolerance can be set from what was measured.
        std::cout << "golden " << s.name << ": largest difference " << worst
                  << " at sample " << worstIndex / (size_t) s.channels << std::endl;
        ::testing::Test::RecordProperty (std::string ("max_diff_") + s.name, juce::String (worst, 9).toStdString());
#if JUCE_WINDOWS
        // Recorded on Linux. The Windows C runtime's tanhf, log10f, powf, sinf, cosf
        // and tanf differ from glibc's in the last bit or two; the float biquads with
        // poles near z = 1 (colour shelf, side-chain and tone low end) turn such input
        // differences into rounding differences amplified up to a few thousand times.
        // Under Wine that gave at most 1.1e-3 (everything-moved), with the gate and
        // shelf steps decided alike; this allows about 2.7 times that.
        const auto tolerance = 3.0e-3f;
#else
        const auto tolerance = 1.0e-6f;
#endif
        EXPECT_LE (worst, tolerance) << "at sample " << worstIndex / (size_t) s.channels;
    }
}

// Writes new recordings into <build>/tests/artefacts/golden:
//   MorvelleTests --gtest_also_run_disabled_tests --gtest_filter=GoldenOutput.DISABLED_WriteRecordings
TEST (GoldenOutput, DISABLED_WriteRecordings)
{
    for (const auto& s : scenarios)
    {
        SCOPED_TRACE (s.name);
        const auto out = render (s);
        const auto file = newRecordingFile (s);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (out.data(), out.size() * sizeof (float)));
    }
}
