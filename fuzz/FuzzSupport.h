#pragma once

#include "processor/PluginProcessor.h"
#include "processor/StateCodec.h"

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
