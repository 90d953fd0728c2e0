#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

/** Swedish is the program's language; English comes from one fixed word list. */
namespace sprak
{
/** The word list: Swedish, English, pair after pair. */
extern const char* const kOrdlista[];
/** The about panel's story, in Swedish, in the pieces the panel lays out. */
extern const char* const kBerattelse[5];
extern const size_t kOrdlistaLength;

/** English is on (first use: on when the computer is not Swedish). */
bool& lage();

/** A language has been decided (by an editor or a switch). */
bool& laddat();

/** Swedish text → English text, built from the word list on first use. */
const std::unordered_map<std::string, const char*>& karta();

/** Whether the computer's language is Swedish: the current locale's language (LC_ALL, then
    LC_MESSAGES, then LANG), else the first of the preferred languages (LANGUAGE). */
bool svenskDator();

/** Decides the language from the stored choice, else from the computer (an editor does this
    before it builds its content). */
void bestamSprak();

/** The language button: the other language, stored at once. */
void vaxlaSprak();

/** The text in the current language: a whole text from the word list, or one whose trimmed
    form is in it with its surrounding white space kept; anything else unchanged. */
juce::String tr (const juce::String& text);

/** The same for a UTF-8 literal (juce::String would read a plain char literal as Latin-1). */
juce::String tr (const char* utf8);

/** Translates a whole component tree in place: button texts, labels, choice boxes, tooltips. */
void oversattAllt (juce::Component& component);
} // namespace sprak
