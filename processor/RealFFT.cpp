#include "RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <mutex>

namespace
{
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    int liveTransforms = 0;   // guarded by plannerMutex()

    fftwf_complex* asComplex (float* interleaved) noexcept
    {
        return reinterpret_cast<fftwf_complex*> (interleaved);
    }

    void scale (float* data, int count, float factor) noexcept
    {
        for (int i = 0; i < count; ++i)
            data[i] *= factor;
    }
}

namespace
{
    constexpr double planningSecondsLimit = 0.05;   // per plan
}

RealFFT::RealFFT (int order)
    : size (1 << order)
{
    const std::lock_guard<std::mutex> lock (plannerMutex());

    spectrum = fftwf_alloc_real ((size_t) size + 2);
    frame = fftwf_alloc_real ((size_t) size);

    // Measuring overwrites the arrays it plans on, so it plans on these two, which
    // hold nothing yet. Without FFTW_UNALIGNED the plans may use SIMD, so every
    // array they later run on must share these arrays' alignment (isAligned()).
    // The measuring is bounded, so a host that loads the plug-in many times (a scan,
    // a session with many instances after an unload) never waits long for it; the
    // bound still leaves FFTW time to try its candidates for these sizes.
    fftwf_set_timelimit (planningSecondsLimit);
    forwardPlan = fftwf_plan_dft_r2c_1d (size, frame, asComplex (spectrum), FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    inversePlan = fftwf_plan_dft_c2r_1d (size, asComplex (spectrum), frame, FFTW_MEASURE);
    ++liveTransforms;
}

RealFFT::~RealFFT()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (spectrum);
    fftwf_free (frame);
    --liveTransforms;
}

bool RealFFT::releasePlannerState() noexcept
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    if (liveTransforms != 0)
        return false;

    fftwf_cleanup();
    return true;
}

bool RealFFT::isAligned (const float* array) noexcept
{
    return fftwf_alignment_of (const_cast<float*> (array)) == 0;
}

void RealFFT::forward (const float* input, float* bins) const noexcept
{
    assert (isAligned (input) && isAligned (bins) && input != bins);
    // Planned with FFTW_PRESERVE_INPUT, so the cast never lets FFTW write the frame.
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (input), asComplex (bins));
}

void RealFFT::inverseUnscaled (float* bins, float* output) const noexcept
{
    assert (isAligned (bins) && isAligned (output) && bins != output);
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), asComplex (bins), output);
}

void RealFFT::inverse (float* bins, float* output) const noexcept
{
    inverseUnscaled (bins, output);
    scale (output, size, getInverseScale());
}

void RealFFT::performRealOnlyForwardTransform (float* data) const noexcept
{
    if (isAligned (data))
    {
        forward (data, spectrum);
    }
    else
    {
        std::copy (data, data + size, frame);
        forward (frame, spectrum);
    }

    std::copy (spectrum, spectrum + size + 2, data);

    // Negative frequencies mirror the positive ones.
    for (int k = size / 2 + 1; k < size; ++k)
    {
        data[2 * k] = data[2 * (size - k)];
        data[2 * k + 1] = -data[2 * (size - k) + 1];
    }
}

void RealFFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    // The complex-to-real transform overwrites its input, so it works on the copy.
    std::copy (data, data + size + 2, spectrum);

    if (isAligned (data))
    {
        inverse (spectrum, data);
    }
    else
    {
        inverse (spectrum, frame);
        std::copy (frame, frame + size, data);
    }
}
