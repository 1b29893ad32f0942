#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** All the editor does with presets: show the current one's name, step to the
    previous or next one, and open the save dialog. */
class PresetBrowser
{
public:
    virtual ~PresetBrowser() = default;

    /** The name of the preset loaded or saved last. */
    virtual juce::String getCurrentPresetName() const = 0;
    /** Loads the preset direction steps away from the current one, wrapping at either end. */
    virtual void stepPreset (int direction) = 0;
    /** Opens the save dialog and returns at once; the file is written when it closes. */
    virtual void promptSavePreset (juce::Component* parent) = 0;
};
