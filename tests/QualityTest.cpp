/*
 * Measures what tb::Quality::high changes: aliasing on single tables and phase-modulated sounds,
 * factory-sound levels and pitch, the switch made by the host's offline flag, and how the choice
 * is kept in project state. measure, preparedIn, renderAcrossTheFlag and rmsDb are shared by the
 * tests below. preparedIn fixes the rate at 48 kHz and chooses the quality before prepareToPlay.
 * Going by the limits the tests set, a lower figure from measure means less aliasing.
 */
#include "Aliasing.h"
#include "Pitch.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
double measure (const tb::Params& p, double rate, int note, tb::Quality quality)
{
    // Renders one second of p at rate through oneSecondOf and rates it against the note's own
    // frequency. The tests read the result as decibels, lower being cleaner.
    return nonHarmonicDb (oneSecondOf (p, rate, note, quality), rate, noteFrequency (note));
}

tb::Params phaseModulated()
{
    // The saw table at position 0, as in the plain tests, with nav_a, b_till_a and b_tab set on
    // top.
    auto p = plainChamber (tb::tableSawBlade, 0.0f);
    p.nav_a = 0.5f;
    p.b_till_a = 0.3f;
    p.b_tab = tb::tableSawBlade;
    return p;
}

/** A processor in a quality, prepared at 48 kHz. */
std::unique_ptr<KvarnelProcessor> preparedIn (tb::QualityChoice choice, int blockSize)
{
    auto processor = std::make_unique<KvarnelProcessor>();
    processor->setRateAndBufferSizeDetails (48000.0, blockSize);
    // The choice is made after the rate details and before prepareToPlay, so prepareToPlay runs
    // with the chosen quality already set.
    processor->face().quality.choose (choice);
    processor->prepareToPlay (48000.0, blockSize);
    return processor;
}

/** Blocks of a processor's left channel, rendered in blocks of 480, the host's offline flag set
    from block offlineFrom on. */
std::vector<float> renderAcrossTheFlag (tb::QualityChoice choice, int blocks, int offlineFrom)
{
    auto processor = preparedIn (choice, 480);
    playOnePlainSaw (*processor);
    juce::MidiBuffer midi;
    // One note-on at sample 0 of the first block only; midi is cleared after each block, so later
    // blocks carry no events.
    midi.addEvent (juce::MidiMessage::noteOn (1, 96, static_cast<juce::uint8> (100)), 0);
    juce::AudioBuffer<float> buffer (2, 480);
    std::vector<float> left;
    for (int b = 0; b < blocks; ++b)
    {
        // The flag changes only at block boundaries, from block offlineFrom on.
        processor->setNonRealtime (b >= offlineFrom);
        processor->processBlock (buffer, midi);
        midi.clear();
        // Collects 480 left-channel samples per block, so 40 blocks give 19200.
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 480);
    }
    return left;
}

double rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += audio.getSample (ch, i) * audio.getSample (ch, i);
    // Mean square over all channels and samples, in dB. The 1e-30 floors silence at −300 dB
    // instead of minus infinity. A constant 0.5 gives 10·log10(0.25) ≈ −6.02 dB.
    return 10.0 * std::log10 (sum / (audio.getNumChannels() * audio.getNumSamples()) + 1e-30);
}
} // namespace

// Each figure may drift by 0.3 dB; these checks tie measure to the standard quality's known
// results.
TEST (Quality, TheMeasureFindsTodaysAliasingInTheStandardQuality)
{
    // Figures measured on the plain saw at 48 kHz before the high quality existed.
    for (const auto& [note, expected] : { std::pair { 48, -52.9 }, { 72, -46.7 }, { 96, -40.1 }, { 108, -52.3 } })
        EXPECT_NEAR (measure (plainChamber (tb::tableSawBlade, 0.0f), 48000.0, note, tb::Quality::standard), expected, 0.3)
            << "note " << note;
}

TEST (Quality, HighKeepsAliasingNinetyDecibelsDown)
{
    struct Case
    {
        int table;
        float position;
        int note;
    };
    // Low, middle and high notes; KAOS at position 0 repeats four times a cycle, so its notes
    // stay where its lowest partial lies in the band.
    const Case cases[] = { { tb::tableSawBlade, 0.0f, 36 },  { tb::tableSawBlade, 0.0f, 84 }, { tb::tableSawBlade, 0.0f, 118 },
                           { tb::tablePulse, 1.0f, 60 },     { tb::tablePulse, 1.0f, 100 },   { tb::tableReed, 0.5f, 72 },
                           { tb::tableReed, 0.5f, 110 },     { tb::tableChaos, 0.0f, 48 },    { tb::tableChaos, 0.0f, 84 } };
    // Nine cases at three rates make 27 measurements, each of which must be −90 or below.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
            EXPECT_LE (measure (plainChamber (c.table, c.position), rate, c.note, tb::Quality::high), -90.0)
                << "table " << c.table << ", note " << c.note << ", " << rate << " Hz";
}

TEST (Quality, HighReadsOwnTablesAsCleanly)
{
    // A rising ramp of 2048 samples, band-limited as a loaded WAV table is.
    std::vector<float> ramp (2048);
    // i = 0 gives −1 and i = 2047 gives 2·2047/2048 − 1 ≈ 0.999, so the ramp never reaches +1.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 2.0f * static_cast<float> (i) / 2048.0f - 1.0f;
    const auto own = tb::bandLimit (ramp.data(), 2048, 1);
    ASSERT_NE (own, nullptr);
    for (int note : { 48, 96 })
    {
        const auto measureOwn = [&] (tb::Quality quality) {
            // Table 0 with own passed to oneSecondOf. The standard reading must stay above −60,
            // proving there is aliasing to remove, while high must reach −90 or below.
            return nonHarmonicDb (oneSecondOf (plainChamber (0, 0.0f), 48000.0, note, quality, own), 48000.0, noteFrequency (note));
        };
        EXPECT_GT (measureOwn (tb::Quality::standard), -60.0) << "note " << note;
        EXPECT_LE (measureOwn (tb::Quality::high), -90.0) << "note " << note;
    }
}

TEST (Quality, HighTakesTwentyDecibelsOffPhaseModulationsAliasing)
{
    for (int note : { 60, 84, 100 })
    {
        const double standard = measure (phaseModulated(), 48000.0, note, tb::Quality::standard);
        const double high = measure (phaseModulated(), 48000.0, note, tb::Quality::high);
        // For each note, high must come in at least 20 dB below the standard figure.
        EXPECT_LE (high, standard - 20.0) << "note " << note;
    }
}

TEST (Quality, HighKeepsTheFactorySoundsLevelsAndPitch)
{
    // Every 25th factory sound, a chord for a second in each quality.
    for (int program = 0; program < 297; program += 25)
    {
        // One level for each quality; the test covers programs 0, 25, … 275, twelve sounds in all.
        double level[2] {};
        for (int q = 0; q < 2; ++q)
        {
            auto processor = preparedIn (q == 0 ? tb::QualityChoice::standard : tb::QualityChoice::high, 512);
            processor->setCurrentProgram (program);
            juce::MidiBuffer midi;
            for (int note : { 48, 60, 67, 76 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
            // 94 blocks of 512 make 48128 samples, just over one second at 48 kHz.
            juce::AudioBuffer<float> buffer (2, 512), all (2, 512 * 94);
            for (int b = 0; b < 94; ++b)
            {
                processor->processBlock (buffer, midi);
                midi.clear();
                for (int ch = 0; ch < 2; ++ch)
                    all.copyFrom (ch, b * 512, buffer, ch, 0, 512);
            }
            level[q] = rmsDb (all);
        }
        // The high quality's level must stay within 0.5 dB of the standard one.
        EXPECT_NEAR (level[1], level[0], 0.5) << "program " << program;
    }

    // The same pitch to a hundredth of a cent.
    double frequency[2] {};
    for (int q = 0; q < 2; ++q)
    {
        auto processor = preparedIn (q == 0 ? tb::QualityChoice::standard : tb::QualityChoice::high, 480);
        playOnePlainSaw (*processor);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, static_cast<juce::uint8> (100)), 0);
        // Note 57 is measured with 220 Hz given as its expected frequency.
        frequency[q] = measuredFrequency (renderLeft (*processor, midi), 48000.0, 220.0);
    }
    // 1200·log2 of the ratio gives cents; 0.01 cent is a frequency ratio of about 1.0000058.
    EXPECT_NEAR (1200.0 * std::log2 (frequency[1] / frequency[0]), 0.0, 0.01);
}

TEST (Quality, HighWhenRenderingFollowsTheOfflineFlagWithoutAClick)
{
    constexpr int kBlocks = 40, kSwitch = 10;
    const auto standard = renderAcrossTheFlag (tb::QualityChoice::standard, kBlocks, kSwitch);
    const auto high = renderAcrossTheFlag (tb::QualityChoice::high, kBlocks, kSwitch);
    const auto following = renderAcrossTheFlag (tb::QualityChoice::highWhenRendering, kBlocks, kSwitch);

    // Live, it is the standard quality to the bit; offline, once faded over, the high one.
    const size_t switchAt = kSwitch * 480;
    for (size_t i = 0; i < switchAt; ++i)
        ASSERT_EQ (following[i], standard[i]) << "sample " << i;
    // switchAt is 4800. settledAt adds kSettle, kFade and one more 480-sample block.
    const size_t settledAt = switchAt + tb::Synth::kSettle + tb::Synth::kFade + 480;
    float largestDifference = 0.0f;
    for (size_t i = settledAt; i < following.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (following[i] - high[i]));
    // Once settled, the following render must match high to within 1e-4, and its last sample must
    // differ from the standard render.
    EXPECT_LT (largestDifference, 1e-4f);
    EXPECT_GT (std::abs (following.back() - standard.back()), 0.0f) << "the high quality is heard";

    // No step at the switch larger than the signal's own steps before it.
    float ownStep = 0.0f, stepAcross = 0.0f;
    // Starting at 480 leaves out the first block, where the note begins.
    for (size_t i = 480; i < switchAt; ++i)
        ownStep = std::max (ownStep, std::abs (following[i] - following[i - 1]));
    for (size_t i = switchAt; i < settledAt; ++i)
        stepAcross = std::max (stepAcross, std::abs (following[i] - following[i - 1]));
    // ownStep must exceed 0.01 so that the 1% bound on stepAcross is measured against a real
    // signal.
    EXPECT_GT (ownStep, 0.01f);
    EXPECT_LE (stepAcross, ownStep * 1.01f);
}

TEST (Quality, TheProjectKeepsItAndSoundsLeaveIt)
{
    ProcessorHarness h;
    const auto plain = stateOf (h.processor);
    // A default state contains no "kvalitet" text, so leaving the quality alone adds nothing to a
    // saved project.
    EXPECT_FALSE (plain.toString().contains ("kvalitet")) << "a standard project stores what it stored before";

    for (auto choice : { tb::QualityChoice::high, tb::QualityChoice::highWhenRendering })
    {
        h.processor.face().quality.choose (choice);
        // Both the program change and applyPreset(12) must leave the chosen quality in place.
        h.processor.setCurrentProgram (40);
        h.processor.face().sound.applyPreset (12);
        EXPECT_EQ (h.processor.face().quality.choice(), choice) << "a factory sound leaves the quality";

        const auto saved = stateOf (h.processor);
        KvarnelProcessor reopened;
        reopened.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (reopened.face().quality.choice(), choice);
        // fineTables must be ready straight after setStateInformation, before any block is
        // processed.
        EXPECT_NE (reopened.face().quality.fineTables(), nullptr) << "ready to read before a block asks";

        // A project without the element is standard again.
        reopened.setStateInformation (plain.getData(), static_cast<int> (plain.getSize()));
        EXPECT_EQ (reopened.face().quality.choice(), tb::QualityChoice::standard);
    }

    // The fuzzer's seed is such a project, as a host stores it.
    juce::MemoryBlock seed;
    // The seed is loaded from KVARNEL_FUZZ_SEEDS_DIR; if the file is missing, the test stops here.
    ASSERT_TRUE (juce::File (KVARNEL_FUZZ_SEEDS_DIR).getChildFile ("StateFuzzer/quality-state.bin").loadFileAsData (seed));
    KvarnelProcessor seeded;
    seeded.setStateInformation (seed.getData(), static_cast<int> (seed.getSize()));
    // Loading the seed must restore highWhenRendering.
    EXPECT_EQ (seeded.face().quality.choice(), tb::QualityChoice::highWhenRendering);
}
