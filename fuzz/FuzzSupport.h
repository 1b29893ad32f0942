#pragma once

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace fuzz_support
{
    /** Stops the run with a crash report when a condition that must hold does not. */
    inline void require (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    /** Starts the framework on this thread and points HOME at a fresh folder, so
        nothing reads or writes the real user folders. Returns that folder. */
    inline juce::File startHeadless()
    {
        static juce::ScopedJuceInitialiser_GUI* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);

        char pattern[] = "/tmp/quillvane-fuzz-XXXXXX";
        const char* home = mkdtemp (pattern);
        require (home != nullptr);
        setenv ("HOME", home, 1);
        return juce::File (home);
    }

    /** Checks what every reader must leave behind: bounded counts, a valid slot
        index, finite parameters, finite live donor samples and donor analysis. */
    inline void checkInvariants (PluginProcessor& processor)
    {
        auto& engine = processor.engine;
        require (engine.activeSlot >= 0 && engine.activeSlot < SpectralEngine::numSlots);
        require (engine.donorLength >= 0 && engine.donorLength <= SpectralEngine::maxDonorSamples);
        require (engine.donorValidSamples == engine.donorLength);

        for (auto& slot : engine.slots)
            require (slot.numSamples >= 0 && slot.numSamples <= SpectralEngine::maxDonorSamples);

        for (auto* parameter : processor.getParameters())
            require (std::isfinite (parameter->getValue()));

        // What the donor analysis leaves for the frozen path must stay finite too.
        for (const auto* spectrum : { &engine.donorMag, &engine.donorEnvelope, &engine.donorPhaseAdvance, &engine.synthPhase })
            for (const float value : *spectrum)
                require (std::isfinite (value));

        for (int channel = 0; channel < engine.donorBuffer.getNumChannels(); ++channel)
        {
            const auto range = engine.donorBuffer.findMinMax (channel, 0, engine.donorLength);
            require (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
        }
    }
}
