/*
 * Builds the framework's parameter layout from the definitions table, one parameter per entry in
 * table order, choosing the parameter class by its kind.
 */
#include "ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout ParameterTable::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& parameter : definitions)
    {
        // Every parameter gets version hint 0.
        const juce::ParameterID parameterId { parameter.id, 0 };

        switch (parameter.kind)
        {
            case Kind::continuous:
                layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, parameter.name, parameter.minimum,
                                                                         parameter.maximum, parameter.defaultValue));
                break;

            case Kind::toggle:
                // A toggle is on by default only when its stored default exceeds 0.5; its minimum
                // and maximum go unused.
                layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, parameter.name, parameter.defaultValue > 0.5f));
                break;

            case Kind::integer:
                // The casts truncate the float fields, so a range of 0 to 127 stays exact only
                // because the table holds whole numbers.
                layout.add (std::make_unique<juce::AudioParameterInt> (parameterId, parameter.name, (int) parameter.minimum,
                                                                       (int) parameter.maximum, (int) parameter.defaultValue));
                break;
        }
    }

    return layout;
}
