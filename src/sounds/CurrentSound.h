#pragma once

#include "engine/Modulation.h"
#include "sounds/OwnTables.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace tb
{
struct Preset;

/** Which sound is current: its factory index (−1 for any other sound), name and macro names,
    always read together. */
struct SoundIdentity
{
    int index = -1;
    juce::String name;
    std::array<juce::String, kNumMacros> macroNames;
};

/** The sound the parameters hold as a whole: its identity, the operations that replace or
    move all of it (factory sounds, spin, randomise, undo, load, restore) and their undo
    history. Every operation may come from the editor and from a host thread at once; each
    holds this object's lock for its whole length, so parameters and names always belong to
    the same sound. Never used on the audio thread. */
class CurrentSound
{
public:
    /** Oldest undo states are dropped beyond this many. */
    static constexpr size_t kMaxUndo = 24;

    /** Starts on the first sound of the first category, with nothing to undo. */
    explicit CurrentSound (juce::AudioProcessorValueTreeState& parameters);

    /** The factory index, or −1 for a sound that is none; safe to ask from any thread. */
    int index() const noexcept { return factoryIndex.load(); }

    /** Counts every change of sound, so that a viewer can tell when to read the identity again;
        safe to ask from any thread. */
    int generation() const noexcept { return changes.load(); }

    /** Whether undo has something to take back; safe to ask from any thread. */
    bool hasUndo() const noexcept { return undoDepth.load() > 0; }

    SoundIdentity identity() const;
    /** The type of the tree that capture gives, which a saved state must have. */
    juce::Identifier stateType() const { return parameters.state.getType(); }
    juce::String name() const;
    juce::String macroName (int macro) const;

    /** Replaces the whole sound with factory sound index, keeping the previous state for undo.
        Indices outside the catalogue change nothing. */
    void applyPreset (int index);

    /** A host's program change: as applyPreset, except that the program already current is
        left as it is. Hosts select the remembered program again after restoring a project, and
        the user's changes since choosing it are part of the project. */
    void selectProgram (int index);

    /** The previous / next factory sound, wrapping around the catalogue; from a sound that is
        no factory sound, the last / first. */
    void previous();
    void next();

    /** SNURRA: a new sound from a randomly chosen factory sound, moved within limits that
        sound good. It is no factory sound and is named after its origin. */
    void spin();

    /** Randomises one dice group (or "allt") within limits that sound good. The macros keep
        their values, names and slots. */
    void randomize (const juce::String& group);

    /** Seeds the random source of spin and randomise, for repeatable results. */
    void setSeed (juce::int64 seed);

    /** Brings back the sound as it was before the last whole-sound change: every parameter,
        its name, macro names and factory index. Nothing happens with an empty history. */
    void undo();

    /** The states undo would bring back, oldest first. */
    std::vector<juce::ValueTree> undoHistory() const;

    /** The whole sound as it is now (parameters, factory index, name and macro names, and what
        it brought that this build does not know), as the undo history and the saved state keep
        it. */
    juce::ValueTree capture() const;

    /** Makes a captured sound current: every parameter from it (missing ones to their
        defaults, values clamped to their ranges), the index, name and macro names. Attributes,
        child elements and parameters it holds that this build does not know (a newer build
        wrote them) stay with the sound, so that capture gives them back unchanged. */
    void restore (const juce::ValueTree& sound);

    /** Makes a sound from outside (a user sound file) current, with an undo entry. */
    void load (const juce::ValueTree& sound);

    /** A browse begins: the sound as it is now is kept, for one undo entry however many
        sounds are auditioned, and for cancelling. A browse already begun goes on. */
    void beginBrowse();

    /** Makes a factory sound, or a user sound file's sound, current for auditioning: as
        applyPreset and load, with no undo entry of its own. Outside a browse, as those. */
    void audition (int index);
    void audition (const juce::ValueTree& userSound);

    /** The browse ends. Kept: the sound auditioned last stays, and the undo entry brings back
        the sound the browse began with (none when the sound is that one still). Not kept: that
        sound comes back exactly, with no undo entry. */
    void endBrowse (bool keep);

    /** A whole state the host sets (a project opened): as restore, and a browse in progress
        ends with the host's sound current, so going back from the browser cannot undo it. */
    void restoreFromHost (const juce::ValueTree& sound);

    /** Gives the current sound a name of the user's (a sound saved under it): a new name makes
        it the user's sound rather than a factory sound. The values stay as they are. */
    void rename (const juce::String& name);

    /** Whether an attribute of a stored sound is one that capture writes: "preset", "namn" and
        the macro names. */
    static bool isSoundAttribute (const juce::Identifier& name);

    /** Where the chambers' own tables go to be played: the engine's hand-over. Set once, before
        any own table is loaded. */
    void playOwnTablesThrough (OwnTableHandover& handover);

    /** Makes frames of the user's own chamber 0's (A) or 1's (B) table, band-limited on the
        calling thread, with an undo entry. Frames the band-limiting refuses change nothing and
        give false. */
    bool loadOwnTable (int chamber, const TableFrames& frames);

    /** Chamber plays factory table index again in place of its own one, as one undoable step
        (and as a plain change of the table parameter when it holds no own table). */
    void chooseFactoryTable (int chamber, int table);

    /** The chamber's own table, or an empty record while it plays a factory table; any thread. */
    OwnTableRecord ownTable (int chamber) const;

    /** Why the chamber lost the own table of the sound last restored (a translated message),
        or nothing; any thread. */
    juce::String tableProblem (int chamber) const;

private:
    juce::AudioProcessorValueTreeState& parameters;

    /** Held for every whole-sound operation; taken again inside one (previous → apply). */
    juce::CriticalSection soundLock;
    /** Guards the names alone, so that a viewer never waits for a whole operation. */
    juce::CriticalSection nameLock;

    std::atomic<int> factoryIndex { -1 };
    std::atomic<int> changes { 0 };
    juce::String soundName;                          // guarded by nameLock
    std::array<juce::String, kNumMacros> macroNames; // guarded by nameLock
    /** A newer build's parts of this sound: unknown attributes as properties, unknown child
        elements and parameters as children. A sound from the factory or a spin drops them;
        randomising changes the sound in place and keeps them. Guarded by nameLock. */
    juce::ValueTree unknownParts { "UNKNOWN" };
    /** The chambers' own tables. Written under both locks, read under nameLock. */
    std::array<OwnTableRecord, 2> ownTables;
    std::array<bool, 2> lostTables {};               // in the sound last restored; guarded by nameLock
    /** Own tables the sound held lately, so that undo finds them built. Guarded by soundLock. */
    std::vector<OwnTableRecord> recentTables;
    OwnTableHandover* handover = nullptr;
    std::vector<juce::ValueTree> history;            // guarded by soundLock
    juce::ValueTree browseStart;                     // the sound a browse began with; guarded by soundLock
    std::atomic<int> undoDepth { 0 };                // history's size, for readers without the lock
    juce::Random random;                             // guarded by soundLock

    void pushUndo();
    /** Under soundLock: the chamber's own table becomes record (none when it holds no table). */
    void setOwnTable (int chamber, OwnTableRecord record);
    /** Under soundLock: the table a stored element holds, built again only when no table the
        sound held lately is the same. */
    OwnTableRecord ownTableFrom (const juce::ValueTree& element);
    void writeValues (const Preset& preset);
    bool isMacroSlotParameter (const juce::String& id) const;
    juce::String originName() const;
    void setIdentity (int index, const juce::String& name, const juce::String* macros);
};
} // namespace tb
