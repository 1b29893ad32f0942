#include "SampleGuard.h"
#include "WideVectors.h"

#include <cfloat>
#include <cmath>

QUILLVANE_WIDE_VECTORS
void SampleGuard::sanitise (float* samples, int numSamples) noexcept
{
    // Written without branches on the value, so the loop vectorises.
    for (int i = 0; i < numSamples; ++i)
    {
        const float value = samples[i];
        const float magnitude = std::abs (value);
        const float limited = magnitude <= maxMagnitude ? value : std::copysign (maxMagnitude, value);
        samples[i] = magnitude <= FLT_MAX ? limited : 0.0f;   // NaN compares false
    }
}
