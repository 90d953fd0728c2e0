/*
 * Keeps a project's quality choice and moves it to and from a project element made of kProjectTag,
 * kPart and kValue. choose builds the fine levels under a lock the first time a non-standard
 * choice arrives, and publishes them through an atomic pointer before storing the choice. restore
 * reads an element back into a choice and passes it to choose.
 */
#include "RenderQuality.h"

namespace tb
{
namespace
{
const juce::Identifier kProjectTag ("PROJEKT");
const juce::Identifier kPart ("del"), kValue ("val");
const juce::String kQualityPart ("kvalitet");
// As a project stores each choice.
const char* const kStoredChoices[kNumQualityChoices] = { "STANDARD", "HOG", "HOG_VID_RENDERING" };
} // namespace

void RenderQuality::choose (QualityChoice newChoice)
{
    if (newChoice != QualityChoice::standard)
    {
        const std::lock_guard<std::mutex> guard (building);
        if (held == nullptr)
        {
            held = FineBank::get();
            // held owns the bank and keeps it alive from then on; fine only lends its address to
            // the audio thread, with release order so that a reader that acquires it sees a built
            // bank.
            fine.store (held.get(), std::memory_order_release);
        }
    }
    // Stored last, so that a block that reads a non-standard choice also finds fine already set.
    chosen.store (static_cast<int> (newChoice));
}

juce::ValueTree RenderQuality::stored() const
{
    const auto c = choice();
    if (c == QualityChoice::standard)
        return {};
    juce::ValueTree element (kProjectTag);
    element.setProperty (kPart, kQualityPart, nullptr);
    element.setProperty (kValue, kStoredChoices[static_cast<int> (c)], nullptr);
    return element;
}

bool RenderQuality::isStoredQuality (const juce::ValueTree& element)
{
    return element.hasType (kProjectTag) && element[kPart].toString() == kQualityPart;
}

void RenderQuality::restore (const juce::ValueTree& element)
{
    auto restored = QualityChoice::standard;
    if (element.isValid())
        for (int i = 0; i < kNumQualityChoices; ++i)
            if (element[kValue].toString() == kStoredChoices[i])
                restored = static_cast<QualityChoice> (i);
    choose (restored);
}
} // namespace tb
