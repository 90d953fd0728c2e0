#include "PluginProcessor.h"

// The one symbol the format wrappers need from us.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KvarnelProcessor(); }
