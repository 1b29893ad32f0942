#pragma once

#include <juce_core/juce_core.h>

/** The presets as one flat list and the selection in it: the factory presets
    first (indices 0..11), then the user preset files in sorted order.
    Message thread only. */
class PresetList
{
public:
    /** The number of factory presets. */
    int numFactory() const;
    /** Factory presets and user preset files together. */
    int size() const;

    /** The index nearest to index within the list. */
    int clamped (int index) const;
    /** The index direction steps away from the current one, wrapping at either end. */
    int stepped (int direction) const;
    /** The flat index of a user preset file, or -1 when it is not listed. */
    int indexOfUserPreset (const juce::File& file) const;

    juce::Array<juce::File> userPresets;
    int currentIndex = 0;
    juce::String currentName { "Init" };
};
