#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    struct ParameterRow
    {
        const char* id;
        const char* name;
        enum Kind { floatKind, boolKind, intKind } kind;
        float minimum, maximum, defaultValue;
    };

    const ParameterRow parameterTable[] = {
        { "morph", "Morph", ParameterRow::floatKind, 0.0f, 1.0f, 0.5f },
        { "grain", "Grain", ParameterRow::floatKind, 0.0f, 1.0f, 0.0f },
        { "formant", "Formant", ParameterRow::floatKind, 0.0f, 1.0f, 0.5f },
        { "scatter", "Scatter", ParameterRow::floatKind, 0.0f, 1.0f, 0.3f },
        { "drywet", "Dry/Wet", ParameterRow::floatKind, 0.0f, 1.0f, 0.8f },
        { "recTrigger", "Record", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "engage", "Engage", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "pitch", "Pitch", ParameterRow::floatKind, -12.0f, 12.0f, 0.0f },
        { "reverse", "Reverse", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "midiMode", "MIDI Mode", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "rootNote", "Root Note", ParameterRow::intKind, 0.0f, 127.0f, 60.0f },
        { "recLength", "Rec Length", ParameterRow::floatKind, 1.0f, 5.0f, 5.0f },
        { "autoEngage", "Auto Engage", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "latch", "Latch", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "phraseEngage", "Phrase Loop", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        { "effectAdsr", "Effect ADSR", ParameterRow::boolKind, 0.0f, 1.0f, 0.0f },
        // JUCE snaps a float default to its 0.01 grid counted from the minimum.
        { "adsrAttack", "Attack", ParameterRow::floatKind, 0.001f, 5.0f, 0.011f },
        { "adsrDecay", "Decay", ParameterRow::floatKind, 0.001f, 5.0f, 0.201f },
        { "adsrSustain", "Sustain", ParameterRow::floatKind, 0.0f, 1.0f, 1.0f },
        { "adsrRelease", "Release", ParameterRow::floatKind, 0.001f, 10.0f, 0.501f },
    };
}

TEST (ParameterSet, HostSeesTwentyParametersInTableOrder)
{
    PluginProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 20);

    for (int index = 0; index < 20; ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getName (100), row.name);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_TRUE (withId->getLabel().isEmpty());

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_NEAR (rawParameter (processor, row.id), row.defaultValue, 1.0e-6f);

        switch (row.kind)
        {
            case ParameterRow::floatKind:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
                EXPECT_FLOAT_EQ (range.interval, 0.01f);
                break;
            case ParameterRow::boolKind:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr);
                break;
            case ParameterRow::intKind:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (withId), nullptr);
                EXPECT_FLOAT_EQ (range.interval, 1.0f);
                break;
        }
    }
}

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
    sorted.sort (false);
    EXPECT_EQ (ids, sorted);
    EXPECT_EQ (ids[0], "adsrAttack");
}

TEST (ParameterSet, RecordLengthQuantisesToWholeSeconds)
{
    const std::pair<float, int> cases[] = { { 1.0f, 1 }, { 1.5f, 1 }, { 1.51f, 2 }, { 2.5f, 2 }, { 2.51f, 3 },
                                            { 4.0f, 3 }, { 4.01f, 5 }, { 5.0f, 5 } };
    for (auto [raw, seconds] : cases)
        EXPECT_EQ (recLengthSeconds (raw), seconds) << "raw " << raw;
}

TEST (ParameterSet, BoolParameterHoldsOnlyZeroOrOne)
{
    PluginProcessor processor;
    auto* engage = processor.apvts.getParameter ("engage");
    engage->setValueNotifyingHost (0.5f);
    EXPECT_EQ (rawParameter (processor, "engage"), 1.0f);
    engage->setValueNotifyingHost (0.49f);
    EXPECT_EQ (rawParameter (processor, "engage"), 0.0f);
}
