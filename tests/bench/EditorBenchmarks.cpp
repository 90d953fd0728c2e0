// What a user waits for: the processor a host constructs when it scans or loads, the first
// instance up to its first prepare step, and the editor from construction to its first picture.

#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processorConstruction (benchmark::State& state)
{
    const auto bank = tb::TableBank::get(); // built once per process, as in a host
    for (auto _ : state)
    {
        KvarnelProcessor processor;
        benchmark::DoNotOptimize (processor.face().sound.index());
    }
}
BENCHMARK (processorConstruction)->Unit (benchmark::kMillisecond)->MinTime (1.0);

/** What a host waits for when it creates the first instance: construction and the first
    prepare step, with no bank alive yet, so it is built in between. */
void firstInstance (benchmark::State& state)
{
    for (auto _ : state)
    {
        KvarnelProcessor processor;
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        benchmark::DoNotOptimize (processor.getLatencySamples());
    }
}
BENCHMARK (firstInstance)->Unit (benchmark::kMillisecond)->MinTime (2.0);

/** Target: at most 150 ms from construction to the first painted picture. */
void editorOpenToFirstPaint (benchmark::State& state)
{
    const auto bank = tb::TableBank::get();
    KvarnelProcessor processor;
    for (auto _ : state)
    {
        KvarnelEditor editor (processor.face());
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        benchmark::DoNotOptimize (image.getPixelAt (600, 300).getARGB());
    }
}
BENCHMARK (editorOpenToFirstPaint)->Unit (benchmark::kMillisecond)->MinTime (2.0);
} // namespace
