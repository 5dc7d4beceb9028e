/*
 * Tests a slicer that takes a host block longer than a prepared size and hands it to a callback as
 * consecutive slices, moving every channel pointer forward to each slice's start. The fake structs
 * copy the SDK's bus and process-data layout. HostBlock builds a block in which every sample
 * differs. FakeAdapter is the callback: it keeps a running sum for each channel, so a slice that
 * is dropped, repeated or out of order changes the output. The tests cover slice lengths, the
 * process mode, null channels and buses, blocks that already fit, int32 overflow, and the fallback
 * that silences the outputs when the block exceeds the slicer's capacity.
 */
#include <gtest/gtest.h>

#include "../../plugin/LongBlockSlicer.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
using morvelle::LongBlockSlicer;

// The SDK's bus and process-data layouts, as far as the slicer reads them.
struct FakeBus
{
    int32_t numChannels = 0;
    uint64_t silenceFlags = 0;
    // One pointer array seen as 32-bit or 64-bit channels, chosen by the sample type under test.
    union
    {
        float** channelBuffers32;
        double** channelBuffers64;
    };

    // Both views share this one slot, so starting it at null leaves the bus with no channels.
    FakeBus() : channelBuffers64 (nullptr) {}
};

struct FakeProcessData
{
    int32_t processMode = 0;
    int32_t numSamples = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    FakeBus* inputs = nullptr;
    FakeBus* outputs = nullptr;
};

// Returns a reference, so a test can replace a bus's whole pointer array generically, as the
// null-bus test does.
template <typename Sample>
Sample**& channelsOf (FakeBus& bus)
{
    if constexpr (std::is_same_v<Sample, float>)
        return bus.channelBuffers32;
    else
        return bus.channelBuffers64;
}

// A host's block: buses of the given channel counts, every sample distinct. In place, the
// output buses share the input buses' pointer arrays, as the framework's own host does.
template <typename Sample>
struct HostBlock
{
    HostBlock (int numSamples, const std::vector<int>& inputChannels, const std::vector<int>& outputChannels, bool inPlace = false)
    {
        data.numSamples = numSamples;
        // A distinctive mode value, so the tests can check that every slice carries the host's
        // mode.
        data.processMode = 2;
        // Inputs start near 1.0 and outputs near 1000.0, so an output left unwritten can never
        // match a processed input.
        addBuses (inputs, inputChannels, numSamples, 1.0);
        if (inPlace)
            outputs = inputs;
        else
            addBuses (outputs, outputChannels, numSamples, 1000.0);
        data.numInputs = (int32_t) inputs.size();
        data.numOutputs = (int32_t) outputs.size();
        // With no buses the host passes null rather than a pointer to an empty array; the null-bus
        // test depends on this.
        data.inputs = inputs.empty() ? nullptr : inputs.data();
        data.outputs = outputs.empty() ? nullptr : outputs.data();
    }

    Sample* channel (std::vector<FakeBus>& buses, size_t bus, int c) { return channelsOf<Sample> (buses[bus])[c]; }

    // Deques never move existing elements when one is appended, so the channel data pointers and
    // pointer arrays stored in the buses stay valid while more are added.
    std::deque<std::vector<Sample>> samples;
    std::deque<std::vector<Sample*>> pointerArrays;
    std::vector<FakeBus> inputs, outputs;
    FakeProcessData data;

private:
    void addBuses (std::vector<FakeBus>& buses, const std::vector<int>& channelCounts, int numSamples, double base)
    {
        for (const auto count : channelCounts)
        {
            auto& pointers = pointerArrays.emplace_back();
            for (int c = 0; c < count; ++c)
            {
                // Clamped at zero, so a negative length gives empty channels instead of a huge
                // allocation.
                auto& channel = samples.emplace_back ((size_t) std::max (numSamples, 0));
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = (Sample) (base + 0.25 * (double) samples.size() + 0.001 * (double) i);
                pointers.push_back (channel.data());
            }
            FakeBus bus;
            bus.numChannels = count;
            channelsOf<Sample> (bus) = pointers.data();
            buses.push_back (bus);
        }
    }
};

// What the framework's adapter does with a block: copy every input channel into scratch
// buffers of the prepared size, run a processor with running state (a per-channel sum,
// so the order of the samples matters) and copy the result to every output channel.
template <typename Sample>
struct FakeAdapter
{
    // Eight scratch channels of the prepared size. A non-positive size cast to size_t would
    // request an enormous buffer, so callers pass at least 1.
    explicit FakeAdapter (int preparedSize) : prepared (preparedSize), scratch (8, std::vector<Sample> ((size_t) preparedSize)) {}

    void process (FakeProcessData& slice)
    {
        // Recorded before the size check, so a slice that is too long still appears in
        // sliceLengths and counts as an overrun.
        sliceLengths.push_back (slice.numSamples);
        processModes.push_back (slice.processMode);
        if (slice.numSamples > prepared)
        {
            ++overruns;
            return;
        }

        // Counts channels across all buses in bus order, so output channel k receives the result
        // of input channel k.
        size_t juceChannel = 0;
        for (int b = 0; b < slice.numInputs; ++b)
            for (int c = 0; c < slice.inputs[b].numChannels; ++c, ++juceChannel)
                if (auto* source = channelsOf<Sample> (slice.inputs[b])[c])
                    std::copy_n (source, slice.numSamples, scratch[juceChannel].begin());

        // Every scratch channel advances, and its sum carries into the next slice. The output at
        // sample i is therefore the sum of all host samples up to i, but only if the slices arrive
        // contiguous and in order.
        for (size_t c = 0; c < scratch.size(); ++c)
            for (int i = 0; i < slice.numSamples; ++i)
                scratch[c][(size_t) i] = sums[c] += scratch[c][(size_t) i];

        juceChannel = 0;
        for (int b = 0; b < slice.numOutputs; ++b)
            for (int c = 0; c < slice.outputs[b].numChannels; ++c, ++juceChannel)
                if (auto* destination = channelsOf<Sample> (slice.outputs[b])[c])
                    std::copy_n (scratch[juceChannel].begin(), slice.numSamples, destination);
    }

    bool run (FakeProcessData& data)
    {
        // Passes the prepared size as the slice limit and returns the slicer's result unchanged.
        return LongBlockSlicer::processLongBlock<Sample> (data, prepared, [this] (FakeProcessData& slice) { process (slice); });
    }

    int prepared;
    std::vector<std::vector<Sample>> scratch;
    Sample sums[8] = {};
    std::vector<int> sliceLengths, processModes;
    int overruns = 0;
};

// Adds in the same order and type as the adapter, so the results compare exactly with EXPECT_EQ.
template <typename Sample>
std::vector<Sample> runningSum (const std::vector<Sample>& input)
{
    std::vector<Sample> result (input.size());
    Sample sum {};
    for (size_t i = 0; i < input.size(); ++i)
        result[i] = sum += input[i];
    return result;
}

template <typename Sample>
class LongBlockSlicerTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (LongBlockSlicerTest, SampleTypes);

struct SliceCase
{
    // lengths are the expected slices: full prepared-size slices, then the remainder. For example,
    // 1500 at 512 gives 512, 512 and 476.
    int prepared, numSamples;
    std::vector<int> lengths;
};

TYPED_TEST (LongBlockSlicerTest, ProcessesTheWholeBlockInSlicesOfThePreparedSize)
{
    using Sample = TypeParam;
    const std::vector<SliceCase> cases = {
        { 64, 65, { 64, 1 } },
        { 64, 1024, std::vector<int> (16, 64) },
        { 3, 10, { 3, 3, 3, 1 } },
        { 1, 4, { 1, 1, 1, 1 } },
        { 512, 1500, { 512, 512, 476 } },
    };

    for (const auto inPlace : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (::testing::Message() << c.prepared << " prepared, " << c.numSamples << " samples" << (inPlace ? ", in place" : ""));
            // Two buses give three channels in total: 0 and 1 on the first bus, 2 on the second.
            HostBlock<Sample> host (c.numSamples, { 2, 1 }, { 2, 1 }, inPlace);
            std::vector<std::vector<Sample>> expected;
            for (size_t ch = 0; ch < 3; ++ch)
                expected.push_back (runningSum (host.samples[ch]));

            FakeAdapter<Sample> adapter (c.prepared);
            EXPECT_TRUE (adapter.run (host.data));

            EXPECT_EQ (adapter.sliceLengths, c.lengths);
            EXPECT_EQ (adapter.overruns, 0);
            EXPECT_EQ (adapter.processModes, std::vector<int> (c.lengths.size(), 2));
            // Samples 3 to 5 are the separate output channels. In place, the outputs are the input
            // channels 0 to 2. Either way, the bus must point at the host's own buffer after the
            // call.
            EXPECT_EQ (host.channel (host.outputs, 0, 0), host.samples[inPlace ? 0 : 3].data()) << "the host's own pointers stay";
            for (size_t ch = 0; ch < 3; ++ch)
                EXPECT_EQ (host.samples[inPlace ? ch : ch + 3], expected[ch]) << "output channel " << ch;
        }
}

// A block no longer than the prepared size, including an empty one, returns false and leaves
// processing to the caller.
TYPED_TEST (LongBlockSlicerTest, LeavesABlockThatFitsToTheCaller)
{
    for (const auto numSamples : { 0, 1, 64 })
    {
        HostBlock<TypeParam> host (numSamples, { 2 }, { 2 });
        FakeAdapter<TypeParam> adapter (64);
        EXPECT_FALSE (adapter.run (host.data)) << numSamples;
        EXPECT_TRUE (adapter.sliceLengths.empty());
    }
}

// A negative length still counts as handled (true), but no slice runs and no sample changes.
TYPED_TEST (LongBlockSlicerTest, NegativeLengthProcessesNothing)
{
    HostBlock<TypeParam> host (4, { 2 }, { 2 });
    const auto before = host.samples;
    host.data.numSamples = -1;
    FakeAdapter<TypeParam> adapter (2);

    EXPECT_TRUE (adapter.run (host.data));
    EXPECT_TRUE (adapter.sliceLengths.empty());
    EXPECT_EQ (host.samples, before);
}

// 2^31 - 1 samples at 2^30 per slice gives exactly two slices: 2^30, then 2^30 - 1.
TEST (LongBlockSlicer, TheLongestBlockEndsWhereItShould)
{
    FakeProcessData data; // no buses: only the counting runs
    data.numSamples = std::numeric_limits<int32_t>::max();
    std::vector<int> lengths;
    const auto record = [&] (FakeProcessData& slice) {
        if (lengths.size() == 2)
            throw std::runtime_error ("a third slice"); // a count that wrapped round would never end
        lengths.push_back (slice.numSamples);
    };

    EXPECT_NO_THROW (LongBlockSlicer::processLongBlock<float> (data, 1 << 30, record));
    EXPECT_EQ (lengths, (std::vector<int> { 1 << 30, (1 << 30) - 1 }));
}

// Each slice sees the host's null pointers where the host has them, and every other
// channel moved on to the slice's start.
TYPED_TEST (LongBlockSlicerTest, NullChannelsAndBusesStayNull)
{
    using Sample = TypeParam;
    // The first input bus loses its second channel, and the second input bus loses its whole
    // pointer array. Ten samples at 4 per slice give slices of 4, 4 and 2.
    HostBlock<Sample> host (10, { 2, 2 }, { 2 });
    channelsOf<Sample> (host.inputs[0])[1] = nullptr;
    channelsOf<Sample> (host.inputs[1]) = nullptr;

    std::vector<FakeBus> seenInputs;
    std::vector<Sample*> seenChannels;
    const auto record = [&] (FakeProcessData& slice) {
        ASSERT_EQ (slice.numInputs, 2);
        seenInputs.push_back (slice.inputs[1]);
        seenChannels.push_back (channelsOf<Sample> (slice.inputs[0])[0]);
        seenChannels.push_back (channelsOf<Sample> (slice.inputs[0])[1]);
    };
    EXPECT_TRUE (LongBlockSlicer::processLongBlock<Sample> (host.data, 4, record));

    ASSERT_EQ (seenInputs.size(), 3u);
    for (size_t s = 0; s < 3; ++s)
    {
        EXPECT_EQ (channelsOf<Sample> (seenInputs[s]), nullptr);
        // The channel count is passed on even when the bus's array is null.
        EXPECT_EQ (seenInputs[s].numChannels, 2);
        // The surviving channel moves forward by 4 samples per slice: offsets 0, 4 and 8.
        EXPECT_EQ (seenChannels[2 * s], host.samples[0].data() + 4 * s);
        EXPECT_EQ (seenChannels[2 * s + 1], nullptr);
    }

    // With no input buses at all, each slice must also show null inputs and a count of zero.
    HostBlock<Sample> noInputs (10, {}, { 2 });
    bool inputsNull = false;
    LongBlockSlicer::processLongBlock<Sample> (noInputs.data, 4, [&] (FakeProcessData& slice) { inputsNull = slice.inputs == nullptr && slice.numInputs == 0; });
    EXPECT_TRUE (inputsNull);
}

struct FallbackCase
{
    const char* what;
    int prepared;
    std::vector<int> inputChannels, outputChannels;
};

// When the slices cannot be described, the host hears silence for the block and the
// adapter is never called, so its scratch buffers stay untouched.
TYPED_TEST (LongBlockSlicerTest, ClearsTheOutputsWhenItCannotSlice)
{
    using Sample = TypeParam;
    // Each case is one condition that rules out slicing: a prepared size that is not positive, or
    // bus or channel counts beyond the slicer's fixed limits. The last case splits the output
    // channels over two buses, so each bus alone stays within the per-bus limit.
    const std::vector<FallbackCase> cases = {
        { "no prepared size", 0, { 2 }, { 2 } },
        { "negative prepared size", -1, { 2 }, { 2 } },
        { "more input buses than it holds", 4, std::vector<int> (LongBlockSlicer::maxBuses + 1, 1), { 2 } },
        { "more output buses than it holds", 4, { 2 }, std::vector<int> (LongBlockSlicer::maxBuses + 1, 1) },
        { "more channels in one bus than it holds", 4, { LongBlockSlicer::maxChannels + 1 }, { 2 } },
        { "more output channels over all buses", 4, { 2 }, { LongBlockSlicer::maxChannels / 2, LongBlockSlicer::maxChannels / 2 + 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostBlock<Sample> host (10, c.inputChannels, c.outputChannels);
        // The nulled first output channel checks that clearing skips null pointers.
        channelsOf<Sample> (host.outputs[0])[0] = nullptr;
        const auto numInputChannels = std::accumulate (c.inputChannels.begin(), c.inputChannels.end(), 0);
        // Input channels come first in host.samples, so the first numInputChannels entries are the
        // inputs.
        const std::vector<std::vector<Sample>> inputs (host.samples.begin(), host.samples.begin() + numInputChannels);

        // The adapter is built with a positive size, and the case's own prepared value is then set
        // for the slicer to see.
        FakeAdapter<Sample> adapter (std::max (c.prepared, 1));
        adapter.prepared = c.prepared;
        EXPECT_TRUE (adapter.run (host.data));

        EXPECT_TRUE (adapter.sliceLengths.empty());
        for (size_t ch = 0; ch < inputs.size(); ++ch)
            EXPECT_EQ (host.samples[ch], inputs[ch]) << "input " << ch;
        const auto outputsFrom = inputs.size();
        // The null output channel still holds its 1000-based fill, so it must not equal zeros.
        EXPECT_NE (host.samples[outputsFrom], std::vector<Sample> (10)) << "the null output channel is skipped";
        for (size_t ch = outputsFrom + 1; ch < host.samples.size(); ++ch)
            EXPECT_EQ (host.samples[ch], std::vector<Sample> (10)) << "output " << ch;
    }
}

// Exactly at the capacity it still slices.
TYPED_TEST (LongBlockSlicerTest, SlicesAtFullCapacity)
{
    using Sample = TypeParam;
    // Every bus on both sides gets an equal share of maxChannels, which fills the capacity
    // exactly. Five samples at 2 per slice give slices of 2, 2 and 1.
    HostBlock<Sample> host (5, std::vector<int> (LongBlockSlicer::maxBuses, LongBlockSlicer::maxChannels / LongBlockSlicer::maxBuses),
                            std::vector<int> (LongBlockSlicer::maxBuses, LongBlockSlicer::maxChannels / LongBlockSlicer::maxBuses));
    int slices = 0;
    bool lastChannelMoved = true;
    LongBlockSlicer::processLongBlock<Sample> (host.data, 2, [&] (FakeProcessData& slice) {
        auto& bus = slice.outputs[LongBlockSlicer::maxBuses - 1];
        // The last channel of the last output bus is the last buffer created, and it should
        // advance by 2 samples per slice.
        lastChannelMoved = lastChannelMoved && channelsOf<Sample> (bus)[bus.numChannels - 1] == host.samples.back().data() + 2 * slices;
        ++slices;
    });
    EXPECT_EQ (slices, 3);
    EXPECT_TRUE (lastChannelMoved);
}
} // namespace
