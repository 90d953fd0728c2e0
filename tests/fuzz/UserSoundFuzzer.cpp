// Any bytes as a user sound file: reading must never crash or hang; what reads as a sound loads.
#include "FuzzProcessor.h"
#include "sounds/UserSounds.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto sound = tb::parseUserSound (data, size);
    if (sound.isValid())
        fuzzProcessor().face().sound.load (sound);
    return 0;
}
