/*
 * Holds the plugin's current sound: the parameter values in the value tree state, plus a name, a
 * factory index, macro names, stored parts it does not recognise and one own wavetable per chamber
 * for two chambers. Each undoable change calls pushUndo first, which captures the whole sound as a
 * ValueTree into a bounded history, and restore reads such a tree back. Browsing is a session:
 * beginBrowse records the starting sound once, audition changes the sound without further undo
 * entries, and endBrowse keeps or reverts it. soundLock serialises changes and is taken again by
 * nested calls. nameLock guards identity, unknown parts and table records, so readers such as
 * identity() and ownTable() do not wait for a whole change.
 */
#include "sounds/CurrentSound.h"

#include "ParameterText.h"
#include "sprak/Sprak.h"

#include "sounds/Presets.h"
#include "sounds/SoundVariation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace
{
/** A stored number: a numeric value, or text that is one finite number and nothing else.
    Anything else (empty, "abc", "1x", "inf") is no value, so that it never reads as 0. */
std::optional<double> storedNumber (const juce::var& value)
{
    // Numeric and bool vars are read directly, but NaN or infinity is still no value.
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return std::isfinite (static_cast<double> (value)) ? std::optional<double> (value) : std::nullopt;
    if (! value.isString())
        return std::nullopt;
    // Surrounding spaces are trimmed and one leading '+' is dropped, because from_chars accepts
    // neither; " +2.5 " parses as 2.5.
    auto text = value.toString().trim();
    if (text.startsWithChar ('+'))
        text = text.substring (1);
    const auto utf8 = text.toStdString();
    double number = 0.0;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), number);
    // A trailing character such as the x in "1x" leaves end short of the text's end; "inf" parses
    // but fails isfinite.
    if (utf8.empty() || error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (number))
        return std::nullopt;
    return number;
}

// Gives every single set its own begin/end gesture, so the host sees a complete pair for each
// change.
void setWithGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

} // namespace

namespace tb
{
// Starts on the first preset of the first category. If none matches, find_if yields end, the index
// equals the catalogue size, and applyPreset ignores it.
CurrentSound::CurrentSound (juce::AudioProcessorValueTreeState& tree) : parameters (tree)
{
    const auto firstCategory = presetCategories()[0];
    const auto& catalogue = presets();
    const auto start = std::find_if (
        catalogue.begin(), catalogue.end(), [&] (const Preset& p) { return p.category == firstCategory; });
    applyPreset (static_cast<int> (std::distance (catalogue.begin(), start)));
    // applyPreset pushed the default state as an undo entry; clearing it leaves nothing to undo at
    // start.
    history.clear();
    undoDepth = 0;
}

SoundIdentity CurrentSound::identity() const
{
    // Copies index, name and macro names under one lock so the three always belong together.
    const juce::ScopedLock lock (nameLock);
    return { factoryIndex.load(), soundName, macroNames };
}

juce::String CurrentSound::name() const
{
    const juce::ScopedLock lock (nameLock);
    return soundName;
}

juce::String CurrentSound::macroName (int macro) const
{
    const juce::ScopedLock lock (nameLock);
    // A macro number outside 0..kNumMacros-1 gives an empty name.
    return macro >= 0 && macro < kNumMacros ? macroNames[(size_t) macro] : juce::String();
}

std::vector<juce::ValueTree> CurrentSound::undoHistory() const
{
    const juce::ScopedLock sound (soundLock);
    return history;
}

// An out-of-range index returns before any undo entry is pushed; otherwise a single entry covers
// the values and the identity.
void CurrentSound::applyPreset (int index)
{
    const auto& catalogue = presets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return;
    const auto& preset = catalogue[(size_t) index];

    const juce::ScopedLock sound (soundLock);
    pushUndo();
    writeValues (preset);
    setIdentity (index, preset.name, preset.macroNames);
}

void CurrentSound::selectProgram (int index)
{
    const juce::ScopedLock sound (soundLock);
    // Reselecting the current program does nothing, so the host does not wipe tweaks or add undo
    // entries. Any open browse is dropped without a revert, and a later endBrowse returns early.
    if (index == factoryIndex.load())
        return;
    browseStart = {}; // the host's program stays whatever the browser does next
    applyPreset (index);
}

// Builds a sound from nothing: unknown parts and both own tables are cleared, every ranged
// parameter goes to its default, then the preset's values, in real units, are converted and set.
// Preset ids with no parameter are skipped.
void CurrentSound::writeValues (const Preset& preset)
{
    {
        const juce::ScopedLock lock (nameLock);
        unknownParts.removeAllProperties (nullptr);
        unknownParts.removeAllChildren (nullptr);
    }
    setOwnTable (0, {});
    setOwnTable (1, {});
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setWithGesture (*ranged, ranged->getDefaultValue());

    for (const auto& [id, value] : preset.values)
        if (auto* parameter = parameters.getParameter (id))
            setWithGesture (*parameter, parameter->convertTo0to1 (value));
}

// A slot id starts with 'm', has an '_' and does not start with "makro". Its source parameter is
// the id up to and including the first '_' plus "kalla", so "m2_x" reads "m2_kalla". The slot
// belongs to a macro when that source is at or above srcMacro1.
bool CurrentSound::isMacroSlotParameter (const juce::String& id) const
{
    if (! id.startsWithChar ('m') || ! id.containsChar ('_') || id.startsWith ("makro"))
        return false;
    const auto source = parameters.getRawParameterValue (id.upToFirstOccurrenceOf ("_", true, false) + "kalla");
    return source != nullptr && source->load() >= static_cast<float> (srcMacro1);
}

// Strips trailing suffixes in a fixed order, first every spun suffix and then every random one. A
// spun suffix that lies under a random suffix therefore stays.
juce::String CurrentSound::originName() const
{
    auto stored = name();
    for (const char* suffix : { kSpunSuffix, kRandomSuffix })
        while (stored.endsWith (juce::String (" ") + suffix))
            stored = stored.dropLastCharacters (static_cast<int> (std::strlen (suffix)) + 1);
    return stored;
}

// randomize and spin draw from this generator, so the same seed and starting sound give the same
// results.
void CurrentSound::setSeed (juce::int64 seed)
{
    const juce::ScopedLock sound (soundLock);
    random.setSeed (seed);
}

// An unknown group returns before locking and pushes no undo entry.
void CurrentSound::randomize (const juce::String& group)
{
    if (! groupWords().contains (group))
        return;

    const juce::ScopedLock sound (soundLock);
    pushUndo();

    // Decide which slots belong to a macro before any slot changes.
    juce::StringArray macroSlots;
    // Randomising a source parameter can change which slots count as macro slots, so the set is
    // fixed first. Macro slots are then left as they were.
    for (const auto& range : safeRanges())
        if (inGroup (range.id, group) && isMacroSlotParameter (range.id))
            macroSlots.add (range.id);

    for (const auto& range : safeRanges())
    {
        if (! inGroup (range.id, group) || macroSlots.contains (range.id))
            continue;
        auto* parameter = parameters.getParameter (range.id);
        // A continuous range draws uniformly from lo up to hi; a listed range picks one of its
        // values.
        const float value =
            range.values.empty()
                ? range.lo + random.nextFloat() * (range.hi - range.lo)
                : static_cast<float> (
                    range.values[(size_t) random.nextInt (static_cast<int> (range.values.size()))]);
        setWithGesture (*parameter, parameter->convertTo0to1 (value));
    }

    // Only the whole-sound group also drops both own tables back to the factory ones.
    if (group == "allt")
    {
        setOwnTable (0, {});
        setOwnTable (1, {});
    }

    const auto kept = identity();
    // The name gets one random suffix however often this runs, because originName strips the
    // earlier ones. The macro names are kept and the index becomes -1.
    setIdentity (-1, originName() + " " + kRandomSuffix, kept.macroNames.data());
}

void CurrentSound::spin()
{
    const juce::ScopedLock sound (soundLock);
    const auto& catalogue = presets();
    // nextInt gives 0..size-2, so the origin is any preset but the first.
    const auto& origin = catalogue[(size_t) (1 + random.nextInt (static_cast<int> (catalogue.size()) - 1))];

    pushUndo();
    writeValues (origin);

    // Nudge every value a little; one that lies in the safe range stays there, one outside it
    // (a factory pad's long attack) may only move towards it.
    for (const auto& range : safeRanges())
    {
        if (isMacroSlotParameter (range.id))
            continue;
        auto* parameter = parameters.getParameter (range.id);
        const float current = parameters.getRawParameterValue (range.id)->load();
        float value = current;
        if (range.values.empty())
        {
            // The move is at most ±15% of the range width (0.5 × 0.3). With lo 0, hi 1 and current
            // 3, the limits are 0 and 3, so the value can only fall towards the range.
            const float moved = current + (random.nextFloat() - 0.5f) * 0.3f * (range.hi - range.lo);
            value = juce::jlimit (std::min (range.lo, current), std::max (range.hi, current), moved);
        }
        else if (random.nextFloat() < 0.15f)
        {
            value = static_cast<float> (
                range.values[(size_t) random.nextInt (static_cast<int> (range.values.size()))]);
        }
        // Unchanged values are not set again, which spares the host gestures that would carry no
        // change.
        if (value != current)
            setWithGesture (*parameter, parameter->convertTo0to1 (value));
    }

    setIdentity (-1, origin.name + " " + kSpunSuffix, origin.macroNames);
}

void CurrentSound::previous()
{
    const juce::ScopedLock sound (soundLock);
    const int count = static_cast<int> (presets().size());
    const int current = index();
    // Wraps around: with 10 presets, index 0 goes to 9, and a non-factory sound (index outside
    // 0..9) goes to the last preset.
    applyPreset (current >= 0 && current < count ? (current - 1 + count) % count : count - 1);
}

void CurrentSound::next()
{
    const juce::ScopedLock sound (soundLock);
    const int count = static_cast<int> (presets().size());
    const int current = index();
    // Wraps the last preset to 0, and starts at 0 from a non-factory sound.
    applyPreset (current >= 0 && current < count ? (current + 1) % count : 0);
}

void CurrentSound::undo()
{
    const juce::ScopedLock sound (soundLock);
    if (history.empty())
        return;
    // Restores without pushing, so an undo cannot itself be undone and there is no redo.
    const auto last = history.back();
    history.pop_back();
    undoDepth = static_cast<int> (history.size());
    restore (last);
}

// A user sound load is undoable as one step.
void CurrentSound::load (const juce::ValueTree& sound)
{
    const juce::ScopedLock guard (soundLock);
    pushUndo();
    restore (sound);
}

void CurrentSound::beginBrowse()
{
    const juce::ScopedLock sound (soundLock);
    // Calls during an open session do nothing, so the start and its single undo entry are recorded
    // once.
    if (browseStart.isValid())
        return;
    browseStart = capture();
    history.push_back (browseStart);
    // History holds at most kMaxUndo entries; the oldest is dropped.
    if (history.size() > kMaxUndo)
        history.erase (history.begin());
    undoDepth = static_cast<int> (history.size());
}

void CurrentSound::audition (int index)
{
    const juce::ScopedLock sound (soundLock);
    // Outside a browse this is an ordinary, undoable preset change.
    if (! browseStart.isValid())
        return applyPreset (index);
    const auto& catalogue = presets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return;
    const auto& preset = catalogue[(size_t) index];
    // Inside a browse it writes without an undo entry; the entry from beginBrowse covers the whole
    // session.
    writeValues (preset);
    setIdentity (index, preset.name, preset.macroNames);
}

void CurrentSound::audition (const juce::ValueTree& userSound)
{
    const juce::ScopedLock sound (soundLock);
    // Outside a browse the user sound loads as an undoable step.
    if (! browseStart.isValid())
        return load (userSound);
    restore (userSound);
}

void CurrentSound::endBrowse (bool keep)
{
    const juce::ScopedLock sound (soundLock);
    if (! browseStart.isValid())
        return;
    const auto start = browseStart;
    browseStart = {};
    // isEquivalentTo compares the full content, so a browse that ended on its starting sound
    // counts as unchanged.
    const bool unchanged = keep && capture().isEquivalentTo (start);
    if (! keep)
        restore (start);
    // The entry the browse made, unless another change has come after it since.
    if ((! keep || unchanged) && ! history.empty() && history.back() == start)
    {
        history.pop_back();
        undoDepth = static_cast<int> (history.size());
    }
}

void CurrentSound::rename (const juce::String& newName)
{
    const juce::ScopedLock sound (soundLock);
    {
        const juce::ScopedLock lock (nameLock);
        // The same name changes nothing and leaves the factory index as it is.
        if (soundName == newName)
            return;
        soundName = newName;
        // A renamed sound no longer counts as a factory program. No undo entry is made.
        factoryIndex.store (-1);
    }
    ++changes;
}

void CurrentSound::pushUndo()
{
    // Callers hold soundLock. The entry is a full capture, tables included.
    history.push_back (capture());
    if (history.size() > kMaxUndo)
        history.erase (history.begin());
    undoDepth = static_cast<int> (history.size());
}

void CurrentSound::setIdentity (int index, const juce::String& name, const juce::String* macros)
{
    {
        const juce::ScopedLock lock (nameLock);
        factoryIndex.store (index);
        soundName = name;
        for (int k = 0; k < kNumMacros; ++k)
            macroNames[(size_t) k] = macros[k].isNotEmpty() ? macros[k] : "MAKRO " + juce::String (k + 1);
    }
    ++changes;
}

juce::ValueTree CurrentSound::capture() const
{
    auto state = parameters.copyState();
    const auto current = identity();
    // Identity goes in as properties that isSoundAttribute recognises, so restore reads it back
    // and does not keep it as unknown.
    state.setProperty ("preset", current.index, nullptr);
    state.setProperty ("namn", current.name, nullptr);
    for (int k = 0; k < kNumMacros; ++k)
        state.setProperty ("makronamn" + juce::String (k + 1), current.macroNames[(size_t) k], nullptr);

    std::array<OwnTableRecord, 2> own;
    {
        const juce::ScopedLock lock (nameLock);
        // Properties and children kept from the last restore are written back, so they survive a
        // save and load unchanged.
        for (int i = 0; i < unknownParts.getNumProperties(); ++i)
        {
            const auto name = unknownParts.getPropertyName (i);
            state.setProperty (name, unknownParts[name], nullptr);
        }
        for (const auto& part : unknownParts)
            state.appendChild (part.createCopy(), nullptr);
        own = ownTables;
    }
    // Outside the lock: a table's stored form is made the first time it is stored, which a
    // viewer reading the names should not wait for.
    for (int chamber = 0; chamber < 2; ++chamber)
        if (own[(size_t) chamber].holdsTable())
            state.appendChild (storedOwnTable (chamber, own[(size_t) chamber]), nullptr);
    return state;
}

// Lists the identity properties restore reads itself; every other top-level property is kept as
// unknown.
bool CurrentSound::isSoundAttribute (const juce::Identifier& name)
{
    if (name == juce::Identifier ("preset") || name == juce::Identifier ("namn"))
        return true;
    for (int k = 1; k <= kNumMacros; ++k)
        if (name.toString() == "makronamn" + juce::String (k))
            return true;
    return false;
}

void CurrentSound::restoreFromHost (const juce::ValueTree& sound)
{
    const juce::ScopedLock soundGuard (soundLock);
    // The host's state wins over a browse. The session ends without a revert, and a later
    // endBrowse does nothing.
    browseStart = {};
    restore (sound);
}

void CurrentSound::restore (const juce::ValueTree& sound)
{
    // The lock is reentrant, so callers that already hold soundLock may call this.
    const juce::ScopedLock soundGuard (soundLock);

    std::map<juce::String, float> stored;
    juce::ValueTree unknown ("UNKNOWN");
    std::array<juce::ValueTree, 2> tableElements;
    for (const auto& child : sound)
    {
        // A table for a chamber this build does not have is a newer build's, and kept as such.
        if (const int chamber = storedChamber (child); isStoredOwnTable (child) && chamber >= 0)
        {
            // Only the first stored table for each chamber is used; later ones for the same
            // chamber are dropped.
            if (! tableElements[(size_t) chamber].isValid())
                tableElements[(size_t) chamber] = child;
            continue;
        }
        // A PARAM child whose value does not parse is known but stores nothing, so its parameter
        // falls back to its default. If an id appears twice, the last one wins.
        const bool known = child.hasType ("PARAM") && parameters.getParameter (child["id"].toString()) != nullptr;
        if (! known)
            unknown.appendChild (child.createCopy(), nullptr);
        else if (const auto value = storedNumber (child["value"]); value.has_value())
            stored[child["id"].toString()] = static_cast<float> (*value);
    }
    for (int i = 0; i < sound.getNumProperties(); ++i)
        if (const auto name = sound.getPropertyName (i); ! isSoundAttribute (name))
            unknown.setProperty (name, sound[name], nullptr);

    // Every ranged parameter is set: one the sound does not mention goes to its default instead of
    // keeping the current value.
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const auto found = stored.find (ranged->paramID);
        const bool usable = found != stored.end() && std::isfinite (found->second);
        // A stored real value goes through normalisedFor; anything unusable uses the parameter's
        // default.
        const float normalised = usable ? tb::normalisedFor (*ranged, found->second) : ranged->getDefaultValue();
        // A value that is already there is left alone: going through a skewed range and back
        // would move it by a rounding step. A switch keeps the host's normalised value as it
        // was set, so one between its two steps reads as off yet is not there.
        if (usable && parameters.getRawParameterValue (ranged->paramID)->load() == found->second)
        {
            const bool switchBetweenSteps = dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr
                                            && ranged->getValue() != ranged->convertTo0to1 (found->second);
            if (! switchBetweenSteps)
                continue;
        }
        setWithGesture (*ranged, normalised);
    }

    // The index counts only as a whole number within the catalogue: 3 or "3" is kept, while 3.5,
    // -1 or the catalogue size make the sound a user sound (-1).
    const auto storedIndex = storedNumber (sound.getProperty ("preset"));
    const bool isFactorySound = storedIndex.has_value() && *storedIndex == std::floor (*storedIndex)
                                && *storedIndex >= 0.0 && *storedIndex < static_cast<double> (presets().size());
    juce::String macros[kNumMacros];
    for (int k = 0; k < kNumMacros; ++k)
        macros[k] = sound.getProperty ("makronamn" + juce::String (k + 1)).toString();
    std::array<bool, 2> lost {};
    for (int chamber = 0; chamber < 2; ++chamber)
    {
        const auto& element = tableElements[(size_t) chamber];
        // No stored table gives an empty record, which returns the chamber to its factory table.
        auto record = element.isValid() ? ownTableFrom (element) : OwnTableRecord {};
        // A damaged table leaves its chamber on its factory table; the rest of the sound loads.
        lost[(size_t) chamber] = element.isValid() && ! record.holdsTable();
        setOwnTable (chamber, std::move (record));
    }
    {
        // Unknown parts are replaced whole, so nothing from an earlier sound lingers.
        const juce::ScopedLock lock (nameLock);
        unknownParts = unknown;
        lostTables = lost;
    }
    setIdentity (isFactorySound ? static_cast<int> (*storedIndex) : -1, sound.getProperty ("namn").toString(), macros);
}

void CurrentSound::playOwnTablesThrough (OwnTableHandover& engine)
{
    const juce::ScopedLock sound (soundLock);
    // Both chambers' current tables are offered at once so the engine starts in step. After that,
    // setOwnTable offers each change.
    handover = &engine;
    for (int chamber = 0; chamber < 2; ++chamber)
        handover->offer (chamber, ownTables[(size_t) chamber].table);
}

bool CurrentSound::loadOwnTable (int chamber, const TableFrames& frames)
{
    if (chamber < 0 || chamber > 1)
        return false;
    // The record is built before locking, and bad frames return false with no undo entry.
    auto record = makeOwnTable (frames);
    if (! record.holdsTable())
        return false;
    const juce::ScopedLock sound (soundLock);
    pushUndo();
    setOwnTable (chamber, std::move (record));
    ++changes;
    return true;
}

// An own table is dropped as an undoable step before the factory table is chosen. The parameter
// change itself makes no separate undo entry.
void CurrentSound::chooseFactoryTable (int chamber, int table)
{
    if (chamber < 0 || chamber > 1)
        return;
    const juce::ScopedLock sound (soundLock);
    if (ownTable (chamber).holdsTable())
    {
        pushUndo();
        setOwnTable (chamber, {});
        ++changes;
    }
    if (auto* parameter = parameters.getParameter (chamber == 0 ? "a_tab" : "b_tab"))
        setWithGesture (*parameter, parameter->convertTo0to1 (static_cast<float> (table)));
}

OwnTableRecord CurrentSound::ownTable (int chamber) const
{
    const juce::ScopedLock lock (nameLock);
    // Returns a copy; a chamber outside 0..1 gives an empty record.
    return chamber >= 0 && chamber < 2 ? ownTables[(size_t) chamber] : OwnTableRecord {};
}

juce::String CurrentSound::tableProblem (int chamber) const
{
    const juce::ScopedLock lock (nameLock);
    const bool lost = chamber >= 0 && chamber < 2 && lostTables[(size_t) chamber];
    // The translated damaged-table message appears only while the lost flag is set.
    return lost ? sprak::tr ("Den sparade egna tabellen var skadad. Kammaren spelar sin fabrikstabell.") : juce::String();
}

// Callers hold soundLock. Records are written under nameLock for readers, but this method reads
// its own record without it.
void CurrentSound::setOwnTable (int chamber, OwnTableRecord record)
{
    auto& own = ownTables[(size_t) chamber];
    // Setting the table that is already there only clears the lost flag and offers nothing to the
    // engine.
    if (own.table == record.table)
    {
        const juce::ScopedLock lock (nameLock);
        lostTables[(size_t) chamber] = false;
        return;
    }
    if (own.holdsTable())
    {
        // Kept for a while, so that undo finds it built.
        recentTables.push_back (own);
        // Only the four most recently replaced tables are kept.
        if (recentTables.size() > 4)
            recentTables.erase (recentTables.begin());
    }
    // A copy is taken before the move, so the engine is offered the table that now sits in the
    // record.
    auto table = record.table;
    {
        const juce::ScopedLock lock (nameLock);
        own = std::move (record);
        lostTables[(size_t) chamber] = false;
    }
    if (handover != nullptr)
        handover->offer (chamber, std::move (table));
}

OwnTableRecord CurrentSound::ownTableFrom (const juce::ValueTree& element)
{
    // Reuses a built record that matches, from the current tables first and then the recent ones;
    // only when none matches is the element read anew.
    const auto sameAs = [&] (const OwnTableRecord& record) { return holdsSameTable (element, record); };
    for (const auto& own : ownTables)
        if (sameAs (own))
            return own;
    for (const auto& recent : recentTables)
        if (sameAs (recent))
            return recent;
    return readStoredOwnTable (element);
}
} // namespace tb
