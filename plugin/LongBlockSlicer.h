#pragma once

// Adapter plumbing, compiled into the guarded copy of the framework's VST3 adapter
// (see GuardedVST3Adapter.cmake): it depends on nothing but the standard library.

#include <algorithm>
#include <type_traits>

namespace morvelle
{
/** Lets the VST3 adapter take a host block longer than the one announced.

    The adapter copies each block into scratch buffers sized for the announced maximum,
    so a longer block would be written past their end. This hands the adapter the block
    again in slices of at most that size: copies of the host's process data whose buses
    point, through channel-pointer arrays of its own, at the host's channels from each
    slice's start. Slices follow one another, so host buffers used in place stay right:
    a slice reads its input before writing its output, and later slices' input is untouched.

    Everything lives on the stack in arrays of fixed size; nothing allocates or locks.
    A host with more buses or channels than they hold, or an adapter with no prepared
    size, gets silence for that block instead.

    Templated on the SDK's types (process data with `numSamples`, `numInputs`,
    `numOutputs`, `inputs`, `outputs`; buses with `numChannels` and `channelBuffers32` or
    `channelBuffers64`), so it needs no SDK header.
*/
class LongBlockSlicer
{
public:
    static constexpr int maxBuses = 16; // per direction
    static constexpr int maxChannels = 64; // per direction, all buses together

    /** Returns false when `data` fits `preparedSize` and the caller processes it as usual.
        Otherwise the block is taken care of, and the caller returns: a negative length
        processes nothing, a longer block goes to `processSlice (ProcessData&)` slice by slice.
    */
    template <typename Sample, typename ProcessData, typename ProcessSlice>
    static bool processLongBlock (ProcessData& data, int preparedSize, ProcessSlice&& processSlice)
    {
        if (data.numSamples < 0)
            return true;

        if (data.numSamples <= preparedSize)
            return false;

        using Bus = std::remove_pointer_t<decltype (data.inputs)>;
        BusView<Bus, Sample> inputs, outputs;

        if (preparedSize <= 0 || ! inputs.mirror (data.inputs, data.numInputs) || ! outputs.mirror (data.outputs, data.numOutputs))
        {
            clearOutputs<Sample> (data);
            return true;
        }

        auto slice = data;
        slice.inputs = inputs.buses();
        slice.outputs = outputs.buses();

        // No sum passes the block's length, so even the longest block cannot overflow.
        for (int start = 0, length = 0; start < data.numSamples; start += length)
        {
            length = std::min (preparedSize, data.numSamples - start);
            slice.numSamples = length;
            inputs.startAt (start);
            outputs.startAt (start);
            processSlice (slice);
        }

        return true;
    }

private:
    template <typename Sample, typename Bus>
    static auto& channelsOf (Bus& bus) noexcept
    {
        static_assert (std::is_same_v<Sample, float> || std::is_same_v<Sample, double>);

        if constexpr (std::is_same_v<Sample, float>)
            return bus.channelBuffers32;
        else
            return bus.channelBuffers64;
    }

    // One direction's buses as the host passed them, with channel pointers moved on.
    template <typename Bus, typename Sample>
    class BusView
    {
    public:
        bool mirror (Bus* hostBuses, int numHostBuses) noexcept
        {
            host = hostBuses;

            if (hostBuses == nullptr || numHostBuses <= 0)
                return true;

            if (numHostBuses > maxBuses)
                return false;

            numBuses = numHostBuses;

            for (int b = 0; b < numBuses; ++b)
            {
                copies[b] = hostBuses[b];
                auto* hostChannels = channelsOf<Sample> (hostBuses[b]);

                // A bus without channel pointers stays without, as the adapter expects.
                if (hostChannels == nullptr || hostBuses[b].numChannels <= 0)
                    continue;

                if (hostBuses[b].numChannels > maxChannels - numChannels)
                    return false;

                std::copy_n (hostChannels, hostBuses[b].numChannels, starts + numChannels);
                channelsOf<Sample> (copies[b]) = moved + numChannels;
                numChannels += hostBuses[b].numChannels;
            }

            return true;
        }

        Bus* buses() noexcept { return numBuses > 0 ? copies : host; }

        void startAt (int offset) noexcept
        {
            for (int c = 0; c < numChannels; ++c)
                moved[c] = starts[c] != nullptr ? starts[c] + offset : nullptr;
        }

    private:
        Bus* host = nullptr;
        Bus copies[maxBuses];
        int numBuses = 0;
        Sample* starts[maxChannels];
        Sample* moved[maxChannels];
        int numChannels = 0;
    };

    template <typename Sample, typename ProcessData>
    static void clearOutputs (ProcessData& data) noexcept
    {
        if (data.outputs == nullptr)
            return;

        for (int b = 0; b < data.numOutputs; ++b)
            if (auto* channels = channelsOf<Sample> (data.outputs[b]))
                for (int c = 0; c < data.outputs[b].numChannels; ++c)
                    if (channels[c] != nullptr)
                        std::fill_n (channels[c], data.numSamples, Sample {});
    }
};
} // namespace morvelle
