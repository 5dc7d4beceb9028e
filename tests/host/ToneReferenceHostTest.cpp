#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

// The standalone program's audio tests compare what it plays with what the VST3
// makes of the same tone at the same settings (defaults): this writes that figure's
// source, the bundle's output for a 1 kHz sine at 0.25 peak, 48 kHz, stereo.
TEST (ToneReference, WritesTheBundlesOutputForTheTestTone)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int blocks = 4 * 48000 / block;

    HostedPlugin hosted (MORVELLE_VST3_PATH, rate, block);
    auto& plugin = hosted.instance;
    ASSERT_NE (plugin, nullptr) << hosted.error;
    plugin->prepareToPlay (rate, block);

    const juce::File file (MORVELLE_TEST_OUTPUT_DIR "/vst3-tone-reference.f32");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    ASSERT_TRUE (out.good());

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> interleaved (2 * block);
    double sumSquares = 0.0;
    long n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
        {
            const auto x = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / rate);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
            {
                interleaved[(size_t) (2 * i + c)] = buffer.getSample (c, i);
                if (b >= blocks / 2)
                    sumSquares += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
            }
        out.write (reinterpret_cast<const char*> (interleaved.data()), (std::streamsize) (interleaved.size() * sizeof (float)));
    }
    plugin->releaseResources();
    ASSERT_TRUE (out.good());

    // The tone must come through (neither muted nor bypassed): its level at defaults
    // is a few dB above the input's -15 dB RMS.
    const auto rmsDb = 10.0 * std::log10 (sumSquares / (double) (blocks / 2 * block * 2));
    EXPECT_GT (rmsDb, -15.0);
    EXPECT_LT (rmsDb, 0.0);
    std::printf ("VST3 at defaults, 1 kHz sine at 0.25 peak: steady-state RMS %.2f dB\n", rmsDb);
}
