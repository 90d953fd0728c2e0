// Opening the sound browser over a folder of 10,000 user sounds: the time until the panel is on
// screen, and the longest the message thread is held while the folder is listed.
// Run on one core for figures that compare: taskset -c 0 build/tests/bench/kvarnel_bench

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "sounds/UserSounds.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace
{
constexpr int kUserSounds = 10000;

/** A home of its own holding 10,000 user sounds, made once per process; HOME points at it from
    the first call on. */
void useHomeWithManySounds()
{
    static const auto home = [] {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kvarnel-bench-home");
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        const auto sounds = tb::userSoundFolder();
        if (tb::userSoundFiles (sounds).size() != kUserSounds)
        {
            sounds.deleteRecursively();
            sounds.createDirectory();
            KvarnelProcessor processor;
            processor.face().sound.applyPreset (19);
            const auto first = tb::saveUserSound (processor.face().sound, "Sparad", sounds);
            const auto text = first.loadFileAsString();
            for (int i = 1; i < kUserSounds; ++i)
                sounds.getChildFile ("Sparad " + juce::String (i) + ".kvarnel")
                    .replaceWithText (text.replace ("\"Sparad\"", "\"Sparad " + juce::String (i) + "\""));
        }
        return folder;
    }();
    juce::ignoreUnused (home);
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** The CPU time this thread has used, in milliseconds: a tick's own work, without the time
    another thread had the core. */
double threadMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1e3 + static_cast<double> (now.tv_nsec) * 1e-6;
}

/** What a repaint of the browser paints: the editor clipped to the panel. */
juce::Image paintBrowser (KvarnelEditor& editor)
{
    auto& browser = editor.content->browser;
    const auto area = editor.getLocalArea (&browser, browser.getLocalBounds());
    return editor.createComponentSnapshot (area, true, 1.0f);
}

/** Target: the panel on screen in at most 50 ms, the folder's listing begun behind it. */
void browserOpenToPanelOnScreen (benchmark::State& state)
{
    useHomeWithManySounds();
    const auto bank = tb::TableBank::get();
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& browser = editor.content->browser;
    for (auto _ : state)
    {
        browser.open();
        const auto image = paintBrowser (editor);
        benchmark::DoNotOptimize (image.getPixelAt (600, 400).getARGB());
        state.PauseTiming();
        browser.close (false);
        state.ResumeTiming();
    }
}
BENCHMARK (browserOpenToPanelOnScreen)->Unit (benchmark::kMillisecond)->MinTime (2.0);

/** Target: no more than 16 ms at a time on the message thread while the folder is listed. Each
    tick is what the panel's timer does with the sounds that arrived, then the picture it asks
    for; the figures are the longest tick on the clock and in the thread's own CPU time (on one
    core the listing thread takes turns with it), and the time is the whole listing's. */
void browserListingLongestTick (benchmark::State& state)
{
    useHomeWithManySounds();
    const auto bank = tb::TableBank::get();
    KvarnelProcessor processor;
    KvarnelEditor editor (processor.face());
    auto& browser = editor.content->browser;
    double longest = 0.0, longestOwn = 0.0;
    int ticks = 0;
    for (auto _ : state)
    {
        browser.open();
        while (! browser.listingFinished())
        {
            juce::Thread::sleep (SoundBrowser::kTimerMs);
            const auto start = std::chrono::steady_clock::now();
            const auto startOwn = threadMilliseconds();
            browser.timerCallback();
            const auto image = paintBrowser (editor);
            benchmark::DoNotOptimize (image.getPixelAt (600, 400).getARGB());
            longest = std::max (longest, millisecondsSince (start));
            longestOwn = std::max (longestOwn, threadMilliseconds() - startOwn);
            ++ticks;
        }
        state.PauseTiming();
        browser.close (false);
        state.ResumeTiming();
    }
    state.counters["longest_tick_ms"] = longest;
    state.counters["longest_tick_cpu_ms"] = longestOwn;
    state.counters["ticks"] = ticks;
    state.SetLabel ("297 factory + 10,000 user sounds");
}
BENCHMARK (browserListingLongestTick)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
