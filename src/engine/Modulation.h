#pragma once

namespace tb
{
inline constexpr int kNumModSources = 20;
inline constexpr int kNumModDestinations = 27;
inline constexpr int kNumModSlots = 16;
inline constexpr int kNumMacros = 8;

/** Display name of modulation source 0 … 19 (UTF-8); the slot choice lists use these. */
const char* srcName (int index);

/** Display name of modulation destination 0 … 26 (UTF-8). A slot's destination index is the
    engine's destination number, so this table and the engine must never be reordered apart. */
const char* dstName (int index);
} // namespace tb
