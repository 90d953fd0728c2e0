#include "ParameterLayout.h"

#include "ParameterText.h"

namespace tb
{
namespace
{
/** A number parameter that keeps a value typed into a host's own field as typed, as the
    editor's value entry does (the framework's own reading would keep 1 s as 0.99999994). */
class NumberParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override { return normalisedForTyped (*this, text.getFloatValue()); }
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable())
    {
        const juce::ParameterID id { row.id, 1 };
        switch (row.kind)
        {
            case ParameterKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, row.name, row.choices, static_cast<int> (row.defaultValue)));
                break;
            case ParameterKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f));
                break;
            case ParameterKind::number:
            {
                const auto text = textFunctionOf (row.unit);
                auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
                    [text] (float value, int) { return text (value); });
                layout.add (std::make_unique<NumberParameter> (id, row.name, row.range, row.defaultValue, attributes));
                break;
            }
        }
    }
    return layout;
}
} // namespace tb
