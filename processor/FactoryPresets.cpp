/*
 * Defines the factory preset table and applies a row by building a "Parameters" tree of PARAM
 * children, each holding an id and a value, which StateCodec::applyParameterTree then takes. Rows
 * are positional aggregates, so their values must follow Preset's declaration order: the name, six
 * floats, the three flags phraseEngage, midiMode and reverse, then the four envelope floats. The
 * "Init" row is computed from ParameterTable's defaults rather than typed in, so it follows any
 * change to them.
 */
#include "FactoryPresets.h"
#include "ParameterTable.h"
#include "StateCodec.h"

namespace
{
    /** "Init": every parameter a factory row lists, at its default. */
    FactoryPresets::Preset defaultsRow()
    {
        using namespace ParameterTable;
        // A switch parameter counts as on when its default is above 0.5, so a default of 1 gives
        // true.
        const auto isOnByDefault = [] (Index index) { return defaultValue (index) > 0.5f; };

        // The flags must come in the struct's order (phraseEngage, midiMode, reverse), which
        // differs from the order in which apply writes them.
        return { "Init",
                 defaultValue (morph), defaultValue (grain), defaultValue (formant), defaultValue (scatter),
                 defaultValue (drywet), defaultValue (pitch),
                 isOnByDefault (phraseEngage), isOnByDefault (midiMode), isOnByDefault (reverse),
                 defaultValue (adsrAttack), defaultValue (adsrDecay), defaultValue (adsrSustain),
                 defaultValue (adsrRelease) };
    }
}

const std::vector<FactoryPresets::Preset>& FactoryPresets::list()
{
    // The table is built on the first call and lives to the end of the program, so the returned
    // reference and the name pointers stay valid.
    static const std::vector<Preset> list {
        //  name              morph grain formant scatter drywet pitch  phrase midi   rev    attack  decay sustain release
        defaultsRow(),
        { "Deep Freeze",      1.0f, 0.0f, 0.8f,   0.0f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Shimmer Freeze",   1.0f, 0.0f, 0.7f,   0.1f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Glitch Freeze",    1.0f, 0.4f, 0.2f,   1.0f,   1.0f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase Loop",      0.3f, 0.0f, 0.3f,   0.1f,   0.9f,  0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase+Formant",   0.3f, 0.0f, 0.8f,   0.1f,   0.9f,  0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Phrase Scatter",   0.3f, 0.2f, 0.4f,   0.8f,   0.85f, 0.0f,   true,  false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Grain Cloud",      0.5f, 0.9f, 0.3f,   0.8f,   0.9f,  0.0f,   false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Octave Shimmer",   0.7f, 0.0f, 0.6f,   0.1f,   0.9f,  12.0f,  false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "Pitch Down",       0.7f, 0.0f, 0.6f,   0.1f,   0.9f,  -12.0f, false, false, false, 0.01f,  0.2f,  1.0f,   0.5f },
        { "MIDI Pad",         0.5f, 0.0f, 0.6f,   0.1f,   1.0f,  0.0f,   false, true,  false, 0.5f,   0.3f,  0.8f,   1.5f },
        { "MIDI Pluck",       0.4f, 0.2f, 0.4f,   0.2f,   1.0f,  0.0f,   false, true,  false, 0.005f, 0.15f, 0.0f,   0.3f },
    };

    return list;
}

void FactoryPresets::apply (juce::AudioProcessorValueTreeState& parameters, const Preset& preset)
{
    juce::ValueTree tree ("Parameters");

    // Every value is written as a double under the parameter's id from ParameterTable.
    const auto add = [&tree] (ParameterTable::Index index, double value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ParameterTable::id (index), nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };

    // Flags become 1.0 or 0.0.
    const auto flag = [] (bool on) { return on ? 1.0 : 0.0; };

    using namespace ParameterTable;
    add (morph, preset.morph);
    add (grain, preset.grain);
    add (formant, preset.formant);
    add (scatter, preset.scatter);
    add (drywet, preset.drywet);
    // Each preset sets these two to 0.0; no row holds a value for them.
    add (recTrigger, 0.0);
    add (engage, 0.0);
    add (pitch, preset.pitch);
    add (reverse, flag (preset.reverse));
    add (phraseEngage, flag (preset.phraseEngage));
    add (midiMode, flag (preset.midiMode));
    add (adsrAttack, preset.attack);
    add (adsrDecay, preset.decay);
    add (adsrSustain, preset.sustain);
    add (adsrRelease, preset.release);

    // All fifteen values are handed over together in one tree.
    StateCodec::applyParameterTree (parameters, tree);
}
