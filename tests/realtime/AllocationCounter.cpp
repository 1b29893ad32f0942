/*
 * Replaces the C allocation functions and every global operator new and delete with versions that
 * forward to glibc's internal entry points. While the calling thread is armed, each of these calls
 * also bumps a counter. ScopedCount arms the thread on construction and records the counter value
 * at that moment, so calls() is the number of heap calls made since then; its destructor disarms
 * the thread. The flag and counter are thread-local, so heap calls made by other threads never
 * appear in a scope's result.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own entry points, which the replacements forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
    // Plain thread-locals of the executable live in static TLS: reading them never allocates.
    thread_local bool armed = false;
    thread_local std::size_t heapCalls = 0;

    // Counts a call only while this thread is armed, so heapCalls and count() reflect armed calls
    // alone.
    inline void note() noexcept
    {
        if (armed)
            ++heapCalls;
    }

    // Backs the throwing operator new. A zero size is raised to 1 so each call gets a distinct
    // non-null block, and a null result from malloc becomes std::bad_alloc.
    void* allocate (std::size_t size)
    {
        note();
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::size_t alignment)
    {
        note();
        if (auto* p = __libc_memalign (alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // Freeing null is not counted, so deleting a null pointer adds nothing, while every non-null
    // free counts as one call.
    void release (void* p) noexcept
    {
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

namespace allocation_counter
{
    std::size_t count() noexcept { return heapCalls; }

    // start is captured from heapCalls, so for example 5 calls before the scope and 7 after make
    // calls() return 2.
    ScopedCount::ScopedCount() noexcept : start (heapCalls) { armed = true; }
    ScopedCount::~ScopedCount() { armed = false; }
    std::size_t ScopedCount::calls() const noexcept { return heapCalls - start; }
}

extern "C"
{
    void* malloc (std::size_t size)                       { note(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)        { note(); return __libc_calloc (n, size); }
    // Counts as exactly one call whatever pointer and size are passed.
    void* realloc (void* p, std::size_t size)             { note(); return __libc_realloc (p, size); }
    void free (void* p)                                   { release (p); }
    void* memalign (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }

    // Counted even when it fails; on failure *out is null and the result is nonzero.
    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        note();
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12; // ENOMEM
    }
}

void* operator new (std::size_t size)                                      { return allocate (size); }
void* operator new[] (std::size_t size)                                    { return allocate (size); }
// The nothrow forms bypass allocate, so a failed malloc returns null instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept     { note(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept   { note(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a)                { return allocateAligned (size, (std::size_t) a); }
// Every delete form ignores the size and alignment arguments and frees through release, because
// plain and aligned blocks both come from glibc and share one free.
void operator delete (void* p) noexcept                                    { release (p); }
void operator delete[] (void* p) noexcept                                  { release (p); }
void operator delete (void* p, std::size_t) noexcept                       { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                     { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                  { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept     { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept   { release (p); }
