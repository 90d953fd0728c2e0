// Many instances in one process, as a host with a full session holds them: two threads create,
// prepare, render and destroy instances in a random order while others render, and a host
// thread restores saved states into those that play. In the ThreadSanitizer build this proves
// the instances share nothing unguarded (the wavetable bank above all).

#include "PluginProcessor.h"
#include "engine/TableBank.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <random>
#include <thread>

namespace
{
constexpr int kInstances = 32;
constexpr int kChurned = 8; // the first 8 come and go; the other 24 play throughout
constexpr int kBlock = 256;

void renderBlocks (KvarnelProcessor& processor, int count, int note, std::atomic<int>& nonFinite)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < count; ++b)
    {
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 3);
        if (b == count - 1)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 5);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    ++nonFinite;
    }
}

std::unique_ptr<KvarnelProcessor> preparedProcessor (double rate)
{
    auto processor = std::make_unique<KvarnelProcessor>();
    processor->setRateAndBufferSizeDetails (rate, kBlock);
    processor->prepareToPlay (rate, kBlock);
    return processor;
}
} // namespace

TEST (ManyInstances, ComeAndGoWhileOthersPlayAndStatesAreRestored)
{
    std::array<std::unique_ptr<KvarnelProcessor>, kInstances> instances;
    for (int i = kChurned; i < kInstances; ++i)
        instances[(size_t) i] = preparedProcessor (i % 2 == 0 ? 48000.0 : 44100.0);
    // Whoever else holds the bank (a test harness of this process) still does at the end.
    std::weak_ptr<const tb::TableBank> bank = instances[kChurned]->engine().bank;
    const auto otherHolders = bank.use_count() - (kInstances - kChurned);

    // States to restore: two sounds saved by the instances themselves.
    std::array<juce::MemoryBlock, 2> states;
    for (size_t s = 0; s < states.size(); ++s)
    {
        KvarnelProcessor source;
        source.setCurrentProgram (static_cast<int> (40 + 100 * s));
        source.getStateInformation (states[s]);
    }

    std::atomic<bool> churnDone { false };
    std::atomic<int> nonFinite { 0 }, created { 0 }, restored { 0 }, sameBank { 0 };
    const auto* firstBank = instances[kChurned]->engine().bank.get();

    auto churn = [&] (int first, unsigned seed) {
        std::mt19937 random (seed);
        for (int step = 0; step < 60; ++step)
        {
            auto& slot = instances[(size_t) (first + (int) (random() % (kChurned / 2)))];
            if (slot == nullptr)
            {
                slot = preparedProcessor (random() % 2 == 0 ? 48000.0 : 96000.0);
                ++created;
                sameBank += slot->engine().bank.get() == firstBank ? 1 : 0;
            }
            else if (random() % 3 == 0)
                slot.reset();
            else
                renderBlocks (*slot, 4, 48 + (int) (random() % 24), nonFinite);
        }
        for (int i = first; i < first + kChurned / 2; ++i)
            instances[(size_t) i].reset();
    };
    // Each player is the audio thread of its instances; the host thread restores into them as
    // they play.
    auto play = [&] (int first, int last) {
        for (int round = 0; ! churnDone; ++round)
            for (int i = first; i < last; ++i)
                renderBlocks (*instances[(size_t) i], 2, 36 + (i + round) % 36, nonFinite);
    };
    std::thread churnA (churn, 0, 1u), churnB (churn, kChurned / 2, 2u);
    std::thread playA (play, kChurned, kChurned + 12), playB (play, kChurned + 12, kInstances);
    std::thread host ([&] {
        for (int n = 0; ! churnDone; ++n)
        {
            const auto i = (size_t) (kChurned + n % (kInstances - kChurned));
            const auto& state = states[(size_t) n % states.size()];
            instances[i]->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            juce::MemoryBlock written;
            instances[i]->getStateInformation (written);
            ++restored;
        }
    });
    churnA.join();
    churnB.join();
    churnDone = true;
    playA.join();
    playB.join();
    host.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (created.load(), 0);
    EXPECT_EQ (sameBank.load(), created.load()) << "every instance shares the one bank";
    EXPECT_GT (restored.load(), 0);

    for (auto& instance : instances)
        instance.reset();
    EXPECT_EQ (bank.use_count(), otherHolders) << "the last instance lets the bank go";
}
