#pragma once

#include <benchmark/benchmark.h>

/** The transform floor: what one analysis hop's FFTs cost at best, measured by
    the TransformFloor benchmark, which the build links first so that it runs
    before every case that compares itself with it. */
namespace transform_floor
{
    /** The median over the floor's runs so far, in microseconds per hop; 0 before any. */
    double microsecondsPerHop();

    /** How many hops a block of this many samples holds. */
    double hopsPerBlock (int blockSize);

    /** Adds floor_us (the floor for one iteration) and over_floor (the iteration's
        time over that floor) to the case's counters, when the floor has run. */
    void reportRatio (benchmark::State& state, double microsecondsPerIteration, double hopsPerIteration);
}
