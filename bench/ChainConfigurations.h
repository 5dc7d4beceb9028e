#pragma once

// The chain configurations measured both on the processor directly and on the
// built bundle through a host, so the two sets of figures line up.

#include "ParameterIDs.h"

#include <benchmark/benchmark.h>

#include <string>

namespace chainbench
{
enum Config
{
    defaults,
    withPreProcess,
    allOff,
    preOnly,
    compOnly,
    toneOnly,
    satOnly,
    outputOnly
};

inline const char* const configNames[] = { "defaults", "pre-process on", "all off", "pre-process only",
                                           "compressor only", "tone only", "saturation only", "output only" };

/** The stage switches: the processor's parameter IDs and the names a host sees. */
struct Switch
{
    const char* id;
    const char* name;
};
inline const Switch switches[] = { { ParameterIDs::preOn, "Pre-process" }, { ParameterIDs::compOn, "Comp On" }, { ParameterIDs::toneOn, "Tone On" }, { ParameterIDs::satOn, "Sat On" }, { ParameterIDs::outLimiter, "Limiter" } };

/** Calls set (switch, on) for every switch the configuration changes from its default. */
template <typename SetSwitch>
void applyConfig (Config config, SetSwitch&& set)
{
    const bool only[] = { config == preOnly, config == compOnly, config == toneOnly,
                          config == satOnly, config == outputOnly };
    switch (config)
    {
        case defaults: break;
        case withPreProcess: set (switches[0], true); break;
        case allOff:
            for (auto& s : switches)
                set (s, false);
            break;
        case preOnly:
        case compOnly:
        case toneOnly:
        case satOnly:
        case outputOnly:
            for (int i = 0; i < 5; ++i)
                set (switches[i], only[i]);
            break;
    }
}

inline std::string label (Config config, int channels)
{
    return std::string (configNames[config]) + (channels == 1 ? ", mono" : ", stereo");
}

/** "realtime" = seconds of audio per CPU second, "s/sample" = CPU time per sample frame. */
inline void setCounters (benchmark::State& state, double sampleRate, int blockSize)
{
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["s/sample"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Arguments: configuration, sample rate, block size, channels. */
inline void configurations (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "config", "rate", "block", "channels" });
    for (int config : { defaults, withPreProcess, allOff, preOnly, compOnly, toneOnly, satOnly, outputOnly })
        b->Args ({ config, 48000, 512, 2 });
    for (int rate : { 44100, 96000 })
        b->Args ({ defaults, rate, 512, 2 });
    for (int block : { 32, 64, 2048 })
        b->Args ({ defaults, 48000, block, 2 });
    b->Args ({ defaults, 48000, 512, 1 });
    b->Args ({ withPreProcess, 48000, 64, 2 });
}
} // namespace chainbench
