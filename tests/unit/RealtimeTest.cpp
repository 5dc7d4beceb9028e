// Proves that processBlock neither allocates nor locks: an AudioThreadWatch
// sees every allocation and lock on the audio thread while a block is processed.

#include <gtest/gtest.h>

#include "AudioThreadWatch.h"
#include "ParameterIDs.h"
#include "ProcessorHarness.h"

#include <cstdlib>
#include <mutex>
#include <vector>

// Before a zero from processBlock is trusted, the watch is checked on known work: malloc, free and
// one vector buffer must count as three allocations, and std::mutex plus juce::CriticalSection as
// two locks.
TEST (Realtime, TheWatchSeesAllocationsAndLocksAndWhereTheyCameFrom)
{
    if (! AudioThreadWatch::isAvailable())
        GTEST_SKIP() << "not watched in this build: " << AudioThreadWatch::whyUnavailable();

    AudioThreadWatch watch;
    void* volatile p = std::malloc (16); // volatile: the compiler may drop a malloc whose result goes unused
    std::free (p);
    std::vector<int> v (10);
    std::mutex m;
    m.lock();
    m.unlock();
    juce::CriticalSection cs;
    {
        const juce::ScopedLock sl (cs);
    }
    // Counting ends here, so the strings that the assertions below build do not add to the totals.
    watch.stop();

    EXPECT_EQ (watch.allocations(), 3) << "malloc, free and the vector's new";
    EXPECT_EQ (watch.locks(), 2) << "std::mutex and juce::CriticalSection";

    const auto allocations = watch.describeAllocations();
    const auto locks = watch.describeLocks();
    // The description opens with the count and the first event, with its kind and size, then gives
    // the call stack it came from.
    EXPECT_NE (allocations.find ("3 allocation(s), the first malloc of 16 bytes, from:"), std::string::npos) << allocations;
    EXPECT_NE (locks.find ("2 lock(s), the first pthread_mutex_lock, from:"), std::string::npos) << locks;
    // The call stack names the function the call came from.
    for (const auto& text : { allocations, locks })
        EXPECT_NE (text.find ("TheWatchSeesAllocationsAndLocksAndWhereTheyCameFrom"), std::string::npos) << text;

    AudioThreadWatch quiet;
    quiet.stop();
    EXPECT_EQ (quiet.allocations() + quiet.locks(), 0) << "a new watch starts from zero";
    EXPECT_EQ (quiet.describeAllocations(), "");
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    if (! AudioThreadWatch::isAvailable())
        GTEST_SKIP() << "not watched in this build: " << AudioThreadWatch::whyUnavailable();

    using harness::fillProgramme;
    constexpr int prepared = 512;
    constexpr double rate = 48000.0;

    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, prepared);

    juce::AudioBuffer<float> buffer (2, prepared);
    juce::MidiBuffer midi;
    juce::Random random (42);
    int position = 0;

    // Each block gets its own watch, stopped before the checks, and a label that names the case in
    // any failure message.
    const auto watchBlock = [&] (juce::AudioBuffer<float>& block, const std::string& what) {
        AudioThreadWatch watch;
        p.processBlock (block, midi);
        watch.stop();
        EXPECT_EQ (watch.allocations(), 0) << what << ": " << watch.describeAllocations();
        EXPECT_EQ (watch.locks(), 0) << what << ": " << watch.describeLocks();
    };
    // The view borrows the buffer's channel pointers for the first size samples. It is made and
    // filled before watchBlock starts its watch, so only processBlock is counted.
    const auto runBlock = [&] (int size, const char* what) {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, size);
        fillProgramme (view, position, rate, random);
        position += size;
        watchBlock (view, std::string (what) + ", block of " + std::to_string (size));
    };

    runBlock (prepared, "first block after prepare");

    // Every parameter moves, every switch flips off and on again, across all block sizes.
    const char* switches[] = { ParameterIDs::preOn, ParameterIDs::compOn, ParameterIDs::toneOn, ParameterIDs::satOn, ParameterIDs::outLimiter };
    for (auto id : switches)
    {
        const auto current = p.parameters.getRawParameterValue (id)->load();
        // Each switch is set to the opposite of its current state (above 0.5 counts as on) and run
        // for four full blocks, then put back and run for four more.
        harness::setParameter (p, id, current > 0.5f ? 0.0f : 1.0f);
        for (int i = 0; i < 4; ++i)
            runBlock (prepared, id);
        harness::setParameter (p, id, current);
        for (int i = 0; i < 4; ++i)
            runBlock (prepared, id);
    }

    // Sizes run from 1 to 16 one by one, then in steps of 37 (53, 90 and so on up to 497), so 512
    // itself is not among them.
    for (int size = 1; size <= prepared; size += (size < 16 ? 1 : 37))
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        runBlock (size, "automation");
    }

    // The NaN goes into the full buffer and watchBlock runs it without refilling, so the stage
    // really sees it. An empty block and a full block follow.
    buffer.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
    watchBlock (buffer, "non-finite input");
    runBlock (0, "empty block");
    runBlock (prepared, "after non-finite input");
}
