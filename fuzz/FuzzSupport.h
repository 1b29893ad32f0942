#pragma once

#include "processor/PluginProcessor.h"
#include "processor/StateCodec.h"
#include "tests/EngineProbe.h"

#include <cmath>
#include <cstdlib>
#include <vector>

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
        require (engine.getDonor().getActiveSlot() >= 0 && engine.getDonor().getActiveSlot() < SpectralEngine::numSlots);
        require (engine.getDonor().getLength() >= 0 && engine.getDonor().getLength() <= SpectralEngine::maxDonorSamples);
        require (engine.getDonor().getValidSamples() == engine.getDonor().getLength());

        for (int slot = 0; slot < SpectralEngine::numSlots; ++slot)
            require (engine.getDonor().getSlot (slot).numSamples >= 0
                     && engine.getDonor().getSlot (slot).numSamples <= SpectralEngine::maxDonorSamples);

        for (auto* parameter : processor.getParameters())
            require (std::isfinite (parameter->getValue()));

        // What the donor analysis leaves for the frozen path must stay finite too.
        const auto& analysis = probe (engine).analysis();
        for (const float* spectrum : { analysis.getMagnitudes(), analysis.getEnvelope(), analysis.getPhaseAdvances(),
                                       analysis.getSynthPhases() })
            for (int k = 0; k < SpectralEngine::numBins; ++k)
                require (std::isfinite (spectrum[k]));

        for (int channel = 0; channel < engine.getDonor().getBuffer().getNumChannels(); ++channel)
        {
            const auto range = engine.getDonor().getBuffer().findMinMax (channel, 0, engine.getDonor().getLength());
            require (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
        }
    }

    /** The raw value of every parameter, in host order. */
    inline std::vector<float> parameterValues (PluginProcessor& processor)
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (processor.apvts.getRawParameterValue (
                dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID)->load());
        return values;
    }

    /** Saves the processor's state and reads it back: the saved text must be one
        any instance reads whole (within the reader's limits, every parameter with
        a value), and reading it must restore exactly the values that played. */
    inline juce::MemoryBlock requireSaveRestoresTheValues (PluginProcessor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (saved.getData());
        require (4 + textLength <= saved.getSize());
        const auto* text = static_cast<const char*> (saved.getData()) + 4;
        require (StateCodec::isSafeToParse (text, textLength));

        auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textLength));
        require (xml != nullptr && xml->getNumChildElements() == processor.getParameters().size());
        for (auto* child : xml->getChildIterator())
            require (child->hasAttribute ("id") && child->hasAttribute ("value"));

        const auto playing = parameterValues (processor);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        require (parameterValues (processor) == playing);
        return saved;
    }
}
