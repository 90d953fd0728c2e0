#!/usr/bin/env bash
# A tuning in a project of Ardour 7 headless, in the VST3 (not run by ctest). Makes the session
# of roundtrip.sh, puts a tuning (19 equal steps, 432 Hz on note 69) into KVARNEL's state as the
# playing panel would, exports, reloads and saves the session, exports again and compares: the
# tuning plays, and it survives the round trip.
#
#   tests/ardour/tuning.sh SESSION_DIR
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir=$1

bash "$here/roundtrip.sh" "$dir" >/dev/null 2>&1
cp "$dir/first.wav" "$dir/equal.wav"
KV_HERE="$here" python3 - "$dir/kv.ardour" <<'PY'
import os, sys
sys.path.insert(0, os.environ.get('KV_HERE', '.'))
import kvstate
scale = '19 equal steps\n19\n' + ''.join('%.6f\n' % (1200 * i / 19) for i in range(1, 20))
mapping = '0\n0\n127\n60\n69\n432.0\n0\n'
def attribute(text): return text.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;').replace('\n', '&#10;')
kvstate.put_element(sys.argv[1], '<PROJEKT del="stamning" skalnamn="19.scl" skala="%s" mappnamn="432.kbm" mappning="%s"/>'
                    % (attribute(scale), attribute(mapping)))
print('put 19.scl · 432.kbm into the session')
PY

timeout 300 ardour7-export -b float -o "$dir/first.wav" "$dir" kv >/dev/null 2>&1
KV_DIR=$dir timeout 300 ardour7-lua "$here/reload.lua" >/dev/null 2>&1
timeout 300 ardour7-export -b float -o "$dir/second.wav" "$dir" kv >/dev/null 2>&1
echo -n "tuned against equal temperament: "; python3 "$here/wavcmp.py" "$dir/equal.wav" "$dir/first.wav"
echo -n "after reload and save: "; python3 "$here/wavcmp.py" "$dir/first.wav" "$dir/second.wav"
echo -n "the session Ardour saved last holds the tuning: "
KV_HERE="$here" python3 - "$dir/kv.ardour" <<'PY'
import base64, re, sys
text = open(sys.argv[1]).read()
blocks = [base64.b64decode(chunk) for chunk in re.findall(r'<chunk>([^<]*)</chunk>', text)]
print('yes' if any(b'skalnamn="19.scl"' in block and b'mappnamn="432.kbm"' in block for block in blocks) else 'NO')
PY
