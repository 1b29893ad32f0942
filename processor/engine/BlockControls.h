#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The parameters one stretch of a block runs with, read once, in the
    parameter table's order ("autoEngage" is the panel's alone), plus the slot
    the editor asks for. Switches are on above 0.5. */
struct BlockControls
{
    float morph = 0.5f, grain = 0.0f, formant = 0.5f, scatter = 0.3f, drywet = 0.8f;   // 0..1
    bool recTrigger = false, engage = false;
    float pitch = 0.0f;                 // semitones, -12..12
    bool reverse = false, midiMode = false;
    int rootNote = 60;                  // 0..127, the note that plays the donor untransposed
    int recLengthSamples = 220500;      // the recording limit, 1..220500 samples
    bool latch = false, phraseEngage = false, effectAdsr = false;
    juce::ADSR::Parameters envelope { 0.01f, 0.2f, 1.0f, 0.5f };   // seconds, seconds, 0..1, seconds

    int requestedSlot = 0;              // 0..2
};
