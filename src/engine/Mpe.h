#pragma once

#include <algorithm>
#include <array>
#include <atomic>

namespace tb
{
/** MPE's zones as the engine plays them: a lower zone managed from channel 1 (index 0) with its
    members above it, an upper zone managed from channel 16 (index 15) with its members below
    it. A zone of no members is no zone; with neither, MPE is off and every channel is alike. */
struct MpeZones
{
    bool on = false;
    int lowerMembers = 0, upperMembers = 0;
    float lowerRange = 48.0f, upperRange = 48.0f; // the members' bend range in semitones

    static constexpr int kLowerManager = 0, kUpperManager = 15;
    static constexpr float kDefaultRange = 48.0f;

    /** The manager channel of the zone a channel belongs to, or −1 outside both zones. */
    int managerOf (int channel) const noexcept
    {
        if (lowerMembers > 0 && channel >= kLowerManager && channel <= kLowerManager + lowerMembers)
            return kLowerManager;
        if (upperMembers > 0 && channel <= kUpperManager && channel >= kUpperManager - upperMembers)
            return kUpperManager;
        return -1;
    }

    /** Whether a channel is a member of a zone (not its manager). */
    bool isMember (int channel) const noexcept
    {
        const int manager = managerOf (channel);
        return manager >= 0 && manager != channel;
    }

    float memberRange (int channel) const noexcept
    {
        return managerOf (channel) == kUpperManager ? upperRange : lowerRange;
    }

    /** The configuration message on a manager channel: that zone gets members (0 ends it), the
        other zone gives up channels it would share, and the members' range starts at 48. */
    void configure (int manager, int members) noexcept
    {
        members = std::clamp (members, 0, 15);
        if (manager == kLowerManager)
        {
            lowerMembers = members;
            lowerRange = kDefaultRange;
            upperMembers = std::min (upperMembers, 14 - members);
        }
        else if (manager == kUpperManager)
        {
            upperMembers = members;
            upperRange = kDefaultRange;
            lowerMembers = std::min (lowerMembers, 14 - members);
        }
        upperMembers = std::max (upperMembers, 0);
        lowerMembers = std::max (lowerMembers, 0);
        on = lowerMembers > 0 || upperMembers > 0;
    }
};

/** The zones as a project keeps them and the editor shows them: written by the editor and the
    host's state, and by the audio thread when a configuration message arrives; read by the
    audio thread at every block. Lock-free. */
struct MpeSetting
{
    std::atomic<bool> on { false };
    std::atomic<int> lowerMembers { 0 }, upperMembers { 0 };
    std::atomic<float> lowerRange { MpeZones::kDefaultRange }, upperRange { MpeZones::kDefaultRange };

    MpeZones load() const noexcept
    {
        return { on.load(), lowerMembers.load(), upperMembers.load(), lowerRange.load(), upperRange.load() };
    }

    void store (const MpeZones& zones) noexcept
    {
        lowerMembers = zones.lowerMembers;
        upperMembers = zones.upperMembers;
        lowerRange = zones.lowerRange;
        upperRange = zones.upperRange;
        on = zones.on;
    }
};
} // namespace tb
