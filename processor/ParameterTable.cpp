#include "ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout ParameterTable::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : specs)
    {
        const juce::ParameterID parameterId { spec.id, 0 };

        switch (spec.kind)
        {
            case Kind::continuous:
                layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId, spec.name, spec.minimum,
                                                                         spec.maximum, spec.defaultValue));
                break;

            case Kind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (parameterId, spec.name, spec.defaultValue > 0.5f));
                break;

            case Kind::integer:
                layout.add (std::make_unique<juce::AudioParameterInt> (parameterId, spec.name, (int) spec.minimum,
                                                                       (int) spec.maximum, (int) spec.defaultValue));
                break;
        }
    }

    return layout;
}
