#include "HostTiming.h"

#include <cmath>

namespace tb
{
HostTiming readHostTiming (juce::AudioPlayHead* playHead)
{
    HostTiming timing;
    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm))
                timing.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition(); ppq && std::isfinite (*ppq))
                timing.ppqPosition = *ppq;
        }
    }
    timing.bpm = juce::jlimit (HostTiming::kMinTempo, HostTiming::kMaxTempo, timing.bpm);
    return timing;
}
} // namespace tb
