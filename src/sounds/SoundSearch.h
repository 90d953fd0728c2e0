#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <vector>

namespace tb
{
/** One sound a browser lists: a factory sound or a user sound file. */
struct SoundEntry
{
    int factoryIndex = -1; // −1: a user sound
    juce::File file;       // a user sound's file
    juce::String name;
    juce::String category; // a factory sound's, in Swedish; empty for a user sound
    std::array<juce::String, 8> macroNames;

    /** Name, category (Swedish and English) and macro names, folded for searching. */
    juce::String foldedName;
    juce::StringArray foldedFields;

    bool isMine() const noexcept { return factoryIndex < 0; }
};

/** Lower case without diacritics, for matching as a user types: "Ånga" → "anga", "Röst" →
    "rost". */
juce::String foldForSearch (const juce::String& text);

/** Fills an entry's folded fields from its name, category and macro names. */
void foldEntry (SoundEntry& entry);

/** An entry for factory sound index, folded. */
SoundEntry factoryEntry (int index);

/** An entry for a user sound file: its name and macro names from the file, folded. An entry
    with an empty name when the file holds no sound. */
SoundEntry userEntry (const juce::File& file);

/** Every factory sound in catalogue order. */
std::vector<SoundEntry> factoryEntries();

/** The order of rows that match equally well. */
enum class SoundOrder
{
    catalogue, // factory sounds by program number, then user sounds by file name
    name,
    category,
};

/** What a browser shows: the text typed and the chips chosen. */
struct SoundQuery
{
    juce::String text;
    juce::StringArray categories; // Swedish; any of them, or every category when empty
    bool favouritesOnly = false;
    bool mineOnly = false;
    bool factoryOnly = false;
    SoundOrder order = SoundOrder::catalogue;
};

/** The entries that match a query, as indices in the order a browser lists them. Every word of
    the text must be found in the name, the category (either language) or a macro name, case
    and diacritics aside. Names that start with the text come first, then names with a word
    that starts with it, then the rest; within each, the query's order, then the catalogue's.
    isFavourite tells favourites (for the "favourites" chip). */
std::vector<int> searchSounds (const std::vector<SoundEntry>& entries,
                               const SoundQuery& query,
                               const std::function<bool (const SoundEntry&)>& isFavourite = {});
} // namespace tb
