/*
 * Builds a repeatable test signal for the benchmarks: three tones per channel plus seeded noise,
 * all scaled by a gain that sweeps in decibels with a four-second period.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** Noise plus tones whose level sweeps slowly between -36 and -3 dBFS. */
inline juce::AudioBuffer<float> makeProgrammeSignal (double sampleRate, int channels, double seconds)
{
    /* Truncated to whole frames: 44100 Hz for 4.0 s gives 176400 frames. */
    const auto length = (int) (sampleRate * seconds);
    juce::AudioBuffer<float> signal (channels, length);
    juce::Random random (1234);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        /* The sweep is -19.5 ± 16.5 dB, so it runs between -36 and -3 dB and completes one cycle
           every 4 s. */
        const auto sweepDb = -19.5 + 16.5 * std::sin (twoPi * 0.25 * t);
        const auto level = std::pow (10.0, sweepDb / 20.0);
        for (int c = 0; c < channels; ++c)
        {
            /* The tone weights sum to 1. The 82 Hz and 5200 Hz phases shift with the channel index
               so the channels differ, while 440 Hz stays the same on every channel. */
            const auto tones = 0.6 * std::sin (twoPi * 82.0 * t + c)
                             + 0.3 * std::sin (twoPi * 440.0 * t)
                             + 0.1 * std::sin (twoPi * 5200.0 * t + 0.5 * c);
            /* The fixed seed of 1234 gives every run the same noise, drawn fresh for each channel
               of each frame. */
            const auto noise = 0.2 * (random.nextDouble() * 2.0 - 1.0);
            signal.setSample (c, i, (float) (level * (tones + noise)));
        }
    }
    return signal;
}
