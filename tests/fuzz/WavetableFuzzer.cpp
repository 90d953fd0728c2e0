// Any bytes as a WAV wavetable: reading must never crash or hang; what reads as a table is
// band-limited and loads into a chamber.
#include "FuzzProcessor.h"
#include "sounds/OwnTables.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto reading = tb::readWavetable (data, size, "fuzz.wav");
    if (reading.problem.isEmpty())
        fuzzProcessor().face().sound.loadOwnTable (static_cast<int> (size % 2), reading.frames);
    return 0;
}
