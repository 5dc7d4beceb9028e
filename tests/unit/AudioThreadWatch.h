#pragma once

// Any standard header defines the C library's own macros (__GLIBC__), which
// the checks below need; before one is included they are all undefined.
#include <cstddef>
#include <string>

// The watch replaces glibc's allocation and locking entry points for the whole
// test program. The Windows C runtime has no such interposition, and the
// sanitizers own those entry points themselves (a replacement crashes them during
// start-up), so elsewhere it is compiled without and says why it cannot watch.
#if defined(__has_feature)
#if __has_feature(memory_sanitizer)
#define MORVELLE_UNDER_MEMORY_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(MORVELLE_UNDER_MEMORY_SANITIZER)
#define MORVELLE_AUDIO_THREAD_WATCH 0
#define MORVELLE_AUDIO_THREAD_WATCH_MISSING "a sanitizer owns the allocation and locking functions in this build"
#elif ! defined(__GLIBC__) || ! defined(__x86_64__)
#define MORVELLE_AUDIO_THREAD_WATCH 0
#define MORVELLE_AUDIO_THREAD_WATCH_MISSING "only glibc on x86-64 lets the test program replace the allocation and locking functions"
#else
#define MORVELLE_AUDIO_THREAD_WATCH 1
#endif

/** Counts, on the calling thread only, every allocation (malloc and friends,
    operator new and delete) and every mutex or read-write lock taken while it
    is watching, and keeps the first call of each kind with the call stack it
    came from. Recording allocates nothing; describing does, after stop(). */
class AudioThreadWatch
{
public:
    /** Whether this build can watch at all; if not, why not. */
    static bool isAvailable();
    static const char* whyUnavailable();

    /** Starts watching the calling thread, from zero. */
    AudioThreadWatch();
    ~AudioThreadWatch();

    /** Stops watching; the counts and first calls stay. */
    void stop();

    int allocations() const;
    int locks() const;

    /** "<n> allocation(s), the first malloc of 24 bytes, from:" and its call
        stack, one frame a line; empty if there were none. The same for locks. */
    std::string describeAllocations() const;
    std::string describeLocks() const;

    AudioThreadWatch (const AudioThreadWatch&) = delete;
    AudioThreadWatch& operator= (const AudioThreadWatch&) = delete;
};
