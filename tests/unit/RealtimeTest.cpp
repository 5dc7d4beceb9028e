// Proves that processBlock neither allocates nor locks: the test program's own
// definitions of the allocation functions and pthread_mutex_lock count calls
// made on the audio thread while a block is processed.

// The counting relies on replacing glibc's allocation and locking entry points
// in the program; the Windows C runtime offers no such interposition, so this
// proof runs on Linux builds only (the processor code is the same on both).
#if defined(__GLIBC__)

#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);
// glibc keeps its own entry points under these versioned names.
extern "C" int realMutexLock (pthread_mutex_t*);
extern "C" int realMutexTryLock (pthread_mutex_t*);
__asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver realMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");

namespace
{
thread_local bool armed = false;
thread_local int allocations = 0;
thread_local int locks = 0;

void noteAllocation() noexcept
{
    if (armed)
        ++allocations;
}

struct ArmedScope
{
    ArmedScope()
    {
        allocations = 0;
        locks = 0;
        armed = true;
    }
    ~ArmedScope() { armed = false; }
};
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}
void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}
void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}
void free (void* p)
{
    noteAllocation();
    __libc_free (p);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;
    return realMutexLock (mutex);
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (armed)
        ++locks;
    return realMutexTryLock (mutex);
}
}

void* operator new (size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept
{
    noteAllocation();
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    noteAllocation();
    __libc_free (p);
}
void operator delete (void* p, size_t) noexcept
{
    noteAllocation();
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    noteAllocation();
    __libc_free (p);
}

TEST (Realtime, TheCountersSeeAllocationsAndLocks)
{
    {
        ArmedScope scope;
        auto* p = std::malloc (16);
        std::free (p);
        std::vector<int> v (10);
        std::mutex m;
        m.lock();
        m.unlock();
        juce::CriticalSection cs;
        {
            const juce::ScopedLock sl (cs);
        }
        const auto seenAllocations = allocations, seenLocks = locks;
        armed = false;
        EXPECT_EQ (seenAllocations, 3) << "malloc, free and the vector's new";
        EXPECT_EQ (seenLocks, 2) << "std::mutex and juce::CriticalSection";
    }
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    using harness::fillProgramme;
    constexpr int prepared = 512;
    constexpr double rate = 48000.0;

    MorvelleAudioProcessor p;
    p.prepareToPlay (rate, prepared);

    juce::AudioBuffer<float> buffer (2, prepared);
    juce::MidiBuffer midi;
    juce::Random random (42);
    int position = 0;

    const auto runBlock = [&] (int size, const char* what) {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, size);
        fillProgramme (view, position, rate, random);
        position += size;
        {
            ArmedScope scope;
            p.processBlock (view, midi);
            const auto seenAllocations = allocations, seenLocks = locks;
            armed = false;
            EXPECT_EQ (seenAllocations, 0) << what << ", block of " << size;
            EXPECT_EQ (seenLocks, 0) << what << ", block of " << size;
        }
    };

    runBlock (prepared, "first block after prepare");

    // Every parameter moves, every switch flips off and on again, across all block sizes.
    const char* switches[] = { "pre_on", "comp_on", "tone_on", "sat_on", "out_limiter" };
    for (auto id : switches)
    {
        const auto current = p.parameters.getRawParameterValue (id)->load();
        harness::setParameter (p, id, current > 0.5f ? 0.0f : 1.0f);
        for (int i = 0; i < 4; ++i)
            runBlock (prepared, id);
        harness::setParameter (p, id, current);
        for (int i = 0; i < 4; ++i)
            runBlock (prepared, id);
    }

    for (int size = 1; size <= prepared; size += (size < 16 ? 1 : 37))
    {
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        runBlock (size, "automation");
    }

    buffer.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
    {
        ArmedScope scope;
        p.processBlock (buffer, midi);
        armed = false;
        EXPECT_EQ (allocations, 0) << "non-finite input";
        EXPECT_EQ (locks, 0) << "non-finite input";
    }
    runBlock (0, "empty block");
    runBlock (prepared, "after non-finite input");
}

#endif // __GLIBC__
