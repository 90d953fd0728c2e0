#pragma once

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "SavedState.h"
#include "UserSettings.h"
#include "sprak/Sprak.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// The framework's own message dispatch (the test thread is the message thread, and modal loops
// are compiled out), declared here to run timers and asynchronous calls in tests.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop for a while: timers, asynchronous calls, repaints. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {}
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** Runs the message loop until condition holds, or for at most deadline milliseconds; whether
    it held. What a message or a timer brings about is waited for, never a fixed time: on a
    loaded machine it only takes longer. */
template <typename Condition>
bool pumpUntil (Condition condition, int deadline = 10000)
{
    for (int waited = 0; waited < deadline && ! condition(); waited += 5)
        pumpMessages (5);
    return condition();
}

/** The processor's face with meters of the test's own, which it sets in place of the audio
    thread. */
struct MeterFace
{
    explicit MeterFace (KvarnelProcessor& processor)
        : face { processor.face().parameters, processor.face().sound, shown, processor.face().midiLearn,
                 processor.face().liveMidi, processor.face().portMidi, processor.face().tuning,
                 processor.face().mpe, processor.face().quality }
    {}

    tb::SynthMeters shown;
    tb::ProcessorFace face;
};

/** A home folder of the test's own, so that settings and user sounds never touch the real one;
    the language is chosen through the settings file, as a user's earlier choice would be. */
struct EditorFixture : ::testing::Test
{
    SavedEnvironment savedEnvironment { "HOME", "XDG_CONFIG_HOME" };
    SavedLanguage savedLanguage;

    void SetUp() override
    {
        home = juce::File::createTempFile ("kvarnel-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        storeLanguage ("sv");
    }

    void TearDown() override { home.deleteRecursively(); }

    static void storeLanguage (const juce::String& value)
    {
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        settings.setValue ("sprak", value);
        settings.saveIfNeeded();
    }

    static juce::String storedLanguage()
    {
        juce::PropertiesFile settings (tb::userSettingsFile(), tb::userSettingsOptions());
        return settings.getValue ("sprak");
    }

    juce::File musicFolder() const { return home.getChildFile ("Music/Ragnvolt/KVARNEL Presets"); }

    juce::File home;
};

/** The pixel at (x, y) of an image, for look checks. */
inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** A mouse event at a point of a component, as the framework would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& component,
                                      juce::Point<float> position,
                                      juce::ModifierKeys modifiers = {},
                                      int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             position,
             now,
             clicks,
             false };
}
