/*
 * Gives the patch bay's display names for source and destination indices, in enum order.
 */
#include "engine/Modulation.h"

namespace tb
{
namespace
{
// Entry k names ModSource k, so the order must follow the enum.
constexpr const char* kSourceNames[kNumModSources] = {
    "AV",    "ENV 2",   "ENV 3",   "LFO 1",   "LFO 2",   "STEGVERK", "ANSLAG",  "TANGENT", "MODHJUL", "TRYCK",
    "SLUMP", "AMP-ENV", "MAKRO 1", "MAKRO 2", "MAKRO 3", "MAKRO 4",  "MAKRO 5", "MAKRO 6", "MAKRO 7", "MAKRO 8",
};

// Entry k names ModDestination k, so a new destination goes only at the end.
constexpr const char* kDestinationNames[kNumModDestinations] = {
    "AV",          "A POSITION",   "A TON",       "A NIVÅ",   "A VRID",     "B POSITION", "B TON",
    "B NIVÅ",      "B VRID",       "NAV MÄNGD",   "NAV KVOT", "B → A",      "BRUS",       "F1 FREKVENS",
    "F1 RESONANS", "F2 FREKVENS",  "F2 RESONANS", "DRIV",     "PANORERING", "VOLYM",      "LFO 1 FART",
    "LFO 2 FART",  "UNISON BREDD", "TONHÖJD",     "CHORUS",   "DELAY",      "REVERB",
};
} // namespace

// A negative or too-large index yields an empty string rather than reading outside the table.
const char* srcName (int index) { return index >= 0 && index < kNumModSources ? kSourceNames[index] : ""; }

const char* dstName (int index) { return index >= 0 && index < kNumModDestinations ? kDestinationNames[index] : ""; }
} // namespace tb
