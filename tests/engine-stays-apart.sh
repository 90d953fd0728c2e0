#!/usr/bin/env bash
# The engine knows nothing of the editor, the processor or files: its sources include only each
# other, the standard library, FFTW, and the framework's core, audio-basics and DSP modules.
set -euo pipefail
engine="${1:?usage: engine-stays-apart.sh SRC/engine}"
status=0
while IFS= read -r line; do
    file="${line%%:*}"
    header="$(sed -E 's/^[^#]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<< "${line#*:}")"
    case "$header" in
        engine/*) ;;
        juce_core/*|juce_audio_basics/*|juce_dsp/*) ;;
        fftw3.h|immintrin.h|sys/mman.h) ;;
        */*|*.h)
            echo "$file includes $header, which the engine may not use"
            status=1 ;;
        *) ;; # the standard library
    esac
done < <(grep -H -E '^[[:space:]]*#[[:space:]]*include' "$engine"/*.h "$engine"/*.cpp)
[ "$status" -eq 0 ] && echo "the engine includes only itself, the standard library, FFTW and the framework's core, audio-basics and DSP modules"
exit "$status"
