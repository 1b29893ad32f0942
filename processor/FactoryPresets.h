#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The factory presets: a fixed table of parameter values, browsed before the
    user preset files. Message thread only. */
class FactoryPresets
{
public:
    /** One row of the table; attack..release feed "adsrAttack".."adsrRelease". */
    struct Preset
    {
        const char* name;
        float morph, grain, formant, scatter, drywet, pitch;
        bool phraseEngage, midiMode, reverse;
        float attack, decay, sustain, release;
    };

    /** The table, in browsing order; the first row, "Init", holds the parameters' defaults. */
    static const std::vector<Preset>& list();

    /** Replaces the parameters with a row, "engage" and "recTrigger" off; unlisted
        parameters keep their values. */
    static void apply (juce::AudioProcessorValueTreeState& parameters, const Preset& preset);

private:
    FactoryPresets() = delete;
};
