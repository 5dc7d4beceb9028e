#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

using Settings = std::vector<std::pair<const char*, float>>;

// Away from every default: the compressor squeezes hard and the output gain drives the
// limiter into a ceiling below the default's.
const Settings& startSettings()
{
    static const Settings settings = {
        { "Pre-process", 1.0f },
        { "Compression", 0.8f },
        { "Loudness", 0.45f },
        { "Hardness", 1.0f },
        { "SC HPF", 0.4f },
        { "Mix", 0.9f },
        { "Tone", 0.7f },
        { "Warmth", 0.6f },
        { "Type", 1.0f },
        { "Output", 0.7f },
        { "Ceiling", 0.3f }
    };
    return settings;
}

// What the host changes right before the long block.
const Settings& changedSettings()
{
    static const Settings settings = {
        { "Compression", 0.3f },
        { "Hardness", 0.5f },
        { "Tone", 0.2f },
        { "Type", 0.0f },
        { "Output", 0.85f },
        { "Ceiling", 0.0f }
    };
    return settings;
}

bool apply (juce::AudioPluginInstance& plugin, const Settings& settings)
{
    for (const auto& [name, value] : settings)
    {
        auto* parameter = [&]() -> juce::AudioProcessorParameter* {
            for (auto* p : plugin.getParameters())
                if (p->getName (64) == name)
                    return p;
            return nullptr;
        }();

        if (parameter == nullptr)
        {
            std::fprintf (stderr, "no parameter named %s\n", name);
            return false;
        }

        parameter->setValue (value);
    }
    return true;
}

// Programme-like material: a tone with noise, about -5 dBFS peak, so that the compressor
// and the limiter both work. Fixed seed; the channels differ.
juce::AudioBuffer<float> programme (int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (4711);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto tone = 0.45 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate + c);
            signal.setSample (c, i, (float) tone + 0.12f * (random.nextFloat() * 2.0f - 1.0f));
        }
    return signal;
}

void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int start, int length, int blockSize)
{
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += blockSize)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start + done, std::min (blockSize, length - done));
        plugin.processBlock (block, midi);
    }
}

struct LongBlockCase
{
    int prepared;
    int longBlock;
    bool carriesChanges; // the host moves parameters right before the long block
};

// Runs in a child process, so that a crash fails this case only.
// Exit code 0: the outputs are equal; 1: they differ; 2: set-up failed.
[[noreturn]] void compareWithAnnouncedBlocks (const LongBlockCase& c)
{
    auto longBlocks = HostedPlugin::load (MORVELLE_VST3_PATH, rate, c.prepared);
    auto announced = HostedPlugin::load (MORVELLE_VST3_PATH, rate, c.prepared);
    if (longBlocks == nullptr || announced == nullptr)
        std::_Exit (2);

    for (auto* plugin : { longBlocks.get(), announced.get() })
    {
        if (! apply (*plugin, startSettings()))
            std::_Exit (2);
        plugin->prepareToPlay (rate, c.prepared);
    }

    // A running chain first (43 ms, whole announced blocks), then the long block, then one
    // more announced block.
    const auto lead = 2048;
    const auto total = lead + c.longBlock + c.prepared;
    auto sliced = programme (total);
    auto reference = sliced;

    process (*longBlocks, sliced, 0, lead, c.prepared);
    process (*announced, reference, 0, lead, c.prepared);

    if (c.carriesChanges && ! (apply (*longBlocks, changedSettings()) && apply (*announced, changedSettings())))
        std::_Exit (2);

    process (*longBlocks, sliced, lead, c.longBlock, c.longBlock);
    process (*announced, reference, lead, c.longBlock, c.prepared);

    process (*longBlocks, sliced, lead + c.longBlock, c.prepared, c.prepared);
    process (*announced, reference, lead + c.longBlock, c.prepared, c.prepared);

    // The reference must show the chain at work: the limiter holds the output just below
    // its ceiling (-2.1 dB, or -3 dB from the long block on with the changes).
    const auto checkedFrom = c.carriesChanges ? lead : 0;
    const auto ceiling = juce::Decibels::decibelsToGain (c.carriesChanges ? -3.0f : -2.1f);
    const auto peak = reference.getMagnitude (checkedFrom, total - checkedFrom);
    if (peak > ceiling * 1.001f || peak < ceiling * 0.9f)
    {
        std::fprintf (stderr, "the reference does not show the limiter working: peak %g dB, ceiling %g dB\n",
                      juce::Decibels::gainToDecibels (peak), juce::Decibels::gainToDecibels (ceiling));
        std::_Exit (2);
    }

    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            if (! std::equal_to<float> {}(sliced.getSample (ch, i), reference.getSample (ch, i)) && differing++ == 0)
                std::fprintf (stderr, "first difference: channel %d, sample %d of the long block: %g, expected %g\n",
                              ch, i - lead, sliced.getSample (ch, i), reference.getSample (ch, i));

    std::fprintf (stderr, "%d samples differ\n", differing);
    std::fflush (stderr);
    std::_Exit (differing == 0 ? 0 : 1);
}
} // namespace

// A host that announces one maximum block size and then sends a longer block hears
// exactly what blocks of the announced size would have given.
TEST (HostedVST3LongBlock, SoundsAsBlocksOfTheAnnouncedSize)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const LongBlockCase cases[] = {
        { 64, 65, false },
        { 64, 1024, false },
        { 64, 16384, false },
        { 512, 65, false }, // within the announced size: the usual path
        { 512, 1024, false },
        { 512, 16384, false },
        { 64, 1024, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "prepared " << c.prepared << ", block " << c.longBlock
                                           << (c.carriesChanges ? ", with parameter changes" : ""));
        EXPECT_EXIT (compareWithAnnouncedBlocks (c), ::testing::ExitedWithCode (0), "");
    }
}
