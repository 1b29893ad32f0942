// The module's own FFT planner gives its memory back at the last deinit, but
// never while a plan that some instance uses is still alive.

#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <dlfcn.h>

using namespace clap_test;

namespace
{
    const clap_plugin_t* createInstance (const clap_plugin_entry_t& entry, TestHost& host)
    {
        auto* factory = static_cast<const clap_plugin_factory_t*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        auto* plugin = factory != nullptr ? factory->create_plugin (factory, host.clapHost(), "audio.orlim.quillvane") : nullptr;
        host.plugin = plugin;
        return plugin != nullptr && plugin->init (plugin) ? plugin : nullptr;
    }

    void destroyInstance (const clap_plugin_t* plugin, TestHost& host)
    {
        host.plugin = plugin;
        plugin->destroy (plugin);
        host.plugin = nullptr;
    }

    /** Records a donor, freezes it and runs the spectral path for a second; the output's energy. */
    double runSpectralPath (const clap_plugin_t* plugin, TestHost& host)
    {
        host.plugin = plugin;
        if (! plugin->activate (plugin, 44100.0, 1, 512))
            return -1.0;

        auto* params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        const auto id = [params, plugin] (const std::string& name)
        {
            for (uint32_t i = 0; i < params->count (plugin); ++i)
                if (clap_param_info_t info {}; params->get_info (plugin, i, &info) && name == info.name)
                    return info.id;

            return CLAP_INVALID_ID;
        };

        InputEvents record, release;
        record.addParameter (id ("Rec Length"), 1.0);
        record.addParameter (id ("Record"), 1.0);
        release.addParameter (id ("Record"), 0.0);

        AudioBlock block (2, 2, 512, false);
        double phase = 0.0, energy = -1.0;
        host.onAudioThread ([&]
        {
            if (! plugin->start_processing (plugin))
                return;

            energy = 0.0;
            for (int i = 0; i < 120; ++i)   // 0.35 s of donor, then 1 s of freeze
            {
                block.fill (512, phase);
                const auto process = block.process (512, i == 0 ? &record : i == 30 ? &release : nullptr, nullptr);
                if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR || ! block.outputsFinite (512))
                    energy = std::nan ("");

                for (auto* channel : block.outputPointers)
                    for (int s = 0; i > 30 && s < 512; ++s)
                        energy += (double) channel[s] * channel[s];
            }
            plugin->stop_processing (plugin);
        });

        plugin->deactivate (plugin);
        return energy;
    }
}

TEST (ClapEntry, TheLastDeinitReleasesThePlannerWhileNoPlanLives)
{
    const auto path = pluginPath();
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr);
    const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    ASSERT_NE (entry, nullptr);
    TestHost host;

    // Plans made, used and destroyed; the last deinit releases the planner, and
    // the same loaded module plans afresh after the next init.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (entry->init (path.c_str()));
        auto* plugin = createInstance (*entry, host);
        ASSERT_NE (plugin, nullptr);
        EXPECT_GT (runSpectralPath (plugin, host), 1.0);
        destroyInstance (plugin, host);
        entry->deinit();
    }

    // A host that deinits while an instance lives: that instance's plans stay
    // valid, and a later init and deinit release the planner once it has gone.
    ASSERT_TRUE (entry->init (path.c_str()));
    auto* plugin = createInstance (*entry, host);
    ASSERT_NE (plugin, nullptr);
    entry->deinit();
    EXPECT_GT (runSpectralPath (plugin, host), 1.0);
    destroyInstance (plugin, host);
    ASSERT_TRUE (entry->init (path.c_str()));
    entry->deinit();

    EXPECT_TRUE (host.problems().empty());
    dlclose (handle);
}
