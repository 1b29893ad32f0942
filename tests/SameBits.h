#pragma once

#include <cstring>

namespace testing_support
{
    /** Where two arrays of floats first differ in their bits, or -1 where all count
        are the same: NaNs and the signs of zeros count, unlike comparing values. */
    inline int firstDifferentBits (const float* a, const float* b, int count)
    {
        if (count <= 0 || std::memcmp (a, b, sizeof (float) * (size_t) count) == 0)
            return -1;

        for (int i = 0; i < count; ++i)
            if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
                return i;

        return -1;
    }
}
