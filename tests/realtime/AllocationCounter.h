#pragma once

#include <cstddef>

/** Counts heap calls made on the calling thread while a scope is armed.

    The test program replaces malloc, calloc, realloc, free and every global
    operator new and delete, so allocations inside the framework are caught too.
*/
namespace allocation_counter
{
    /** Heap calls (allocations and frees) seen on this thread while armed. */
    std::size_t count() noexcept;

    /** Counts the heap calls this thread makes while it lives. */
    struct ScopedCount
    {
        ScopedCount() noexcept;
        ~ScopedCount();
        std::size_t calls() const noexcept;

    private:
        std::size_t start;
    };
}
