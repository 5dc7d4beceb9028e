// The two-channel biquad cascade against the framework's own per-channel IIR
// filters run one after another: the same samples, bit for bit.

#include <gtest/gtest.h>

#include "ChannelPairBiquad.h"

#include <random>
#include <type_traits>

// The portable build exists to check the other compilers' path; make sure it is the one compiled.
static_assert (! MORVELLE_PORTABLE_SIMD || std::is_class_v<ChannelPair>,
               "a portable build must use the standard C++ ChannelPair");

namespace
{
using Duplicated = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

// Four sections, one for each design in design() and for each coefficient set built in
// runCascade().
constexpr size_t sections = 4;

// Each Chain is run one way only. The framework chain processes through filters. The cascade chain
// uses filters only to hold the designed coefficients, and processes with memories, which carry
// the state from block to block.
struct Chain
{
    Duplicated filters[sections];
    BiquadPairState memories[sections];

    // A high-pass, a low shelf and a high shelf raised by gainFactor, and a peak cut by the same
    // factor. Calling it again mid-run changes the coefficients and leaves the running state
    // alone.
    void design (double fs, float gainFactor)
    {
        *filters[0].state = Maker::makeHighPass (fs, 45.0f, 0.707f);
        *filters[1].state = Maker::makeLowShelf (fs, 110.0f, 0.9f, gainFactor);
        *filters[2].state = Maker::makePeakFilter (fs, 2700.0f, 1.0f, 1.0f / gainFactor);
        *filters[3].state = Maker::makeHighShelf (fs, 11000.0f, 0.9f, gainFactor);
    }

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        for (auto& f : filters)
            f.prepare (spec);
    }

    void runFramework (juce::dsp::AudioBlock<float> block)
    {
        const juce::dsp::ProcessContextReplacing<float> context (block);
        for (auto& f : filters)
            f.process (context);
    }

    // The coefficients are rebuilt from the filter states on every call, so a redesign reaches the
    // cascade from the next block, as it does the framework filters.
    void runCascade (juce::dsp::AudioBlock<float> block)
    {
        const BiquadPairCoefficients coefficients[sections] { BiquadPairCoefficients (*filters[0].state),
                                                              BiquadPairCoefficients (*filters[1].state),
                                                              BiquadPairCoefficients (*filters[2].state),
                                                              BiquadPairCoefficients (*filters[3].state) };
        // A mono block passes null for the second channel.
        float* channels[2] = { block.getChannelPointer (0),
                               block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr };
        processBiquadCascade (channels, (int) block.getNumChannels(), (int) block.getNumSamples(), coefficients, memories);
    }
};
} // namespace

TEST (ChannelPairBiquad, CascadeMatchesTheFrameworkFiltersExactly)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const double fs = 48000.0;
        Chain framework, cascade;
        for (auto* chain : { &framework, &cascade })
        {
            chain->design (fs, 2.0f);
            chain->prepare ({ fs, 512, (juce::uint32) channels });
        }

        // Noise, then silence long enough for the memories to decay into the
        // range that is snapped to zero at the end of a block.
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        juce::AudioBuffer<float> input (channels, 48000);
        // The first 20000 samples are noise and the last 28000 are silence.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, i < 20000 ? dist (rng) : 0.0f);

        auto a = input, b = input;
        juce::dsp::AudioBlock<float> blockA (a), blockB (b);
        int offset = 0, chunk = 0;
        // Eight irregular sizes, summing to 1537, repeat in turn so that block edges fall at
        // varied points. The last block is cut to what is left.
        const int sizes[] { 512, 1, 17, 300, 64, 3, 512, 128 };
        while (offset < input.getNumSamples())
        {
            const auto length = std::min (sizes[chunk++ % 8], input.getNumSamples() - offset);
            // A redesign in the middle of the noise: the memories carry on.
            if (offset >= 10000 && offset < 10512)
            {
                // No block is longer than 512, so at least one block starts within this 512-sample
                // window. Both chains are redesigned alike at each such start.
                framework.design (fs, 0.5f);
                cascade.design (fs, 0.5f);
            }
            framework.runFramework (blockA.getSubBlock ((size_t) offset, (size_t) length));
            cascade.runCascade (blockB.getSubBlock ((size_t) offset, (size_t) length));
            offset += length;
        }

        auto sawTinyValues = false;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // Exact equality, not a tolerance: the cascade must round as the framework does.
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
                // Shows that the silent tail passed through magnitudes below 1e-8, where the two
                // paths must agree while the memories are snapped.
                sawTinyValues = sawTinyValues || (std::abs (a.getSample (c, i)) > 0.0f && std::abs (a.getSample (c, i)) < 1.0e-8f);
            }
        EXPECT_TRUE (sawTinyValues);

        // Both end fully silent: the snapped memories are exactly zero.
        for (const auto& m : cascade.memories)
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (m.s1[c], 0.0f);
                EXPECT_EQ (m.s2[c], 0.0f);
            }
    }
}

TEST (ChannelPairBiquad, MonoLeavesTheSecondLaneUnused)
{
    BiquadPairState memory[1];
    const BiquadPairCoefficients coefficients[1] { BiquadPairCoefficients (juce::dsp::IIR::Coefficients<float> (Maker::makeLowPass (48000.0, 1000.0f, 0.707f))) };
    float samples[64];
    std::fill (std::begin (samples), std::end (samples), 0.5f);
    float* channels[2] = { samples, nullptr };
    processBiquadCascade (channels, 1, 64, coefficients, memory);
    // The lane with no channel must keep its memories at zero while the used lane moves.
    EXPECT_NE (memory[0].s1[0], 0.0f);
    EXPECT_EQ (memory[0].s1[1], 0.0f);
    EXPECT_EQ (memory[0].s2[1], 0.0f);
}
