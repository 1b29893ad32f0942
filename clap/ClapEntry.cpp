// The library's one exported symbol, `clap_entry`, and the factory behind it.

#include "ClapAbi.h"
#include "ClapPlugin.h"
#include "processor/RealFFT.h"

#include <cstring>
#include <mutex>

namespace
{
    constexpr const char* pluginId = "audio.orlim.quillvane";
    constexpr const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };

    constexpr clap_plugin_descriptor_t descriptor {
        clapVersion,
        pluginId,
        "QUILLVANE",
        "Orlim Audio",
        "", "", "",
        "0.2.23",
        "QUILLVANE",
        features
    };

    std::mutex entryLock;
    int initCount = 0;   // init/deinit pairs still open

    uint32_t getPluginCount (const clap_plugin_factory_t*) noexcept
    {
        return 1;
    }

    const clap_plugin_descriptor_t* getPluginDescriptor (const clap_plugin_factory_t*, uint32_t index) noexcept
    {
        return index == 0 ? &descriptor : nullptr;
    }

    const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) noexcept
    {
        if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0 || host->clap_version.major < 1)
            return nullptr;

        try
        {
            return (new ClapPlugin (*host, descriptor))->clapPlugin();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    constexpr clap_plugin_factory_t factory { getPluginCount, getPluginDescriptor, createPlugin };

    bool entryInit (const char*) noexcept
    {
        const std::lock_guard<std::mutex> guard (entryLock);
        ++initCount;
        return true;
    }

    void entryDeinit() noexcept
    {
        const std::lock_guard<std::mutex> guard (entryLock);
        if (initCount == 0)
            return;

        // The last deinit comes after every instance is destroyed: FFTW, linked
        // into this module alone, gives back its planner's memory before the
        // host unloads us (a plan some instance still holds keeps it).
        if (--initCount == 0)
            RealFFT::releasePlannerState();
    }

    const void* entryGetFactory (const char* id) noexcept
    {
        {
            const std::lock_guard<std::mutex> guard (entryLock);
            if (initCount == 0)
                return nullptr;   // init comes first
        }

        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
}

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry {
    clapVersion,
    entryInit,
    entryDeinit,
    entryGetFactory
};
