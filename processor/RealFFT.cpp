#include "RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace
{
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    int liveTransforms = 0;   // guarded by plannerMutex()
}

RealFFT::RealFFT (int order)
    : size (1 << order)
{
    const std::lock_guard<std::mutex> lock (plannerMutex());

    spectrum = fftwf_alloc_real ((size_t) size + 2);
    std::vector<float> frame ((size_t) size);
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum);

    // Callers pass their own arrays, whose alignment the plans cannot assume.
    const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
    forwardPlan = fftwf_plan_dft_r2c_1d (size, frame.data(), bins, flags);
    inversePlan = fftwf_plan_dft_c2r_1d (size, bins, frame.data(), flags);
    ++liveTransforms;
}

RealFFT::~RealFFT()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());
    fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (spectrum);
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

void RealFFT::performRealOnlyForwardTransform (float* data) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), data,
                           reinterpret_cast<fftwf_complex*> (spectrum));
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
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan),
                           reinterpret_cast<fftwf_complex*> (spectrum), data);

    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
        data[i] *= scale;
}
