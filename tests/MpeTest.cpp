// MPE: per-note bend, pressure and slide on member channels, measured from renders; and with
// MPE off, every channel alike, as before.

#include "ParameterTable.h"
#include "Pitch.h"
#include "PluginProcessor.h"
#include "engine/Modulation.h"

#include <gtest/gtest.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

void set (KvarnelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.face().parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A plain sine in chamber A, so that two notes' pitches can be read from one render. */
void playOneSine (KvarnelProcessor& processor)
{
    playOnePlainSaw (processor);
    std::vector<float> sine (2048);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 2048.0));
    ASSERT_TRUE (processor.face().sound.loadOwnTable (0, { "sinus.wav", 2048, 1, sine }));
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
}

/** A registered parameter's value on a channel (1 … 16): MSB 0, the parameter's LSB, data. */
void addRegisteredParameter (juce::MidiBuffer& midi, int channel, int parameter, int value)
{
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 101, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 100, parameter), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 6, value), 0);
}

std::vector<float> render (KvarnelProcessor& processor, const juce::MidiBuffer& midi) { return renderLeft (processor, midi); }

double centsOff (const std::vector<float>& signal, double expected)
{
    return 1200.0 * std::log2 (measuredFrequency (signal, kRate, expected) / expected);
}

double hz (double note) { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }

/** How strong the tone at frequency is in a signal. */
double level (const std::vector<float>& signal, double frequency)
{
    return std::abs (amplitudeAt (signal, 0, signal.size() / 2, frequency, kRate));
}
} // namespace

TEST (Mpe, MemberChannelsBendTheirOwnNotesAndTheManagerBendsThemAll)
{
    KvarnelProcessor processor;
    playOneSine (processor);
    juce::MidiBuffer midi;
    addRegisteredParameter (midi, 1, 6, 15); // the lower zone, 15 members
    midi.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::noteOn (3, 69, (juce::uint8) 100), 1);
    // 512 of 8192 is a sixteenth of the range: 3 semitones of 48, up on one channel, down on the other.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 512), 2);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 8192 - 512), 2);
    auto played = render (processor, midi);
    EXPECT_TRUE (processor.face().mpe.on.load()) << "the configuration message turns MPE on";
    EXPECT_LT (std::abs (centsOff (played, hz (60))), 0.1);
    EXPECT_LT (std::abs (centsOff (played, hz (66))), 0.1);

    // RPN 0 on a member: the zone's members now bend over 24 semitones.
    midi.clear();
    addRegisteredParameter (midi, 2, 0, 24);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 512), 1);
    played = render (processor, midi);
    EXPECT_EQ (processor.face().mpe.lowerRange.load(), 24.0f);
    EXPECT_LT (std::abs (centsOff (played, hz (58.5))), 0.1);
    EXPECT_LT (std::abs (centsOff (played, hz (67.5))), 0.1);

    // The manager channel bends both, with the sound's own range (2 semitones: half is one).
    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 4096), 0);
    played = render (processor, midi);
    EXPECT_LT (std::abs (centsOff (played, hz (59.5))), 0.1);
    EXPECT_LT (std::abs (centsOff (played, hz (68.5))), 0.1);

    // A note-off ends the note of its own channel only, though another channel plays the key.
    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192), 0);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 8192), 0);
    midi.addEvent (juce::MidiMessage::noteOn (4, 57, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (2, 57), 1);
    midi.addEvent (juce::MidiMessage::noteOff (3, 69), 1);
    set (processor, "amp_r", 0.001f);
    played = render (processor, midi);
    EXPECT_GT (level (played, hz (57)), 100.0 * level (played, hz (69)));
    EXPECT_LT (std::abs (centsOff (played, hz (57))), 0.1);
}

TEST (Mpe, PressureOnAMemberOpensOnlyThatNotesFilterAndSlideIsItsModWheel)
{
    KvarnelProcessor processor;
    playOneSine (processor);
    // Filter 1 nearly closed, opened by pressure (5 octaves at full), then by the mod wheel;
    // quiet enough that the output's limiter never acts, so one note cannot change the other.
    set (processor, "master", -24.0f);
    set (processor, "f1_frek", 0.05f);
    set (processor, "f1_key", 0.0f);
    set (processor, tb::mid (0, "kalla"), static_cast<float> (tb::srcPressure));
    set (processor, tb::mid (0, "mal"), static_cast<float> (tb::dstF1Cutoff));
    set (processor, tb::mid (0, "mangd"), 1.0f);
    set (processor, tb::mid (1, "kalla"), static_cast<float> (tb::srcModWheel));
    set (processor, tb::mid (1, "mal"), static_cast<float> (tb::dstF1Cutoff));
    set (processor, tb::mid (1, "mangd"), 1.0f);

    juce::MidiBuffer midi;
    addRegisteredParameter (midi, 16, 6, 7); // the upper zone, members 15 … 9
    midi.addEvent (juce::MidiMessage::noteOn (15, 64, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::noteOn (14, 71, (juce::uint8) 100), 1);
    const auto closed = render (processor, midi);

    midi.clear();
    midi.addEvent (juce::MidiMessage::channelPressureChange (15, 127), 0);
    const auto pressed = render (processor, midi);
    // The pressed note opens by tens of decibels; the other stays within the little the open
    // one's stronger tone leaks into the measurement.
    EXPECT_GT (level (pressed, hz (64)), 30.0 * level (closed, hz (64))) << "the pressed note opens";
    EXPECT_NEAR (level (pressed, hz (71)), level (closed, hz (71)), 0.15 * level (closed, hz (71))) << "the other stays";

    // Slide (controller 74) on the other member is its mod wheel.
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (14, 74, 127), 0);
    const auto slid = render (processor, midi);
    EXPECT_GT (level (slid, hz (71)), 10.0 * level (closed, hz (71)));

    // The manager's pressure reaches every note of its zone.
    midi.clear();
    midi.addEvent (juce::MidiMessage::channelPressureChange (15, 0), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (14, 74, 0), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (16, 127), 0);
    const auto managed = render (processor, midi);
    EXPECT_GT (level (managed, hz (64)), 10.0 * level (closed, hz (64)));
    EXPECT_GT (level (managed, hz (71)), 10.0 * level (closed, hz (71)));
}

TEST (Mpe, OffEveryChannelIsAlikeAndAProjectKeepsTheZones)
{
    // The same performance on sixteen channels and on channel 1 alone: with MPE off, one sound.
    const auto perform = [] (bool spread) {
        KvarnelProcessor processor;
        processor.face().sound.applyPreset (61);
        processor.setRateAndBufferSizeDetails (kRate, 256);
        processor.prepareToPlay (kRate, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> out;
        for (int b = 0; b < 120; ++b)
        {
            juce::MidiBuffer midi;
            const int channel = spread ? 1 + b % 16 : 1;
            if (b % 12 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (channel, 48 + b % 24, (juce::uint8) 100), 3);
            if (b % 12 == 8)
                midi.addEvent (juce::MidiMessage::noteOff (spread ? 1 + (b - 8) % 16 : 1, 48 + (b - 8) % 24), 5);
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + 40 * (b % 50)), 7);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, b % 128), 9);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, b % 128), 11);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, b % 30 < 15 ? 127 : 0), 13);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }
        EXPECT_FALSE (processor.face().mpe.on.load());
        return out;
    };
    const auto alone = perform (false);
    EXPECT_TRUE (alone == perform (true));

    // The zones and the range go with the project; a project without them is MPE off, and off
    // adds nothing to a state.
    KvarnelProcessor first;
    juce::MemoryBlock off;
    first.getStateInformation (off);
    first.face().mpe.store ({ true, 5, 3, 36.0f, 12.0f });
    juce::MemoryBlock on;
    first.getStateInformation (on);
    KvarnelProcessor second;
    second.setStateInformation (on.getData(), static_cast<int> (on.getSize()));
    const auto zones = second.face().mpe.load();
    EXPECT_TRUE (zones.on);
    EXPECT_EQ (zones.lowerMembers, 5);
    EXPECT_EQ (zones.upperMembers, 3);
    EXPECT_EQ (zones.lowerRange, 36.0f);
    EXPECT_EQ (zones.upperRange, 12.0f);
    second.setStateInformation (off.getData(), static_cast<int> (off.getSize()));
    EXPECT_FALSE (second.face().mpe.load().on);
    juce::MemoryBlock again;
    second.getStateInformation (again);
    EXPECT_EQ (again, off);
}

TEST (Mpe, EachZoneHasItsOwnPedalAndMonoFollowsTheNewestNotesChannel)
{
    KvarnelProcessor processor;
    playOneSine (processor);
    set (processor, "amp_r", 0.001f);
    juce::MidiBuffer midi;
    addRegisteredParameter (midi, 1, 6, 7);  // lower zone: channels 2 … 8
    addRegisteredParameter (midi, 16, 6, 7); // upper zone: channels 9 … 15
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 1); // the lower zone's pedal
    midi.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 2);
    midi.addEvent (juce::MidiMessage::noteOn (15, 69, (juce::uint8) 100), 2);
    midi.addEvent (juce::MidiMessage::noteOff (2, 57), 3);
    midi.addEvent (juce::MidiMessage::noteOff (15, 69), 3);
    const auto held = render (processor, midi);
    EXPECT_GT (level (held, hz (57)), 100.0 * level (held, hz (69))) << "only the lower zone's note is held";

    // MONO: the newest note plays, bent by its own channel; the older channel's bend does nothing.
    set (processor, "rostlage", 1.0f);
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 1);
    midi.addEvent (juce::MidiMessage::noteOn (4, 64, (juce::uint8) 100), 2);
    midi.addEvent (juce::MidiMessage::pitchWheel (3, 8192 - 512), 3);
    midi.addEvent (juce::MidiMessage::pitchWheel (4, 8192 + 512), 3);
    auto played = render (processor, midi);
    EXPECT_LT (std::abs (centsOff (played, hz (67))), 0.1);
    // Its key up, the older key sounds again with its own channel's bend.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (4, 64), 0);
    played = render (processor, midi);
    EXPECT_LT (std::abs (centsOff (played, hz (57))), 0.1);
}

TEST (Mpe, TurningMpeOffOrOnLetsGoOfTheKeysHeldSoNoneHangs)
{
    KvarnelProcessor processor;
    playOneSine (processor);
    set (processor, "amp_r", 0.001f);
    juce::MidiBuffer midi;
    addRegisteredParameter (midi, 1, 6, 15);
    midi.addEvent (juce::MidiMessage::noteOn (2, 57, (juce::uint8) 100), 1);
    EXPECT_GT (level (render (processor, midi), hz (57)), 1.0);

    // Off from the panel while the key is down; its key-up, on its channel, comes after.
    processor.face().mpe.store ({});
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (2, 57), 0);
    EXPECT_LT (level (render (processor, midi), hz (57)), 1e-3);

    // And on again, by the configuration message, with a key down on channel 1.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    addRegisteredParameter (midi, 1, 6, 15);
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 1);
    EXPECT_LT (level (render (processor, midi), hz (64)), 1e-3);
}
