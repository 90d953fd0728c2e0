#pragma once

#include <juce_core/juce_core.h>

namespace tb
{
class CurrentSound;

/** The host's saved state: the parameter tree as one line of XML in the framework's binary
    wrapper, with the current sound's index, name and macro names on the root. */
void writeState (const CurrentSound& sound, juce::MemoryBlock& block);

/** Restores a block written by writeState. Anything else is ignored and changes nothing. */
void readState (CurrentSound& sound, const void* data, int sizeInBytes);
} // namespace tb
