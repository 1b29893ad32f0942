#pragma once

/** Keeps audio from outside (the live input, files, stored states and presets)
    within what the engine can process.

    A NaN or an infinity that reaches state living across blocks (the input
    rings, the limiter's envelope, the donor) never leaves it, and finite values
    near the float limit overflow the spectral energy sums into NaN. Audio is
    therefore guarded once, where it enters.
*/
namespace SampleGuard
{
    /** Largest magnitude taken from outside: +80 dBFS, far above any real signal. */
    constexpr float maxMagnitude = 1.0e4f;

    /** Values that are not finite become 0; larger magnitudes are limited to
        +-maxMagnitude. Real-time safe. */
    void sanitise (float* samples, int numSamples) noexcept;
}
