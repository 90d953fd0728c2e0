// Finding a sound: one keystroke's new list over the factory sounds and 10,000 user sounds.
// Run on one core for figures that compare: taskset -c 0 build/tests/bench/kvarnel_bench

#include "sounds/SoundSearch.h"

#include <benchmark/benchmark.h>

namespace
{
/** The factory catalogue and 10,000 user sounds named as users name them. */
const std::vector<tb::SoundEntry>& manySounds()
{
    static const auto entries = [] {
        auto all = tb::factoryEntries();
        const char* first[] = { "Mörk", "Kall", "Min", "Ny", "Gammal", "Röd", "Tung", "Ljus", "Dammig", "Våt" };
        const char* second[] = { "Bas", "Pad", "Ånga", "Ventil", "Lead", "Stab", "Kedja", "Hall", "Puls", "Rost" };
        for (int i = 0; i < 10000; ++i)
        {
            tb::SoundEntry entry;
            entry.name = juce::String::fromUTF8 (first[i % 10]) + " " + juce::String::fromUTF8 (second[(i / 10) % 10]) + " "
                         + juce::String (i);
            entry.macroNames[0] = "FILTER";
            entry.macroNames[1] = juce::String::fromUTF8 (second[(i / 100) % 10]);
            tb::foldEntry (entry);
            all.push_back (std::move (entry));
        }
        return all;
    }();
    return entries;
}

/** The list after each keystroke of "rostig v", searched anew from the whole catalogue. */
void searchKeystroke (benchmark::State& state)
{
    const auto& entries = manySounds();
    const juce::String typed = "rostig v";
    int length = 1;
    for (auto _ : state)
    {
        tb::SoundQuery query;
        query.text = typed.substring (0, length);
        length = length % typed.length() + 1;
        benchmark::DoNotOptimize (tb::searchSounds (entries, query).data());
    }
    state.SetLabel ("297 factory + 10,000 user sounds");
}
BENCHMARK (searchKeystroke)->Unit (benchmark::kMillisecond)->MinTime (1.0);
} // namespace
