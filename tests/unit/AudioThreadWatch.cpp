/*
 * Counts, on the thread that watches, every allocation and lock taken, by defining malloc, calloc,
 * realloc, free, the aligned allocators, four pthread locking calls and the global operator new
 * and delete in the test program. Each replacement first notes the call and then forwards to
 * glibc's own entry point, except that a release of null is not noted. note() raises a
 * thread-local count and, for the first call of each kind, keeps its name, size and a backtrace,
 * with a flag so that the backtrace's own calls are not counted. The constructor resets those
 * records and sets the thread-local watching flag, while stop() and the destructor clear it. The
 * describe methods turn the kept frames into text through dladdr, demangling and an addr2line
 * child process. When the header's checks turn the watch off, the second branch gives methods that
 * report nothing.
 */
#include "AudioThreadWatch.h"

#if MORVELLE_AUDIO_THREAD_WATCH

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// The replacements below forward to these glibc entry points rather than to the public names,
// which this file defines itself, so a replaced function never calls back into itself.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);
// glibc keeps its own locking entry points under these versioned names.
extern "C" int realMutexLock (pthread_mutex_t*);
extern "C" int realMutexTryLock (pthread_mutex_t*);
extern "C" int realReadLock (pthread_rwlock_t*);
extern "C" int realWriteLock (pthread_rwlock_t*);
// Each directive binds the name declared above to glibc's symbol at that version. The locking
// replacements further down therefore reach glibc's implementation instead of their own
// definitions of the public names.
__asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver realMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver realReadLock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver realWriteLock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

namespace
{
// Capacity of each kept call stack and the limit handed to backtrace(), which keeps only the
// innermost frames of a deeper stack.
constexpr int maxFrames = 32;

/** One kind of call seen while watching: how often, and the first one. */
struct Sightings
{
    int count;
    const char* firstCall;
    // Zero for releases and locks; a zero size is then left out of the description.
    size_t firstSize;
    // How many entries of frames backtrace() filled, at most maxFrames.
    int depth;
    void* frames[maxFrames];
};

// Plain data, initialised before any code runs: the replaced functions are
// called from the very start of the program.
thread_local bool watching = false;
thread_local bool recording = false; // what recording itself calls is not counted
// Per thread, so calls from other threads never reach these records and a watch sees only the
// thread it was constructed on.
thread_local Sightings allocationsSeen;
thread_local Sightings locksSeen;

// Kept out of line so that it stays a frame of its own. It is the first frame backtrace() records,
// and describeCallStack() skips it by starting at index 1.
[[gnu::noinline]] void note (Sightings& seen, const char* call, size_t size) noexcept
{
    // Calls pass through uncounted before the watch starts, after it stops, and during the
    // backtrace() below, which may itself allocate or lock.
    if (! watching || recording)
        return;

    recording = true;
    // Only the first call of a kind is kept in detail; later ones only raise the count, so each
    // kind costs at most one backtrace per watch.
    if (seen.count++ == 0)
    {
        seen.firstCall = call;
        seen.firstSize = size;
        seen.depth = backtrace (seen.frames, maxFrames);
    }
    recording = false;
}

void noteAllocation (const char* call, size_t size) noexcept { note (allocationsSeen, call, size); }
// Freeing a null pointer is not counted. Any other release counts in the allocation record with
// size 0.
void noteRelease (const char* call, const void* p) noexcept
{
    if (p != nullptr)
        note (allocationsSeen, call, 0);
}
void noteLock (const char* call) noexcept { note (locksSeen, call, 0); }

// __cxa_demangle returns a malloc'd buffer and status 0 on success. On any failure, such as a
// plain C name, the name comes back unchanged. The buffer is freed after the copy, and freeing a
// null buffer does nothing.
std::string demangled (const char* name)
{
    int status = 0;
    auto* text = abi::__cxa_demangle (name, nullptr, nullptr, &status);
    const std::string result = status == 0 && text != nullptr ? text : name;
    std::free (text);
    return result;
}

std::string hex (size_t value)
{
    // "0x", 16 hex digits for a 64-bit size_t and the terminator: 19 bytes, which is enough for
    // any value.
    char text[2 + 2 * sizeof (size_t) + 1];
    std::snprintf (text, sizeof (text), "0x%zx", value);
    return text;
}

/** The functions at these offsets into the test program, from its symbol table:
    the processor's code is not exported, so only the table knows its names. */
std::vector<std::string> namesInThisProgram (const std::vector<size_t>& offsets)
{
    // Every entry starts empty. It stays empty where addr2line cannot name the address or cannot
    // be run, so the caller keeps its own text for those frames.
    std::vector<std::string> names (offsets.size());
    if (offsets.empty())
        return names;

    // In the child, /proc/self would be addr2line itself.
    std::string command = "addr2line -f -C -e /proc/" + std::to_string (getpid()) + "/exe";
    // For example, offsets 0x1a2b and 0x3c4d make the command addr2line -f -C -e /proc/<pid>/exe
    // 0x1a2b 0x3c4d. Here -f asks for function names and -C demangles them.
    for (auto offset : offsets)
        command += " " + hex (offset);

    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char line[4096];
        // Two lines an address: the function, then file and line.
        for (size_t i = 0; i < names.size() && std::fgets (line, sizeof (line), pipe) != nullptr; ++i)
        {
            line[std::strcspn (line, "\n")] = 0;
            if (std::strcmp (line, "??") != 0)
                names[i] = line;
            // The file-and-line line is read and dropped. If it is missing, the output has ended
            // and the remaining names stay empty.
            if (std::fgets (line, sizeof (line), pipe) == nullptr)
                break;
        }
        pclose (pipe);
    }
    return names;
}

/** One line a frame, below note() itself, down to the test runner's frames. */
std::string describeCallStack (const Sightings& seen)
{
    Dl_info self {};
    // Finds the load base of the object holding this code, which is the test program, to tell its
    // frames apart from those of shared libraries.
    dladdr (reinterpret_cast<void*> (&describeCallStack), &self);

    std::vector<std::string> frames;
    std::vector<size_t> offsets, offsetFrames;
    // Index 0 lies inside note() itself and is skipped.
    for (int i = 1; i < seen.depth; ++i)
    {
        Dl_info info {};
        const auto known = dladdr (seen.frames[i], &info) != 0;
        // A return address; the call itself is one byte earlier.
        const auto offset = (size_t) ((char*) seen.frames[i] - (char*) (known ? info.dli_fbase : nullptr)) - 1;
        // A nearby exported symbol names the frame. Otherwise the frame reads as the object path
        // plus a hex offset, or as ? plus the address when dladdr knows nothing.
        if (known && info.dli_sname != nullptr)
            frames.push_back (demangled (info.dli_sname));
        else
            frames.push_back (std::string (known ? info.dli_fname : "?") + "+" + hex (offset));

        // Only unnamed frames inside the test program itself are sent to addr2line, which reads
        // that program's symbol table. offsetFrames remembers which line of frames each answer
        // replaces.
        if (known && info.dli_sname == nullptr && info.dli_fbase == self.dli_fbase)
        {
            offsets.push_back (offset);
            offsetFrames.push_back (frames.size() - 1);
        }
    }

    const auto names = namesInThisProgram (offsets);
    for (size_t i = 0; i < names.size(); ++i)
        if (! names[i].empty())
            frames[offsetFrames[i]] = names[i];

    std::string text;
    for (const auto& frame : frames)
    {
        // Everything from the first frame of the test framework's internals onward is dropped, so
        // the stack ends at the test body.
        if (frame.find ("testing::internal::") != std::string::npos)
            break;
        text += "\n  " + frame;
    }
    return text;
}

std::string describe (const Sightings& seen, const char* what)
{
    if (seen.count == 0)
        return {};

    // Building this text allocates. It is therefore meant for after stop(), because while this
    // thread is still watched those allocations would be counted too.
    auto text = std::to_string (seen.count) + " " + what + ", the first " + seen.firstCall;
    // A kept size of 0, as for frees, locks or malloc(0), drops the byte count from the text.
    if (seen.firstSize > 0)
        text += " of " + std::to_string (seen.firstSize) + " bytes";
    return text + ", from:" + describeCallStack (seen);
}
} // namespace

bool AudioThreadWatch::isAvailable() { return true; }
const char* AudioThreadWatch::whyUnavailable() { return ""; }

AudioThreadWatch::AudioThreadWatch()
{
    // backtrace() loads the unwinder on its first call, which allocates: done once, unwatched.
    static const int warmUp = [] {
        // Static, so the lambda runs once per process, on the first watch and while watching is
        // still false on that thread, which keeps the unwinder's allocation out of the counts.
        void* frame[1];
        return backtrace (frame, 1);
    }();
    (void) warmUp;

    // Counts start from zero on each construction, before watching turns on. With two watches
    // alive on one thread, the second resets the first's counts, because both read the same
    // thread-local records.
    allocationsSeen = {};
    locksSeen = {};
    watching = true;
}

// Because the flag is per thread, destroying a watch also ends any other watch still alive on the
// same thread.
AudioThreadWatch::~AudioThreadWatch() { stop(); }
void AudioThreadWatch::stop() { watching = false; }
int AudioThreadWatch::allocations() const { return allocationsSeen.count; }
int AudioThreadWatch::locks() const { return locksSeen.count; }
std::string AudioThreadWatch::describeAllocations() const { return describe (allocationsSeen, "allocation(s)"); }
std::string AudioThreadWatch::describeLocks() const { return describe (locksSeen, "lock(s)"); }

extern "C"
{
void* malloc (size_t size)
{
    noteAllocation ("malloc", size);
    return __libc_malloc (size);
}
void* calloc (size_t count, size_t size)
{
    noteAllocation ("calloc", count * size);
    return __libc_calloc (count, size);
}
void* realloc (void* p, size_t size)
{
    // Counted as an allocation of the requested size, even when p already points to a block.
    noteAllocation ("realloc", size);
    return __libc_realloc (p, size);
}
void free (void* p)
{
    noteRelease ("free", p);
    __libc_free (p);
}
void* memalign (size_t alignment, size_t size)
{
    noteAllocation ("memalign", size);
    return __libc_memalign (alignment, size);
}
int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation ("posix_memalign", size);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
void* aligned_alloc (size_t alignment, size_t size)
{
    // Served by memalign, which takes the same alignment and size.
    noteAllocation ("aligned_alloc", size);
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteLock ("pthread_mutex_lock");
    return realMutexLock (mutex);
}
int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    // A trylock is counted whether or not it gets the lock, since the call is made either way.
    noteLock ("pthread_mutex_trylock");
    return realMutexTryLock (mutex);
}
int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    noteLock ("pthread_rwlock_rdlock");
    return realReadLock (lock);
}
int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    noteLock ("pthread_rwlock_wrlock");
    return realWriteLock (lock);
}
}

// The aligned and nothrow forms of the standard library call these or aligned_alloc and free.
void* operator new (size_t size)
{
    // Unlike malloc, a failure here does not return null: it throws std::bad_alloc, as the
    // throwing form of operator new requires.
    noteAllocation ("operator new", size);
    if (auto* p = __libc_malloc (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t size)
{
    noteAllocation ("operator new[]", size);
    if (auto* p = __libc_malloc (size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept
{
    noteRelease ("operator delete", p);
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    noteRelease ("operator delete[]", p);
    __libc_free (p);
}
// The sized forms ignore the size and behave like the unsized ones.
void operator delete (void* p, size_t) noexcept
{
    noteRelease ("operator delete", p);
    __libc_free (p);
}
void operator delete[] (void* p, size_t) noexcept
{
    noteRelease ("operator delete[]", p);
    __libc_free (p);
}

#else

// Without the watch, tests can ask isAvailable() and report whyUnavailable(), instead of reading
// the zero counts below as a pass.
bool AudioThreadWatch::isAvailable() { return false; }
const char* AudioThreadWatch::whyUnavailable() { return MORVELLE_AUDIO_THREAD_WATCH_MISSING; }

AudioThreadWatch::AudioThreadWatch() = default;
AudioThreadWatch::~AudioThreadWatch() = default;
void AudioThreadWatch::stop() {}
int AudioThreadWatch::allocations() const { return 0; }
int AudioThreadWatch::locks() const { return 0; }
std::string AudioThreadWatch::describeAllocations() const { return {}; }
std::string AudioThreadWatch::describeLocks() const { return {}; }

#endif
