#!/usr/bin/env bash
# An own wavetable in a project of Ardour 7 headless (not run by ctest). Makes the session of
# roundtrip.sh with the VST3 or the LV2, puts a WAV table of 100 frames (16-bit, 44.1 kHz, a
# "clm " chunk, as another program writes one) into chamber A's sound, deletes the WAV file,
# exports, reloads and saves the session, exports again and compares: the table plays, and it
# survives the round trip.
#
#   tests/ardour/own-table.sh SESSION_DIR [VST3|LV2]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1
format=${2-VST3}

if [ "$format" = LV2 ]; then
    mkdir -p ~/.lv2 ~/.config/ardour7/scripts
    cp "$here/kv_notes.lua" ~/.config/ardour7/scripts/
    rm -rf ~/.lv2/KVARNEL.lv2
    cp -r "${KVARNEL_LV2:-$here/../../build/KVARNEL_artefacts/Release/LV2/KVARNEL.lv2}" ~/.lv2/
    rm -rf "$dir"
    KV_DIR=$dir KV_FORMAT=LV2 timeout 300 ardour7-lua "$here/make-session.lua" >/dev/null 2>&1
    sed -i 's|  <Locations/>|  <Locations>\n    <Location id="9999" name="session" start="a0" end="a846720000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>|' "$dir/kv.ardour"
    timeout 300 ardour7-export -b float -o "$dir/factory.wav" "$dir" kv >/dev/null 2>&1
    state=$(ls -d "$dir"/plugins/*/state* | sort -V | tail -n 1)/state.ttl
else
    bash "$here/roundtrip.sh" "$dir" >/dev/null 2>&1
    cp "$dir/first.wav" "$dir/factory.wav"
    state=$dir/kv.ardour
fi

table="$dir/pulse100.wav"
python3 - "$table" <<'PY'
import struct, sys
frames = []
for f in range(100):  # a pulse whose width sweeps from 5 % to 95 %
    width = 0.05 + 0.9 * f / 99
    frames += [26214 if i / 2048 < width else -26214 for i in range(2048)]
def chunk(cid, body): return cid + struct.pack('<I', len(body)) + body + b'\0' * (len(body) & 1)
body = b'WAVE' + chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, 44100, 88200, 2, 16)) \
    + chunk(b'clm ', b'<!>2048 10000000 wavetable (test)') + chunk(b'data', struct.pack('<%dh' % len(frames), *frames))
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
python3 "$here/own-table.py" "$state" "$table" A
rm "$table"

timeout 300 ardour7-export -b float -o "$dir/first.wav" "$dir" kv >/dev/null 2>&1
KV_DIR=$dir timeout 300 ardour7-lua "$here/reload.lua" >/dev/null 2>&1
timeout 300 ardour7-export -b float -o "$dir/second.wav" "$dir" kv >/dev/null 2>&1
echo -n "own table against factory table: "; python3 "$here/wavcmp.py" "$dir/factory.wav" "$dir/first.wav"
echo -n "after reload and save: "; python3 "$here/wavcmp.py" "$dir/first.wav" "$dir/second.wav"
echo -n "the state Ardour saved last holds chamber A's table: "
[ "$format" = LV2 ] && state=$(ls -d "$dir"/plugins/*/state* | sort -V | tail -n 1)/state.ttl
python3 - "$state" <<'PY'
import base64, re, sys
text = open(sys.argv[1]).read()
blocks = [base64.b64decode(chunk) for chunk in re.findall(r'<chunk>([^<]*)</chunk>', text)]
alphabet = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
for state in re.findall(r'StateString> "([^"]*)"', text):  # the framework's base64: "size.", 6 bits a character
    chars = state.split('.', 1)[1]
    blocks.append(sum(alphabet.index(c) << (6 * i) for i, c in enumerate(chars)).to_bytes(len(chars) * 6 // 8 + 1, 'little'))
found = any(b'EGEN_TABELL kammare="A" namn="pulse100.wav"' in block for block in blocks)
print('yes' if found else 'no')
PY
