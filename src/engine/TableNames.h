#pragma once

namespace tb
{
inline constexpr int kNumTables = 24;

/** Display name of wavetable 0 … 23 (UTF-8); also the choice list of the chambers' table. */
const char* tableName (int index);
} // namespace tb
