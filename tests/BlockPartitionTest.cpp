#include "HostBlocks.h"
#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLatency = 64; // the limiter's look-ahead

void set (KvarnelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.face().parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Sets patch-bay slot (1 … 16) to route source to destination by amount. */
void route (KvarnelProcessor& processor, int slot, int source, int destination, float amount)
{
    const auto prefix = "m" + juce::String (slot) + "_";
    set (processor, prefix + "kalla", static_cast<float> (source));
    set (processor, prefix + "mal", static_cast<float> (destination));
    set (processor, prefix + "mangd", amount);
}

/** A sound gated by the step sequencer at 1/16: even steps silent, odd steps sounding. */
void gateBySequencer (KvarnelProcessor& processor)
{
    set (processor, "steg_len", 16.0f);
    set (processor, "steg_takt", 2.0f); // 1/16
    set (processor, "steg_glid", 0.0f);
    for (int n = 1; n <= 16; ++n)
        set (processor, "steg_" + juce::String (n), n % 2 == 1 ? 1.0f : 0.0f);
    route (processor, 1, tb::srcStepSequencer, tb::dstGain, -1.0f);
}

/** Everything that moves at the control rate at once: the sequencer, both global LFOs, the
    effects' modulation, glide, a per-voice LFO and the chorus. */
void everythingMoves (KvarnelProcessor& processor)
{
    gateBySequencer (processor);
    set (processor, "steg_glid", 0.3f);
    route (processor, 2, tb::srcLfo1, tb::dstF1Cutoff, 0.4f);
    route (processor, 3, tb::srcLfo2, tb::dstChorus, 0.3f);
    route (processor, 4, tb::srcModWheel, tb::dstDelay, 0.5f);
    route (processor, 5, tb::srcEnv2, tb::dstAPosition, 0.7f);
    set (processor, "lfo2_synk", 0.0f); // free running
    set (processor, "lfo2_hast", 3.7f);
    set (processor, "ch_mix", 0.4f);
    set (processor, "dl_mix", 0.2f);
    set (processor, "glid", 0.2f);
    set (processor, "a_uni", 3.0f);
}

struct Render
{
    std::vector<float> left, right;
};

/** Notes, a bend and a controller at sample times that fall inside blocks of every size. */
Render render (const std::function<void (KvarnelProcessor&)>& patch, int blockSize, std::vector<int> cycle = {}, double seconds = 1.5)
{
    KvarnelProcessor processor;
    OfflineRender offline (processor, { kRate, blockSize, 120.0, std::move (cycle) });
    patch (processor);
    const auto at = [] (int sample) { return sample / kRate; };
    offline.addEvent (at (0), juce::MidiMessage::noteOn (1, 45, static_cast<juce::uint8> (100)));
    offline.addEvent (at (1237), juce::MidiMessage::noteOn (1, 52, static_cast<juce::uint8> (90)));
    offline.addEvent (at (20011), juce::MidiMessage::pitchWheel (1, 11000));
    offline.addEvent (at (30003), juce::MidiMessage::controllerEvent (1, 1, 90));
    offline.addEvent (at (40001), juce::MidiMessage::noteOff (1, 52));
    offline.addEvent (at (40001), juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (110)));
    offline.addEvent (at (61111), juce::MidiMessage::noteOff (1, 45));
    Render result;
    offline.run (seconds, [&] (const juce::AudioBuffer<float>& block, int n) {
        result.left.insert (result.left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        result.right.insert (result.right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
        return true;
    });
    return result;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return i;
    return a.size() == b.size() ? a.size() : std::min (a.size(), b.size());
}
} // namespace

TEST (BlockPartition, RendersAreTheSameWhateverBlocksTheHostCuts)
{
    const auto reference = render (everythingMoves, 64);
    ASSERT_EQ (reference.left.size(), 72000u);
    float peak = 0.0f;
    for (float x : reference.left)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.05f) << "the patch sounds";

    for (const auto& partition : hostBlockPartitions (64))
    {
        const auto other = render (everythingMoves, partition.blockSize, partition.cycle);
        EXPECT_EQ (firstDifference (other.left, reference.left), reference.left.size()) << "blocks of " << partition.name;
        EXPECT_EQ (firstDifference (other.right, reference.right), reference.right.size()) << "blocks of " << partition.name;
    }
}

TEST (BlockPartition, TheSequencerKeepsTimeInLargeBlocks)
{
    // 120 BPM, 1/16: a step every 0.125 s, 6000 samples. Odd steps sound, even steps are
    // silent; each sounding step begins within one control step (64 samples) of its time,
    // after the output's latency.
    const auto result = render (gateBySequencer, 4096, {}, 2.0);
    constexpr int kStep = 6000;
    constexpr int kControlStep = 64;
    int checked = 0;
    for (int step = 1; step * kStep + kStep < static_cast<int> (result.left.size()); step += 2)
    {
        const int due = step * kStep + kLatency;
        int onset = -1;
        for (int i = due - kStep / 2; i < due + kStep / 2; ++i)
            if (std::abs (result.left[(size_t) i]) > 0.01f)
            {
                onset = i;
                break;
            }
        EXPECT_GE (onset, due) << "step " << step;
        EXPECT_LT (onset, due + kControlStep + 8) << "step " << step; // a few samples to rise past the threshold
        // And the step after it is silent again on time.
        const int end = due + kStep + kControlStep + 100;
        float after = 0.0f;
        for (int i = end; i < end + 200; ++i)
            after = std::max (after, std::abs (result.left[(size_t) i]));
        EXPECT_LT (after, 1e-3f) << "step " << step + 1;
        ++checked;
    }
    EXPECT_GE (checked, 7);
}
