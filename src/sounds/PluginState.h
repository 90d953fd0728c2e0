#pragma once

#include <juce_core/juce_core.h>

class KvarnelProcessor;

namespace tb
{
/** The host's saved state: the parameter tree as one line of XML in the framework's binary
    wrapper, with the current sound's index, name and macro names on the root. */
void writeState (KvarnelProcessor& processor, juce::MemoryBlock& block);

/** Restores a block written by writeState. Anything else is ignored and changes nothing. */
void readState (KvarnelProcessor& processor, const void* data, int sizeInBytes);
} // namespace tb
