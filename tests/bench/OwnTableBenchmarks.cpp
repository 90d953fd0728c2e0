// Own wavetables: reading and band-limiting a WAV table against the factory bank's build (the
// bankBuild benchmark), and playing own tables against factory ones.
// Run on one core for figures that compare: taskset -c 0 build/tests/bench/kvarnel_bench

#include "PluginProcessor.h"
#include "WavBytes.h"
#include "sounds/OwnTables.h"

#include <benchmark/benchmark.h>

namespace
{
/** A file's bytes to a band-limited table in stored form, as the table box loads one. */
void ownTableLoad (benchmark::State& state)
{
    const int frames = static_cast<int> (state.range (0));
    const auto bytes = wavBytes ({ 3, 32, 1, 44100, sweptSaw (2048, frames), "<!>2048", {} });
    for (auto _ : state)
    {
        const auto reading = tb::readWavetable (bytes.data(), bytes.size(), "bench.wav");
        auto record = tb::makeOwnTable (reading.frames);
        benchmark::DoNotOptimize (record.table->samples);
    }
    state.SetLabel (std::to_string (frames) + " frames of 2048");
}
BENCHMARK (ownTableLoad)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond)->MinTime (2.0);

/** A chord of eight notes on the first factory sound, each chamber on its factory table (0), on
    an own table of 64 frames (1) or on its factory table's frames loaded as an own table (2);
    per block of 256 samples at 48 kHz. Compare with repetitions, interleaved:
    --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true */
void chordOnTables (benchmark::State& state)
{
    KvarnelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    if (state.range (0) == 1)
        for (int chamber = 0; chamber < 2; ++chamber)
            processor.face().sound.loadOwnTable (chamber, { "bench.wav", 2048, 64, sweptSaw (2048, 64) });
    if (state.range (0) == 2)
    {
        const auto bank = tb::TableBank::get();
        for (int chamber = 0; chamber < 2; ++chamber)
        {
            const auto& factory = bank->tables[(size_t) processor.face().parameters.getRawParameterValue (chamber == 0 ? "a_tab" : "b_tab")->load()];
            std::vector<float> frames;
            for (int f = 0; f < 64; ++f)
                frames.insert (frames.end(), factory.level (f, 0), factory.level (f, 0) + 2048);
            processor.face().sound.loadOwnTable (chamber, { "bench.wav", 2048, 64, frames });
        }
    }
    for (const auto& id : { "a_pos", "b_pos" })
        processor.face().parameters.getParameter (id)->setValueNotifyingHost (0.4f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int note : { 36, 43, 48, 55, 60, 63, 67, 72 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const char* labels[] = { "factory tables", "own tables", "the factory tables loaded as own ones" };
    state.SetLabel (labels[state.range (0)]);
}
BENCHMARK (chordOnTables)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond)->MinTime (0.5);
} // namespace
