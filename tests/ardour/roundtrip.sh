#!/usr/bin/env bash
# Tries KVARNEL's VST3 in Ardour 7 headless, as a user's project would meet it (not run by ctest;
# needs Debian's ardour package). Makes a session with a MIDI track, a fixed phrase of notes
# (kv_notes.lua, a Lua DSP script) and KVARNEL, optionally after choosing a factory program, with
# three values changed; exports it, reloads and saves it, exports it again and compares the audio.
#
#   tests/ardour/roundtrip.sh SESSION_DIR [PROGRAM_NAME]     e.g. /tmp/kv "Sjuk Puls"
#
# The VST3 in build/ is installed into ~/.vst3 and scanned into Ardour's cache first.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1
program=${2-}
bundle="${KVARNEL_VST3:-$here/../../build/KVARNEL_artefacts/Release/VST3/KVARNEL.vst3}"

mkdir -p ~/.config/ardour7/scripts ~/.vst3
cp "$here/kv_notes.lua" ~/.config/ardour7/scripts/
rm -rf ~/.vst3/KVARNEL.vst3 ~/.cache/ardour7/vst
cp -r "$bundle" ~/.vst3/
sleep 1.1 # Ardour takes a cache no newer than the module for stale
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 300 /usr/lib/ardour7/ardour-vst3-scanner ~/.vst3/KVARNEL.vst3 >/dev/null 2>&1
rm -rf ~/.config/ardour7/plugin_metadata

rm -rf "$dir"
KV_DIR=$dir KV_FORMAT=VST3 KV_PROGRAM="$program" timeout 300 ardour7-lua "$here/make-session.lua" 2>&1 | grep -E "^set|^loading|Error"
# Ardour 7.3's Lua API has no call for the session range: it is written into the session file.
sed -i 's|  <Locations/>|  <Locations>\n    <Location id="9999" name="session" start="a0" end="a846720000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>|' "$dir/kv.ardour"
timeout 300 ardour7-export -b float -o "$dir/first.wav" "$dir" kv >/dev/null 2>&1
KV_DIR=$dir timeout 300 ardour7-lua "$here/reload.lua" 2>&1 | grep -E "^after|^last|Error"
timeout 300 ardour7-export -b float -o "$dir/second.wav" "$dir" kv >/dev/null 2>&1
python3 "$here/wavcmp.py" "$dir/first.wav" "$dir/second.wav"
