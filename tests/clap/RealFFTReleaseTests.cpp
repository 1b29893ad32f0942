// The planner memory that the plug-in's entry releases at its last deinit.

#include "processor/RealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    /** The forward transform of an impulse at 1, a pure phase ramp of unit magnitude. */
    bool transformsAnImpulse (const RealFFT& fft)
    {
        std::vector<float> data ((size_t) fft.getSize() * 2, 0.0f);
        data[1] = 1.0f;
        fft.performRealOnlyForwardTransform (data.data());

        for (int k = 0; k < fft.getSize(); ++k)
            if (std::abs (std::hypot (data[(size_t) (2 * k)], data[(size_t) (2 * k + 1)]) - 1.0f) > 1e-5f)
                return false;

        return true;
    }
}

TEST (RealFFTPlanner, ReleasedOnlyWhenNoTransformLivesAndPlansAfreshAfterwards)
{
    auto fft = std::make_unique<RealFFT> (11);
    EXPECT_FALSE (RealFFT::releasePlannerState()) << "a live plan keeps the planner";
    EXPECT_TRUE (transformsAnImpulse (*fft));

    fft.reset();
    EXPECT_TRUE (RealFFT::releasePlannerState());

    RealFFT again (11);
    EXPECT_TRUE (transformsAnImpulse (again));
}
