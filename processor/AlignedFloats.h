#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

/** A zeroed array of floats whose first element sits on a 64-byte boundary.

    64 bytes covers every SIMD width FFTW may use and a cache line, so
    RealFFT's fast transforms accept these arrays, and any offset that is a
    multiple of 16 floats keeps the alignment. Allocate it off the audio thread;
    it moves but never copies, so nothing allocates behind a caller's back.
*/
class AlignedFloats
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedFloats() noexcept = default;

    explicit AlignedFloats (std::size_t numFloats)
        : count (numFloats)
    {
        if (count == 0)
            return;

        // std::aligned_alloc wants the byte count to be a multiple of the alignment.
        const auto bytes = (count * sizeof (float) + alignment - 1) / alignment * alignment;
        data = static_cast<float*> (std::aligned_alloc (alignment, bytes));
        if (data == nullptr)
            throw std::bad_alloc();

        for (std::size_t i = 0; i < count; ++i)
            data[i] = 0.0f;
    }

    ~AlignedFloats() { std::free (data); }

    AlignedFloats (AlignedFloats&& other) noexcept
        : data (other.data), count (other.count)
    {
        other.data = nullptr;
        other.count = 0;
    }

    AlignedFloats& operator= (AlignedFloats&& other) noexcept
    {
        if (this != &other)
        {
            std::free (data);
            data = other.data;
            count = other.count;
            other.data = nullptr;
            other.count = 0;
        }
        return *this;
    }

    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;

    float* get() noexcept { return data; }
    const float* get() const noexcept { return data; }
    std::size_t size() const noexcept { return count; }

    float& operator[] (std::size_t i) noexcept { return data[i]; }
    const float& operator[] (std::size_t i) const noexcept { return data[i]; }

    float* begin() noexcept { return data; }
    float* end() noexcept { return data + count; }
    const float* begin() const noexcept { return data; }
    const float* end() const noexcept { return data + count; }

private:
    float* data = nullptr;
    std::size_t count = 0;
};
