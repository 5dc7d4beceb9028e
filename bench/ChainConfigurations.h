#pragma once

// The chain configurations measured both on the processor directly and on the
// built bundle through a host, so the two sets of figures line up.

#include "ParameterIDs.h"

#include <benchmark/benchmark.h>

#include <optional>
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

/** A stage switch: its parameter ID, and the configuration that has it alone on. */
struct Switch
{
    const char* id;
    Config alone;
};
inline const Switch switches[] = { { ParameterIDs::preOn, preOnly }, { ParameterIDs::compOn, compOnly }, { ParameterIDs::toneOn, toneOnly }, { ParameterIDs::satOn, satOnly }, { ParameterIDs::outLimiter, outputOnly } };

/** Where the configuration sets the switch, or nothing where it keeps the default. */
inline std::optional<bool> setting (Config config, const Switch& s)
{
    switch (config)
    {
        case defaults: return std::nullopt;
        case withPreProcess: return s.alone == preOnly ? std::optional<bool> (true) : std::nullopt; // the pre-process switch
        case allOff: return false;
        case preOnly:
        case compOnly:
        case toneOnly:
        case satOnly:
        case outputOnly: return config == s.alone;
    }
    return std::nullopt;
}

/** Sets the switches the configuration changes from their defaults, on the
    parameters that find (id) returns. Every switch is looked up in every
    configuration, so an ID that names no parameter is returned at once, in
    place of measuring the wrong configuration; nullptr when all were found. */
template <typename FindParameter>
const char* applyConfig (Config config, FindParameter&& find)
{
    for (const auto& s : switches)
    {
        auto* parameter = find (s.id);
        if (parameter == nullptr)
            return s.id;
        if (const auto on = setting (config, s))
            parameter->setValueNotifyingHost (*on ? 1.0f : 0.0f);
    }
    return nullptr;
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
