#pragma once

#include "CompressorStage.h"
#include "OutputStage.h"
#include "PreProcessStage.h"
#include "SaturationStage.h"
#include "ToneStage.h"

/** The five stage objects in signal order; the output stage also holds the limiter. */
class SignalChain
{
public:
    /** Clears every stage's running state; allocates nothing. */
    void reset();

    PreProcessStage preProcess;
    CompressorStage compressor;
    ToneStage tone;
    SaturationStage saturation;
    OutputStage output;
};
