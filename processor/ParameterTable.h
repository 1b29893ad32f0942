#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Every parameter declared once: its ID, name, kind, range and default, in host
    order. The processor's layout is built from this table, and the audio thread
    reads values by index through pointers looked up once, never by ID string. */
namespace ParameterTable
{
    enum class Kind { continuous, toggle, integer };

    struct Definition
    {
        const char* id;
        const char* name;
        Kind kind;
        float minimum, maximum, defaultValue;
    };

    /** Positions in the table, which is also the host's order. */
    enum Index
    {
        morph, grain, formant, scatter, drywet, recTrigger, engage, pitch, reverse, midiMode,
        rootNote, recLength, autoEngage, latch, phraseEngage, effectAdsr,
        adsrAttack, adsrDecay, adsrSustain, adsrRelease,
        count
    };

    inline constexpr std::array<Definition, count> definitions { {
        { "morph",        "Morph",        Kind::continuous, 0.0f,   1.0f,   0.5f },
        { "grain",        "Grain",        Kind::continuous, 0.0f,   1.0f,   0.0f },
        { "formant",      "Formant",      Kind::continuous, 0.0f,   1.0f,   0.5f },
        { "scatter",      "Scatter",      Kind::continuous, 0.0f,   1.0f,   0.3f },
        { "drywet",       "Dry/Wet",      Kind::continuous, 0.0f,   1.0f,   0.8f },
        { "recTrigger",   "Record",       Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "engage",       "Engage",       Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "pitch",        "Pitch",        Kind::continuous, -12.0f, 12.0f,  0.0f },
        { "reverse",      "Reverse",      Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "midiMode",     "MIDI Mode",    Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "rootNote",     "Root Note",    Kind::integer,    0.0f,   127.0f, 60.0f },
        { "recLength",    "Rec Length",   Kind::continuous, 1.0f,   5.0f,   5.0f },
        { "autoEngage",   "Auto Engage",  Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "latch",        "Latch",        Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "phraseEngage", "Phrase Loop",  Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "effectAdsr",   "Effect ADSR",  Kind::toggle,     0.0f,   1.0f,   0.0f },
        { "adsrAttack",   "Attack",       Kind::continuous, 0.001f, 5.0f,   0.01f },
        { "adsrDecay",    "Decay",        Kind::continuous, 0.001f, 5.0f,   0.2f },
        { "adsrSustain",  "Sustain",      Kind::continuous, 0.0f,   1.0f,   1.0f },
        { "adsrRelease",  "Release",      Kind::continuous, 0.001f, 10.0f,  0.5f },
    } };

    /** The table's ID at an index. */
    constexpr const char* id (Index index) noexcept   { return definitions[(size_t) index].id; }

    /** The table's default value at an index. */
    constexpr float defaultValue (Index index) noexcept   { return definitions[(size_t) index].defaultValue; }

    /** The 20 parameters, in host order, as the framework's layout. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
}
