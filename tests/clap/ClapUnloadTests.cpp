// A host that rescans or reloads its plug-ins loads and unloads our module many
// times in one process: each full cycle must give back what it took.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>

#include <unistd.h>

using namespace clap_test;

namespace
{
    /** The process's resident size in bytes. */
    int64_t residentBytes()
    {
        long pages = 0, resident = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return (int64_t) resident * (int64_t) sysconf (_SC_PAGESIZE);
    }

    /** Load, create, activate, process, destroy, deinit and unload. */
    void fullCycle()
    {
        PluginLibrary library (pluginPath());
        TestHost host;
        Instance instance (library, host);
        ASSERT_TRUE (instance.activate (44100.0, 1, 512));

        AudioBlock block (2, 2, 512, false);
        double phase = 0.0;
        host.onAudioThread ([&]
        {
            ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
            for (int i = 0; i < 16; ++i)
            {
                block.fill (512, phase);
                const auto process = block.process (512, nullptr, nullptr);
                ASSERT_NE (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_ERROR);
            }
            instance.plugin->stop_processing (instance.plugin);
        });
    }
}

TEST (ClapUnload, SixtyLoadAndUnloadCyclesGrowTheProcessByLessThan32KiBEach)
{
    // The first cycles fill the host's own caches (the loader's, the C++ runtime's).
    for (int i = 0; i < 10; ++i)
        ASSERT_NO_FATAL_FAILURE (fullCycle());

    constexpr int cycles = 60;
    const auto before = residentBytes();
    ASSERT_GT (before, 0);

    for (int i = 0; i < cycles; ++i)
        ASSERT_NO_FATAL_FAILURE (fullCycle());

    const auto growthPerCycle = (double) (residentBytes() - before) / cycles;
    RecordProperty ("GrowthPerCycleBytes", (int) growthPerCycle);
    std::printf ("growth per cycle: %.1f KiB\n", growthPerCycle / 1024.0);
    EXPECT_LT (growthPerCycle, 32.0 * 1024.0);
}
