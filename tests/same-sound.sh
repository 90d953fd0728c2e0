#!/usr/bin/env bash
# For a structural change that must not change the sound: renders a fixed set of sounds and writes
# the listings with this build's kvarnel-cli into a directory, to compare with cmp before and after.
#   tests/same-sound.sh DIR            writes DIR (renders/*.wav, params.json, presets.json, tables/)
#   cmp -r is not in Debian's cmp; compare with: diff -r --brief BEFORE AFTER
set -euo pipefail
out="${1:?usage: same-sound.sh DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cli="${KVARNEL_BUILD_DIR:-$here/../build}/cli/kvarnel-cli"
mkdir -p "$out/renders" "$out/tables"
"$cli" params --json > "$out/params.json"
"$cli" presets --json > "$out/presets.json"
"$cli" tables --out "$out/tables" > /dev/null
render() { # NAME ARGS…
    local name="$1"; shift
    "$cli" render --out "$out/renders/$name.wav" --notes 36,48,55,60,67 --velocity 110 --hold 0.8 --tail 0.6 "$@" > /dev/null
}
# Ten factory sounds across the categories.
for preset in 0 21 43 64 85 106 127 170 213 296; do
    render "preset-$preset" --preset "$preset"
done
# Every filter type as the first filter, in both routings, with resonance, envelope and the
# second filter open.
for type in $(seq 0 8); do
    for routing in 0 1; do
        render "filter-$type-$routing" --set f1_typ="$type" --set rutt="$routing" --set f1_res=0.7 --set f1_env=0.5 \
            --set f2_typ=2 --set f2_frek=0.8
    done
done
# Every warp mode in both chambers, moving, and every drive.
for warp in $(seq 0 4); do
    render "warp-$warp" --set a_vrid="$warp" --set a_vridm=0.6 --set b_vrid="$warp" --set b_vridm=0.4 --set b_niva=0.7 \
        --set m1_kalla=1 --set m1_mal=3 --set m1_mangd=0.5
done
for drive in $(seq 0 4); do
    render "drive-$drive" --set driv_typ="$drive" --set driv=0.8
done
# The effects together, and the step sequencer with the LFOs.
render effects --set ch_mix=0.5 --set dl_mix=0.4 --set rv_mix=0.4 --set bredd=1.6
render motion --set m1_kalla=3 --set m1_mal=10 --set m1_mangd=0.8 --set m2_kalla=1 --set m2_mal=1 --set m2_mangd=-0.4
echo "$(ls "$out/renders" | wc -l) renders, params, presets and tables in $out"
