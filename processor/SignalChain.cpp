/*
 * Resets the five stages' running state, in signal order.
 */
#include "SignalChain.h"

void SignalChain::reset()
{
    preProcess.reset();
    compressor.reset();
    tone.reset();
    saturation.reset();
    output.reset();
}
