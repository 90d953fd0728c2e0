#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tb
{
class CurrentSound;
class ProjectTuning;
struct MpeSetting;
class RenderQuality;

/** The host's saved state: the parameter tree as one line of XML in the framework's binary
    wrapper, with the current sound's index, name and macro names and the format's version on
    the root.

    A state from a newer build loads every value this build knows; what it does not know is
    kept and written back unchanged, so that a project passing through this build on its way
    between two newer ones loses nothing. Unknown parts belong to the sound (they follow it into
    undo and user sound files and go when another sound is chosen), except "PROJEKT" child
    elements, which hold settings of the project rather than of its sound and stay until another
    state is restored. The tuning, the MPE zones and the quality are three of them. */
class PluginState
{
public:
    /** The version this build writes. A state without one was written before versions were
        kept, and reads the same. */
    static constexpr int kVersion = 1;

    PluginState (CurrentSound& current, ProjectTuning& projectTuning, MpeSetting& projectMpe, RenderQuality& projectQuality)
        : sound (current), tuning (projectTuning), mpe (projectMpe), quality (projectQuality)
    {}

    /** Replaces the block's content with the state. */
    void write (juce::MemoryBlock& block) const;

    /** Restores a block written by write, by this build or another. Anything else is ignored
        and changes nothing. */
    void read (const void* data, int sizeInBytes);

private:
    CurrentSound& sound;
    ProjectTuning& tuning;
    MpeSetting& mpe;
    RenderQuality& quality;
    juce::CriticalSection lock;
    juce::ValueTree projectParts { "PROJECT" }; // guarded by lock
    int version = kVersion;                     // the higher of this build's and the last read's
};
} // namespace tb
