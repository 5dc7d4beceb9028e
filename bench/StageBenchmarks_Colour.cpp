/*
 * Times the pre-process, tone and saturation stages on their own, each configured before prepare
 * through runStage. Saturation is measured in three settings.
 */
#include <benchmark/benchmark.h>

#include "PreProcessStage.h"
#include "SaturationStage.h"
#include "ToneStage.h"

#include "StageBenchmark.h"

namespace
{
using stagebench::runStage;

void BM_PreProcessStage (benchmark::State& state)
{
    runStage<PreProcessStage> (state, [] (PreProcessStage& s) { s.setEnabled (true); });
}

void BM_ToneStage (benchmark::State& state)
{
    runStage<ToneStage> (state, [] (ToneStage& s) { s.setParameters (35.0f, true); });
}

void BM_SaturationStageTriode (benchmark::State& state)
{
    // The triode and pentode runs differ only in the last argument, 0 versus 1.
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (true, 30.0f, 0); });
}

void BM_SaturationStagePentode (benchmark::State& state)
{
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (true, 30.0f, 1); });
}

void BM_SaturationStageOut (benchmark::State& state)
{
    // Uses the same values as the triode run, except that the first argument is false.
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (false, 30.0f, 0); });
}
} // namespace

BENCHMARK (BM_PreProcessStage);
BENCHMARK (BM_ToneStage);
BENCHMARK (BM_SaturationStageTriode);
BENCHMARK (BM_SaturationStagePentode);
BENCHMARK (BM_SaturationStageOut);
