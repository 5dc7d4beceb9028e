#pragma once

#include "ChannelPairBiquad.h"

/** DC blocker y = (x - previous x) + 0.999 x previous y, for one or two channels side by side. */
class DcBlocker
{
public:
    /** Both channels' memory as pairs, stepped through a stretch of samples in registers. */
    struct Pair
    {
        ChannelPair process (ChannelPair x) noexcept
        {
            const auto y = (x - previousIn) + bothChannels (0.999f) * previousOut;
            previousIn = x;
            previousOut = y;
            return y;
        }

        ChannelPair previousIn, previousOut;
    };

    /** The memory, to run a stretch on. */
    Pair begin() const noexcept
    {
        return { ChannelPair { previousIn[0], previousIn[1] }, ChannelPair { previousOut[0], previousOut[1] } };
    }

    /** Keeps what a stretch left, for the channels it ran on only. */
    void end (const Pair& pair, int numChannels) noexcept
    {
        for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
        {
            previousIn[c] = pair.previousIn[c];
            previousOut[c] = pair.previousOut[c];
        }
    }

    void reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
            previousIn[c] = previousOut[c] = 0.0f;
    }

    float previousIn[2] { 0.0f, 0.0f };
    float previousOut[2] { 0.0f, 0.0f };
};
