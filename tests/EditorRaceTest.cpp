// The editor opened and closed while the audio thread renders and a host thread changes
// programs. In the ThreadSanitizer build this proves the absence of data races; in the normal
// build it is a plain stress test.

#include "EditorHarness.h"
#include "StandaloneEditor.h"
#include "WavBytes.h"
#include "sounds/UserSounds.h"

#include <atomic>
#include <functional>
#include <thread>

namespace
{
/** An audio thread: renders blocks until stopped, a note starting every period blocks and all
    notes ending three quarters of a period later, and counts blocks and samples that are not
    finite. */
struct AudioThread
{
    AudioThread (KvarnelProcessor& processor, int blockSize, int period)
        : thread ([this, &processor, blockSize, period] {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              for (int n = 0; ! stopping; ++n)
              {
                  midi.clear();
                  if (n % period == 0)
                      midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, 0.8f), 0);
                  if (n % period == period * 3 / 4)
                      midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
                  processor.processBlock (buffer, midi);
                  for (int channel = 0; channel < 2; ++channel)
                      for (int i = 0; i < blockSize; ++i)
                          if (! std::isfinite (buffer.getSample (channel, i)))
                              ++nonFinite;
                  ++blocks;
              }
          })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread thread; // last: it starts once the counters exist
};

/** A host's thread: does one thing again and again, with a pause between, until stopped, and
    counts how often. */
struct HostThread
{
    HostThread (std::function<void (int)> act, int pauseMs)
        : thread ([this, act = std::move (act), pauseMs] {
              for (int i = 0; ! stopping; ++i)
              {
                  act (i);
                  ++rounds;
                  juce::Thread::sleep (pauseMs);
              }
          })
    {
    }

    ~HostThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> stopping { false };
    std::atomic<int> rounds { 0 };
    std::thread thread; // last: it starts once the counter exists
};
} // namespace

TEST_F (EditorFixture, OpenAndCloseWhileAudioRendersAndProgramsChange)
{
    KvarnelProcessor processor;
    constexpr int kBlock = 256;
    processor.setRateAndBufferSizeDetails (48000.0, kBlock);
    processor.prepareToPlay (48000.0, kBlock);

    AudioThread audio (processor, kBlock, 40);
    HostThread programChanges ([&] (int i) { processor.setCurrentProgram ((i * 37) % processor.getNumPrograms()); }, 7);

    for (int round = 0; round < 6; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        editor->addToDesktop (0);
        pumpMessages (150);
        editor.reset();
        pumpMessages (20);
    }
    audio.stop();
    programChanges.stop();

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (programChanges.rounds.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);

    // With the other threads quiet, a new editor shows the sound the host chose last.
    KvarnelEditor editor (processor.face());
    EXPECT_EQ (editor.content->soundBox.getSelectedId(), processor.getCurrentProgram() + 1);
}

TEST_F (EditorFixture, OwnTablesTuningsAndZonesChangeWhileAudioRendersAndTheHostRestoresStates)
{
    KvarnelProcessor processor;
    constexpr int kBlock = 128;
    processor.setRateAndBufferSizeDetails (48000.0, kBlock);
    processor.prepareToPlay (48000.0, kBlock);

    // Two states to restore: one with an own table in chamber B, one without.
    juce::MemoryBlock plain, withTable;
    processor.getStateInformation (plain);
    ASSERT_TRUE (processor.face().sound.loadOwnTable (1, { "b.wav", 1024, 9, sweptSaw (1024, 9) }));
    processor.face().quality.choose (tb::QualityChoice::high);
    processor.getStateInformation (withTable);

    AudioThread audio (processor, kBlock, 20);
    HostThread restores (
        [&] (int i) {
            const auto& state = i % 2 == 0 ? withTable : plain;
            processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        },
        5);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (0);
    for (int round = 0; round < 12; ++round)
    {
        const int size = 256 << (round % 5);
        ASSERT_TRUE (processor.face().sound.loadOwnTable (round % 2, { "a.wav", size, 1 + round, sweptSaw (size, 1 + round) }));
        // The playing panel's settings change meanwhile, as the host's restores do.
        EXPECT_EQ (processor.face().tuning.set (round % 3 == 0 ? tb::Tuning {} : tb::Tuning { "t.scl", "t\n2\n500.0\n1200.0\n", {}, {} }), "");
        processor.face().mpe.store (round % 2 == 0 ? tb::MpeZones {} : tb::MpeZones { true, 7, 5, 48.0f, 24.0f });
        processor.face().quality.choose (static_cast<tb::QualityChoice> (round % tb::kNumQualityChoices));
        processor.setNonRealtime (round % 4 < 2);
        pumpMessages (30);
        if (round % 3 == 2)
            processor.face().sound.undo();
    }
    audio.stop();
    restores.stop();
    editor.reset();

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (restores.rounds.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}

TEST_F (EditorFixture, StandaloneKeysPlayWhileAudioRenders)
{
    // The keyboards' notes cross from the message thread to the audio thread in their queue.
    KvarnelProcessor processor;
    constexpr int kBlock = 128;
    processor.setRateAndBufferSizeDetails (48000.0, kBlock);
    processor.prepareToPlay (48000.0, kBlock);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        while (! stop)
            processor.processBlock (buffer, midi);
    });

    {
        StandaloneEditor editor (processor.face());
        const juce::String keys ("AWSEDFTGYHUJKOLPZX");
        for (int i = 0; i < 600; ++i)
        {
            editor.computerKeys.press (keys[i % keys.length()]);
            if (i % 5 == 4)
                editor.computerKeys.releaseAll();
            if (i % 50 == 0)
                juce::Thread::sleep (1);
        }
        editor.computerKeys.releaseAll();
        juce::Thread::sleep (20); // the audio thread empties the queue
    }
    stop = true;
    audio.join();

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.engine().heldNotes.empty());
}

TEST_F (EditorFixture, TheBrowserAuditionsWhileAudioRendersAndItsFolderIsRead)
{
    KvarnelProcessor processor;
    constexpr int kBlock = 128;
    processor.setRateAndBufferSizeDetails (48000.0, kBlock);
    processor.prepareToPlay (48000.0, kBlock);
    musicFolder().createDirectory();
    for (int i = 0; i < 40; ++i)
    {
        processor.face().sound.applyPreset (i * 7);
        ASSERT_TRUE (tb::saveUserSound (processor.face().sound, "Egen " + juce::String (i), musicFolder()).existsAsFile());
    }

    AudioThread audio (processor, kBlock, 20);
    HostThread programChanges ([&] (int i) { processor.setCurrentProgram ((i * 53) % processor.getNumPrograms()); }, 11);

    // Off the desktop: nothing is painted, which under ThreadSanitizer would take minutes.
    KvarnelEditor editor (processor.face());
    auto& browser = editor.content->browser;
    for (int round = 0; round < 3; ++round)
    {
        // Opened, each time listing the folder anew on its own thread while rows are auditioned.
        browser.open();
        for (int step = 0; step < 12; ++step)
        {
            browser.list.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
            pumpMessages (4);
        }
        EXPECT_TRUE (pumpUntil ([&] { return browser.listingFinished(); }, 60000));
        browser.list.keyPressed (juce::KeyPress (juce::KeyPress::endKey)); // the user's sounds come last
        const auto* last = browser.entryAt (browser.list.getSelectedRow());
        EXPECT_TRUE (last != nullptr && last->isMine());
        pumpMessages (10);
        browser.close (round % 2 == 0);
    }
    audio.stop();
    programChanges.stop();

    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_GT (programChanges.rounds.load(), 0);
    EXPECT_EQ (audio.nonFinite.load(), 0);
}
