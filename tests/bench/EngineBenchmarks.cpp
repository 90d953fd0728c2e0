// Speed figures for the engine's building blocks: `kvarnel_bench` (Google Benchmark).
// Run on one core for figures that compare: taskset -c 0 build/tests/bench/kvarnel_bench

#include "engine/Filter.h"
#include "engine/TableBank.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
void bankBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bank = tb::TableBank::build();
        benchmark::DoNotOptimize (bank->tables[23].samples);
    }
    state.SetLabel ("24 tables x 64 frames x 10 levels");
}
BENCHMARK (bankBuild)->Unit (benchmark::kMillisecond)->MinTime (2.0);

/** One tick per channel of one filter type, at 96 kHz with mid cutoff and resonance. */
void filterTick (benchmark::State& state)
{
    tb::Filter filter;
    filter.prepare (96000.0f);
    filter.set (static_cast<int> (state.range (0)), 1200.0f, 0.6f);

    std::vector<float> input (4096);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (auto& x : input)
        x = noise (random);

    size_t i = 0;
    float sum = 0.0f;
    for (auto _ : state)
    {
        const float x = input[i++ & 4095];
        sum += filter.tick (0, x) + filter.tick (1, x);
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * 2);
}
BENCHMARK (filterTick)->DenseRange (0, 8)->ArgName ("type");
} // namespace
