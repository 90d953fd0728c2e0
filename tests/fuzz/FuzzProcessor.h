#pragma once

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

/** One processor for a whole fuzzing run, made on first use and never torn down: the
    framework's shutdown order at exit is not what is being tested. */
inline KvarnelProcessor& fuzzProcessor()
{
    static KvarnelProcessor* processor = [] {
        new juce::ScopedJuceInitialiser_GUI();
        return new KvarnelProcessor();
    }();
    return *processor;
}
