#pragma once

#include "engine/Synth.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace tb
{
/** The quality a project asks for: the standard one, the high one, or the high one only while
    the host renders offline (its non-realtime flag), so that a session stays light while mixing
    and its export comes out clean. The order is that of the choice list the editor shows. */
enum class QualityChoice : int
{
    standard,
    high,
    highWhenRendering
};
inline constexpr int kNumQualityChoices = 3;

/** The project's quality: chosen by the editor, the host's state or the command line, read by
    the audio thread at every block. The fine levels the high quality reads are built when a
    choice first needs them, off the audio thread, and kept from then on, so that the audio
    thread never waits for them nor lets them go. */
class RenderQuality
{
public:
    /** Any thread but the audio thread. Blocks while the fine levels are built, the first time
        a choice needs them. */
    void choose (QualityChoice newChoice);
    QualityChoice choice() const noexcept { return static_cast<QualityChoice> (chosen.load()); }

    /** Audio thread: the quality to render in now. */
    Quality now (bool offline) const noexcept
    {
        const auto c = choice();
        return c == QualityChoice::high || (c == QualityChoice::highWhenRendering && offline) ? Quality::high : Quality::standard;
    }
    /** Audio thread: the fine levels, or null until a choice has needed them. */
    const FineBank* fineTables() const noexcept { return fine.load (std::memory_order_acquire); }

    /** A project's element for the choice, or an invalid tree for the standard one, which a
        project leaves out. */
    juce::ValueTree stored() const;
    static bool isStoredQuality (const juce::ValueTree& element);
    /** The choice an element holds; the standard one without an element or for one this build
        does not know. */
    void restore (const juce::ValueTree& element);

private:
    std::atomic<int> chosen { static_cast<int> (QualityChoice::standard) };
    std::mutex building; // the choosing side's alone
    std::shared_ptr<const FineBank> held;
    std::atomic<const FineBank*> fine { nullptr };
};
} // namespace tb
