/*
 * Turns the current index and the sorted user file array into positions in one flat preset list,
 * factory presets first.
 */
#include "PresetList.h"
#include "FactoryPresets.h"

int PresetList::numFactory() const
{
    return (int) FactoryPresets::list().size();
}

int PresetList::size() const
{
    return numFactory() + userPresets.size();
}

int PresetList::clamped (int index) const
{
    return juce::jlimit (0, size() - 1, index);
}

int PresetList::stepped (int direction) const
{
    const int total = size();
    // Adding total keeps a backward step non-negative: with 14 presets at index 0, direction -1
    // gives (0 + 14 - 1) % 14 = 13.
    return (currentIndex + total + direction) % total;
}

int PresetList::indexOfUserPreset (const juce::File& file) const
{
    int found = -1;

    for (int j = 0; j < userPresets.size(); ++j)
        if (userPresets.getReference (j).getFullPathName() == file.getFullPathName())
            found = numFactory() + j;

    return found;
}
