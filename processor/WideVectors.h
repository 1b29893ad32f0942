#pragma once

/** Marks a function whose loops over bins or samples are worth building twice:
    once for what every x86-64 machine has (SSE2, four floats at a time) and once
    for AVX2 (eight). The loader picks the version this machine can run when the
    module loads, so nothing is decided on the audio thread.

    AVX2 does not bring fused multiply-add with it, so both versions do the same
    operations in the same order and give the same bits; only the width differs.
    Put it on functions that loop, never on small ones called inside a loop: the
    two versions are reached through one indirect call and are never inlined. A
    loop a marked function leaves to a helper runs at the helper's own width, so
    such a helper is marked too, or forced inline.

    ThreadSanitizer's runtime is not up yet when the loader picks the versions,
    and its instrumented choosers crash there, so its builds keep the plain ones. */
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) && ! defined (__SANITIZE_THREAD__)
 #define QUILLVANE_WIDE_VECTORS __attribute__ ((target_clones ("avx2", "default")))
#else
 #define QUILLVANE_WIDE_VECTORS
#endif

#include <cstring>

/** Four and eight floats as one value, in the compiler's own vector extension,
    for the few loops it cannot vectorise alone: plain SSE2 registers in the
    default build (eight as two), their AVX encoding in the wide one. The
    helpers pass vectors by reference, whose passing is the same either way. */
namespace WideVectors
{
    using FourFloats = float __attribute__ ((vector_size (16)));
    using EightFloats = float __attribute__ ((vector_size (32)));

    /** Reads a vector from floats at any alignment. */
    template <typename Vector>
    inline void load (Vector& value, const float* source) noexcept
    {
        std::memcpy (&value, source, sizeof (Vector));
    }

    /** Writes a vector to floats at any alignment. */
    template <typename Vector>
    inline void store (float* destination, const Vector& value) noexcept
    {
        std::memcpy (destination, &value, sizeof (Vector));
    }
}
