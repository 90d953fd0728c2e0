/*
 * Maps a wavetable index to its fixed UTF-8 display name, returning an empty string for any index
 * outside 0 … 23.
 */
#include "engine/TableNames.h"

namespace tb
{
namespace
{
// Order matters: entry i names table i.
constexpr const char* kTableNames[kNumTables] = {
    "KVARNEL", "SÅGBLAD", "PULS",   "SINUSVIK",  "FORMANT", "ORGEL",        "SKRAMMEL", "SYNK",
    "FM 2",    "FM 3",    "VASS",   "GLAS",      "BRUSKAM", "TRAPPA",       "SPEKTRUM", "RÖST",
    "STÅL",    "OKTAV",   "VÅGVIK", "HALVSINUS", "KAOS",    "TRIANGELPULS", "SYRA",     "MOLN",
};
} // namespace

const char* tableName (int index) { return index >= 0 && index < kNumTables ? kTableNames[index] : ""; }
} // namespace tb
