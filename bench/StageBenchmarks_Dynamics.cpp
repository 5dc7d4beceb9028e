/*
 * Times the compressor and output stages alone through runStage. Each is timed in two settings
 * that differ in a single argument.
 */
#include "CompressorStage.h"
#include "OutputStage.h"

#include "StageBenchmark.h"

#include <benchmark/benchmark.h>

namespace
{
using stagebench::runStage;

void CompressorStageProcess (benchmark::State& state)
{
    runStage<CompressorStage> (state, [] (CompressorStage& s) { s.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 100.0f); });
}

void CompressorStageProcessMixed (benchmark::State& state)
{
    // Same as the run above except for the last argument, 70 instead of 100.
    runStage<CompressorStage> (state, [] (CompressorStage& s) { s.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 70.0f); });
}

void OutputStageProcess (benchmark::State& state)
{
    runStage<OutputStage> (state, [] (OutputStage& s) { s.setParameters (6.0f, true, -1.0f); });
}

void OutputStageProcessLimiterOff (benchmark::State& state)
{
    // Differs from the run above only in the second argument, false instead of true.
    runStage<OutputStage> (state, [] (OutputStage& s) { s.setParameters (6.0f, false, -1.0f); });
}
} // namespace

BENCHMARK (CompressorStageProcess);
BENCHMARK (CompressorStageProcessMixed);
BENCHMARK (OutputStageProcess);
BENCHMARK (OutputStageProcessLimiterOff);
