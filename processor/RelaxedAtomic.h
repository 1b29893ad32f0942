#pragma once

#include <atomic>

/** A value that one thread writes and another reads for display only.

    Reads and writes are relaxed atomics: free of data races, with no ordering
    promised between different values (a torn combination lasts one timer tick
    on the panel). Reads and writes look like those of the plain value.
*/
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic (T initial = T()) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}

    RelaxedAtomic& operator= (T newValue) noexcept          { store (newValue); return *this; }
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { store (other.load()); return *this; }

    operator T() const noexcept                             { return load(); }
    T load() const noexcept                                 { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept                        { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
