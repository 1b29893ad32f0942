/*
 * Pins the plugin's parameter set from three sides: each host-visible parameter against
 * ParameterTable::definitions, that table against a hard-coded copy of the values saved states
 * rely on, and the saved state tree's shape. Two smaller tests fix how a raw record length becomes
 * whole seconds and how a bool parameter rounds a normalised value. Each test builds its own
 * PluginProcessor, and rawParameter reads a parameter's current raw value by its ID.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // One expected parameter. freshValue is what a new processor reports, checked against
    // rawParameter rather than the table's default, so it records the value after snapping.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        ParameterTable::Kind kind;
        float minimum, maximum, freshValue;
    };

    using Kind = ParameterTable::Kind;

    // The IDs name the values in saved states and presets, and the ranges and
    // defaults decide what those values mean, so they are pinned here.
    const ParameterRow storedContract[] = {
        { "morph", "Morph", Kind::continuous, 0.0f, 1.0f, 0.5f },
        { "grain", "Grain", Kind::continuous, 0.0f, 1.0f, 0.0f },
        { "formant", "Formant", Kind::continuous, 0.0f, 1.0f, 0.5f },
        { "scatter", "Scatter", Kind::continuous, 0.0f, 1.0f, 0.3f },
        { "drywet", "Dry/Wet", Kind::continuous, 0.0f, 1.0f, 0.8f },
        { "recTrigger", "Record", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "engage", "Engage", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "pitch", "Pitch", Kind::continuous, -12.0f, 12.0f, 0.0f },
        { "reverse", "Reverse", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "midiMode", "MIDI Mode", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "rootNote", "Root Note", Kind::integer, 0.0f, 127.0f, 60.0f },
        { "recLength", "Rec Length", Kind::continuous, 1.0f, 5.0f, 5.0f },
        { "autoEngage", "Auto Engage", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "latch", "Latch", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "phraseEngage", "Phrase Loop", Kind::toggle, 0.0f, 1.0f, 0.0f },
        { "effectAdsr", "Effect ADSR", Kind::toggle, 0.0f, 1.0f, 0.0f },
        // JUCE snaps a float default to its 0.01 grid counted from the minimum.
        { "adsrAttack", "Attack", Kind::continuous, 0.001f, 5.0f, 0.011f },
        { "adsrDecay", "Decay", Kind::continuous, 0.001f, 5.0f, 0.201f },
        { "adsrSustain", "Sustain", Kind::continuous, 0.0f, 1.0f, 1.0f },
        { "adsrRelease", "Release", Kind::continuous, 0.001f, 10.0f, 0.501f },
    };
}

// The host sees parameters by index, so index i must be definition i, with the JUCE class and
// range its kind calls for.
TEST (ParameterSet, HostSeesTheTableInItsOrder)
{
    PluginProcessor processor;
    const auto& parameters = processor.getParameters();
    // A fatal check, because the loop below indexes both lists up to ParameterTable::count.
    ASSERT_EQ (parameters.size(), ParameterTable::count);

    for (int index = 0; index < ParameterTable::count; ++index)
    {
        const auto& definition = ParameterTable::definitions[(size_t) index];
        SCOPED_TRACE (definition.id);
        // RangedAudioParameter gives access to the ID and range; a null cast ends this iteration
        // before those are read.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->getParameterID(), definition.id);
        // Asks for up to 100 characters so the name comes back untruncated for comparison.
        EXPECT_EQ (withId->getName (100), definition.name);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_TRUE (withId->getLabel().isEmpty());

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, definition.minimum);
        EXPECT_FLOAT_EQ (range.end, definition.maximum);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default goes through the same range's snapToLegalValue, so a default off the 0.01
        // grid still matches the snapped value the processor holds.
        EXPECT_NEAR (rawParameter (processor, definition.id), range.snapToLegalValue (definition.defaultValue), 1.0e-6f);

        // Toggles check only their class; continuous parameters must step by 0.01 and integers by
        // 1.
        switch (definition.kind)
        {
            case Kind::continuous:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
                EXPECT_FLOAT_EQ (range.interval, 0.01f);
                break;
            case Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
                break;
            case Kind::integer:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (withId), nullptr);
                EXPECT_FLOAT_EQ (range.interval, 1.0f);
                break;
        }
    }
}

// Row i of storedContract must equal definition i; a reordering, renaming or range change fails
// here and not just in the host test.
TEST (ParameterSet, StoredIdsRangesAndDefaultsStayAsSaved)
{
    PluginProcessor processor;
    // Both arrays are indexed together, so equal lengths are required first.
    ASSERT_EQ (std::size (storedContract), (size_t) ParameterTable::count);

    for (size_t index = 0; index < std::size (storedContract); ++index)
    {
        const auto& row = storedContract[index];
        const auto& definition = ParameterTable::definitions[index];
        SCOPED_TRACE (row.id);

        EXPECT_STREQ (definition.id, row.id);
        EXPECT_STREQ (definition.name, row.name);
        EXPECT_EQ (definition.kind, row.kind);
        EXPECT_FLOAT_EQ (definition.minimum, row.minimum);
        EXPECT_FLOAT_EQ (definition.maximum, row.maximum);
        EXPECT_NEAR (rawParameter (processor, row.id), row.freshValue, 1.0e-6f);
    }
}

// The 20 children match the 20 rows of storedContract, one PARAM child each, under a root typed
// "Parameters".
TEST (ParameterSet, StateTreeHoldsOneParamChildPerParameter)
{
    PluginProcessor processor;
    const auto state = processor.apvts.copyState();
    EXPECT_EQ (state.getType().toString(), "Parameters");
    ASSERT_EQ (state.getNumChildren(), 20);

    // The framework orders the children by ID, character code by character code.
    juce::StringArray ids;
    for (const auto& child : state)
    {
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ids.add (child["id"].toString());
    }
    auto sorted = ids;
    // sort (false) is case-sensitive, so the sorted copy follows character codes just like the
    // framework's order.
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
    // Among all IDs, "adsrAttack" sorts first: 'a','d','s','r' and then 'A' comes before 'D', 'R'
    // and 'S'.
    EXPECT_EQ (ids[0], "adsrAttack");
}

TEST (ParameterSet, RecordLengthQuantisesToWholeSeconds)
{
    const std::pair<float, int> cases[] = { { 1.0f, 1 }, { 1.5f, 1 }, { 1.51f, 2 }, { 2.5f, 2 }, { 2.51f, 3 },
                                            { 4.0f, 3 }, { 4.01f, 5 }, { 5.0f, 5 } };
    for (auto [raw, seconds] : cases)
        EXPECT_EQ (recLengthSeconds (raw), seconds) << "raw " << raw;
}

// The normalised value is set through the host path and then read back raw: 0.5 lands on 1 and
// 0.49 on 0.
TEST (ParameterSet, BoolParameterHoldsOnlyZeroOrOne)
{
    PluginProcessor processor;
    auto* engage = processor.apvts.getParameter ("engage");
    engage->setValueNotifyingHost (0.5f);
    EXPECT_EQ (rawParameter (processor, "engage"), 1.0f);
    engage->setValueNotifyingHost (0.49f);
    EXPECT_EQ (rawParameter (processor, "engage"), 0.0f);
}
