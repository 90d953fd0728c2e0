// kvarnel_soak: what a long session and a full one cost. Not a test: its figures belong to a
// quiet machine.
//
//   kvarnel_soak memory RATE      resident size with 1, 8 and 32 instances prepared at RATE,
//                                 each having played a chord
//   kvarnel_soak hour [MINUTES]   an hour (or MINUTES) of random musical MIDI at 48 kHz in
//                                 blocks of 64, with automation of random parameters, program
//                                 changes every few seconds and state restores; a table per
//                                 minute: block times (50th, 99.9th percentile, maximum), the
//                                 resident size and the output's peak
#include "PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace
{
// Gives the calling thread's CPU time in microseconds, e.g. 2 s and 500,000 ns give 2,000,500 µs.
// Time while the thread is preempted is not counted.
double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return 1e6 * static_cast<double> (now.tv_sec) + 1e-3 * static_cast<double> (now.tv_nsec);
}

// Reads the resident page count, the second field of /proc/self/statm, and scales it by the page
// size: 25,600 pages of 4096 bytes give 100 MB. It gives 0 if the file cannot be opened.
double residentMegabytes()
{
    long total = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        // If both numbers cannot be read, resident is set back to 0 so a partial read reports
        // nothing.
        if (std::fscanf (statm, "%ld %ld", &total, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Makes a processor prepared for blocks of 256 that has played a five-note chord for about a
// second: rate / 256 blocks, e.g. 48000 / 256 = 187. The caller owns it.
std::unique_ptr<KvarnelProcessor> playedInstance (double rate)
{
    auto processor = std::make_unique<KvarnelProcessor>();
    processor->setRateAndBufferSizeDetails (rate, 256);
    processor->prepareToPlay (rate, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int note : { 48, 55, 60, 63, 67 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    for (int b = 0; b < static_cast<int> (rate) / 256; ++b)
    {
        processor->processBlock (buffer, midi);
        // Clearing after the first block sends the note-ons once. Later blocks receive no events,
        // so the notes keep sounding.
        midi.clear();
    }
    return processor;
}

// Instances stay alive, so each count includes the ones before it. The per-instance figure is (now
// − one) / (count − 1), e.g. 99 MB at 1 and 120 MB at 8 give 3.00 MB. Always returns 0.
int memory (double rate)
{
    std::vector<std::unique_ptr<KvarnelProcessor>> instances;
    std::printf ("rate %.0f Hz: resident before any instance %.1f MB\n", rate, residentMegabytes());
    double one = 0.0;
    for (int count : { 1, 8, 32 })
    {
        // Only the missing instances are added: 7 to reach 8, then 24 more to reach 32.
        while ((int) instances.size() < count)
            instances.push_back (playedInstance (rate));
        const double now = residentMegabytes();
        if (count == 1)
            one = now;
        std::printf ("%2d instances: %.1f MB", count, now);
        if (count > 1)
            std::printf (", %.2f MB per instance beyond the first", (now - one) / (count - 1));
        std::printf ("\n");
    }
    return 0;
}

int hour (int minutes)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 64;
    // 48000 × 60 / 64 = 45,000 blocks per minute.
    constexpr int kBlocksPerMinute = static_cast<int> (kRate * 60.0) / kBlock;
    // −0.3 dB is a gain of about 0.966.
    const float ceiling = juce::Decibels::decibelsToGain (-0.3f);

    KvarnelProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, kBlock);
    processor.prepareToPlay (kRate, kBlock);
    auto& parameters = processor.getParameters();

    // A fixed seed replays the same MIDI and host actions on every run.
    std::mt19937 random (20261213u);
    auto chance = [&] (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; };
    // Gives 0 to n − 1 by taking the generator's output modulo n.
    auto pick = [&] (int n) { return static_cast<int> (random() % static_cast<unsigned> (n)); };
    const int scale[] = { 0, 2, 3, 5, 7, 8, 10 };

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::vector<std::pair<int, int>> held; // (note, blocks left)
    juce::MemoryBlock savedState;
    // Taken before anything plays, so a restore that comes before any later save returns to the
    // starting state.
    processor.getStateInformation (savedState);

    // Holds one minute's block times by block index; each minute overwrites every entry.
    std::vector<double> times (kBlocksPerMinute);
    juce::String lastHostAction = "start";
    int sinceHostAction = 0;
    long nonFinite = 0;
    bool overCeiling = false;
    // Block times are the thread's own processor time, which a busy machine does not inflate by
    // preempting it; the wall-clock maximum is given beside them.
    std::printf ("minute   p50 µs  p99.9 µs   max µs  wall max µs   resident MB   peak dBFS\n");
    for (int minute = 0; minute < minutes; ++minute)
    {
        float peak = 0.0f;
        double wallMost = 0.0, slowest = 0.0;
        juce::String slowestContext;
        for (int b = 0; b < kBlocksPerMinute; ++b)
        {
            midi.clear();
            // A phrase: new notes of a minor scale, in chords up to six, held 50 ms to 2 s.
            if (chance (0.02) && held.size() < 12)
                for (int n = 1 + pick (3); n > 0; --n)
                {
                    // Octave roots 36, 48, 60 or 72 plus a scale step give notes 36 to 82. The
                    // velocity is 30 to 127.
                    const int note = 36 + 12 * pick (4) + scale[pick (7)];
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (30 + pick (98))), pick (kBlock));
                    // Held for 40 to 1539 blocks of about 1.33 ms each, roughly 53 ms to 2 s.
                    held.emplace_back (note, 40 + pick (1500));
                }
            // Each held note counts down one block at a time. At zero it gets a note-off at a
            // random offset and is erased, and erase returns the next element.
            for (auto it = held.begin(); it != held.end();)
                if (--it->second <= 0)
                {
                    midi.addEvent (juce::MidiMessage::noteOff (1, it->first), pick (kBlock));
                    it = held.erase (it);
                }
                else
                    ++it;
            if (chance (0.01))
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, pick (128)), pick (kBlock));
            if (chance (0.01))
                midi.addEvent (juce::MidiMessage::pitchWheel (1, pick (16384)), pick (kBlock));
            if (chance (0.005))
                midi.addEvent (juce::MidiMessage::channelPressureChange (1, pick (128)), pick (kBlock));
            // The sustain pedal is pressed or released at the start of the block.
            if (chance (0.001))
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, chance (0.5) ? 127 : 0), 0);

            // The host's side between blocks: automation, program changes, state restores.
            if (chance (0.05))
            {
                auto* parameter = parameters[pick (parameters.size())];
                parameter->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
                lastHostAction = "automation of " + parameter->getName (64);
                sinceHostAction = 0;
            }
            // The first program change comes at block 1500 (2 s), then one every 3000 blocks: 3000
            // × 64 / 48000 = 4 s.
            if (b % 3000 == 1500) // every 4 s
            {
                const int program = pick (processor.getNumPrograms());
                processor.setCurrentProgram (program);
                lastHostAction = "program " + juce::String (program);
                sinceHostAction = 0;
            }
            // The first comes at block 7000 (about 9.3 s), then one every 15,000 blocks. Each
            // time, a coin toss either saves the current state or restores the last one saved.
            if (b % 15000 == 7000) // every 20 s: a project reloaded
            {
                if (chance (0.5))
                    processor.getStateInformation (savedState);
                else
                    processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                lastHostAction = "state";
                sinceHostAction = 0;
            }

            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMicroseconds();
            processor.processBlock (buffer, midi);
            // Only processBlock is timed; the MIDI building and host actions stay outside the
            // measurement.
            times[(size_t) b] = threadCpuMicroseconds() - cpuStart;
            if (times[(size_t) b] > slowest)
            {
                slowest = times[(size_t) b];
                // For the minute's slowest block, records the latest host action, how many blocks
                // ago it happened and how many voices were active.
                slowestContext = lastHostAction + ", " + juce::String (sinceHostAction) + " blocks before, "
                                 + juce::String (processor.engine().meters.activeVoices.load()) + " voices";
            }
            ++sinceHostAction;
            wallMost = std::max (wallMost, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());

            // Non-finite samples are counted but kept out of the peak.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                        ++nonFinite;
                    else
                        peak = std::max (peak, std::abs (x));
                }
        }
        // This flag is sticky: one loud minute fails the whole run.
        overCeiling = overCeiling || peak > ceiling;
        // nth_element reorders times only partly, which does no harm, since the maximum does not
        // depend on order and the next minute overwrites every entry. Index p × (size − 1): 0.999
        // × 44,999 truncates to 44,954.
        auto percentile = [&] (double p) {
            auto at = times.begin() + static_cast<long> (p * (double) (times.size() - 1));
            std::nth_element (times.begin(), at, times.end());
            return *at;
        };
        const double p50 = percentile (0.5), p999 = percentile (0.999), most = *std::max_element (times.begin(), times.end());
        // A silent minute is printed as −200 dBFS instead of taking the logarithm of zero.
        std::printf ("%6d %8.1f %9.1f %8.1f %12.1f %13.1f %11.2f   slowest: %s\n", minute + 1, p50, p999, most, wallMost,
                     residentMegabytes(), peak > 0.0f ? juce::Decibels::gainToDecibels (peak) : -200.0f,
                     slowestContext.toRawUTF8());
        std::fflush (stdout);
    }
    std::printf ("non-finite samples: %ld; peak over -0.3 dBFS: %s\n", nonFinite, overCeiling ? "yes" : "no");
    // Exits 1 if any sample was non-finite or any minute's peak passed the ceiling, else 0.
    return nonFinite == 0 && ! overCeiling ? 0 : 1;
}
} // namespace

// Mode "memory" needs exactly one rate argument, and "hour" defaults to 60 minutes. Anything else
// prints the usage and exits with 2. The JUCE initialiser is in place before any processor exists.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "memory" && argc == 3)
        return memory (juce::String (argv[2]).getDoubleValue());
    if (mode == "hour")
        return hour (argc > 2 ? juce::String (argv[2]).getIntValue() : 60);
    std::fprintf (stderr, "usage: kvarnel_soak memory RATE | hour [MINUTES]\n");
    return 2;
}
