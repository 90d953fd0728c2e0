#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tb
{
/** Every parameter of the table as the framework's parameter objects, in the order a host
    sees them. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace tb
